#pragma once

#include "monitor/calls/colCalls.h"
#include "monitor/devices/TapiEventLog.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/CallRoadsHost.h"
#include "monitor/roads/CallSimulatorTimers.h"
#include "monitor/roads/PluginCallEvents.h"
#include "monitor/roads/TapiCallEvents.h"
#include "pluginhost/AutoReconnect.h"
#include "pluginhost/CallForwarding.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <memory>

class CallInfo;
class ConnectionEvents;
class MainForm;
class MainFormMonitor;

// The call roads on the real main window: the window's controls, its TAPI control Telwick1, the device
// list, the plug-in holders and the call server answer what the roads ask, and the control's call events,
// the connection event object's events and the simulator timers reach the roads' handlers.
class MainFormCallRoads : public CallRoadsHost
{
public:
    explicit MainFormCallRoads(MainForm& form);
    ~MainFormCallRoads() override;

    CallRoads& roads() { return *m_roads; }
    TapiCallEvents& tapiEvents() { return *m_tapi; }
    PluginCallEvents& pluginEvents() { return *m_plugins; }
    CallSimulatorTimers& simulatorTimers() { return *m_timers; }
    // The record the last call of IncomingCallHandling or OutgoingCallHandling by name gave out.
    CallRoads::CallPtr lastHandled;

    // Connects the connection event object once the load has created it; a second call does nothing.
    void connectPluginEvents();
    // The reconnect timer's tick: retries the lost links until they are back.
    void tmrReconnect_Timer();
    // The names of the connection plug-ins whose links are away while monitoring runs.
    QStringList linksAway() const;
    // A ticked connection plug-in's link is not away: it may still bring calls.
    bool linksUp();
    // Monitoring stopped, or a start begins: no link is away (a stop takes every link down; the links a start
    // cannot connect are reported lost afterwards).
    void monitoringStartedOrStopped();
    // A start failed: no link is away, and a retry armed by a link that failed to connect stays armed.
    void monitoringStartFailed();
    // Connects the link of the plug-in; the status says that it is connecting until the server has answered. A start
    // the user asked for (`userAsked`) begins the link afresh, so that a refusal is shown in its box again; the
    // reconnect timer's attempts do not. False, or a throw, when the link did not come up.
    bool connectLink(const QString& comKey, bool userAsked);
    // The names of the plug-ins whose links are connecting: those not away (a start's), in the order they began, and
    // those whose server still answers the login after the attempt returned.
    QStringList linksConnecting() const;
    // A plug-in's attempt returned while its server still answers the login: the link connects in the background and
    // reports itself up or lost later.
    void linkConnecting(const QString& comKey);
    bool connectingInBackground(const QString& comKey) const;
    // Whether the reconnect timer's start of monitoring runs now.
    bool retryingStart() const { return m_retryingStart; }
    // Why a plug-in's link is down, as the plug-in says it (empty forgets it); forgotten too once the link is up.
    void setLinkDownReason(const QString& comKey, const QString& why);
    // The reasons of the ticked plug-ins whose links are not up, in the order of the plug-ins.
    QStringList linkDownReasons();

    // CallRoadsHost
    void LogStr(const QString& text) override;
    QString getTranslation(const QString& text, const QStringList& params = {}) override;
    void SaveSettings() override;
    colCalls& calls() override;
    std::shared_ptr<DeviceOptions> deviceItem(qint32 deviceId) override;
    DeviceOptions loadDevice(const QString& deviceName) override;
    colConnectionPlugins* connectionPlugins() override;
    ColNotificationPlugins* notificationPlugins() override;
    bool notificationPluginTicked(int row) override;
    bool connectionPluginTicked(int row) override;
    qint32 GetConnectionPluginIndex(const QString& ComKey) override;
    QString acceptedNumbers() override;
    bool serverEnabled() override;
    bool popupEnabled() override;
    bool hideNotificationOnEndOfCall() override;
    int contactSource() override;
    std::optional<qint32> outgoingDeviceId() override;
    QString getNameForMSN(const QString& number, const QString& sDefault) override;
    QString getCallRelevantInfos(qint32 deviceId, qint32 callHandle, qint32 item) override;
    QString getStrFromValue(qint32 type, qint32 value) override;
    qint32 getActiveCallFeatures(qint32 deviceId, qint32 callHandle) override;
    QString getDeviceName(qint32 deviceId) override;
    void TapiLineAnswer(qint32 deviceId, qint32 callHandle) override;
    void TapiLineDrop(qint32 deviceId, qint32 callHandle) override;
    void TapiLineDial(qint32 deviceId, const QString& number, qint32 addressId, qint32 mediaMode, qint32 bearerMode,
                      qint32 addressMode) override;
    void later(int milliseconds, std::function<void()> step) override;
    CallForwarding* forwarding() override;
    void PlaySoundFile(const QString& file, const QString& alias) override;
    bool Active() override;
    void linkUp(const QString& comKey) override;
    void linkLost(const QString& comKey) override;
    void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done) override;
    void AddJournalEntry(qint32 dbCallId, CCall& call) override;
    QObject* newOutlookContact() override;
    void RaiseIncomingCall(qint32 dbCallId) override;
    void RaiseOutgoingCall(qint32 dbCallId) override;
    void RaiseCallAnswered(qint32 dbCallId) override;
    void RaiseCallDisconnected(qint32 dbCallId) override;
    void setTrayToolTip(const QString& text) override;

private:
    void connectTelwick();
    MainFormMonitor* monitor() const;
    static DeviceOptions optionsOf(const class CDevice& device);

    MainForm& m_form;
    // Sound files that could not be played, each logged once.
    QSet<QString> m_silentSoundFiles;
    colCalls m_ownQueue;
    std::unique_ptr<CallRoads> m_roads;
    std::unique_ptr<TapiCallEvents> m_tapi;
    std::unique_ptr<PluginCallEvents> m_plugins;
    std::unique_ptr<CallSimulatorTimers> m_timers;
    std::unique_ptr<TapiEventLog> m_eventLog;
    std::unique_ptr<CallForwarding> m_forwarding;
    std::unique_ptr<AutoReconnect> m_reconnect;
    QPointer<ConnectionEvents> m_events;
    struct Connecting
    {
        QString comKey;
        QString name;
    };
    QList<Connecting> m_connecting;
    QList<Connecting> m_background;
    void backgroundOver(const QString& comKey);
    bool m_retryingStart = false;
    // By the plug-in's key in lower case.
    QHash<QString, QString> m_downReasons;
};
