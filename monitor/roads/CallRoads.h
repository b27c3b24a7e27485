#pragma once

#include "lookup/LookupAnswer.h"
#include "monitor/calls/CCall.h"
#include "pluginhost/RejectOutcome.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CallInfo;
struct DeviceOptions;
class CallRoadsHost;
struct ForwardedCall;

// The roads that every call takes once it is queued, whoever reported it (a TAPI line, a connection plug-in,
// an automation client or the call simulator): the incoming and the outgoing road, the answer and the end
// of a call, and the main window's members that act on calls (the popup's action links, the copy of a
// queued call for plug-ins, the start of an outgoing call). Widget-free; the main window is reached
// through CallRoadsHost.
class CallRoads
{
public:
    using CallPtr = std::shared_ptr<CCall>;

    explicit CallRoads(CallRoadsHost& host);

    CallRoadsHost& host() const { return m_host; }

    // The record that the incoming or outgoing road handled last; null before the first call.
    CallPtr CurrentCall() const { return m_currentCall; }

    // The incoming road: prefixes, minimum length, subscriber-number name, store, accepted-number filter,
    // lookup, automation event, clients, actions, sound, popup. False when the call was dropped as too short
    // or refused by the filter; true otherwise, also after an unexpected error (which is reported). The steps
    // after the lookup run once it has answered, which a reverse-lookup plug-in may do later from the event
    // loop; until then the call's answer and end wait, so that everyone hears of the call first.
    bool IncomingCall(CallPtr& oCall);
    // Lookup and store of an incoming call; without a record the row `DBCallID` is loaded into a detached one.
    // Nothing waits for a directory: when the lookup has answered at once, the record comes back complete and
    // `CallerID` as the contact stores it; otherwise the record comes back at once and is completed (stored
    // again) when the answer comes. Null after an unexpected error (which is reported).
    CallPtr IncomingCallHandling(QString& CallerID, qint32& DBCallID, CallPtr oCall = nullptr);
    // The outgoing road, its steps after the lookup as on the incoming road; false only when an unexpected
    // error stopped it before the lookup.
    bool OutgoingCall(CallPtr& oCall);
    // The same for an outgoing call.
    CallPtr OutgoingCallHandling(QString& CalledID, qint32& CallID, CallPtr oCall = nullptr);

    // A call was answered: its popup offers Reject no more, automation event, "answered" to the clients (when
    // `toClients`), and, when `toPlugins`, OnCallAnswered to the ticked notification plug-ins.
    void tellAnswered(CCall& call, bool toClients, bool toPlugins);
    // A call in progress ended: log line, its popup's Reject gone, stored with its end, journal entry, automation
    // event, popup hidden when so configured, "disconnect" to the clients.
    void endCall(CCall& call);

    // Runs a popup's action link. "Reject" rejects the call shown by `popup` (the current call when the
    // popup is not known); other captions go to the ticked notification plug-ins that offered them.
    void RaiseNotificationAction(QString& strAction, QWidget* popup = nullptr);
    // Rejects the call, wherever Reject was pressed (a popup here or on a client), and only while it rings: an
    // incoming call in progress that nobody has answered, that its line still offers to answer. Marked rejected (an
    // answer that follows is nobody's, so the call is stored not answered and no client hears "answered"), then its
    // line answers and drops it or its reporter is asked to reject it. A call answered meanwhile goes on untouched.
    // Throws when its reporter is gone.
    RejectOutcome Reject(const CallPtr& call);
    // A client's Reject: the queued call it names (the current call when it names none).
    RejectOutcome RejectForClient(std::optional<qint32> callId);
    // A new CallInfo (owned by the caller) with a copy of the queued call.
    CallInfo* GetCallByID(qint32 CallID);
    // Who asks for a dial: the user at the screen (the dial dialog), who is told in a box what stopped it, or a
    // script (the automation API) or a client PC's user through the call server, neither of whom sees this screen:
    // the log says why, and a box would wait here for somebody who did nothing.
    enum class DialAsker
    {
        User,
        Script,
        Client,
    };
    // Places an outgoing call on the chosen outgoing device; false when it did not start.
    bool StartCall(const QString& NumberToDial, DialAsker asker = DialAsker::User);
    // The line's answer to an operation (the TAPI control's OnTapiMessage): a dial that StartCall asked for and the
    // line refused, at once or in its reply, is said to the user with the line's words; nothing else is looked at.
    void TapiMessage(qint32 device, const QString& message, const QString& operation, qint32 result);
    // The current call's members; ErrInfo 91 when there is none.
    qint32 CurrentCallDBID() const;
    QString OriginalCallerID() const;
    QString OriginalCalledID() const;

    // Popups open at once. Each is a window that stays until its call ends or it is closed; a call coming
    // while so many are open closes the oldest of them for its own.
    static constexpr int kMaxOpenPopups = 20;
    // Rejecting a line's call answers it and drops it this long after.
    static constexpr int kRejectDropDelayMs = 200;

    // Opens a popup for the call (remembered for its action links) / closes the call's popup.
    void showCall(const CallPtr& call, const QString& callerNumber, const QString& calledText, const QString& actions,
                  QObject* contact);
    void hideNotification(CCall& call);

    // A call's device options: a TAPI line's from the device list, a plug-in's read under its ProgID.
    std::shared_ptr<DeviceOptions> deviceOptions(qint32 deviceId) const;
    // The device's options under the name the call's reporter gave, when it gave its own.
    static std::shared_ptr<DeviceOptions> namedByReporter(const CCall& call, std::shared_ptr<DeviceOptions> device);

    // The popup shown for the call, so that its action links act on that call.
    void rememberPopup(const CallPtr& call);
    // The call of the popup; null when the popup is not known or its call has gone (`known` tells which).
    CallPtr callOfPopup(QWidget* popup, bool* known = nullptr);

    // The accepted-number list admits the number (exact entries, ";"-separated; empty admits all).
    static bool acceptedByFilter(const QString& list, const QString& number);
    // The text of a log line about the call: "[" CallID "] " and the translated text.
    QString callLine(const CCall& call, const QString& text, const QStringList& params = {}) const;
    QString T(const QString& text, const QStringList& params = {}) const;
    void log(const QString& line) const;
    // A call's values for the clients.
    static ForwardedCall forwarded(const CCall& call);

private:
    // The first steps of both roads' handling: load the call when none is given, look the number up among the
    // contacts and, when found, store the contact on the call's caller (incoming) or called (outgoing) side, then
    // note the time of the latest call. then gets the record (null after an error, which is reported) and what
    // the lookup found, once it has answered.
    void lookUpAndStoreLater(const QString& number, qint32 callId, CallPtr oCall, bool incoming,
                             std::function<void(const CallPtr&, const LookupAnswer&)> then);
    CallPtr recordFor(qint32 callId, CallPtr oCall);
    // IncomingCallHandling and OutgoingCallHandling, with the steps after the lookup.
    CallPtr handling(QString& number, qint32 callId, CallPtr oCall, bool incoming,
                     std::function<bool(CCall&, const LookupAnswer&)> after);
    void storeLookup(CCall& oCall, bool incoming, const LookupAnswer& answer);
    // The handling's steps after the lookup: the tray's tooltip, a new address-book contact, the journal.
    void afterIncomingLookup(CCall& oCall, const QString& CallerID, QObject* contact);
    void incomingCallHandlingLater(const QString& CallerID, qint32 DBCallID, CallPtr oCall,
                                   std::function<void(bool handled)> then);
    // False after an error, which is reported.
    bool afterOutgoingLookup(CCall& oCall, const QString& CalledID, QObject* contact);
    // The roads' steps after the handling: automation event, clients and, incoming, actions, sound, popup.
    void announceIncoming(const CallPtr& call, const QString& caller, const QString& called, bool canReject,
                          const DeviceOptions& device);
    void announceOutgoing(CCall& call, const QString& called);
    // The call rings no more (answered, ended or rejected): its popup takes Reject away, saying `what` in its place
    // for a moment.
    void stopsRinging(CCall& call, const QString& what);
    // A popup's Reject that found its call no longer ringing: said in the log, and the link goes.
    void refuseReject(const CCall* call, RejectOutcome outcome, QString& strAction);
    // While a call's number is looked up, what else happens to the call waits, in its order.
    void beginWaiting(const CallPtr& call);
    bool deferWhileLookedUp(CCall& call, std::function<void(CCall&)> action);
    void runWaiting(CCall& call);
    // A new address-book contact for a party without one, named as the call names the party (the line's name,
    // or what the lookup found), when the settings ask for it.
    void createOutlookContact(CCall& call, const QString& number, bool incoming, QObject*& contact);
    void reportError() const;
    // A dial that did not start: logged, and said in a box when the user asked for it.
    void refuseDial(const QString& text, DialAsker asker);
    // A call of the line is dialling, ringing back or talking: a dial would go into it as digits.
    bool callUpOnLine(qint32 device);
    // What stops a dial, in words, with what to do.
    QString stillACallText() const;
    QString refusalText(const QString& answer) const;

    CallRoadsHost& m_host;
    CallPtr m_currentCall;
    // The dials StartCall asked for whose answer has not come, by line device: the number and the device's name.
    struct Dialling
    {
        QString number;
        QString deviceName;
        DialAsker asker = DialAsker::User;
    };
    std::map<qint32, Dialling> m_dialling;
    // The device being dialled on while the dial is asked: a refusal given at once may name no device.
    std::optional<qint32> m_diallingNow;
    struct Popup
    {
        QPointer<QWidget> window;
        std::weak_ptr<CCall> call;
    };
    QList<Popup> m_popups;
    struct Waiting
    {
        CallPtr call;
        QList<std::function<void()>> later;
        int roads = 0; // roads of the call still waiting for their lookup
    };
    QHash<const CCall*, Waiting> m_waiting;
};
