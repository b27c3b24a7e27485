#include "monitor/standby/MainFormStandby.h"

#include "common/ErrInfo.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormSettings.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kTrayHost = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

MainFormStandby::MainFormStandby(QDBusConnection system, QDBusConnection session)
    : tmrWakeUp(new QTimer(this)), m_system(std::move(system)), m_session(std::move(session))
{
    tmrWakeUp->setObjectName(QStringLiteral("tmrWakeUp"));
    tmrWakeUp->setSingleShot(true);
    connect(tmrWakeUp, &QTimer::timeout, this, &MainFormStandby::tmrWakeUp_Timer);
}

MainFormStandby::~MainFormStandby()
{
    unsubscribe();
}

void MainFormStandby::subscribe(MainForm& form)
{
    if (m_subscribed)
        return;
    m_form = &form;
    m_subscribed = true;
    // Naming logind as the sender makes the bus deliver only its own notices, never a stranger's.
    if (m_system.isConnected())
        m_system.connect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                         SLOT(PrepareForSleep(bool)));
    if (m_session.isConnected()) {
        m_trayWatcher = new QDBusServiceWatcher(kTrayHost, m_session, QDBusServiceWatcher::WatchForRegistration, this);
        connect(m_trayWatcher, &QDBusServiceWatcher::serviceRegistered, this, &MainFormStandby::taskbarCreated);
    }
    monitoringChanged(form.Active());
}

void MainFormStandby::unsubscribe()
{
    if (!m_subscribed)
        return;
    m_subscribed = false;
    if (m_system.isConnected())
        m_system.disconnect(kLogin, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                            SLOT(PrepareForSleep(bool)));
    delete m_trayWatcher;
    m_trayWatcher = nullptr;
    releaseInhibitor();
    // The window is going: nothing starts after it.
    tmrWakeUp->stop();
    m_form = nullptr;
}

void MainFormStandby::monitoringChanged(bool active)
{
    if (!m_subscribed || !m_system.isConnected())
        return;
    if (active)
        takeInhibitor();
    else
        releaseInhibitor();
}

void MainFormStandby::takeInhibitor()
{
    if (m_inhibitor.isValid() || m_pendingInhibit)
        return;
    QDBusMessage request = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLoginManager, QStringLiteral("Inhibit"));
    request.setArguments({QStringLiteral("sleep"), QStringLiteral("Calindo"),
                          QStringLiteral("Stops the call monitor before the PC sleeps"), QStringLiteral("delay")});
    // Never wait for logind on the user-interface thread.
    m_pendingInhibit = new QDBusPendingCallWatcher(m_system.asyncCall(request), this);
    connect(m_pendingInhibit, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // Monitoring may have stopped while logind answered: then the lock goes at once.
        if (reply.isValid() && m_subscribed && m_form && m_form->Active())
            m_inhibitor = reply.value();
    });
}

void MainFormStandby::releaseInhibitor()
{
    // Closing the descriptor ends the lock.
    m_inhibitor = QDBusUnixFileDescriptor();
    if (m_pendingInhibit) {
        m_pendingInhibit->deleteLater();
        m_pendingInhibit = nullptr;
    }
}

void MainFormStandby::PrepareForSleep(bool start)
{
    powerBroadcast(start ? PBT_APMSUSPEND : PBT_APMRESUMESUSPEND);
    // The stop is done: the PC may sleep now, whether or not the monitor ran.
    if (start)
        releaseInhibitor();
}

void MainFormStandby::powerBroadcast(int wParam)
{
    try {
        handle(wParam);
    } catch (...) {
        monitormsg::RaiseError(QString(), ErrInfoOf(std::current_exception(), QStringLiteral("Calindo")), true);
    }
}

void MainFormStandby::handle(int wParam)
{
    if (!m_form)
        return;
    MainForm& form = *m_form;
    switch (wParam) {
    case PBT_APMSUSPEND:
    case PBT_APMSTANDBY: {
        QString line = MainForm::T(QStringLiteral("PC going to standby"));
        form.LogStr(line);
        // Asleep again before the pause after the last wake-up ended: the monitor is still to start after the next.
        if (tmrWakeUp->isActive()) {
            tmrWakeUp->stop();
            bStoppedForStandby = true;
        }
        if (form.Active()) {
            form.links().monitor->btnStartStop_Click(form);
            bStoppedForStandby = true;
        }
        break;
    }
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY: {
        QString line = MainForm::T(QStringLiteral("PC waking up from standby"));
        form.LogStr(line);
        if (bStoppedForStandby) {
            // Clear first: a failed restart is not tried again at the next wake-up.
            bStoppedForStandby = false;
            // The pause is a timer: the window answers meanwhile.
            if (const int ms = MainFormSettings().sleepOnStartupMs(); ms > 0)
                tmrWakeUp->start(ms);
            else
                restart(form);
        }
        break;
    }
    default:
        break;
    }
}

void MainFormStandby::tmrWakeUp_Timer()
{
    tmrWakeUp->stop();
    if (!m_subscribed || !m_form)
        return;
    try {
        restart(*m_form);
    } catch (...) {
        monitormsg::RaiseError(QString(), ErrInfoOf(std::current_exception(), QStringLiteral("Calindo")), true);
    }
}

void MainFormStandby::restart(MainForm& form)
{
    QString connection;
    CallsDatabase().OpenCallsDatabase(connection);
    // Started meanwhile by the user: not a second time.
    if (!form.Active())
        form.links().monitor->btnStartStop_Click(form);
}

void MainFormStandby::taskbarCreated()
{
    if (!m_form)
        return;
    try {
        m_form->ShowHideTrayIcon(false);
        m_form->ShowHideTrayIcon(true);
    } catch (...) {
        monitormsg::RaiseError(QString(), ErrInfoOf(std::current_exception(), QStringLiteral("Calindo")), true);
    }
}
