/*
 * Binds the call roads to the real main window as their host. The constructor builds the roads
 * with this object as host, then the TAPI and plug-in event handlers, the simulator timers and the
 * TAPI event log over them, connects the TAPI control's signals, and gives the reconnect logic and
 * the call server hooks that call back into this object. The host methods read the window's
 * controls, device list and plug-in host each time they are asked, many of them with a default
 * answer when the control or the plug-in host is missing. Links that are connecting are tracked in
 * two lists, m_connecting for attempts connectLink runs and m_background for logins still answered
 * after the attempt returned, while the reconnect logic keeps the links that are away.
 */
#include "monitor/roads/MainFormCallRoads.h"

#include "callwindows/modMediaMCI.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/automation/frmAsync.h"
#include "monitor/calls/MainCallsDatabase.h"
#include "monitor/devices/CDevice.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/MainFormMonitor.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/mainform/MainForm.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "pluginhost/CConnectionPlugin.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/PluginHost.h"
#include "tapicontrol/Telwick.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <algorithm>

namespace {

// A missing box reads as unticked, and so does a partly checked one, since only Qt::Checked
// counts.
bool ticked(const QCheckBox* box)
{
    return box && box->checkState() == Qt::Checked;
}

// The bounds are checked first, so row -1 (plug-in position 0 turned into a row) or a row past the
// end reads as unticked instead of reaching item().
bool rowTicked(const QListWidget* list, int row)
{
    return list && row >= 0 && row < list->count() && list->item(row)->checkState() == Qt::Checked;
}

} // namespace

MainFormCallRoads::MainFormCallRoads(MainForm& form) : m_form(form)
{
    // Built in the order they depend on each other: the roads take this object as host, and the
    // TAPI and plug-in handlers and the timers take the roads, so each must follow the objects it
    // dereferences.
    m_roads = std::make_unique<CallRoads>(*this);
    m_tapi = std::make_unique<TapiCallEvents>(*m_roads);
    m_plugins = std::make_unique<PluginCallEvents>(*m_roads);
    m_timers = std::make_unique<CallSimulatorTimers>(*m_roads, *m_plugins, form.tmrAnswerSimulCall,
                                                     form.tmrCloseSimulCall, &form);
    // The event log writes through LogStr, so its lines reach the window's log like the roads'
    // own.
    m_eventLog = std::make_unique<TapiEventLog>([this](const QString& line) { LogStr(line); });
    // Must follow the creation of m_tapi and m_eventLog: the signal lambdas capture their raw
    // pointers.
    connectTelwick();
    AutoReconnect::Hooks reconnectHooks;
    reconnectHooks.isActive = [this] { return Active(); };
    reconnectHooks.startMonitoring = [this] {
        // btnStartStop_Click can run events long enough for the window to go; the QPointer tells
        // afterwards whether it still exists, and only then is the flag cleared. While the flag is
        // set, retryingStart() reports that the reconnect timer started monitoring.
        const QPointer<MainForm> form(&m_form);
        m_retryingStart = true;
        m_form.links().monitor->btnStartStop_Click(m_form);
        if (form)
            m_retryingStart = false;
    };
    reconnectHooks.reconnectLink = [this](const QString& comKey) { return connectLink(comKey, false); };
    // A link counts as connecting whether its server still answers the login in the background or
    // an attempt of connectLink runs now; keys compare without regard to case.
    reconnectHooks.isConnecting = [this](const QString& comKey) {
        return connectingInBackground(comKey) ||
               std::any_of(m_connecting.cbegin(), m_connecting.cend(),
                           [&](const Connecting& c) { return c.comKey.compare(comKey, Qt::CaseInsensitive) == 0; });
    };
    reconnectHooks.log = [this](const QString& line) { LogStr(line); };
    reconnectHooks.translate = [this](const QString& text, const QStringList& params) {
        return getTranslation(text, params);
    };
    reconnectHooks.statusChanged = [this] { m_form.RefreshShowStatus(); };
    reconnectHooks.report = [](const QString& text) { monitormsg::RaiseError(text, std::nullopt, false); };
    // A modal dialog (a box included) is what the user works in now.
    reconnectHooks.userInDialog = [] { return QApplication::activeModalWidget() != nullptr; };
    // The reconnect logic receives its hooks by move and drives its retries with the window's
    // reconnect timer.
    m_reconnect = std::make_unique<AutoReconnect>(std::move(reconnectHooks), *form.tmrReconnect);

    // The call server rejects and places its clients' calls through the roads.
    if (MainFormMonitor* owner = monitor()) {
        // Only a monitor of type MainFormMonitor takes these hooks; with another kind the call
        // server gets none from here.
        MainFormMonitor::CallHooks hooks;
        // The optional call id goes to the roads as given, and their answer is returned to the
        // server.
        hooks.rejectCall = [this](std::optional<qint32> callId) { return m_roads->RejectForClient(callId); };
        // Calls started this way are marked as asked for by a client.
        hooks.startCall = [this](const QString& number) { m_roads->StartCall(number, CallRoads::DialAsker::Client); };
        owner->setCallHooks(std::move(hooks));
    }
}

MainFormCallRoads::~MainFormCallRoads()
{
    // The hooks capture this; clearing them keeps the monitor from calling into an object that is
    // gone.
    if (MainFormMonitor* owner = monitor())
        owner->setCallHooks({});
}

MainFormMonitor* MainFormCallRoads::monitor() const
{
    // Null when the monitor link holds nothing or another type, so every caller checks it.
    return dynamic_cast<MainFormMonitor*>(m_form.links().monitor.get());
}

void MainFormCallRoads::connectTelwick()
{
    // Without a control no TAPI event is connected, and the roads hear nothing from TAPI.
    Telwick* t = m_form.Telwick1();
    if (!t)
        return;
    TapiCallEvents* e = m_tapi.get();
    TapiEventLog* l = m_eventLog.get();
    // Every connection uses the window as context, so Qt drops it when the window is destroyed.
    // Call state, caller and called id, call-center messages and call data go to the roads' TAPI
    // handlers; the other events reach only the event log.
    QObject::connect(t, &Telwick::OnCallState, &m_form,
                     [e](qint32& d, qint32& h, qint32& id, qint32& s) { e->Telwick1_OnCallState(d, h, id, s); });
    QObject::connect(t, &Telwick::OnCallerID, &m_form,
                     [e](qint32& d, qint32& h, qint32& id, QString& n, QString& name, qint32& p) {
                         e->Telwick1_OnCallerID(d, h, id, n, name, p);
                     });
    QObject::connect(t, &Telwick::OnCalledID, &m_form,
                     [e](qint32& d, qint32& h, qint32& id, QString& n, QString& name, qint32& p) {
                         e->Telwick1_OnCalledID(d, h, id, n, name, p);
                     });
    QObject::connect(t, &Telwick::OnCallCenterMessage, &m_form,
                     [e](qint32& d, qint32& m, qint32& p1, qint32& p2, qint32& p3) {
                         e->Telwick1_OnCallCenterMessage(d, m, p1, p2, p3);
                     });
    QObject::connect(t, &Telwick::OnCallData, &m_form,
                     [e](qint32& d, qint32& h, qint32& id, QString& data) { e->Telwick1_OnCallData(d, h, id, data); });
    QObject::connect(t, &Telwick::OnChargeInfo, &m_form,
                     [l](qint32& d, qint32& h, qint32& id, QString& c) { l->Telwick1_OnChargeInfo(d, h, id, c); });
    QObject::connect(t, &Telwick::OnConnected, &m_form,
                     [l](qint32& d, qint32& h, qint32& id, qint32& m) { l->Telwick1_OnConnected(d, h, id, m); });
    QObject::connect(t, &Telwick::OnDeviceSpecific, &m_form,
                     [l](qint32& d, qint32& h, qint32& p1, qint32& p2, qint32& p3) {
                         l->Telwick1_OnDeviceSpecific(d, h, p1, p2, p3);
                     });
    QObject::connect(t, &Telwick::OnLineOpen, &m_form,
                     [l](qint32& d, qint32& app, qint32& line, qint32& v) { l->Telwick1_OnLineOpen(d, app, line, v); });
    QObject::connect(t, &Telwick::OnLineRequest, &m_form,
                     [l](qint32& d, qint32& mode, QString& dest, QString& app, QString& called, QString& comment) {
                         l->Telwick1_OnLineRequest(d, mode, dest, app, called, comment);
                     });
    QObject::connect(t, &Telwick::OnMediaMonitoring, &m_form,
                     [l](qint32& d, qint32& h, qint32& m) { l->Telwick1_OnMediaMonitoring(d, h, m); });
    QObject::connect(t, &Telwick::OnOffering, &m_form,
                     [l](qint32& d, qint32& h, qint32& id, qint32& m) { l->Telwick1_OnOffering(d, h, id, m); });
    QObject::connect(t, &Telwick::OnPhoneRing, &m_form, [l](qint32& d, qint32& m) { l->Telwick1_OnPhoneRing(d, m); });
    QObject::connect(t, &Telwick::OnRinging, &m_form,
                     [l](qint32& d, qint32& m, qint32& c) { l->Telwick1_OnRinging(d, m, c); });
    QObject::connect(t, &Telwick::OnSpecialinfo, &m_form,
                     [l](qint32& d, qint32& s) { l->Telwick1_OnSpecialinfo(d, s); });
    QObject::connect(t, &Telwick::OnTapiMessage, &m_form,
                     [this, l](qint32& d, qint32& h, QString& m, QString& from, qint32& err) {
                         // A TAPI message is logged first and then reported to the roads, without
                         // the call handle.
                         l->Telwick1_OnTapiMessage(d, h, m, from, err);
                         m_roads->TapiMessage(d, m, from, err);
                     });
}

void MainFormCallRoads::connectPluginEvents()
{
    PluginHost* host = m_form.links().plugins->host();
    // Nothing happens before the plug-in host exists. Connecting the same event object twice would
    // run every handler twice, so only a new one is connected; m_events is a QPointer and turns
    // null when its object is destroyed, so a replacement is connected again.
    if (!host || m_events == &host->mobjConnectionEventObject())
        return;
    m_events = &host->mobjConnectionEventObject();
    PluginCallEvents* p = m_plugins.get();
    QObject::connect(m_events, &ConnectionEvents::evtIncomingCall, &m_form,
                     [p](const QString& key, qint32 id, const QString& callerId, const QString& callerName,
                         const QString& callerExtra, const QString& image, const QString& calledId,
                         const QString& calledName) {
                         p->mobjConnectionEventObject_evtIncomingCall(key, id, callerId, callerName, callerExtra, image,
                                                                      calledId, calledName);
                     });
    QObject::connect(m_events, &ConnectionEvents::evtOutgoingCall, &m_form,
                     [p](const QString& key, qint32 id, const QString& callerId, const QString& callerName,
                         const QString& callerExtra, const QString& calledId, const QString& calledName,
                         const QString& calledExtra, const QString& image) {
                         p->mobjConnectionEventObject_evtOutgoingCall(key, id, callerId, callerName, callerExtra,
                                                                      calledId, calledName, calledExtra, image);
                     });
    QObject::connect(m_events, &ConnectionEvents::evtCallAnswered, &m_form,
                     [p](const QString& key, qint32 id) { p->mobjConnectionEventObject_evtCallAnswered(key, id); });
    QObject::connect(m_events, &ConnectionEvents::evtCallDisconnected, &m_form,
                     [p](const QString& key, qint32 id) { p->mobjConnectionEventObject_evtCallDisconnected(key, id); });
    QObject::connect(m_events, &ConnectionEvents::evtConnected, &m_form,
                     [p](const QString& key) { p->mobjConnectionEventObject_evtConnected(key); });
    // evtConnecting is handled here rather than by the plug-in handlers, since it feeds this
    // object's background list.
    QObject::connect(m_events, &ConnectionEvents::evtConnecting, &m_form,
                     [this](const QString& key) { linkConnecting(key); });
    QObject::connect(m_events, &ConnectionEvents::evtDisconnected, &m_form,
                     [p](const QString& key) { p->mobjConnectionEventObject_evtDisconnected(key); });
}

void MainFormCallRoads::tmrReconnect_Timer()
{
    m_reconnect->tmrReconnect_Timer();
}

// ---------------------------------------------------------------------------------------------------
// What the roads ask of the window

void MainFormCallRoads::LogStr(const QString& text)
{
    m_form.DoLogStr(text);
}

QString MainFormCallRoads::getTranslation(const QString& text, const QStringList& params)
{
    // MainForm::T takes variants, so each parameter is wrapped in order as a string QVariant.
    QVariantList values;
    for (const QString& p : params)
        values << p;
    return MainForm::T(text, values);
}

void MainFormCallRoads::SaveSettings()
{
    m_form.SaveSettings();
}

colCalls& MainFormCallRoads::calls()
{
    // The queue the load created and the exit empties; before the load, and in a window built without the
    // calls database, a queue of the roads' own.
    if (auto* database = dynamic_cast<MainCallsDatabase*>(m_form.links().database.get()))
        if (const std::shared_ptr<colCalls> queue = database->calls())
            return *queue;
    return m_ownQueue;
}

DeviceOptions MainFormCallRoads::optionsOf(const CDevice& device)
{
    // Copies only the fields the roads use, so the result is a plain value that outlives the
    // device object.
    DeviceOptions options;
    options.DeviceName = device.DeviceName;
    options.CutIncoming = device.CutIncoming;
    options.PrependIncoming = device.PrependIncoming;
    options.CutCalled = device.CutCalled;
    options.PrependCalled = device.PrependCalled;
    options.CutOutgoing = device.CutOutgoing;
    options.PrependOutgoing = device.PrependOutgoing;
    options.SoundFile = device.SoundFile;
    options.GetCallerIDInOnCallerID = device.GetCallerIDInOnCallerID;
    options.iCallerIDMinLength = device.iCallerIDMinLength;
    options.bCheckMinLength = device.bCheckMinLength;
    return options;
}

std::shared_ptr<DeviceOptions> MainFormCallRoads::deviceItem(qint32 deviceId)
{
    colDevices* devices = m_form.links().monitor->devices();
    // Without a device list the call throws a COM-style error 5 instead of returning null.
    if (!devices)
        throw ComError(5, QStringLiteral("Invalid procedure call or argument"), QStringLiteral("colDevices"));
    // Item raises for a device the list does not hold.
    return std::make_shared<DeviceOptions>(optionsOf(*devices->Item(deviceId)));
}

DeviceOptions MainFormCallRoads::loadDevice(const QString& deviceName)
{
    // A fresh device with only its name set; Load reads the rest, and a copy of the options is
    // returned so the temporary device can go.
    CDevice device;
    device.DeviceName = deviceName;
    device.Load();
    return optionsOf(device);
}

colConnectionPlugins* MainFormCallRoads::connectionPlugins()
{
    PluginHost* host = m_form.links().plugins->host();
    // Null before the plug-in host exists; callers treat null as no plug-ins.
    return host ? &host->connectionPlugins() : nullptr;
}

ColNotificationPlugins* MainFormCallRoads::notificationPlugins()
{
    PluginHost* host = m_form.links().plugins->host();
    return host ? &host->notificationPlugins() : nullptr;
}

bool MainFormCallRoads::notificationPluginTicked(int row)
{
    // Rows are 0-based; callers holding 1-based plug-in positions pass position - 1.
    return rowTicked(m_form.lstNotificationPlugins, row);
}

bool MainFormCallRoads::connectionPluginTicked(int row)
{
    return rowTicked(m_form.lstConnectionPlugins, row);
}

qint32 MainFormCallRoads::GetConnectionPluginIndex(const QString& ComKey)
{
    // One rule for every caller: ProgIDs compare as the class registry compares them.
    PluginHost* host = m_form.links().plugins->host();
    // -1 when no plug-in host exists.
    return host ? host->GetConnectionPluginIndex(ComKey) : -1;
}

QString MainFormCallRoads::acceptedNumbers()
{
    return m_form.txtAcceptedNumber->text();
}

bool MainFormCallRoads::serverEnabled()
{
    return ticked(m_form.cbClxServer);
}

bool MainFormCallRoads::popupEnabled()
{
    return ticked(m_form.cbPopup);
}

bool MainFormCallRoads::hideNotificationOnEndOfCall()
{
    return ticked(m_form.cbHideNotificationOnEndOfCall);
}

int MainFormCallRoads::contactSource()
{
    // The combo box index is passed as it stands, -1 with no selection.
    return m_form.cmbDataConnection->currentIndex();
}

std::optional<qint32> MainFormCallRoads::outgoingDeviceId()
{
    const QComboBox* box = m_form.cmbOutgoingDevice;
    // No selection gives nullopt; otherwise the current item's data, read as an int.
    if (box->currentIndex() < 0)
        return std::nullopt;
    return box->currentData().toInt();
}

QString MainFormCallRoads::getNameForMSN(const QString& number, const QString& sDefault)
{
    return m_form.getNameForMSN(number, sDefault);
}

// ---------------------------------------------------------------------------------------------------
// The TAPI control

QString MainFormCallRoads::getCallRelevantInfos(qint32 deviceId, qint32 callHandle, qint32 item)
{
    Telwick* t = m_form.Telwick1();
    // Each TAPI query gives a default (empty text or 0) when the window has no control.
    return t ? t->getCallRelevantInfos(deviceId, callHandle, item) : QString();
}

QString MainFormCallRoads::getStrFromValue(qint32 type, qint32 value)
{
    Telwick* t = m_form.Telwick1();
    return t ? t->getStrFromValue(type, value) : QString();
}

qint32 MainFormCallRoads::getActiveCallFeatures(qint32 deviceId, qint32 callHandle)
{
    Telwick* t = m_form.Telwick1();
    return t ? t->getActiveCallFeatures(deviceId, callHandle) : 0;
}

QString MainFormCallRoads::getDeviceName(qint32 deviceId)
{
    Telwick* t = m_form.Telwick1();
    return t ? t->getDeviceName(deviceId) : QString();
}

// The control offers answer, drop and dial by name only; a control without them fails like COM (438).
void MainFormCallRoads::TapiLineAnswer(qint32 deviceId, qint32 callHandle)
{
    QVariantList args{deviceId, callHandle};
    latebind::call(m_form.Telwick1(), QStringLiteral("TapiLineAnswer"), args);
}

void MainFormCallRoads::TapiLineDrop(qint32 deviceId, qint32 callHandle)
{
    QVariantList args{deviceId, callHandle};
    latebind::call(m_form.Telwick1(), QStringLiteral("TapiLineDrop"), args);
}

void MainFormCallRoads::TapiLineDial(qint32 deviceId, const QString& number, qint32 addressId, qint32 mediaMode,
                                     qint32 bearerMode, qint32 addressMode)
{
    Telwick* t = m_form.Telwick1();
    // The modes are properties of the control, set before the dial so that it uses them; with no
    // control they are skipped and the late-bound call gets a null object.
    if (t) {
        t->setTAPI_LINEMEDIAMODE(mediaMode);
        t->setTAPI_LINEBEARERMODE(bearerMode);
        t->setTAPI_LINEADDRESSMODE(addressMode);
    }
    QVariantList args{deviceId, number, addressId};
    latebind::call(t, QStringLiteral("TapiLineDial"), args);
}

void MainFormCallRoads::later(int milliseconds, std::function<void()> step)
{
    // The window is the context: a step still pending when the window is destroyed never runs.
    QTimer::singleShot(milliseconds, &m_form, std::move(step));
}

// ---------------------------------------------------------------------------------------------------
// Call server, sound, monitor

CallForwarding* MainFormCallRoads::forwarding()
{
    // Null while no call server runs; the CallForwarding object is made on the first call after
    // one exists and kept afterwards.
    if (!m_form.links().monitor->callServer())
        return nullptr;
    if (!m_forwarding) {
        // site.clients owns one ForwardingClients through a shared pointer, so every copy of the
        // function calls the same object.
        CallForwarding::Site site;
        // The server is asked again when a message goes: it may have stopped since the list was made.
        site.clients = [clients = std::make_shared<ForwardingClients>(
                            [this] { return m_form.links().monitor->callServer(); })] { return (*clients)(); };
        site.clientGetsNotification = [this](const QString& number, const ForwardingClient& client) {
            // A client is notified only when the MSN list exists and accepts the number for the
            // client's IP address and host name.
            return m_form.colMSNs && m_form.colMSNs->ClientGetsNotification(number, client.IP, client.HostName);
        };
        site.log = [this](const QString& text) { LogStr(text); };
        site.translate = [this](const QString& text, const QStringList& params) {
            return getTranslation(text, params);
        };
        m_forwarding = std::make_unique<CallForwarding>(std::move(site));
    }
    return m_forwarding.get();
}

void MainFormCallRoads::PlaySoundFile(const QString& file, const QString& alias)
{
    // Any result but the exact text "Success" counts as a failure.
    const QString result = modMediaMCI::PlaySoundFile(file, alias);
    // A ring that does not sound would otherwise go unnoticed; once per file is enough, not once per call.
    if (result != QLatin1String("Success") && !m_silentSoundFiles.contains(file)) {
        // The set lasts as long as this object, so each file is logged at most once in its
        // lifetime.
        m_silentSoundFiles.insert(file);
        LogStr(QStringLiteral("Cannot play the sound file \"%1\": %2").arg(file, result));
    }
}

bool MainFormCallRoads::Active()
{
    return m_form.Active();
}

void MainFormCallRoads::linkUp(const QString& comKey)
{
    // Drops the background entry, forgets the down reason, tells the reconnect logic, marks the
    // monitor active, and only then refreshes, so the status shows the link up.
    backgroundOver(comKey);
    m_downReasons.remove(comKey.toLower());
    m_reconnect->linkUp(comKey);
    if (MainFormMonitor* owner = monitor())
        owner->setActive(true);
    m_form.RefreshShowStatus();
}

void MainFormCallRoads::linkLost(const QString& comKey)
{
    // An empty collection that lives for the program, so the reconnect logic gets a list even
    // before the plug-in host exists.
    static const colConnectionPlugins none;
    backgroundOver(comKey);
    const colConnectionPlugins* holders = connectionPlugins();
    // The reconnect logic counts positions from 1; the lambda turns them into list rows.
    m_reconnect->linkLost(comKey, holders ? *holders : none,
                          [this](int position) { return connectionPluginTicked(position - 1); });
}

QStringList MainFormCallRoads::linksAway() const
{
    return m_reconnect->linksAway();
}

bool MainFormCallRoads::linksUp()
{
    const colConnectionPlugins* holders = connectionPlugins();
    if (!holders)
        return false;
    // Positions are 1-based. Example: A ticked but away, B ticked and not away with a connection
    // object: A is skipped and B returns true. A plug-in without a connection object or with an
    // unticked row never counts.
    for (int position = 1; position <= holders->Count(); ++position) {
        const CConnectionPlugin* holder = holders->Item(position);
        if (holder && holder->objConnection() && connectionPluginTicked(position - 1) &&
            !m_reconnect->isAway(holder->ComKey()))
            return true;
    }
    return false;
}

bool MainFormCallRoads::connectLink(const QString& comKey, bool userAsked)
{
    const colConnectionPlugins* holders = connectionPlugins();
    const CConnectionPlugin* holder = holders ? holders->Item(comKey) : nullptr;
    Connection* connection = holder ? holder->objConnection() : nullptr;
    // With no holder or no connection object nothing is attempted and nothing is added to the
    // list.
    if (!connection)
        return false;
    // A start the user asked for drops the link first, so Connect begins it anew.
    if (userAsked)
        connection->Disconnect();
    // Added before Connect so the status shows the link connecting while it waits; a plug-in
    // without a name is shown by its key.
    m_connecting << Connecting{comKey, holder->Name().isEmpty() ? holder->ComKey() : holder->Name()};
    m_form.RefreshShowStatus();
    // The attempt lets events run while it waits for the server: the program may end meanwhile.
    const QPointer<MainForm> form(&m_form);
    // Removes the last entry with this exact key, which is the one this call added: if a nested
    // attempt for the same key ran while Connect waited, each removes its own. It then refreshes
    // the status.
    const auto done = [&] {
        // If the window is gone after Connect, neither the list nor the window is touched.
        if (!form)
            return;
        for (qsizetype i = m_connecting.size() - 1; i >= 0; --i)
            if (m_connecting[i].comKey == comKey) {
                m_connecting.removeAt(i);
                break;
            }
        m_form.RefreshShowStatus();
    };
    bool up = false;
    // A throw from Connect still removes the entry before it leaves, so the status does not keep
    // showing the link connecting.
    try {
        up = connection->Connect();
    } catch (...) {
        done();
        throw;
    }
    done();
    return up;
}

void MainFormCallRoads::setLinkDownReason(const QString& comKey, const QString& why)
{
    // Keys are stored in lower case, so keys that differ only in case share one reason; an empty
    // reason deletes it.
    if (why.isEmpty())
        m_downReasons.remove(comKey.toLower());
    else
        m_downReasons.insert(comKey.toLower(), why);
}

QStringList MainFormCallRoads::linkDownReasons()
{
    QStringList reasons;
    const colConnectionPlugins* holders = connectionPlugins();
    // With no plug-in host or no stored reason the list is empty without walking the plug-ins.
    if (!holders || m_downReasons.isEmpty())
        return reasons;
    for (int position = 1; position <= holders->Count(); ++position) {
        const CConnectionPlugin* holder = holders->Item(position);
        const Connection* connection = holder ? holder->objConnection() : nullptr;
        const auto why = holder ? m_downReasons.constFind(holder->ComKey().toLower()) : m_downReasons.constEnd();
        // A reason is listed only while its plug-in has a connection object that is not connected
        // and its row is ticked; the reason of an unticked plug-in stays stored but is not listed.
        if (why != m_downReasons.constEnd() && connection && !connection->IsConnected() &&
            connectionPluginTicked(position - 1))
            reasons << *why;
    }
    return reasons;
}

QStringList MainFormCallRoads::linksConnecting() const
{
    const QStringList away = m_reconnect->linksAway();
    QStringList names;
    // Example: m_connecting holds A, A and C, C is away, and m_background holds B and A: the
    // result is [A, B]; A appears once, C is dropped, B follows the foreground names.
    for (const Connecting& link : m_connecting)
        if (!away.contains(link.name) && !names.contains(link.name))
            names << link.name;
    for (const Connecting& link : m_background)
        if (!names.contains(link.name))
            names << link.name;
    return names;
}

void MainFormCallRoads::linkConnecting(const QString& comKey)
{
    // Only a link that monitoring connects: a stop has taken it down already.
    if (!Active() || connectingInBackground(comKey))
        return;
    // The holder's own ComKey is stored, not the event's spelling; lookups compare without regard
    // to case anyway.
    const colConnectionPlugins* holders = connectionPlugins();
    const CConnectionPlugin* holder = holders ? holders->Item(comKey) : nullptr;
    if (!holder)
        return;
    m_background << Connecting{holder->ComKey(), holder->Name().isEmpty() ? holder->ComKey() : holder->Name()};
    m_form.RefreshShowStatus();
}

bool MainFormCallRoads::connectingInBackground(const QString& comKey) const
{
    // Compares without regard to case, as the isConnecting hook does for m_connecting.
    return std::any_of(m_background.cbegin(), m_background.cend(),
                       [&](const Connecting& c) { return c.comKey.compare(comKey, Qt::CaseInsensitive) == 0; });
}

void MainFormCallRoads::backgroundOver(const QString& comKey)
{
    // Removes every entry for the key, whatever its case.
    m_background.removeIf([&](const Connecting& c) { return c.comKey.compare(comKey, Qt::CaseInsensitive) == 0; });
}

void MainFormCallRoads::monitoringStartedOrStopped()
{
    m_background.clear();
    m_reconnect->reset();
}

void MainFormCallRoads::monitoringStartFailed()
{
    // Differs from monitoringStartedOrStopped only in asking the reconnect logic for startFailed
    // instead of reset.
    m_background.clear();
    m_reconnect->startFailed();
}

// ---------------------------------------------------------------------------------------------------
// Contact lookup

void MainFormCallRoads::LookupNumberLater(const QString& number, std::function<void(const LookupAnswer&)> done)
{
    m_form.links().contacts->LookupNumberLater(number, std::move(done));
}

void MainFormCallRoads::AddJournalEntry(qint32 dbCallId, CCall& call)
{
    m_form.links().contacts->AddJournalEntry(dbCallId, call);
}

QObject* MainFormCallRoads::newOutlookContact()
{
    return m_form.links().contacts->newOutlookContact();
}

// Each event gets a window of its own, so that a burst keeps every kind and identifier; it deletes itself
// once it has fired.
void MainFormCallRoads::RaiseIncomingCall(qint32 dbCallId)
{
    // Init comes first, with the automation application, and only then is the event raised.
    auto* async = new frmAsync();
    async->Init(m_form.links().automation->application());
    async->RaiseIncomingCall(dbCallId);
}

void MainFormCallRoads::RaiseOutgoingCall(qint32 dbCallId)
{
    auto* async = new frmAsync();
    async->Init(m_form.links().automation->application());
    async->RaiseOutgoingCall(dbCallId);
}

void MainFormCallRoads::RaiseCallAnswered(qint32 dbCallId)
{
    auto* async = new frmAsync();
    async->Init(m_form.links().automation->application());
    async->RaiseCallAnswered(dbCallId);
}

void MainFormCallRoads::RaiseCallDisconnected(qint32 dbCallId)
{
    auto* async = new frmAsync();
    async->Init(m_form.links().automation->application());
    async->RaiseCallDisconnected(dbCallId);
}

void MainFormCallRoads::setTrayToolTip(const QString& text)
{
    // The tray tooltip belongs to the window's pages link, which receives the text as it is.
    m_form.links().pages->setTrayToolTip(text);
}
