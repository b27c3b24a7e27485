#pragma once

#include <QObject>
#include <QString>
#include <memory>

class Plugin;

// Holds one reverse-lookup plug-in with the country it is listed under.
class CReversePlugin
{
public:
    qint32 lDeviceID = 0;
    QString sActionLinks; // kept for the contract; the host does not use it

    void setObjPlugin(std::unique_ptr<QObject> object);
    Plugin* objPlugin() const;
    QObject* object() const { return m_object.get(); }
    // The plug-in object for a lookup that asks it away from the window's thread: it stays alive while it is
    // asked, even when this holder goes meanwhile.
    std::weak_ptr<QObject> owner() const { return m_object; }

    void setName(const QString& name) { m_name = name; }
    QString Name() const { return m_name; }
    void setCountryname(const QString& name) { m_countryname = name; }
    QString Countryname() const { return m_countryname; }
    void setCountryCode(qint16 code) { m_countryCode = code; }
    qint16 CountryCode() const { return m_countryCode; }
    void setComKey(const QString& key) { m_comKey = key; }
    QString ComKey() const { return m_comKey; }

private:
    std::shared_ptr<QObject> m_object;
    QString m_name;
    QString m_countryname;
    qint16 m_countryCode = 0;
    QString m_comKey;
};
