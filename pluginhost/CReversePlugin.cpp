#include "pluginhost/CReversePlugin.h"

#include "plugin-interfaces/Plugin.h"

#include <QThread>

void CReversePlugin::setObjPlugin(std::unique_ptr<QObject> object)
{
    // The last owner may be a lookup's thread: the object is then deleted on its own thread, from its event loop.
    m_object = std::shared_ptr<QObject>(object.release(), [](QObject* plugin) {
        if (!plugin || plugin->thread() == QThread::currentThread())
            delete plugin;
        else
            plugin->deleteLater();
    });
}

Plugin* CReversePlugin::objPlugin() const
{
    return qobject_cast<Plugin*>(m_object.get());
}
