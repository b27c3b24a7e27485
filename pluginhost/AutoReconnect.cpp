#include "pluginhost/AutoReconnect.h"

#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "pluginhost/CConnectionPlugin.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QPointer>
#include <exception>
#include <utility>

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

int AutoReconnect::indexOf(const QString& comKey) const
{
    for (int i = 0; i < m_away.size(); ++i)
        if (m_away[i].comKey.compare(comKey, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void AutoReconnect::linkLost(const QString& comKey, const colConnectionPlugins& plugins,
                             const std::function<bool(int position)>& ticked)
{
    if (!m_hooks.isActive())
        return;
    // A link that is already away (a failed attempt reports it again) goes on in the same outage. An attempt that went
    // on in the background after the tick has failed now: the tick did not say so, this says it.
    if (const int index = indexOf(comKey); index >= 0) {
        if (!m_inTick)
            m_hooks.log(
                m_hooks.translate("Unable to reconnect to %s. Trying again in 30 seconds.", {m_away[index].name}));
        return;
    }
    const CConnectionPlugin* lost = nullptr;
    bool autoConnect = false;
    for (int position = 1; position <= plugins.Count(); ++position) {
        const CConnectionPlugin* holder = plugins.Item(position);
        if (!holder || !ticked(position))
            continue;
        if (holder->ComKey().compare(comKey, Qt::CaseInsensitive) == 0)
            lost = holder;
        const QVariant value = basCalindo::GetRegSetting("ConnectionPlugins\\" + holder->ComKey(), "AutoConnect", 1);
        autoConnect = autoConnect || PluginHost::leadingNumber(value) == 1;
    }
    // Only the link of a plug-in that monitoring connected can be away.
    if (!lost)
        return;
    m_away << Away{lost->ComKey(), lost->Name().isEmpty() ? lost->ComKey() : lost->Name()};
    if (autoConnect && !m_timer->isActive())
        start();
    m_hooks.statusChanged();
}

void AutoReconnect::linkUp(const QString& comKey)
{
    const int index = indexOf(comKey);
    if (index >= 0)
        m_away.removeAt(index);
    if (m_away.isEmpty())
        reset();
}

void AutoReconnect::reset()
{
    m_timer->stop();
    m_away.clear();
    m_pendingReport.clear();
    m_reported = false;
}

void AutoReconnect::startFailed()
{
    m_away.clear();
    m_pendingReport.clear();
    m_reported = false;
}

QStringList AutoReconnect::linksAway() const
{
    QStringList names;
    for (const Away& away : m_away)
        names << away.name;
    return names;
}

void AutoReconnect::start()
{
    m_hooks.log(m_hooks.translate("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds.", {}));
    m_timer->start();
}

void AutoReconnect::tmrReconnect_Timer()
{
    m_timer->stop();
    const QPointer<AutoReconnect> self(this);
    // A start that failed on a link: the whole start is tried again (a stop by the user stopped the timer).
    if (!m_hooks.isActive()) {
        m_away.clear();
        m_hooks.log(m_hooks.translate("Trying to reconnect...", {}));
        m_hooks.startMonitoring();
        // The start showed its failure before the next attempt was armed: the window shows it now.
        if (self && !m_hooks.isActive()) {
            m_timer->start();
            m_hooks.statusChanged();
        }
        return;
    }
    // An attempt waits for the server and may report; the user's dialog is not covered, the attempt waits for
    // the next tick.
    if (m_hooks.userInDialog()) {
        m_timer->start();
        return;
    }
    // An attempt that still waits for its server has not failed: its link is left to it, and nothing is said of it.
    QList<Away> away;
    for (const Away& link : std::as_const(m_away))
        if (!m_hooks.isConnecting || !m_hooks.isConnecting(link.comKey))
            away << link;
    if (away.isEmpty()) {
        m_timer->start();
        return;
    }
    m_hooks.log(m_hooks.translate("Trying to reconnect...", {}));
    for (const Away& link : away) {
        QString error;
        bool back = false;
        m_inTick = true;
        try {
            back = m_hooks.reconnectLink(link.comKey);
        } catch (const ComError& e) {
            error = e.description();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // The attempt's wait let the program end, or the user stop monitoring.
        if (!self)
            return;
        m_inTick = false;
        if (!m_hooks.isActive()) {
            reset();
            m_hooks.statusChanged();
            return;
        }
        const int index = indexOf(link.comKey);
        if (back) {
            if (index >= 0)
                m_away.removeAt(index);
            continue;
        }
        if (index < 0)
            m_away << link; // reported up during the attempt, but the attempt failed
        // Its server still answers: the link reports itself up or lost when the answer is over.
        if (m_hooks.isConnecting && m_hooks.isConnecting(link.comKey))
            continue;
        m_hooks.log(m_hooks.translate("Unable to reconnect to %s. Trying again in 30 seconds.", {link.name}));
        if (!error.isEmpty())
            reportOnce(error);
    }
    if (m_away.isEmpty())
        reset();
    else
        m_timer->start();
    m_hooks.statusChanged();
    // Last: the box waits for the user, and the attempts go on meanwhile.
    if (!m_away.isEmpty() && !m_pendingReport.isEmpty() && !m_hooks.userInDialog()) {
        m_reported = true;
        m_hooks.report(std::exchange(m_pendingReport, QString()));
    }
}

void AutoReconnect::reportOnce(const QString& text)
{
    if (!m_reported && m_pendingReport.isEmpty())
        m_pendingReport = text;
}
