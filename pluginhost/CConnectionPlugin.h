#pragma once

#include <QObject>
#include <QString>
#include <memory>

class Connection;

// Holds one loaded connection plug-in: the object, its display name and its ProgID.
class CConnectionPlugin
{
public:
    qint32 lDeviceID = 0;
    QString sActionLinks; // kept for the contract; the host does not use it

    // The plug-in object; the holder owns it.
    void setObjConnection(std::unique_ptr<QObject> object);
    Connection* objConnection() const;
    QObject* object() const { return m_object.get(); }

    void setName(const QString& name) { m_name = name; }
    QString Name() const { return m_name; }
    void setComKey(const QString& key) { m_comKey = key; }
    QString ComKey() const { return m_comKey; }

private:
    std::unique_ptr<QObject> m_object;
    QString m_name;
    QString m_comKey;
};
