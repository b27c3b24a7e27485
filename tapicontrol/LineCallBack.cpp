/*
 * Receives TAPI line messages through LineCallBack. Messages about the application as a whole
 * (create, remove, replies) are handled first. Every other message is routed by the callback
 * instance, which is the device index, to a handler. The call-state handler updates which call
 * handle the line treats as current, active, offered, held or pending. It may accept, drop or
 * deallocate a call according to the line's open flags, and it ends with a conference-membership
 * check. Call-information passes walk the changed bits in a fixed order. Log entries are written
 * only after the event, from what the record holds then.
 */
#include "platform/ansi/Ansi.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/CallControl.h"
#include "tapicontrol/TelwickModule.h"

#include <cstring>

// The line callback and its message handlers. Every handler stores an event's data in the device's record
// and then raises the event; the host's handler runs inside and may start or stop TAPI, so after every
// event the records are looked up again and the handler ends when its line has gone.
namespace modTelwick {
namespace {

using tapi::DWORD;
using tapi::HCALL;

// Information states whose change is worth a LINE_CALLINFO pass.
constexpr DWORD kCallInfoMask = 0x4113BA03;
// The states of the synthetic pass on a new call.
constexpr DWORD kNewCallInfoMask = 0xF8161;

// Total sizes handed to TAPI in dwTotalSize for its variable-size replies.
constexpr DWORD kCallStatusSize = 3113;
constexpr DWORD kDevStatusSize = 1113;
constexpr DWORD kCallListSize = 1049;
constexpr DWORD kAgentStatusSize = 2108;

// No range check happens here: callers check isLineDevice before using the device.
LineRecord& line(qint32 device)
{
    return state().lines[device];
}

LineEventRecord& record(qint32 device)
{
    return state().events[device];
}

// Prints the DWORD unsigned, unlike the EventLog helper. For example, 0xFFFFFFFF gives
// "4294967295".
QString num(DWORD value)
{
    return QString::number(value);
}

// Raises the event; false when the host's handler took the line away.
bool raise(TelwickEvent event, qint32 device)
{
    raiseEvent(event, device);
    return isLineDevice(device);
}

// The entry logs the call handle in column 3 and the state in column 15, and only if the line
// survived the event.
bool raiseCallState(qint32 device, DWORD loggedState, HCALL call, DWORD)
{
    if (!raise(TelwickEvent::OnCallState, device))
        return false;
    logEvent(device, 0x1000, "OnCallState", {{3, num(call)}, {15, num(loggedState)}});
    return true;
}

// The privilege is stored on the line as well, because callPrivilegeChange later compares new
// status against that stored value.
bool raiseCallPrivilege(qint32 device, HCALL call, DWORD callId, DWORD privilege)
{
    line(device).callPrivilege = privilege;
    record(device).callPrivilege = privilege;
    if (!raise(TelwickEvent::OnCallPrivilege, device))
        return false;
    logEvent(device, 0x4000000, "OnCallPrivilege", {{3, num(call)}, {4, num(callId)}, {8, num(privilege)}});
    return true;
}

// A mode event of the call-state handler: the mode is stored, the event raised, the entry logged.
bool raiseModeEvent(qint32 device, DWORD LineEventRecord::*field, DWORD mode, TelwickEvent event, DWORD logBit,
                    const char* logName, HCALL call, DWORD callId)
{
    // The pointer to member picks which record field receives the mode, so one helper serves
    // origin, reason, busy, dial tone and the other mode events.
    record(device).*field = mode;
    if (!raise(event, device))
        return false;
    logEvent(device, logBit, logName, {{3, num(call)}, {4, num(callId)}, {12, num(mode)}});
    return true;
}

// A call counts as a conference member if it is the conference call, the conferenced call, or one
// of the first conferenceCallCount entries of the list. Only then are the related calls read again
// and the list rebuilt.
void conferenceCheck(qint32 device, HCALL call)
{
    LineRecord& l = line(device);
    LineEventRecord& e = record(device);
    bool member = call == l.conferenceCall || call == l.conferencedCall;
    const int listed =
        std::min<int>(static_cast<int>(l.conferenceCallCount), static_cast<int>(e.conferenceList.size()));
    for (int i = 0; i < listed && !member; ++i)
        member = static_cast<HCALL>(e.conferenceList.at(i)) == call;
    if (!member)
        return;
    tapi::LINECALLLIST list;
    list.dwTotalSize = kCallListSize;
    tapi::lineGetConfRelatedCalls(l.conferenceCall, &list);
    l.conferenceCallCount = list.dwCallsNumEntries;
    e.conferenceList.clear();
    // With fewer than two related calls the list becomes the single entry 0. Entries that TAPI
    // counts but the calls vector lacks become 0. For example, a count of 3 with two handles gives
    // [h0, h1, 0].
    if (list.dwCallsNumEntries < 2) {
        e.conferenceList.append(0);
    } else {
        for (DWORD i = 0; i < list.dwCallsNumEntries; ++i)
            e.conferenceList.append(i < list.calls.size() ? static_cast<qint32>(list.calls[i]) : 0);
    }
    // This is raised on every member check, whether or not the list changed. The result is not
    // needed because nothing follows it.
    raise(TelwickEvent::OnConferenceChanged, device);
}

void callStateHandler(qint32 device, DWORD callState, DWORD mode, DWORD privilege, HCALL call)
{
    tapi::LINECALLINFO info;
    readCallInfo(call, &info);
    const DWORD callId = info.dwCallID;
    trace(4, {QStringLiteral("CallState: ") + num(callState), QStringLiteral("LNGMESSAGE: ") + num(callState),
              QStringLiteral("DWPARAM2: ") + num(mode), QStringLiteral("DWPARAM3: ") + num(privilege),
              QStringLiteral("HDEVICE: ") + num(call), QStringLiteral("DWINSTANCE: ") + QString::number(device)});

    // The state and the handle go into the record before any event, so the host's handler sees the
    // new call state.
    line(device).lastCallState = callState;
    record(device).callHandle = call;
    record(device).callState = callState;
    // A nonzero privilege is raised before the state event. If the host's handler takes the line
    // away, neither callId nor any call handle on the line is updated.
    if (privilege != 0 && !raiseCallPrivilege(device, call, callId, privilege))
        return;
    record(device).callId = callId;

    const DWORD flags = line(device).lineOpenFlags;
    // l is used only before the first raise in each case. After a raise, line(device) is looked up
    // again, because the host's handler may change the table.
    LineRecord& l = line(device);
    switch (callState) {
    case tapi::LINECALLSTATE_IDLE:
        l.idleCall = call;
        if (!raiseCallState(device, callState, call, callId))
            return;
        if (flags & LineOpenFlag::DeallocateIdle)
            tapi::lineDeallocateCall(call);
        // activeCall is cleared only after the idle event, so the handler still finds the idle
        // call as the active one.
        line(device).activeCall = 0;
        break;
    case tapi::LINECALLSTATE_OFFERING:
        l.offeredCall = l.activeCall = l.currentCall = call;
        if (!raiseCallState(device, callState, call, callId) ||
            !raiseModeEvent(device, &LineEventRecord::offeringMode, mode, TelwickEvent::OnOffering, 0x8000000,
                            "OnOffering", call, callId))
            return;
        // Accepting on its own needs both the AcceptOffered flag and acceptToAlert. It uses the
        // offered call the line holds after the handlers ran.
        if ((line(device).lineOpenFlags & LineOpenFlag::AcceptOffered) && line(device).acceptToAlert) {
            const tapi::LONG request = tapi::lineAccept(line(device).offeredCall, nullptr, 0);
            // Filed under the line it was made for, so that its reply is reported for that line.
            recordRequest(request, QStringLiteral("lineAccept"), 0, device);
        }
        break;
    case tapi::LINECALLSTATE_ACCEPTED:
        l.offeredCall = l.activeCall = l.currentCall = call;
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    case tapi::LINECALLSTATE_DIALTONE: {
        l.currentCall = l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId) ||
            !raiseModeEvent(device, &LineEventRecord::dialToneMode, mode, TelwickEvent::OnDialtone, 0x4000,
                            "OnDialTone", call, callId))
            return;
        // At dial tone the call status is read and the privilege raised even when it is unchanged.
        tapi::LINECALLSTATUS status;
        status.dwTotalSize = kCallStatusSize;
        tapi::lineGetCallStatus(call, &status);
        if (!raiseCallPrivilege(device, call, callId, status.dwCallPrivilege))
            return;
        break;
    }
    case tapi::LINECALLSTATE_DIALING:
    case tapi::LINECALLSTATE_RINGBACK:
    case tapi::LINECALLSTATE_PROCEEDING:
        l.currentCall = l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    case tapi::LINECALLSTATE_BUSY:
        l.currentCall = l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId) ||
            !raiseModeEvent(device, &LineEventRecord::busyMode, mode, TelwickEvent::OnBusy, 0x2000, "OnBusy", call,
                            callId))
            return;
        if (line(device).lineOpenFlags & LineOpenFlag::DropBusy)
            tapi::lineDrop(call, nullptr, 0);
        break;
    case tapi::LINECALLSTATE_SPECIALINFO:
        l.currentCall = call;
        if (!raiseCallState(device, callState, call, callId) ||
            !raiseModeEvent(device, &LineEventRecord::specialInfo, mode, TelwickEvent::OnSpecialinfo, 0x80,
                            "OnSpecialInfo", call, callId))
            return;
        break;
    case tapi::LINECALLSTATE_CONNECTED:
        l.currentCall = l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId) ||
            !raiseModeEvent(device, &LineEventRecord::connectedMode, mode, TelwickEvent::OnConnected, 0x400,
                            "OnConnected", call, callId))
            return;
        // Without AllCallInfo the connected party is read here once. With it, the LINE_CALLINFO
        // messages deliver it instead.
        if (!(line(device).lineOpenFlags & LineOpenFlag::AllCallInfo))
            handleCallInfo(tapi::LINECALLINFOSTATE_CONNECTEDID, call, device);
        // The call-information pass raises events of its own, so the line is checked again.
        if (!isLineDevice(device))
            return;
        break;
    case tapi::LINECALLSTATE_ONHOLD:
    case tapi::LINECALLSTATE_ONHOLDPENDTRANSFER:
        // Both hold states make the call the held, the pending and the active call at once.
        l.heldCall = l.pendingCall = l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    case tapi::LINECALLSTATE_CONFERENCED:
        l.activeCall = l.conferencedCall = call;
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    case tapi::LINECALLSTATE_ONHOLDPENDCONF:
        l.pendingCall = l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    case tapi::LINECALLSTATE_DISCONNECTED:
        l.activeCall = call;
        if (!raiseCallState(device, callState, call, callId) ||
            !raiseModeEvent(device, &LineEventRecord::disconnectMode, mode, TelwickEvent::OnDisconnected, 0x800,
                            "OnDisconnected", call, callId))
            return;
        if (line(device).lineOpenFlags & LineOpenFlag::DropDisconnected)
            tapi::lineDrop(call, nullptr, 0);
        break;
    case tapi::LINECALLSTATE_UNKNOWN:
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    default:
        // A value that is not one state is passed on as UNKNOWN; the line and the log keep what came.
        record(device).callState = tapi::LINECALLSTATE_UNKNOWN;
        if (!raiseCallState(device, callState, call, callId))
            return;
        break;
    }
    // This runs after every state whose events left the line in place. The idle state is included.
    if (isLineDevice(device))
        conferenceCheck(device, call);
}

struct Party
{
    QString number;
    QString name;
    qint32 id = 0;
};

// The id adds 8 for a number and 4 for a name: both give 12, a name alone gives 4. A field shorter
// than 2 bytes counts as absent.
Party readParty(const QByteArray& number, const QByteArray& name)
{
    Party p;
    // What the line reports comes from outside (a caller chooses his name): cleaned and cut to the columns the
    // party is stored in, before anything logs or shows it; a number only as far as any number goes, since the
    // lookup compares it as it came and only the stored value is cut to its column.
    if (number.size() >= 2) {
        p.number = plaintext::outsideNumber(readText(number), fieldsize::kNumberAsItCame);
        p.id += 8;
    }
    if (name.size() >= 2) {
        p.name = plaintext::outsideText(readText(name), fieldsize::kName);
        p.id += 4;
    }
    return p;
}

// Raises a party event; false when the host's handler took the line away.
bool raiseParty(qint32 device, const Party& p, TelwickEvent event, DWORD logBit, const char* logName, HCALL call,
                DWORD callId)
{
    LineEventRecord& e = record(device);
    e.partyNumber = p.number;
    e.partyName = p.name;
    e.partyId = p.id;
    // An empty party still overwrites the record's number, name and id with empty values and 0. It
    // raises nothing and lets the pass go on.
    if (p.number.isEmpty() && p.name.isEmpty())
        return true;
    if (!raise(event, device))
        return false;
    // The log takes the party from the record after the handler, which may have changed it.
    const LineEventRecord& after = record(device);
    logEvent(device, logBit, logName,
             {{3, num(call)},
              {4, num(callId)},
              {5, after.partyNumber},
              {6, after.partyName},
              {7, QString::number(after.partyId)}});
    return true;
}

// The event is raised only when the privilege differs from the line's stored value, and raising
// updates that value. Repeated owner changes with the same privilege therefore raise once.
void callPrivilegeChange(qint32 device, HCALL call, DWORD callId)
{
    tapi::LINECALLSTATUS status;
    status.dwTotalSize = kCallStatusSize;
    tapi::lineGetCallStatus(call, &status);
    if (status.dwCallPrivilege != line(device).callPrivilege)
        raiseCallPrivilege(device, call, callId, status.dwCallPrivilege);
}

// States outside the listed cases are dropped without an event.
void lineStateHandler(qint32 device, DWORD hDevice, DWORD lineState, DWORD param2, DWORD param3)
{
    switch (lineState) {
    case tapi::LINEDEVSTATE_OTHER:
    case tapi::LINEDEVSTATE_CONNECTED:
    case tapi::LINEDEVSTATE_DISCONNECTED:
    case tapi::LINEDEVSTATE_INSERVICE:
    case tapi::LINEDEVSTATE_OUTOFSERVICE:
    case tapi::LINEDEVSTATE_MAINTENANCE:
    case tapi::LINEDEVSTATE_OPEN:
    case tapi::LINEDEVSTATE_CLOSE:
    case tapi::LINEDEVSTATE_CAPSCHANGE:
    case 0x200000: // CONFIGCHANGE
    case 0x400000: // TRANSLATECHANGE
    case tapi::LINEDEVSTATE_REMOVED:
        record(device).lineState = lineState;
        raise(TelwickEvent::OnLineDevState, device);
        break;
    case tapi::LINEDEVSTATE_RINGING:
        record(device).lineRingMode = param2;
        record(device).ringCount = param3;
        if (raise(TelwickEvent::OnRinging, device))
            logEvent(device, 0x8000, "OnRinging", {{27, num(param3)}, {28, num(param2)}});
        break;
    case tapi::LINEDEVSTATE_MSGWAITON:
    case tapi::LINEDEVSTATE_MSGWAITOFF: {
        // ON is stored as 1 and OFF as 2. Column 26 logs the record's value after the handler,
        // which may differ from column 12.
        const qint32 status = lineState == tapi::LINEDEVSTATE_MSGWAITON ? 1 : 2;
        record(device).messageWaitStatus = status;
        if (raise(TelwickEvent::OnMessageWait, device))
            logEvent(device, 0x400000, "OnMessageWait",
                     {{12, QString::number(status)}, {26, QString::number(record(device).messageWaitStatus)}});
        break;
    }
    case tapi::LINEDEVSTATE_NUMCALLS: {
        tapi::LINEDEVSTATUS status;
        status.dwTotalSize = kDevStatusSize;
        // The counts are read for the line's handle and stored before the event is raised, so the
        // handler can read them from the record.
        tapi::lineGetLineDevStatus(line(device).lineHandle, &status);
        LineEventRecord& e = record(device);
        e.activeCalls = status.dwNumActiveCalls;
        e.heldCalls = status.dwNumOnHoldCalls;
        e.pendingCalls = status.dwNumOnHoldPendCalls;
        if (raise(TelwickEvent::OnNumCalls, device))
            logEvent(device, 0x2000000, "OnNumCalls",
                     {{21, num(status.dwNumActiveCalls)},
                      {22, num(status.dwNumOnHoldCalls)},
                      {23, num(status.dwNumOnHoldPendCalls)}});
        break;
    }
    case tapi::LINEDEVSTATE_DEVSPECIFIC:
        record(device).lineHandle = hDevice;
        raise(TelwickEvent::OnLineDevSpecific, device);
        break;
    case tapi::LINEDEVSTATE_REINIT: {
        record(device).lineState = lineState;
        raise(TelwickEvent::OnLineDevState, device);
        // TAPI has forgotten every open line of the application, the last one as well.
        TelwickState& s = state();
        // The loop stops at the smaller of the device count and the table size, so a count larger
        // than the table reads no slot past its end.
        for (qint32 d = 0; d < s.lineDeviceCount && s.lines.has(d); ++d)
            s.lines[d].lineHandle = 0;
        break;
    }
    default:
        break;
    }
}

void addressStateHandler(qint32 device, DWORD hDevice, DWORD addressId, DWORD addressState)
{
    if (addressState == tapi::LINEADDRESSSTATE_DEVSPECIFIC) {
        record(device).lineHandle = hDevice;
        record(device).addressId = addressId;
        raise(TelwickEvent::OnLineAddrSpecific, device);
    } else if (addressState == tapi::LINEADDRESSSTATE_FORWARD) {
        record(device).addressId = addressId;
        raise(TelwickEvent::OnLineForward, device);
    }
}

// The length runs to the first NUL or to the field size, whichever comes first. A full field
// without a NUL therefore ends at the field's end.
QString requestText(const char* field, std::size_t size)
{
    return ansi::toUnicode(QByteArray(field, static_cast<qsizetype>(strnlen(field, size))));
}

void requestHandler(qint32 device, DWORD requestMode)
{
    LineEventRecord& e = record(device);
    // The texts are cleared for every mode. A request other than MAKECALL leaves them empty, keeps
    // the old requestMode and raises nothing.
    e.requestAppName.clear();
    e.requestDestAddress.clear();
    e.requestCalledParty.clear();
    e.requestComment.clear();
    if (requestMode != tapi::LINEREQUESTMODE_MAKECALL)
        return;
    e.makeCallRequest = tapi::LINEREQMAKECALL{};
    tapi::lineGetRequest(state().hLineApp, tapi::LINEREQUESTMODE_MAKECALL, &e.makeCallRequest);
    e.requestMode = tapi::LINEREQUESTMODE_MAKECALL;
    const tapi::LINEREQMAKECALL& r = e.makeCallRequest;
    e.requestDestAddress = requestText(r.szDestAddress, sizeof r.szDestAddress);
    e.requestAppName = requestText(r.szAppName, sizeof r.szAppName);
    e.requestCalledParty = requestText(r.szCalledParty, sizeof r.szCalledParty);
    e.requestComment = requestText(r.szComment, sizeof r.szComment);
    raise(TelwickEvent::OnLineRequest, device);
}

// Each word is taken low byte first: 0x00434241 gives the bytes 41 42 43 00.
QString groupListText(const tapi::LINEAGENTSTATUS& status)
{
    // The group-list part starts with the first entry's group id, read as text up to its first NUL.
    if (status.groupList.empty())
        return QString();
    QByteArray bytes;
    for (const DWORD word : status.groupList.front().groupID)
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((word >> (8 * i)) & 0xFF));
    return readText(bytes);
}

void agentStatusHandler(qint32 device, DWORD changed, DWORD newState)
{
    // The buffer is on the heap because it may have to outlive this call, waiting for a late
    // reply.
    auto buffer = std::make_unique<tapi::LINEAGENTSTATUS>();
    buffer->dwTotalSize = kAgentStatusSize;
    const tapi::LONG request = tapi::lineGetAgentStatus(line(device).lineHandle, 0, buffer.get());
    tapi::LINEAGENTSTATUS status; // what the reply brought; empty when it did not come in time
    // Only a positive result is an asynchronous request id. For zero or an error, status stays
    // default-constructed and the values below are zero or empty.
    if (request > 0) {
        const bool answered = recordRequest(request, QStringLiteral("linegetAgentStatus"), 0, device) &&
                              waitForReply(device, request, state().agentStatusWaitMs);
        if (answered)
            status = *buffer;
        else
            // TAPI still writes into the buffer when it answers at last: keep it until then.
            state().agentStatusBuffers[request] = std::move(buffer);
        if (!isLineDevice(device))
            return;
    }
    AgentStatusValues& a = state().agent;
    // newState is used only when the changed value is exactly the STATE bit. Any other changed
    // mask is stored as it came.
    a.agentStates = changed == tapi::LINEAGENTSTATUS_STATE ? newState : changed;
    a.activityId = status.dwActivityID;
    a.activity = readText(status.activity);
    a.groupList = groupListText(status);
    a.features = status.dwAgentFeatures;
    a.numEntries = status.dwNumEntries;
    a.validStates = status.dwValidStates;
    a.state = status.dwState;
    a.validNextStates = status.dwValidNextStates;
    if (raise(TelwickEvent::OnAgentStatus, device))
        logEvent(device, 0x200000, "OnAgentStatus", {{13, num(status.dwState)}});
}

void replyHandler(qint32 instance, tapi::LONG requestId, tapi::LONG result, DWORD param3)
{
    TelwickState& s = state();
    qint32 device = instance;
    quint32 call = 0;
    // Without a pending table, the operation name is the request id as text, and device and call
    // stay at the instance and 0.
    const QString operation = s.pending ? s.pending->takeRequest(requestId, device, call) : QString::number(requestId);
    takeRequestOutputs(requestId);
    if (isLineDevice(device))
        s.lines[device].lastReplyRequestId = requestId;
    wakeReplyWaiters();
    trace(1,
          {QStringLiteral("LineCallBackREPLY"), QStringLiteral("reqID: ") + QString::number(requestId),
           QStringLiteral("PROC: ") + operation, QStringLiteral("CALLHANDLE: ") + num(call),
           QStringLiteral("DWINSTANCE: ") + QString::number(instance),
           QStringLiteral("DWPARAM1: ") + QString::number(requestId),
           QStringLiteral("DWPARAM2: ") + num(static_cast<DWORD>(result)), QStringLiteral("DWPARAM3: ") + num(param3)});
    // A negative result is reported as its own code, and zero or positive as SUCCESS.
    reportTapiMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), operation, device, call);
    // Any reply to a request frees the buffer kept for it, because TAPI no longer writes into it
    // after replying.
    state().agentStatusBuffers.erase(requestId);
    state().agentCapsBuffers.erase(requestId);

    // The checks below use the callback instance, not the device found in the pending table.
    if (!isLineDevice(instance))
        return;
    // A completed dial request gets the synthetic call-information pass for the call the line
    // made, unless AllCallInfo is set.
    if (operation == QLatin1String("TapiLineDialMK") && !(line(instance).lineOpenFlags & LineOpenFlag::AllCallInfo))
        handleCallInfo(kNewCallInfoMask, line(instance).madeCall, instance);
    // The consultation call of a transfer set-up is valid once its reply reports success; the reply's
    // third parameter means nothing.
    if (operation == QLatin1String("TapiLineSetupTransfer") && result >= 0 && isLineDevice(instance)) {
        line(instance).currentCall = line(instance).consultationCall;
        line(instance).lastCallState = tapi::LINECALLSTATE_DIALTONE;
    }
}

} // namespace

void handleCallInfo(DWORD changed, HCALL call, qint32 device)
{
    if (!isLineDevice(device))
        return;
    tapi::LINECALLINFO info;
    // When changed is exactly DEVSPECIFIC the information is not read, and callId comes from a
    // default-constructed LINECALLINFO.
    if (changed != tapi::LINECALLINFOSTATE_DEVSPECIFIC && readCallInfo(call, &info) < 0)
        return;
    const DWORD callId = info.dwCallID;
    record(device).callId = callId;
    record(device).callHandle = call;

    // The bits are handled in a fixed order: origin, reason, caller, called, connected, charging,
    // redirection, redirecting, call data, owner changes, device-specific. The pass ends at the
    // first event after which the line is gone.
    if (changed & tapi::LINECALLINFOSTATE_ORIGIN) {
        if (!raiseModeEvent(device, &LineEventRecord::callOrigin, info.dwOrigin, TelwickEvent::OnCallOrigin, 0x100,
                            "OnCallOrigin", call, callId))
            return;
    }
    if (changed & tapi::LINECALLINFOSTATE_REASON) {
        if (!raiseModeEvent(device, &LineEventRecord::callReason, info.dwReason, TelwickEvent::OnCallReason, 0x200,
                            "OnCallReason", call, callId))
            return;
    }
    if ((changed & tapi::LINECALLINFOSTATE_CALLERID) &&
        !raiseParty(device, readParty(info.callerID, info.callerIDName), TelwickEvent::OnCallerID, 0x2, "OnCallerId",
                    call, callId))
        return;
    if ((changed & tapi::LINECALLINFOSTATE_CALLEDID) &&
        !raiseParty(device, readParty(info.calledID, info.calledIDName), TelwickEvent::OnCalledID, 0x4, "OnCalledId",
                    call, callId))
        return;
    if ((changed & tapi::LINECALLINFOSTATE_CONNECTEDID) &&
        !raiseParty(device, readParty(info.connectedID, info.connectedIDName), TelwickEvent::OnConnectedID, 0x8,
                    "OnConnectedId", call, callId))
        return;
    if (changed & tapi::LINECALLINFOSTATE_CHARGINGINFO) {
        // Without charging information the pass ends here.
        if (info.chargingInfo.isEmpty())
            return;
        // The last byte of the field is dropped before reading, so a 5-byte field is read from its
        // first 4 bytes.
        record(device).chargeInfo = readText(info.chargingInfo.left(info.chargingInfo.size() - 1));
        if (!raise(TelwickEvent::OnChargeInfo, device))
            return;
        logEvent(device, 0x40, "OnChargeInfo", {{3, num(call)}, {4, num(callId)}, {16, record(device).chargeInfo}});
    }
    if ((changed & tapi::LINECALLINFOSTATE_REDIRECTIONID) &&
        !raiseParty(device, readParty(info.redirectionID, info.redirectionIDName), TelwickEvent::OnRedirectionID, 0x10,
                    "OnRedirectionId", call, callId))
        return;
    if ((changed & tapi::LINECALLINFOSTATE_REDIRECTINGID) &&
        !raiseParty(device, readParty(info.redirectingID, info.redirectingIDName), TelwickEvent::OnRedirectingID, 0x20,
                    "OnRedirectingId", call, callId))
        return;
    if (changed & tapi::LINECALLINFOSTATE_CALLDATA) {
        record(device).callData = readText(info.callData);
        if (!raise(TelwickEvent::OnCallData, device))
            return;
        logEvent(device, 0x800000, "OnCallData", {{3, num(call)}, {4, num(callId)}, {14, record(device).callData}});
    }
    // Each of the three owner bits that is set reads the call status again. Since the stored
    // privilege is updated, only the first read can raise an event for a given change.
    for (const DWORD ownerChange : {tapi::LINECALLINFOSTATE_NUMOWNERINCR, tapi::LINECALLINFOSTATE_NUMOWNERDECR,
                                    tapi::LINECALLINFOSTATE_NUMMONITORS}) {
        if (!(changed & ownerChange))
            continue;
        callPrivilegeChange(device, call, callId);
        if (!isLineDevice(device))
            return;
    }
    if (changed & tapi::LINECALLINFOSTATE_DEVSPECIFIC) {
        record(device).callHandle = call;
        raise(TelwickEvent::OnCallInfoDevSpecific, device);
    }
}

void LineCallBack(DWORD hDevice, DWORD dwMessage, tapi::DWORD_PTR dwCallbackInstance, tapi::DWORD_PTR dwParam1,
                  tapi::DWORD_PTR dwParam2, tapi::DWORD_PTR dwParam3)
{
    // While events are disabled every message is ignored, replies included, so no request is taken
    // from the pending table.
    if (!state().eventsEnabled)
        return;
    const auto device = static_cast<qint32>(dwCallbackInstance);
    const auto p1 = static_cast<DWORD>(dwParam1);
    const auto p2 = static_cast<DWORD>(dwParam2);
    const auto p3 = static_cast<DWORD>(dwParam3);
    trace(1, {QStringLiteral("LineCallBack"), QStringLiteral("HDEVICE: ") + num(hDevice),
              QStringLiteral("DWMESSAGE: ") + num(dwMessage), QStringLiteral("DWINSTANCE: ") + QString::number(device),
              QStringLiteral("DWPARAM1: ") + num(p1), QStringLiteral("DWPARAM2: ") + num(p2),
              QStringLiteral("DWPARAM3: ") + num(p3)});

    switch (dwMessage) {
    case tapi::LINE_CREATE:
        reportTapiMessage(TapiMessageCode::MSG_LINE_CREATE, QStringLiteral("0"), 0, 0);
        return;
    case tapi::LINE_REMOVE:
        reportTapiMessage(TapiMessageCode::MSG_LINE_REMOVE, QStringLiteral("0"), 0, 0);
        return;
    case tapi::LINE_REPLY:
        replyHandler(device, static_cast<tapi::LONG>(p1), static_cast<tapi::LONG>(p2), p3);
        return;
    default:
        break;
    }
    // Every other message is about one of the lines, named by the instance given when it was opened.
    if (!isLineDevice(device))
        return;

    switch (dwMessage) {
    case tapi::LINE_ADDRESSSTATE:
        addressStateHandler(device, hDevice, p1, p2);
        break;
    case tapi::LINE_CALLINFO:
        // Call information is handled either when the line was opened for all of it, or when any
        // changed bit lies in kCallInfoMask.
        if ((line(device).lineOpenFlags & LineOpenFlag::AllCallInfo) || (p1 & kCallInfoMask))
            handleCallInfo(p1, hDevice, device);
        break;
    case tapi::LINE_CALLSTATE:
        callStateHandler(device, p1, p2, p3, hDevice);
        break;
    case tapi::LINE_CLOSE: {
        // The close is reported before the device check, so it is reported even for a line the
        // table no longer holds.
        reportTapiMessage(TapiMessageCode::LINE_CLOSED_FROM_TSP, QStringLiteral("0"), device, 0);
        if (!isLineDevice(device))
            break;
        line(device).lineHandle = 0;
        TelwickState& s = state();
        // The open count goes down and the event carries that count in place of a device.
        s.openLineCount -= 1;
        raiseEvent(TelwickEvent::OnNumLinesOpen, s.openLineCount);
        break;
    }
    case tapi::LINE_DEVSPECIFIC: {
        LineEventRecord& e = record(device);
        e.devSpecificParam1 = p1;
        e.devSpecificParam2 = p2;
        e.devSpecificParam3 = p3;
        e.devSpecificHandle = hDevice;
        raise(TelwickEvent::OnDeviceSpecific, device);
        break;
    }
    case tapi::LINE_DEVSPECIFICFEATURE: {
        LineEventRecord& e = record(device);
        e.featureParam1 = p1;
        e.featureParam2 = p2;
        e.featureParam3 = p3;
        e.devSpecificHandle = hDevice;
        raise(TelwickEvent::OnDeviceSpecificFeature, device);
        break;
    }
    case tapi::LINE_GATHERDIGITS: {
        // The oldest gathering of the call ends first (a new one cancels the one before).
        auto& buffers = state().gatherBuffers;
        // Without a buffer for the call, digitBuffer keeps whatever it held before, and that is
        // what gets reported.
        if (const auto it = buffers.find(hDevice); it != buffers.end()) {
            const GatherBuffer done = it->second.front();
            it->second.pop_front();
            if (it->second.empty())
                buffers.erase(it);
            record(device).digitBuffer = QByteArray(done.data.get(), done.size);
        }
        LineEventRecord& e = record(device);
        e.gatheredDigits = ansi::toUnicode(e.digitBuffer);
        e.termination = p1;
        line(device).gatheredDigitsCall = hDevice;
        if (raise(TelwickEvent::OnDigitGathering, device))
            logEvent(device, 0x40000000, "OnDigitGathering",
                     {{3, num(hDevice)}, {12, num(p1)}, {17, record(device).gatheredDigits}});
        break;
    }
    case tapi::LINE_LINEDEVSTATE:
        lineStateHandler(device, hDevice, p1, p2, p3);
        break;
    case tapi::LINE_MONITORDIGITS:
        record(device).callHandle = hDevice;
        record(device).digit = p1;
        record(device).digitTime = p3;
        if (raise(TelwickEvent::OnDigitMonitoring, device))
            logEvent(device, 0x100000, "OnDigitMonitoring", {{3, num(hDevice)}, {17, num(p1)}, {18, num(p3)}});
        break;
    case tapi::LINE_MONITORMEDIA:
        line(device).mediaMonitorCall = hDevice;
        record(device).mediaMode = p1;
        record(device).callHandle = hDevice;
        if (raise(TelwickEvent::OnMediaMonitoring, device))
            logEvent(device, 0x80000000, "OnMediaMonitoring", {{3, num(hDevice)}, {36, num(p1)}});
        break;
    case tapi::LINE_REQUEST:
        requestHandler(device, p1);
        break;
    case tapi::LINE_AGENTSPECIFIC:
    case tapi::LINE_AGENTSESSIONSTATUS:
    case tapi::LINE_QUEUESTATUS:
    case tapi::LINE_GROUPSTATUS:
    case tapi::LINE_PROXYSTATUS: {
        LineEventRecord& e = record(device);
        e.callCenterParam1 = p1;
        e.callCenterParam2 = p2;
        e.callCenterParam3 = p3;
        e.devSpecificHandle = hDevice;
        // The five call-center messages share one event, and the shared state records which
        // message it was.
        state().lastCallCenterMessage = dwMessage;
        raise(TelwickEvent::OnCallCenterMessage, device);
        break;
    }
    case tapi::LINE_AGENTSTATUS:
        // The second parameter is the changed mask and the third the new state.
        agentStatusHandler(device, p2, p3);
        break;
    case tapi::LINE_APPNEWCALL:
        if (!(line(device).lineOpenFlags & LineOpenFlag::AllCallInfo)) {
            // For a new call the second parameter is its handle and the third its privilege. This
            // OnCallPrivilege entry is logged without a call id column.
            handleCallInfo(kNewCallInfoMask, p2, device);
            if (!isLineDevice(device))
                break;
        }
        line(device).callPrivilege = p3;
        record(device).callPrivilege = p3;
        if (raise(TelwickEvent::OnCallPrivilege, device))
            logEvent(device, 0x4000000, "OnCallPrivilege", {{3, num(p2)}, {8, num(p3)}});
        break;
    default:
        break;
    }
}

} // namespace modTelwick
