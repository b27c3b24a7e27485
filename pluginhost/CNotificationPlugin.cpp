/*
 * Owns the notification plug-in object and returns it as a NotificationPlugin through
 * qobject_cast, null when it is not one.
 */
#include "pluginhost/CNotificationPlugin.h"

#include "plugin-interfaces/NotificationPlugin.h"

void CNotificationPlugin::setObjPlugin(std::unique_ptr<QObject> object)
{
    m_object = std::move(object);
}

NotificationPlugin* CNotificationPlugin::objPlugin() const
{
    return qobject_cast<NotificationPlugin*>(m_object.get());
}
