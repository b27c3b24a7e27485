#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QPluginLoader;

// Classes by ProgID and class identifier, compared without regard to case. Classes compiled into the
// program register themselves; plug-in modules are found only in the trusted plug-in folder, and a
// ProgID read from the settings can only select among the classes known here, never name a file.
class ClassRegistry
{
public:
    using Factory = std::function<QObject*()>;

    static ClassRegistry& instance();

    ClassRegistry();
    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // A class compiled into the program. A ProgID that is already known keeps its first class.
    void registerClass(const QString& progId, const QString& clsid, Factory factory);

    // The folder whose modules are searched (default: the installation's plug-in folder). Changing it
    // forgets the classes of the previous folder's modules; modules already loaded stay loaded.
    void setPluginFolder(const QString& folder);
    QString pluginFolder() const;

    // True when the ProgID or "{CLSID}" names a known class.
    bool isRegistered(const QString& progIdOrClsid);
    // The ProgIDs of every known class, in the case they were registered with.
    QStringList progIds();

    // A new object of the class; throws ComError "Invalid class string" for an unknown name, and the
    // automation error 429 when a known class cannot be made.
    std::unique_ptr<QObject> create(const QString& progIdOrClsid);

private:
    struct Entry
    {
        QString progId;
        QUuid clsid;
        Factory factory;    // compiled-in class
        QString modulePath; // class of a plug-in module
    };

    void scanFolderLocked();
    const Entry* findLocked(const QString& progIdOrClsid) const;
    QObject* createFromModule(const QString& modulePath, const QString& progId);

    mutable std::recursive_mutex m_lock;
    std::vector<Entry> m_static;
    std::vector<Entry> m_modules;
    QString m_folder;
    bool m_scanned = false;
    std::map<QString, std::unique_ptr<QPluginLoader>> m_loaders;
};

// Registers a compiled-in class when the program starts: a file-scope `static ClassRegistration`.
struct ClassRegistration
{
    ClassRegistration(const QString& progId, const QString& clsid, ClassRegistry::Factory factory)
    {
        ClassRegistry::instance().registerClass(progId, clsid, std::move(factory));
    }
};
