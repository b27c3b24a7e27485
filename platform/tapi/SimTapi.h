#pragma once

#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiTypes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// One call made into the TAPI layer: the function, its arguments in TAPI's order and what it returned.
struct TapiJournalEntry
{
    QString function;
    QList<QPair<QString, QVariant>> args;
    tapi::LONG result = 0;

    QVariant arg(const QString& name) const;
    QString toString() const;
};

// When the provider answers an asynchronous request with its LINE_REPLY or PHONE_REPLY: at once (queued
// behind the function's return), after a delay, when a script completes it, or never.
enum class TapiReplyPolicy
{
    Immediate,
    Delayed,
    Manual,
    Never
};

// What the far end of an offered call says about itself.
struct SimOffer
{
    QString from; // caller number; empty when the network withholds it
    QString name; // caller name
    QString to;   // called number (the MSN)
    QString toName;
    bool callerIdLater = false; // the caller id follows in a LINE_CALLINFO (setCallerId)
    bool blocked = false;       // the caller suppressed the number
    tapi::DWORD address = 0;
    tapi::DWORD mediaMode = tapi::LINEMEDIAMODE_INTERACTIVEVOICE;
    tapi::DWORD reason = tapi::LINECALLREASON_DIRECT;
    QString redirectingFrom; // who forwarded the call to us
    QString redirectingName;
};

// A call as the provider sees it, for scripts and the control socket.
struct SimCallView
{
    tapi::DWORD callId = 0;
    int line = -1;
    tapi::DWORD address = 0;
    tapi::DWORD state = 0;
    bool outgoing = false;
    QString caller, callerName, called, calledName, connected;
    int handles = 0;
};

// The simulated TAPI provider behind platform/tapi/Tapi.h. Devices come from $CALINDO_HOME/tapi-lines.json,
// read when the first application of the process initialises (or from setConfig). Everything here is for
// tests and for the control socket of calindo-tapisim: scripting the far end of calls and devices, the journal
// of every call made into the layer, fault injection and the reply policy.
//
// A call is named by its call id (LINECALLINFO dwCallID), the same for every application that has a handle to it.
class SimTapi
{
public:
    static SimTapi& instance();

    // Back to the start: every application shut down (no callbacks), no devices, journal, faults and policies
    // cleared; the next initialisation reads the device file again unless setConfig is called.
    void reset();
    void setConfig(const SimDeviceConfig& config);
    const SimDeviceConfig& config() const;
    // Why the device file could not be read at the last initialisation; empty when it could.
    QString configError() const;

    // Reply policy, for every asynchronous function or for one by name ("lineMakeCall").
    void setReplyPolicy(TapiReplyPolicy policy, int delayMs = 0);
    void setReplyPolicy(const QString& function, TapiReplyPolicy policy, int delayMs = 0);
    QList<tapi::LONG> pendingRequests() const;
    // Completes a held request (Manual or Never) now; with a negative result the request fails with it.
    bool completeRequest(tapi::LONG requestId, tapi::LONG result = 0);
    int completeAllRequests();

    // Fault injection. device -1 matches every device. failNext/failAlways make the function itself return the
    // error; failReply lets it return a request id whose reply carries the error.
    void failNext(const QString& function, tapi::LONG error, int times = 1, int device = -1);
    void failAlways(const QString& function, tapi::LONG error, int device = -1);
    void failReply(const QString& function, tapi::LONG error, int times = 1, int device = -1);
    // The provider refuses every extension version of the line: negotiation fails and any function given a
    // non-zero extension version for it fails with LINEERR_INCOMPATIBLEEXTVERSION.
    void refuseExtVersion(int line, bool refuse = true);
    void clearFaults();

    // The latest calls into the layer, oldest first; older ones are dropped beyond the limit (1000 unless
    // set).
    const QList<TapiJournalEntry>& journal() const;
    QList<TapiJournalEntry> journalOf(const QString& function) const;
    void clearJournal();
    void setJournalLimit(qsizetype entries);
    // True while a function of the layer runs; callbacks never see it true.
    bool insideTapiCall() const;

    // Lines and calls of the far end. Each returns false (0 for offerCall) with lastError() on a bad line or an
    // unknown call.
    int lineCount() const;
    QString lineName(int line) const;
    int openCount(int line) const;
    // The line a call from outside offered on the line's address rings: the line itself, or the line a forward of the
    // address sends it to; -1 for a line that does not exist.
    int offeredLine(int line, tapi::DWORD address = 0) const;
    tapi::DWORD offerCall(int line, const SimOffer& offer);
    bool setCallerId(tapi::DWORD callId, const QString& number, const QString& name);
    bool setCalledId(tapi::DWORD callId, const QString& number, const QString& name);
    bool setConnectedId(tapi::DWORD callId, const QString& number, const QString& name);
    bool setRedirectionId(tapi::DWORD callId, const QString& number, const QString& name);
    bool setChargingInfo(tapi::DWORD callId, const QByteArray& info);
    bool setCallState(tapi::DWORD callId, tapi::DWORD state, tapi::DWORD mode = 0);
    bool connectCall(tapi::DWORD callId); // the far end answers
    bool remoteHangUp(tapi::DWORD callId, tapi::DWORD mode = tapi::LINEDISCONNECTMODE_NORMAL);
    bool idleCall(tapi::DWORD callId);
    bool sendDigits(tapi::DWORD callId, const QString& digits); // monitored and gathered digits
    bool detectMedia(tapi::DWORD callId, tapi::DWORD mediaMode);
    bool ringLine(int line, tapi::DWORD ringMode = 1);
    bool lineDevState(int line, tapi::DWORD state, tapi::DWORD param2 = 0, tapi::DWORD param3 = 0);
    bool closeLine(int line);               // LINE_CLOSE to every application that has it open
    int addLine(const SimLineConfig& line); // LINE_CREATE; the new device id
    bool removeLine(int line);              // LINE_CLOSE, then LINE_REMOVE
    bool setAgentState(int line, tapi::DWORD state, tapi::DWORD nextState);
    // Another program asks for a call (tapiRequestMakeCall); TAPIERR_ result.
    tapi::LONG requestMakeCall(const QString& destAddress, const QString& appName, const QString& calledParty,
                               const QString& comment);

    // Phones of the far end.
    int phoneCount() const;
    bool pressButton(int phone, tapi::DWORD buttonId, tapi::DWORD state);
    bool setHookSwitch(int phone, tapi::DWORD hookSwitchDev, tapi::DWORD mode);
    bool setPhoneDisplay(int phone, const QString& text);
    bool setPhoneLamp(int phone, tapi::DWORD lampId, tapi::DWORD mode);
    bool ringPhone(int phone, tapi::DWORD ringMode);

    QList<SimCallView> calls() const;
    // At most `limit` calls in the order of their ids, from the first after `after` on; `more` says whether calls
    // follow the last one given.
    QList<SimCallView> calls(tapi::DWORD after, int limit, bool* more = nullptr) const;
    // The line's forwarding as "address>destination" entries joined by ", "; empty when none is set.
    QString forwardingText(int line) const;
    std::optional<SimCallView> call(tapi::DWORD callId) const;
    QString lastError() const;
    // The control socket of this process, empty while no application is initialised.
    QString controlSocketPath() const;

    struct Data;
    Data& data() { return *d; }

private:
    SimTapi();
    std::unique_ptr<Data> d;
};
