#include "monitor/roads/CallRoads.h"

#include "common/ErrInfo.h"
#include "common/FileSystem.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "lookup/NumberLookup.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/calls/colCalls.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/roads/CallRoadsHost.h"
#include "monitor/roads/NumberRoutines.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "plugin-interfaces/CallInfo.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "pluginhost/CConnectionPlugin.h"
#include "pluginhost/CallForwarding.h"
#include "pluginhost/ColNotificationPlugins.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

// LINECALLFEATURE_ANSWER: the line can answer the call, so the popup can offer to reject it.
constexpr qint32 kCallFeatureAnswer = 4;

// A stored flag counts as on only when it is the number 1.
bool settingIsOne(const QString& section, const QString& name, int defaultValue)
{
    bool ok = false;
    const double value = basCalindo::GetRegSetting(section, name, defaultValue).toString().trimmed().toDouble(&ok);
    return ok && value == 1;
}

CConnectionPlugin* holderAt(CallRoadsHost& host, qint32 deviceId)
{
    colConnectionPlugins* plugins = host.connectionPlugins();
    CConnectionPlugin* holder = plugins ? plugins->Item(deviceId - 1000) : nullptr;
    if (!holder)
        throw ComError(9, QStringLiteral("Subscript out of range"), QStringLiteral("colConnectionPlugins"));
    return holder;
}

Connection* connectionOf(CConnectionPlugin& holder)
{
    Connection* connection = holder.objConnection();
    if (!connection)
        throw ComError(91, QStringLiteral("Object variable or With block variable not set"), holder.ComKey());
    return connection;
}

} // namespace

CallRoads::CallRoads(CallRoadsHost& host) : m_host(host) {}

std::shared_ptr<DeviceOptions> CallRoads::deviceOptions(qint32 deviceId) const
{
    if (deviceId < 1000)
        return m_host.deviceItem(deviceId);
    return std::make_shared<DeviceOptions>(m_host.loadDevice(holderAt(m_host, deviceId)->ComKey()));
}

QString CallRoads::T(const QString& text, const QStringList& params) const
{
    return m_host.getTranslation(text, params);
}

void CallRoads::log(const QString& line) const
{
    m_host.LogStr(line);
}

QString CallRoads::callLine(const CCall& call, const QString& text, const QStringList& params) const
{
    return QLatin1Char('[') + call.CallID + QStringLiteral("] ") + T(text, params);
}

void CallRoads::reportError() const
{
    monitormsg::RaiseError(QString(), ErrInfoOf(std::current_exception(), QStringLiteral("Calindo")), true);
}

bool CallRoads::acceptedByFilter(const QString& list, const QString& number)
{
    if (list.isEmpty())
        return true;
    return (QLatin1Char(';') + list + QLatin1Char(';')).contains(QLatin1Char(';') + number + QLatin1Char(';'));
}

ForwardedCall CallRoads::forwarded(const CCall& call)
{
    return ForwardedCall{call.CallID,     call.CallerID(),  call.CalledID(),     call.CallerName,
                         call.CalledName, call.CallerExtra, call.PictureFilename};
}

std::shared_ptr<DeviceOptions> CallRoads::namedByReporter(const CCall& call, std::shared_ptr<DeviceOptions> device)
{
    // A call on no known device has the line list's placeholder options; it is named as its reporter named it.
    if (call.ReporterDevice.isEmpty() || !device)
        return device;
    auto named = std::make_shared<DeviceOptions>(*device);
    named->DeviceName = call.ReporterDevice;
    return named;
}

bool CallRoads::IncomingCall(CallPtr& oCall)
{
    // The road keeps its own reference: a later report may replace the queued record while it runs.
    CallPtr call = oCall;
    try {
        m_host.SaveSettings();
        call->OriginalCallerID = call->CallerID();
        call->OriginalCalledID = call->CalledID();
        QString called = call->CalledID();
        QString caller = call->CallerID();
        m_currentCall = call;

        std::shared_ptr<DeviceOptions> device;
        bool canReject = false;
        if (call->lDeviceID < 1000) {
            device = m_host.deviceItem(call->lDeviceID);
            const qint32 features = m_host.getActiveCallFeatures(call->lDeviceID, call->CallID.toInt());
            canReject = (features & kCallFeatureAnswer) != 0;
        } else {
            CConnectionPlugin* holder = holderAt(m_host, call->lDeviceID);
            const QString progId = holder->ComKey();
            Connection* connection = connectionOf(*holder);
            canReject = connection->CanReject();
            call->CallerExtra = connection->CallerExtra();
            device = std::make_shared<DeviceOptions>(m_host.loadDevice(progId));
        }
        device = namedByReporter(*call, std::move(device));

        called = basSingle::ApplyNumberOptions(called, device->CutCalled, device->PrependCalled);
        caller = basSingle::ApplyNumberOptions(caller, device->CutIncoming, device->PrependIncoming);

        if (device->bCheckMinLength && caller.length() < device->iCallerIDMinLength) {
            log(callLine(*call, QStringLiteral("Ignoring call: too short (%s <- %s)"),
                         {caller, QString::number(device->iCallerIDMinLength)}));
            return false;
        }

        call->setCalledID(called);
        call->setCallerID(caller);
        const QString msnName = m_host.getNameForMSN(called, QString());
        if (!msnName.isEmpty())
            call->CalledName = msnName;
        call->Outgoing = false;
        call->SaveCall();

        if (call->CalledName.isEmpty())
            call->CalledName = call->CalledID();
        if (call->CalledName.isEmpty() && call->CalledID().isEmpty()) {
            call->CalledName = device->DeviceName;
            called = device->DeviceName;
        }

        const QString parties[] = {basSingle::CallerDisplayText(call->CallerID(), call->CallerName),
                                   basSingle::CallerDisplayText(call->CalledID(), call->CalledName)};
        if (!acceptedByFilter(m_host.acceptedNumbers(), called)) {
            log(callLine(*call, QStringLiteral("Call from: %s. Callee: %s not accepted by filter"),
                         {parties[0], parties[1]}));
            return false;
        }
        log(callLine(*call, QStringLiteral("Incoming call from: %s. Callee: %s"), {parties[0], parties[1]}));

        // The road goes on once the number is looked up: at once, or later while a directory is asked, so
        // that other calls, clients and windows are served meanwhile.
        beginWaiting(call);
        incomingCallHandlingLater(caller, call->DBCallID, call,
                                  [this, call, caller, called, canReject, device](bool handled) {
                                      // The lookup's own error has been reported; without a record nothing
                                      // further can be told.
                                      if (handled)
                                          announceIncoming(call, caller, called, canReject, *device);
                                      runWaiting(*call);
                                  });
        return true;
    } catch (...) {
        reportError();
        return true;
    }
}

void CallRoads::announceIncoming(const CallPtr& call, const QString& caller, const QString& called, bool canReject,
                                 const DeviceOptions& device)
{
    try {
        CallsDatabase::waitUntilCallsAreOnDisk();
        m_host.RaiseIncomingCall(call->DBCallID);

        if (m_host.serverEnabled()) {
            if (CallForwarding* forwarding = m_host.forwarding()) {
                ForwardedCall values = forwarded(*call);
                values.CallerID = caller;
                values.CalledID = called;
                forwarding->incomingCall(values, canReject);
            }
        }

        QString actions;
        if (canReject)
            actions = QLatin1Char('|') + T(QStringLiteral("Reject"));
        if (ColNotificationPlugins* plugins = m_host.notificationPlugins()) {
            const QList<CNotificationPlugin*> holders = plugins->NewEnum();
            for (int i = 0; i < holders.size(); ++i) {
                if (!m_host.notificationPluginTicked(i))
                    continue;
                try {
                    QString text;
                    NotificationPlugin* plugin = holders[i]->objPlugin();
                    if (!plugin)
                        throw ComError(91, QStringLiteral("Object variable or With block variable not set"));
                    plugin->OnIncomingCall(call->CallID.toInt(), text);
                    if (!text.isEmpty())
                        actions += QLatin1Char('|') + text;
                    holders[i]->CallActions = text;
                } catch (...) {
                    // A failing plug-in costs only its own actions.
                }
            }
        }
        if (actions.length() > 1)
            actions.remove(0, 1);

        // A sound file that is not there plays nothing, but the sound layer says so, and that gets logged.
        if (!device.SoundFile.trimmed().isEmpty())
            m_host.PlaySoundFile(device.SoundFile, QStringLiteral("sound"));

        if (m_host.popupEnabled())
            showCall(call, caller, call->CalledName, actions, call->OutlookContact.data());
    } catch (...) {
        reportError();
    }
}

void CallRoads::showCall(const CallPtr& call, const QString& callerNumber, const QString& calledText,
                         const QString& actions, QObject* contact)
{
    m_popups.removeIf([](const Popup& p) { return !p.window; });
    // The newest call is the one the user wants to see: the oldest popups make room for it.
    while (m_popups.size() >= kMaxOpenPopups) {
        const Popup oldest = m_popups.takeFirst();
        if (const CallPtr owner = oldest.call.lock(); owner && owner->frmNotification == oldest.window)
            owner->HideNotification();
        else if (oldest.window)
            oldest.window->close();
    }
    call->ShowCall(callerNumber, calledText, call->CallerName, QString(), call->CallerExtra, call->PictureFilename,
                   actions, contact);
    rememberPopup(call);
}

void CallRoads::hideNotification(CCall& call)
{
    call.HideNotification();
}

void CallRoads::rememberPopup(const CallPtr& call)
{
    // A popup counts while its window is open, whether its call is still queued or not.
    m_popups.removeIf([](const Popup& p) { return !p.window; });
    if (call && call->frmNotification)
        m_popups.append(Popup{call->frmNotification, call});
}

CallRoads::CallPtr CallRoads::callOfPopup(QWidget* popup, bool* known)
{
    if (known)
        *known = false;
    if (!popup)
        return nullptr;
    QWidget* window = popup->window();
    for (const Popup& p : m_popups) {
        if (p.window && (p.window == popup || p.window == window)) {
            if (known)
                *known = true;
            return p.call.lock();
        }
    }
    return nullptr;
}

CallRoads::CallPtr CallRoads::recordFor(qint32 callId, CallPtr oCall)
{
    if (!oCall) {
        oCall = std::make_shared<CCall>();
        oCall->LoadCall(callId);
    }
    return oCall;
}

void CallRoads::storeLookup(CCall& oCall, bool incoming, const LookupAnswer& answer)
{
    if (answer.found) {
        if (incoming) {
            oCall.setCallerID(answer.number);
            oCall.CallerGUID = answer.key;
            oCall.CallerName = answer.name;
            oCall.CallerExtra = answer.extra;
        } else {
            oCall.setCalledID(answer.number);
            oCall.CalledGUID = answer.key;
            oCall.CalledName = answer.name;
            oCall.CalledExtra = answer.extra;
        }
        // A temporary picture that this one replaces is shown no more.
        if (oCall.PictureFilename != answer.picture)
            lookup::RemoveLookupPicture(oCall.PictureFilename);
        oCall.PictureFilename = answer.picture;
        oCall.setOutlookContact(answer.contact);
        oCall.SaveCall();
    } else if (answer.picture != oCall.PictureFilename) {
        // An answer that does not count is not shown, nor is its picture.
        lookup::RemoveLookupPicture(answer.picture);
    }
    basCalindo::SaveRegSetting(QString(), QStringLiteral("LastCall"),
                               callclock::now().toString(QStringLiteral("yyyyMMddhhmmss")));
}

void CallRoads::lookUpAndStoreLater(const QString& number, qint32 callId, CallPtr oCall, bool incoming,
                                    std::function<void(const CallPtr&, const LookupAnswer&)> then)
{
    try {
        oCall = recordFor(callId, std::move(oCall));
    } catch (...) {
        reportError();
        then(nullptr, LookupAnswer{});
        return;
    }
    auto store = [this, oCall, incoming, then](const LookupAnswer& answer) {
        try {
            storeLookup(*oCall, incoming, answer);
        } catch (...) {
            reportError();
            then(nullptr, answer);
            return;
        }
        then(oCall, answer);
    };
    if (number.isEmpty()) {
        LookupAnswer answer;
        store(answer);
        return;
    }
    auto answered = std::make_shared<bool>(false);
    try {
        m_host.LookupNumberLater(number, [store, answered](const LookupAnswer& answer) {
            *answered = true;
            store(answer);
        });
    } catch (...) {
        // An error that ends the lookup before it answers: the road goes on as after any other error.
        reportError();
        if (!std::exchange(*answered, true))
            then(nullptr, LookupAnswer{});
    }
}

void CallRoads::afterIncomingLookup(CCall& oCall, const QString& CallerID, QObject* contact)
{
    m_host.setTrayToolTip(
        T(QStringLiteral("Calindo")) + QStringLiteral("\r\n") +
        T(QStringLiteral("Latest call on %s from %s"), {QLocale().toString(oCall.CallStart, QLocale::ShortFormat),
                                                        basSingle::CallerDisplayText(CallerID, oCall.CallerName)}));
    if (m_host.contactSource() == 2) {
        if (!contact)
            createOutlookContact(oCall, CallerID, true, contact);
        m_host.AddJournalEntry(0, oCall);
    }
}

CallRoads::CallPtr CallRoads::IncomingCallHandling(QString& CallerID, qint32& DBCallID, CallPtr oCall)
{
    return handling(CallerID, DBCallID, std::move(oCall), true, [this](CCall& call, const LookupAnswer& answer) {
        afterIncomingLookup(call, answer.number, answer.contact);
        return true;
    });
}

CallRoads::CallPtr CallRoads::handling(QString& number, qint32 callId, CallPtr oCall, bool incoming,
                                       std::function<bool(CCall&, const LookupAnswer&)> after)
{
    // A record made here is outside the queue of calls in progress: nothing shows its picture.
    const bool detached = !oCall;
    struct AtOnce
    {
        bool answered = false;
        bool handled = false;
        QString number;
    };
    auto atOnce = std::make_shared<AtOnce>();
    try {
        oCall = recordFor(callId, std::move(oCall));
    } catch (...) {
        reportError();
        return nullptr;
    }
    lookUpAndStoreLater(number, callId, oCall, incoming,
                        [this, atOnce, detached, after](const CallPtr& handled, const LookupAnswer& answer) {
                            bool ok = handled != nullptr;
                            if (ok) {
                                try {
                                    ok = after(*handled, answer);
                                } catch (...) {
                                    reportError();
                                    ok = false;
                                }
                            }
                            if (detached && handled)
                                lookup::RemoveLookupPicture(std::exchange(handled->PictureFilename, QString()));
                            *atOnce = {true, ok, answer.number};
                        });
    if (!atOnce->answered)
        return oCall;
    if (!atOnce->handled)
        return nullptr;
    number = atOnce->number;
    return oCall;
}

void CallRoads::incomingCallHandlingLater(const QString& CallerID, qint32 DBCallID, CallPtr oCall,
                                          std::function<void(bool handled)> then)
{
    lookUpAndStoreLater(CallerID, DBCallID, std::move(oCall), true,
                        [this, then](const CallPtr& handled, const LookupAnswer& answer) {
                            if (!handled)
                                return then(false);
                            try {
                                afterIncomingLookup(*handled, answer.number, answer.contact);
                            } catch (...) {
                                reportError();
                                return then(false);
                            }
                            then(true);
                        });
}

void CallRoads::createOutlookContact(CCall& call, const QString& number, bool incoming, QObject*& contact)
{
    // A found contact has already named the party; otherwise the name is what the line or the plug-in gave.
    const QString name = incoming ? call.CallerName : call.CalledName;
    const QString outlook = QStringLiteral("Outlook");
    const bool create = settingIsOne(outlook, QStringLiteral("CreateNewContact"), 0);
    const bool onlyWithName = settingIsOne(outlook, QStringLiteral("CreateIfName"), 1);
    const bool withoutName =
        !onlyWithName && basCalindo::GetRegSetting(outlook, QStringLiteral("CreateIfName"), 1).toString().trimmed() ==
                             QStringLiteral("0");
    if (create && !(number.isEmpty() && name.isEmpty()) && (withoutName || (onlyWithName && !name.isEmpty()))) {
        contact = m_host.newOutlookContact();
        if (contact) {
            QString lastName = name;
            if (lastName.isEmpty())
                lastName =
                    T(incoming ? QStringLiteral("Unknown caller %s") : QStringLiteral("Unknown callee %s"), {number});
            latebind::set(contact, QStringLiteral("lastName"), lastName);
            latebind::set(contact, QStringLiteral("HomeTelephoneNumber"),
                          number.isEmpty() ? T(QStringLiteral("(unknown)")) : number);
            latebind::call(contact, settingIsOne(outlook, QStringLiteral("OpenNewContact"), 0)
                                        ? QStringLiteral("Display")
                                        : QStringLiteral("Save"));
            const QString entryId = latebind::get(contact, QStringLiteral("EntryID")).toString();
            if (incoming)
                call.CallerGUID = entryId;
            else
                call.CalledGUID = entryId;
            call.SaveCall();
            log(callLine(call, QStringLiteral("Address book contact created for %s"),
                         {incoming ? basSingle::CallerDisplayText(call.CallerID(), call.CallerName) : lastName}));
        }
    }
    call.setOutlookContact(contact);
}

bool CallRoads::OutgoingCall(CallPtr& oCall)
{
    CallPtr call = oCall;
    try {
        call->OriginalCallerID = call->CallerID();
        call->OriginalCalledID = call->CalledID();
        QString called = basFuncs::PureTelNumber(call->CalledID());
        QString caller = basFuncs::PureTelNumber(call->CallerID());
        m_currentCall = call;

        const std::shared_ptr<DeviceOptions> device = namedByReporter(*call, deviceOptions(call->lDeviceID));
        called = basSingle::ApplyNumberOptions(called, device->CutCalled, device->PrependCalled);
        caller = basSingle::ApplyNumberOptions(caller, device->CutIncoming, device->PrependIncoming);
        // The call keeps the dialled digits, but the lookup reads the number as it came, through the same prefixes:
        // the digits 0-9 alone would drop a digit of another script, or the "+" after a blank, and so name
        // another person.
        const QString calledAsItCame =
            basSingle::ApplyNumberOptions(call->OriginalCalledID, device->CutCalled, device->PrependCalled);

        call->setCalledID(called);
        call->setCallerID(caller);
        const QString msnName = m_host.getNameForMSN(caller, QString());
        if (!msnName.isEmpty())
            call->CallerName = msnName;
        if (call->CallerID().isEmpty() && call->CallerName.isEmpty())
            call->CallerName = device->DeviceName;
        call->Outgoing = true;
        call->SaveCall();
        // Without an own number the line would read "Outgoing call:  called: ..." with nothing between.
        log(callLine(*call, QStringLiteral("Outgoing call: %s called: %s"),
                     {caller.isEmpty() ? T(QStringLiteral("(unknown)")) : caller, called}));

        bool ok = false;
        const qint32 rowId = call->CallID.toInt(&ok);
        if (!ok)
            throw ComError(13, QStringLiteral("Type mismatch"), QStringLiteral("CallID"));
        // As on the incoming road, the rest waits for the lookup without holding the event loop.
        beginWaiting(call);
        lookUpAndStoreLater(calledAsItCame, rowId, call, false,
                            [this, call, called](const CallPtr& handled, const LookupAnswer& answer) {
                                if (handled && afterOutgoingLookup(*handled, answer.number, answer.contact))
                                    announceOutgoing(*call, called);
                                runWaiting(*call);
                            });
        return true;
    } catch (...) {
        reportError();
        return false;
    }
}

void CallRoads::announceOutgoing(CCall& call, const QString& called)
{
    try {
        CallsDatabase::waitUntilCallsAreOnDisk();
        m_host.RaiseOutgoingCall(call.DBCallID);

        if (m_host.serverEnabled()) {
            if (CallForwarding* forwarding = m_host.forwarding()) {
                ForwardedCall values = forwarded(call);
                values.CalledID = called;
                forwarding->outgoingCall(values);
            }
        }
    } catch (...) {
        reportError();
    }
}

bool CallRoads::afterOutgoingLookup(CCall& oCall, const QString& CalledID, QObject* contact)
{
    try {
        if (m_host.contactSource() == 2 && !contact)
            createOutlookContact(oCall, CalledID, false, contact);
        m_host.AddJournalEntry(0, oCall);
        return true;
    } catch (...) {
        reportError();
        return false;
    }
}

CallRoads::CallPtr CallRoads::OutgoingCallHandling(QString& CalledID, qint32& CallID, CallPtr oCall)
{
    return handling(CalledID, CallID, std::move(oCall), false, [this](CCall& call, const LookupAnswer& answer) {
        return afterOutgoingLookup(call, answer.number, answer.contact);
    });
}

void CallRoads::beginWaiting(const CallPtr& call)
{
    Waiting& waiting = m_waiting[call.get()];
    waiting.call = call;
    ++waiting.roads;
}

void CallRoads::runWaiting(CCall& call)
{
    const auto it = m_waiting.find(&call);
    // A call may be on a second road (its caller's number came late) before the first has ended.
    if (it == m_waiting.end() || --it->roads > 0)
        return;
    const QList<std::function<void()>> later = std::move(it->later);
    m_waiting.erase(it);
    for (const auto& action : later) {
        try {
            action();
        } catch (...) {
            reportError();
        }
    }
}

bool CallRoads::deferWhileLookedUp(CCall& call, std::function<void(CCall&)> action)
{
    const auto it = m_waiting.find(&call);
    if (it == m_waiting.end())
        return false;
    it->later.append([keep = it->call, action] { action(*keep); });
    return true;
}

void CallRoads::tellAnswered(CCall& call, bool toClients, bool toPlugins)
{
    // A call whose number is still being looked up is told to everyone first.
    if (deferWhileLookedUp(call, [this, toClients, toPlugins](CCall& c) { tellAnswered(c, toClients, toPlugins); }))
        return;
    stopsRinging(call, T(QStringLiteral("Answered")));
    CallsDatabase::waitUntilCallsAreOnDisk();
    m_host.RaiseCallAnswered(call.DBCallID);
    if (toClients)
        if (CallForwarding* forwarding = m_host.forwarding())
            forwarding->answered(forwarded(call));
    if (!toPlugins)
        return;
    if (ColNotificationPlugins* plugins = m_host.notificationPlugins()) {
        const QList<CNotificationPlugin*> holders = plugins->NewEnum();
        for (int i = 0; i < holders.size(); ++i) {
            if (!m_host.notificationPluginTicked(i))
                continue;
            try {
                if (NotificationPlugin* plugin = holders[i]->objPlugin())
                    plugin->OnCallAnswered(call.CallID.toInt());
            } catch (...) {
                // A failing plug-in is skipped.
            }
        }
    }
}

void CallRoads::endCall(CCall& call)
{
    if (deferWhileLookedUp(call, [this](CCall& c) { endCall(c); }))
        return;
    stopsRinging(call, T(QStringLiteral("Ended")));
    log(callLine(call, QStringLiteral("Disconnected call from %s. Callee: %s"),
                 {basSingle::CallerDisplayText(call.CallerID(), call.CallerName),
                  basSingle::CallerDisplayText(call.CalledID(), call.CalledName)}));
    call.setIsConnected(false);
    call.SaveCall();
    m_host.AddJournalEntry(0, call);
    CallsDatabase::waitUntilCallsAreOnDisk();
    m_host.RaiseCallDisconnected(call.DBCallID);
    if (m_host.hideNotificationOnEndOfCall())
        hideNotification(call);
    if (CallForwarding* forwarding = m_host.forwarding())
        forwarding->disconnect(forwarded(call));
}

void CallRoads::RaiseNotificationAction(QString& strAction, QWidget* popup)
{
    try {
        if (basFuncs::logFlags().debug || basFuncs::logFlags().log)
            log(QStringLiteral("NotificationAction: ") + strAction);
        if (strAction == T(QStringLiteral("Reject"))) {
            // The call of the popup whose link was clicked; a popup we do not know falls back to the
            // current call. A popup of ours whose call has gone shows a call that is over: its Reject never
            // reaches the call in progress now.
            bool known = false;
            CallPtr call = callOfPopup(popup, &known);
            if (!call && !known)
                call = m_currentCall;
            if (!call && !known)
                throw ErrInfo{QStringLiteral("Object variable or With block variable not set"), 91,
                              QStringLiteral("Calindo"), 0};
            const RejectOutcome outcome = Reject(call);
            if (outcome == RejectOutcome::Rejected)
                strAction.clear();
            else
                refuseReject(call.get(), outcome, strAction);
        }
    } catch (...) {
        reportError();
    }
    // An emptied caption (the call was rejected) is no action for the plug-ins.
    if (strAction.isEmpty())
        return;
    ColNotificationPlugins* plugins = m_host.notificationPlugins();
    if (!plugins)
        return;
    const QList<CNotificationPlugin*> holders = plugins->NewEnum();
    for (int i = 0; i < holders.size(); ++i) {
        try {
            if (!m_host.notificationPluginTicked(i))
                continue;
            const QString offered = QLatin1Char('|') + holders[i]->CallActions + QLatin1Char('|');
            if (!offered.contains(QLatin1Char('|') + strAction + QLatin1Char('|')))
                continue;
            if (NotificationPlugin* plugin = holders[i]->objPlugin())
                plugin->ExecuteAction(strAction);
        } catch (...) {
            // The next plug-in still gets its turn.
        }
    }
}

void CallRoads::stopsRinging(CCall& call, const QString& what)
{
    call.RemoveNotificationAction(T(QStringLiteral("Reject")), what);
}

void CallRoads::refuseReject(const CCall* call, RejectOutcome outcome, QString& strAction)
{
    QString text;
    if (outcome == RejectOutcome::Answered)
        text = QStringLiteral("Not rejected: somebody has answered the call meanwhile, so it goes on");
    else if (outcome == RejectOutcome::NotInProgress)
        text = QStringLiteral("Not rejected: the call is over");
    else
        // The line or the reporter cannot reject it: the caption stays, for a plug-in that offered it.
        return;
    log(call ? callLine(*call, text) : T(text));
    // Reject is offered only while the call rings: the link goes.
    strAction.clear();
}

RejectOutcome CallRoads::Reject(const CallPtr& call)
{
    // A call is rejected only while it rings. One answered meanwhile is somebody's conversation, which a reject (an
    // answer and a drop on a line) would cut off; one that is over, or is being rejected, has nothing to reject.
    if (!call || !call->IsConnected() || call->Rejected)
        return RejectOutcome::NotInProgress;
    if (call->Answered())
        return RejectOutcome::Answered;
    // An outgoing call rings at the far end, never here.
    if (call->Outgoing)
        return RejectOutcome::CannotReject;
    if (call->lDeviceID >= 1000) {
        CConnectionPlugin* holder = holderAt(m_host, call->lDeviceID);
        Connection* connection = connectionOf(*holder);
        if (!connection->CanReject())
            return RejectOutcome::CannotReject;
        log(callLine(*call, QStringLiteral("Rejecting call on %s"), {holder->Name()}));
        // Marked before its reporter hears of it: an answer that follows is nobody's.
        call->Rejected = true;
        stopsRinging(*call, T(QStringLiteral("Rejected")));
        qint32 id = call->CallID.toInt();
        connection->RejectCall(id);
        return RejectOutcome::Rejected;
    }
    const qint32 device = call->lDeviceID;
    // A TAPI call's identifier is its own handle: the reject never reaches another call.
    const qint32 handle = call->CallID.toInt();
    // The line's word on the call now: an answer at the phone that it has not reported yet has already taken the
    // answer away, and a call the line cannot answer cannot be rejected.
    if (!(m_host.getActiveCallFeatures(device, handle) & kCallFeatureAnswer))
        return RejectOutcome::CannotReject;
    log(callLine(*call, QStringLiteral("Rejecting call on %s"), {m_host.getDeviceName(device)}));
    // The line answers only to drop the call at once: nobody took it.
    call->Rejected = true;
    stopsRinging(*call, T(QStringLiteral("Rejected")));
    m_host.TapiLineAnswer(device, handle);
    // The line is given a moment to take the answer before the drop; the road goes on meanwhile, and the drop
    // comes from a timer (not at all once the window has gone).
    m_host.later(kRejectDropDelayMs, [this, device, handle] {
        try {
            m_host.TapiLineDrop(device, handle);
        } catch (...) {
            reportError();
        }
    });
    return RejectOutcome::Rejected;
}

RejectOutcome CallRoads::RejectForClient(std::optional<qint32> callId)
{
    // A client names the call by the identifier it was sent; 0 would stand for the first queued call, which no
    // client was ever sent. A client that names none means the call in progress.
    CallPtr call;
    if (!callId)
        call = m_currentCall;
    else if (*callId != 0)
        call = m_host.calls().Queued(*callId);
    return Reject(call);
}

CallInfo* CallRoads::GetCallByID(qint32 CallID)
{
    auto* info = new CallInfo;
    try {
        const CallPtr call = m_host.calls().Item(CallID);
        info->setLDeviceID(call->lDeviceID);
        info->setCallID(call->CallID);
        info->setDBCallID(call->DBCallID);
        info->setPictureFilename(call->PictureFilename);
        info->setIsConnected(call->IsConnected());
        info->setAnswered(call->Answered());
        info->setOutgoing(call->Outgoing);
        info->setCallerID(call->CallerID());
        info->setOriginalCallerID(call->OriginalCallerID);
        info->setCallerGUID(call->CallerGUID);
        info->setCallerName(call->CallerName);
        info->setCallerExtra(call->CallerExtra);
        info->setCalledID(call->CalledID());
        info->setOriginalCalledID(call->OriginalCalledID);
        info->setCalledGUID(call->CalledGUID);
        info->setCalledName(call->CalledName);
        info->setCalledExtra(call->CalledExtra);
        info->setCallStart(call->CallStart);
        info->setCallEnd(call->CallEnd);
    } catch (...) {
        // The copy made so far is returned.
    }
    return info;
}

bool CallRoads::callUpOnLine(qint32 device)
{
    // The state of the call the control would dial on (the line's current call; 0 when there is none).
    constexpr qint32 kCallState = 1;
    constexpr qint32 kDialling = 0x10, kRingBack = 0x20, kConnected = 0x100, kProceeding = 0x200;
    bool ok = false;
    const qint32 state = m_host.getCallRelevantInfos(device, 0, kCallState).trimmed().toInt(&ok);
    return ok && (state & (kDialling | kRingBack | kConnected | kProceeding)) != 0;
}

QString CallRoads::stillACallText() const
{
    return T(QStringLiteral("the line still has a call in progress. End the call on the line first, then start the "
                            "call again."));
}

QString CallRoads::refusalText(const QString& answer) const
{
    if (answer == QLatin1String("LINEERR_INVALCALLSTATE") || answer == QLatin1String("LINEERR_CALLUNAVAIL"))
        return stillACallText();
    if (answer == QLatin1String("LINEERR_RESOURCEUNAVAIL") || answer == QLatin1String("LINEERR_INUSE"))
        return T(QStringLiteral("the line is busy just now. Start the call again in a moment."));
    if (answer == QLatin1String("LINEERR_INVALADDRESS") || answer == QLatin1String("LINEERR_ADDRESSBLOCKED"))
        return T(QStringLiteral("the line does not take this number. Check the number, then start the call again."));
    if (answer == QLatin1String("LINEERR_INVALLINEHANDLE") || answer == QLatin1String("LINEERR_NODEVICE") ||
        answer == QLatin1String("LINEERR_BADDEVICEID"))
        return T(QStringLiteral("the line is not open. Start monitoring on the line, then start the call again."));
    return T(QStringLiteral("the line refused it."));
}

void CallRoads::refuseDial(const QString& text, DialAsker asker)
{
    log(text);
    // Nobody at this screen asked unless the user did: a box would wait for a user who did nothing.
    if (asker == DialAsker::User)
        monitormsg::RaiseWarning(text);
}

bool CallRoads::StartCall(const QString& NumberToDial, DialAsker asker)
{
    try {
        const std::optional<qint32> selected = m_host.outgoingDeviceId();
        if (!selected)
            throw ComError(381, QStringLiteral("Invalid property array index"), QStringLiteral("cmbOutgoingDevice"));
        const qint32 d = *selected;
        QString n = basFuncs::PureTelNumber(NumberToDial);
        // A text without a digit is no number. Nothing is dialled and no box comes up: the dial dialog asks the same
        // before it hands a number over, so only a script or a client sends one.
        if (!basFuncs::HasDigitToDial(n)) {
            log(T(QStringLiteral("No call started: \"%s\" holds no digits to dial"), {NumberToDial}));
            return false;
        }
        if (d > 1000) {
            qint32 position = d - 1000;
            Connection* connection = connectionOf(*holderAt(m_host, d));
            return connection->StartCall(position, n);
        }
        const DeviceOptions device = m_host.loadDevice(m_host.getDeviceName(d));
        n = device.PrependOutgoing + basSingle::StripPrefixes(n, device.CutOutgoing);
        log(T(QStringLiteral("Starting outgoing call on device %s: %s"),
              {QString::number(d) + QLatin1Char('=') + device.DeviceName, n}));
        // With a call of the line dialling or talking, the control dials on that call: the line takes the number as
        // digits sent into it and answers success, and no call starts. That dial is not handed over.
        if (callUpOnLine(d)) {
            refuseDial(
                T(QStringLiteral("The call to %s on %s did not start: %s"), {n, device.DeviceName, stillACallText()}),
                asker);
            return false;
        }
        // The line answers through TapiMessage, at once or with its reply; a refusal is said there.
        m_dialling[d] = Dialling{n, device.DeviceName, asker};
        m_diallingNow = d;
        const auto notDiallingNow = qScopeGuard([this] { m_diallingNow.reset(); });
        m_host.TapiLineDial(d, n, 0, 4, 1, 1);
        return true;
    } catch (...) {
        if (asker == DialAsker::User) {
            reportError();
            return false;
        }
        // A script is answered false, a client PC hears no call; the log keeps what went wrong.
        log(T(QStringLiteral("No call started: \"%s\" could not be dialled: %s"),
              {NumberToDial, ErrInfoOf(std::current_exception(), QStringLiteral("Calindo")).description}));
        return false;
    }
}

void CallRoads::TapiMessage(qint32 device, const QString& message, const QString& operation, qint32 result)
{
    // The dial's own names: refused at once (on a new call or on the line's call in progress) and answered later.
    static const QStringList dialOperations{QStringLiteral("TapiLineDial"), QStringLiteral("TapiLineDialMk"),
                                            QStringLiteral("TapiLineDialMK"), QStringLiteral("TapiLineDialD")};
    if (!dialOperations.contains(operation))
        return;
    // A device the control could not use is reported as no device, while the dial is being asked.
    if (device == -1 && m_diallingNow)
        device = *m_diallingNow;
    const auto it = m_dialling.find(device);
    if (it == m_dialling.end())
        return;
    const Dialling dial = it->second;
    m_dialling.erase(it);
    if (message == QLatin1String("SUCCESS") || result == 0)
        return;
    // The line's answer names what stopped the call in its own terms: the user is told in words what to do, and
    // the answer stays after it for whoever looks further.
    refuseDial(T(QStringLiteral("The call to %s on %s did not start: %s The line answered: %s"),
                 {dial.number, dial.deviceName, refusalText(message), message}),
               dial.asker);
}

qint32 CallRoads::CurrentCallDBID() const
{
    if (!m_currentCall)
        throw ErrInfo{QStringLiteral("Object variable or With block variable not set"), 91, QStringLiteral("Calindo"),
                      0};
    return m_currentCall->DBCallID;
}

QString CallRoads::OriginalCallerID() const
{
    if (!m_currentCall)
        throw ErrInfo{QStringLiteral("Object variable or With block variable not set"), 91, QStringLiteral("Calindo"),
                      0};
    return m_currentCall->OriginalCallerID;
}

QString CallRoads::OriginalCalledID() const
{
    if (!m_currentCall)
        throw ErrInfo{QStringLiteral("Object variable or With block variable not set"), 91, QStringLiteral("Calindo"),
                      0};
    return m_currentCall->OriginalCalledID;
}
