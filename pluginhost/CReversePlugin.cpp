#include "pluginhost/CReversePlugin.h"

#include "plugin-interfaces/Plugin.h"

void CReversePlugin::setObjPlugin(std::unique_ptr<QObject> object)
{
    m_object = std::move(object);
}

Plugin* CReversePlugin::objPlugin() const
{
    return qobject_cast<Plugin*>(m_object.get());
}
