#pragma once

#include "monitor/links/StandbyLink.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPointer>

class MainForm;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QTimer;

// Standby and wake-up of the PC, and a new tray host: logind's PrepareForSleep on the system bus stops a
// running monitor before the PC sleeps and starts it again after the wake-up; a tray host taking the
// StatusNotifierWatcher name on the session bus gets the tray icon back. While monitoring runs the program
// holds a "delay" sleep inhibitor, so that the stop is done before the PC sleeps. Without a system bus
// there is no standby handling at all.
class MainFormStandby : public QObject, public StandbyLink
{
    Q_OBJECT
public:
    static constexpr int PBT_APMSUSPEND = 4;
    static constexpr int PBT_APMSTANDBY = 5;
    static constexpr int PBT_APMRESUMECRITICAL = 6;
    static constexpr int PBT_APMRESUMESUSPEND = 7;
    static constexpr int PBT_APMRESUMESTANDBY = 8;

    MainFormStandby(QDBusConnection system, QDBusConnection session);
    ~MainFormStandby() override;

    void subscribe(MainForm& form) override;
    void unsubscribe() override;
    void monitoringChanged(bool active) override;

    // The power notice by its number: standby (4, 5) and wake-up (6, 7, 8); others do nothing.
    void powerBroadcast(int wParam);
    // A new tray host: the tray icon is removed and added again.
    void taskbarCreated();
    // The end of the pause after a wake-up: the calls database is reopened and the monitor started again, unless
    // it runs already.
    void tmrWakeUp_Timer();

    // The monitor was running when the PC went to standby and was stopped for it.
    bool bStoppedForStandby = false;
    // The pause after a wake-up before the monitor starts again, single-shot; a standby or the window's end
    // meanwhile stops it.
    QTimer* const tmrWakeUp;
    // A sleep inhibitor is held.
    bool holdsInhibitor() const { return m_inhibitor.isValid(); }

private slots:
    void PrepareForSleep(bool start);

private:
    void takeInhibitor();
    void releaseInhibitor();
    void handle(int wParam);
    void restart(MainForm& form);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QPointer<MainForm> m_form;
    QDBusUnixFileDescriptor m_inhibitor;
    QPointer<QDBusPendingCallWatcher> m_pendingInhibit;
    QDBusServiceWatcher* m_trayWatcher = nullptr;
    bool m_subscribed = false;
};
