/*
 * Keeps two lists of classes, those compiled into the program and those read from plug-in modules'
 * metadata, and makes objects of either by ProgID or "{CLSID}". The module folder is scanned
 * lazily, once per folder, by the first lookup after setPluginFolder. The scan reads only
 * metadata; a module is loaded only when create picks one of its classes. All shared state sits
 * behind one recursive mutex, which create releases while a compiled-in factory runs and holds
 * again while a module loads and makes its object.
 */
#include "platform/com/ClassRegistry.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ComError.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <unistd.h>

namespace {

// The automation number create throws when a known class yields no object, or when its module
// offers no factory.
constexpr long kCannotCreateObject = 429;

// Any name whose first non-blank character is '{' counts as a class identifier, so such a name is
// never treated as a ProgID, in the metadata or in a lookup.
bool looksLikeClsid(const QString& name)
{
    return name.trimmed().startsWith(QLatin1Char('{'));
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A module is only trusted when nobody but its owner (the user or root) can change it.
bool trustedFile(const QFileInfo& info)
{
    if (!info.isFile())
        return false;
    const QFile::Permissions perms = info.permissions();
    if (perms & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return false;
    // The file must belong to root or to this process's effective user; a file of any other user
    // is skipped even when nobody else may write it.
    const uint owner = info.ownerId();
    return owner == 0 || owner == static_cast<uint>(geteuid());
}

} // namespace

ClassRegistry& ClassRegistry::instance()
{
    static ClassRegistry registry;
    return registry;
}

ClassRegistry::ClassRegistry() = default;

// Loaders are deliberately never unloaded: objects from a module may outlive any registry change.
ClassRegistry::~ClassRegistry()
{
    for (auto& [path, loader] : m_loaders)
        static_cast<void>(loader.release());
}

void ClassRegistry::registerClass(const QString& progId, const QString& clsid, Factory factory)
{
    std::lock_guard guard(m_lock);
    // Only compiled-in classes are compared here; a module class with the same ProgID is still
    // listed, but findLocked searches this list first.
    for (const Entry& e : m_static)
        if (sameName(e.progId, progId))
            return;
    // An empty or malformed clsid becomes a null QUuid, which findLocked never matches, so such a
    // class can be reached by ProgID only.
    m_static.push_back(Entry{progId.trimmed(), QUuid::fromString(clsid), std::move(factory), QString()});
}

void ClassRegistry::setPluginFolder(const QString& folder)
{
    std::lock_guard guard(m_lock);
    m_folder = folder;
    m_modules.clear();
    // Clearing the flag makes the next lookup scan the new folder.
    m_scanned = false;
}

QString ClassRegistry::pluginFolder() const
{
    std::lock_guard guard(m_lock);
    return m_folder.isEmpty() ? paths::pluginDir() : m_folder;
}

void ClassRegistry::scanFolderLocked()
{
    if (m_scanned)
        return;
    // The flag is set before the loop, so a folder that cannot be listed or holds no modules is
    // not scanned again until setPluginFolder.
    m_scanned = true;
    const QDir dir(m_folder.isEmpty() ? paths::pluginDir() : m_folder);
    // Files come sorted by name, so when two modules list the same ProgID, the file that sorts
    // first keeps it: libA.so wins over libB.so.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        if (!QLibrary::isLibrary(info.fileName()) || !trustedFile(info))
            continue;
        // Reading the metadata does not run any of the module's code.
        const QPluginLoader probe(info.absoluteFilePath());
        const QJsonObject meta = probe.metaData();
        // A library built for another interface, or one that is not a Qt plug-in, is skipped here
        // without being loaded.
        if (meta.value("IID").toString() != QLatin1String(CALINDO_CLASS_FACTORY_IID))
            continue;
        const QJsonArray classes = meta.value("MetaData").toObject().value("Classes").toArray();
        for (const auto& value : classes) {
            const QJsonObject cls = value.toObject();
            const QString progId = cls.value("ProgID").toString().trimmed();
            if (progId.isEmpty() || looksLikeClsid(progId))
                continue;
            bool known = false;
            for (const Entry& e : m_modules)
                known = known || sameName(e.progId, progId);
            if (!known)
                m_modules.push_back(
                    Entry{progId, QUuid::fromString(cls.value("CLSID").toString()), {}, info.absoluteFilePath()});
        }
    }
}

const ClassRegistry::Entry* ClassRegistry::findLocked(const QString& progIdOrClsid) const
{
    const QString name = progIdOrClsid.trimmed();
    if (name.isEmpty())
        return nullptr;
    if (looksLikeClsid(name)) {
        const QUuid id = QUuid::fromString(name);
        // "{not a guid}" parses to a null id and fails here before any search, so an entry with a
        // null clsid can never match.
        if (id.isNull())
            return nullptr;
        for (const auto* list : {&m_static, &m_modules})
            for (const Entry& e : *list)
                if (e.clsid == id)
                    return &e;
        return nullptr;
    }
    // Compiled-in classes come first, so a module cannot take over one of the program's own names.
    for (const auto* list : {&m_static, &m_modules})
        for (const Entry& e : *list)
            if (sameName(e.progId, name))
                return &e;
    return nullptr;
}

bool ClassRegistry::isRegistered(const QString& progIdOrClsid)
{
    std::lock_guard guard(m_lock);
    scanFolderLocked();
    return findLocked(progIdOrClsid) != nullptr;
}

QStringList ClassRegistry::progIds()
{
    std::lock_guard guard(m_lock);
    scanFolderLocked();
    QStringList names;
    // Compiled-in names come first, and a module name equal to one of them in any letter case is
    // left out, so each name appears once.
    for (const auto* list : {&m_static, &m_modules})
        for (const Entry& e : *list)
            if (!names.contains(e.progId, Qt::CaseInsensitive))
                names << e.progId;
    return names;
}

QObject* ClassRegistry::createFromModule(const QString& modulePath, const QString& progId)
{
    // The loader is made on first use and kept in the map, so later creates from the same module
    // reuse it.
    auto& loader = m_loaders[modulePath];
    if (!loader) {
        loader = std::make_unique<QPluginLoader>(modulePath);
        // Modules stay loaded: objects made from them may outlive every holder.
        loader->setLoadHints(QLibrary::PreventUnloadHint);
    }
    // instance() loads the library and makes its root object the first time. A failed load, or a
    // root object without ClassFactory, ends as 429 with the loader's message as the source.
    auto* factory = qobject_cast<ClassFactory*>(loader->instance());
    if (!factory)
        throw ComError(kCannotCreateObject, QStringLiteral("ActiveX component can't create object"),
                       loader->errorString());
    // A class the module lists but does not make gives nullptr here, which reaches create's 429
    // check.
    return factory->createInstance(progId);
}

std::unique_ptr<QObject> ClassRegistry::create(const QString& progIdOrClsid)
{
    // The entry is copied, not pointed to, because the lists can change once the lock is released,
    // for example when another thread calls setPluginFolder.
    Entry entry;
    {
        std::lock_guard guard(m_lock);
        scanFolderLocked();
        const Entry* found = findLocked(progIdOrClsid);
        if (!found)
            throw ComError::invalidClassString(progIdOrClsid);
        entry = *found;
    }
    // The factory runs outside the lock: a constructor may itself create objects.
    QObject* object = nullptr;
    if (entry.factory) {
        object = entry.factory();
    } else {
        // Loading runs under the lock so that two threads never change m_loaders at once. The
        // mutex is recursive, so a module object whose construction calls back into the registry
        // on this thread can take it again.
        std::lock_guard guard(m_lock);
        object = createFromModule(entry.modulePath, entry.progId);
    }
    if (!object)
        throw ComError(kCannotCreateObject, QStringLiteral("ActiveX component can't create object"), entry.progId);
    return std::unique_ptr<QObject>(object);
}
