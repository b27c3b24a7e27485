#pragma once

#include <QObject>
#include <QString>
#include <memory>

class NotificationPlugin;

// Holds one loaded notification plug-in.
class CNotificationPlugin
{
public:
    QString Name;
    QString ComKey;
    // The popup actions the plug-in supplied for the current call.
    QString CallActions;

    void setObjPlugin(std::unique_ptr<QObject> object);
    NotificationPlugin* objPlugin() const;
    QObject* object() const { return m_object.get(); }

private:
    std::unique_ptr<QObject> m_object;
};
