/*
 * Provides test doubles for the call roads. FakeConnection and FakeNotification answer the plug-in
 * interfaces with fixed values and record each call they get as a line of text. FakeRoadsHost
 * stands in for the main window: a test sets its public fields (devices, call infos, contacts,
 * ticks, switches), then drives events through the TAPI or plug-in adapter. The roads call back
 * into the host, which writes requests to the journal and messages to the log for the test to
 * read. RoadsTest wires CallRoads and both adapters over one FakeRoadsHost on top of a fresh calls
 * database.
 */
#pragma once

#include "monitor/calls/colCalls.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/CallRoadsHost.h"
#include "monitor/roads/PluginCallEvents.h"
#include "monitor/roads/TapiCallEvents.h"
#include "monitor/tests/CallsTestSupport.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "pluginhost/ColNotificationPlugins.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A connection plug-in that records what the host asks of it.
class FakeConnection : public QObject, public Connection
{
    Q_OBJECT
    Q_INTERFACES(Connection)
public:
    // The events object is ignored, so this plug-in never reports calls by itself; tests raise
    // them through the host side.
    bool Init(ConnectionEvents*) override { return true; }
    bool IsConnected() const override { return true; }
    bool HasSettings() const override { return false; }
    // Follows the field, so a test decides whether rejecting is offered for this plug-in's calls.
    bool CanReject() const override { return canReject; }
    OutgoingDeviceList* OutgoingCallDevices() override { return nullptr; }
    bool Connect() override { return true; }
    bool Disconnect() override { return true; }
    void ShowSettings() override {}
    void ShowHelp() override {}
    void ShowAbout() override {}
    bool RejectCall(qint32& CallID) override
    {
        // Records the call id as the host passed it; the test reads these lines from calls.
        calls << QStringLiteral("RejectCall(%1)").arg(CallID);
        return true;
    }
    bool DropCall(qint32&) override { return true; }
    bool StartCall(qint32& DeviceID, QString& number) override
    {
        calls << QStringLiteral("StartCall(%1,%2)").arg(DeviceID).arg(number);
        return true;
    }
    QString CallerExtra() const override { return extra; }
    // Every universal request gets an empty QVariant, whatever its name.
    QVariant vntUniversal(QString&, const QVariant&) override { return {}; }

    bool canReject = false;
    QString extra;
    QStringList calls;
};

// A notification plug-in that offers fixed actions and records what it hears.
class FakeNotification : public QObject, public NotificationPlugin
{
    Q_OBJECT
    Q_INTERFACES(NotificationPlugin)
public:
    bool Init(QObject*) override { return true; }
    bool HasSettings() const override { return false; }
    void ShowAbout() override {}
    bool OnIncomingCall(qint32 CallID, QString& ActionLinks) override
    {
        // The call is recorded before the failure is thrown, so a test can see that a failing
        // plug-in was still reached.
        heard << QStringLiteral("OnIncomingCall(%1)").arg(CallID);
        if (fail)
            throw std::runtime_error("plug-in failure");
        // On success the host gets the action text the test put in actions, unchanged.
        ActionLinks = actions;
        return true;
    }
    bool OnCallAnswered(qint32 CallID) override
    {
        heard << QStringLiteral("OnCallAnswered(%1)").arg(CallID);
        return true;
    }
    void ShowSettings() override {}
    bool DisablesFeature(const QString&) override { return false; }
    // Records the action text so a test can check which action the host chose to run.
    void ExecuteAction(QString& ActionText) override { heard << QStringLiteral("ExecuteAction(%1)").arg(ActionText); }

    QString actions;
    bool fail = false;
    QStringList heard;
};

// The main window as the call roads see it: controls as plain values, the TAPI control's answers from a
// table, and a journal of everything the roads asked for outside the call record.
class FakeRoadsHost : public CallRoadsHost
{
public:
    void LogStr(const QString& text) override { log << text; }
    QString getTranslation(const QString& text, const QStringList& params) override;
    void SaveSettings() override { journal << "SaveSettings"; }
    colCalls& calls() override { return queue; }
    std::shared_ptr<DeviceOptions> deviceItem(qint32 deviceId) override;
    DeviceOptions loadDevice(const QString& deviceName) override
    {
        // An unknown name yields default options; the requested name always overwrites any
        // DeviceName stored with them.
        DeviceOptions options = stored.value(deviceName);
        options.DeviceName = deviceName;
        return options;
    }
    colConnectionPlugins* connectionPlugins() override { return &connections; }
    ColNotificationPlugins* notificationPlugins() override { return &notifications; }
    // QList::value gives false past the end, so a notification plug-in with no tick entry counts
    // as unticked.
    bool notificationPluginTicked(int row) override { return notificationTicks.value(row); }
    bool connectionPluginTicked(int row) override { return connectionTicks.value(row); }
    qint32 GetConnectionPluginIndex(const QString& ComKey) override;
    QString acceptedNumbers() override { return accepted; }
    bool serverEnabled() override { return server; }
    bool popupEnabled() override { return popup; }
    bool hideNotificationOnEndOfCall() override { return hideOnEnd; }
    int contactSource() override { return source; }
    std::optional<qint32> outgoingDeviceId() override { return outgoingDevice; }
    QString getNameForMSN(const QString& number, const QString& sDefault) override
    {
        return msnNames.value(number, sDefault);
    }
    QString getCallRelevantInfos(qint32 deviceId, qint32 callHandle, qint32 item) override
    {
        // A key never set by setCall yields an empty string.
        return infos.value(QStringLiteral("%1/%2/%3").arg(deviceId).arg(callHandle).arg(item));
    }
    // The first argument is ignored; value 3 gives "STATE3".
    QString getStrFromValue(qint32, qint32 value) override { return QStringLiteral("STATE%1").arg(value); }
    // The same feature mask is returned for every device and call handle.
    qint32 getActiveCallFeatures(qint32, qint32) override { return features; }
    QString getDeviceName(qint32 deviceId) override
    {
        auto it = devices.find(deviceId);
        // Unlike deviceItem, an unknown id gives an empty name here instead of throwing.
        return it == devices.end() ? QString() : it.value()->DeviceName;
    }
    void TapiLineAnswer(qint32 deviceId, qint32 callHandle) override
    {
        journal << QStringLiteral("TapiLineAnswer(%1,%2)").arg(deviceId).arg(callHandle);
    }
    void TapiLineDrop(qint32 deviceId, qint32 callHandle) override
    {
        journal << QStringLiteral("TapiLineDrop(%1,%2)").arg(deviceId).arg(callHandle);
    }
    void TapiLineDial(qint32 deviceId, const QString& number, qint32 addressId, qint32 media, qint32 bearer,
                      qint32 addressMode) override
    {
        journal << QStringLiteral("TapiLineDial(%1,%2,%3,%4/%5/%6)")
                       .arg(deviceId)
                       .arg(number)
                       .arg(addressId)
                       .arg(media)
                       .arg(bearer)
                       .arg(addressMode);
    }
    // Steps the roads left for later, with their pauses, run when the test says.
    void later(int milliseconds, std::function<void()> step) override
    {
        // The pause is kept but never waited for; nothing runs until the test calls runLaterSteps.
        laterSteps.append({milliseconds, std::move(step)});
    }
    void runLaterSteps()
    {
        // The list is emptied before running, so a step that schedules another leaves it for the
        // next run.
        const auto steps = std::exchange(laterSteps, {});
        for (const auto& step : steps)
            step.second();
    }
    QList<std::pair<int, std::function<void()>>> laterSteps;
    CallForwarding* forwarding() override { return forward; }
    void PlaySoundFile(const QString& file, const QString& alias) override
    {
        journal << QStringLiteral("PlaySoundFile(%1,%2)").arg(file, alias);
    }
    bool Active() override { return active; }
    void linkUp(const QString&) override { journal << "linkUp"; }
    void linkLost(const QString&) override { journal << "linkLost"; }
    // Not an override: the synchronous answer that LookupNumberLater uses when lookups are not
    // held.
    bool LookupNumber(QString& number, QString& key, QString& name, QString& picture, QString& extra,
                      QObject*& contact);
    void AddJournalEntry(qint32, CCall&) override {}
    QObject* newOutlookContact() override { return nullptr; }
    // All four raise methods go through raised, so the journal shows each event by name and call
    // id.
    void RaiseIncomingCall(qint32 id) override { raised(QStringLiteral("evtIncomingCall(%1)").arg(id)); }
    void RaiseOutgoingCall(qint32 id) override { raised(QStringLiteral("evtOutgoingCall(%1)").arg(id)); }
    void RaiseCallAnswered(qint32 id) override { raised(QStringLiteral("evtCallAnswered(%1)").arg(id)); }
    void RaiseCallDisconnected(qint32 id) override { raised(QStringLiteral("evtCallDisconnected(%1)").arg(id)); }
    // Called with each automation event raised, after it is journalled.
    std::function<void()> onRaise;
    void setTrayToolTip(const QString& text) override { trayTip = text; }

    // A line device with its options (not loaded from the settings).
    std::shared_ptr<DeviceOptions> addDevice(qint32 id, const QString& name);
    // The line reports these numbers and this name for the call.
    void setCall(qint32 device, qint32 handle, const QString& caller, const QString& called,
                 const QString& callerName = QString());
    FakeConnection* addConnectionPlugin(const QString& progId);
    FakeNotification* addNotificationPlugin(const QString& progId, bool ticked);

    void raised(const QString& event)
    {
        // Journalled first, so an onRaise callback already finds this event in the journal.
        journal << event;
        if (onRaise)
            onRaise();
    }

    // Lines of the journal that begin with the text.
    QStringList journalOf(const QString& prefix) const;
    QStringList logOf(const QString& part) const;

    QStringList log;
    QStringList journal;
    colCalls queue;
    // Devices are keyed by line id and shared with the roads through deviceItem.
    QMap<qint32, std::shared_ptr<DeviceOptions>> devices;
    // Options stored by device name (plug-in ProgIDs included).
    QMap<QString, DeviceOptions> stored;
    colConnectionPlugins connections;
    ColNotificationPlugins notifications;
    // Notification ticks come from addNotificationPlugin, one entry per plug-in in adding order.
    QList<bool> notificationTicks;
    QList<bool> connectionTicks;
    QString accepted;
    bool server = false;
    bool popup = true;
    bool hideOnEnd = false;
    int source = 1;
    // Left empty, no outgoing device is configured.
    std::optional<qint32> outgoingDevice;
    QMap<QString, QString> msnNames;
    // Keyed "device/handle/item"; filled by setCall, read by getCallRelevantInfos.
    QMap<QString, QString> infos;
    qint32 features = 0;
    CallForwarding* forward = nullptr;
    bool active = false;
    struct Contact
    {
        QString key, name, picture, extra;
    };
    // Keyed by the number exactly as the roads pass it; there is no partial match.
    QMap<QString, Contact> contacts;
    QString trayTip;

    // While set, every lookup waits, as for a directory that does not answer, until answerHeldLookup().
    bool holdLookups = false;
    void LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done) override
    {
        LookupAnswer answer;
        answer.number = number;
        if (!holdLookups) {
            // When not held, done runs before this method returns, so the roads get the answer
            // synchronously.
            answer.found =
                LookupNumber(answer.number, answer.key, answer.name, answer.picture, answer.extra, answer.contact);
            return done(answer);
        }
        // Held lookups queue in arrival order, to be answered oldest first.
        heldLookups.push_back({number, std::move(done)});
    }
    // The oldest waiting lookup is answered with this name (found), or with nothing (empty name).
    void answerHeldLookup(const QString& name)
    {
        // At least one lookup must be held. A held answer carries only number, found and name;
        // key, picture, extra and contact keep their defaults.
        auto [number, done] = std::move(heldLookups.front());
        heldLookups.erase(heldLookups.begin());
        LookupAnswer answer;
        answer.number = number;
        answer.found = !name.isEmpty();
        answer.name = name;
        done(answer);
    }
    std::vector<std::pair<QString, std::function<void(const LookupAnswer&)>>> heldLookups;
};

// A fresh calls database and the roads over the fake main window.
class RoadsTest : public CallsDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The rows of table Calls, in key order, as column -> value.
    QList<QVariantMap> rows();

    // Declared before roads, so it is destroyed after them even when TearDown does not run.
    FakeRoadsHost fake;
    std::unique_ptr<CallRoads> roads;
    std::unique_ptr<TapiCallEvents> tapi;
    std::unique_ptr<PluginCallEvents> plugins;
};
