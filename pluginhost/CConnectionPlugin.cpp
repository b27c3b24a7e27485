/*
 * Owns the plug-in object and returns it as a Connection through qobject_cast, null when it is not
 * one.
 */
#include "pluginhost/CConnectionPlugin.h"

#include "plugin-interfaces/Connection.h"

void CConnectionPlugin::setObjConnection(std::unique_ptr<QObject> object)
{
    m_object = std::move(object);
}

Connection* CConnectionPlugin::objConnection() const
{
    return qobject_cast<Connection*>(m_object.get());
}
