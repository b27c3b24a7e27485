#include "pluginhost/AutoReconnect.h"

#include "common/Settings.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/colConnectionPlugins.h"

AutoReconnect::AutoReconnect(Hooks hooks, int intervalMs, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
{
    m_ownTimer.setObjectName("tmrReconnect");
    m_ownTimer.setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &AutoReconnect::tmrReconnect_Timer);
}

AutoReconnect::AutoReconnect(Hooks hooks, QTimer& timer, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_timer(&timer)
{
    connect(m_timer, &QTimer::timeout, this, &AutoReconnect::tmrReconnect_Timer);
}

void AutoReconnect::linkLost(const colConnectionPlugins& plugins, const std::function<bool(int position)>& ticked)
{
    if (!m_hooks.isActive())
        return;
    m_hooks.stopMonitoring();
    bool autoConnect = false;
    for (int position = 1; position <= plugins.Count(); ++position) {
        if (!ticked(position))
            continue;
        const QVariant value =
            basCalindo::GetRegSetting("ConnectionPlugins\\" + plugins.Item(position)->ComKey(), "AutoConnect", 1);
        autoConnect = autoConnect || PluginHost::leadingNumber(value) == 1;
    }
    if (autoConnect)
        start();
}

void AutoReconnect::start()
{
    m_hooks.log(m_hooks.translate("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds."));
    m_timer->start();
}

void AutoReconnect::tmrReconnect_Timer()
{
    m_timer->stop();
    m_hooks.log(m_hooks.translate("Trying to reconnect..."));
    if (m_hooks.isActive())
        return;
    m_hooks.startMonitoring();
    if (!m_hooks.isActive())
        m_timer->start();
}
