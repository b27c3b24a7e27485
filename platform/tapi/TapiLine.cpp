// The line, call, request and agent functions of the TAPI layer, served by the SimTapi provider.

#include "platform/ansi/Ansi.h"
#include "platform/tapi/SimTapiData.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiFamily.h"

#include <QObject>
#include <cstring>

namespace tapi {

using namespace sim;

namespace {

QVariant qv(DWORD_PTR v)
{
    return QVariant::fromValue(static_cast<qulonglong>(v));
}

QVariant params(const LINECALLPARAMS* p)
{
    if (!p)
        return QStringLiteral("NULL");
    return QStringLiteral("bearer=%1 media=%2 addressMode=%3 addressID=%4 flags=%5 target=%6")
        .arg(p->dwBearerMode)
        .arg(p->dwMediaMode)
        .arg(p->dwAddressMode)
        .arg(p->dwAddressID)
        .arg(p->dwCallParamFlags)
        .arg(ansi::toUnicode(p->targetAddress));
}

// Gives the device index of an open line for the journal entry, or -1 when the handle is not open.
// The entry is written before the handle is validated, so an invalid handle is still recorded,
// with device -1.
int deviceOfLine(HLINE h)
{
    const Data::LineOpen* open = data().openOf(h);
    return open ? static_cast<int>(open->device) : -1;
}

// Same as deviceOfLine for a call handle. It gives -1 when callOf finds no call, so the journal
// keeps the request even when the handle is stale.
int deviceOfCall(HCALL h)
{
    const Data::Call* call = data().callOf(h);
    return call ? static_cast<int>(call->device) : -1;
}

// Gives the four raw bytes of a DWORD in host byte order. lineGetID uses them to return device
// indexes in a binary VARSTRING, and lineGetDevCaps uses them to place the extension version in
// the device-specific block.
QByteArray bytesOf(DWORD v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// The handle and call a call query reads, and the caller's structure it fills, which must hold the fixed part.
template <typename S> LONG checkCallQuery(HCALL h, const S* s, const Data::Handle** handle, const Data::Call** call)
{
    *handle = data().handleOf(h);
    *call = data().callOf(h);
    // A handle whose call has gone counts as invalid, just like an unknown handle. Because the
    // handle is checked before the structure, a bad handle takes precedence over a bad or
    // undersized buffer.
    if (!*handle || !*call)
        return LINEERR_INVALCALLHANDLE;
    // checkStructure reports the line family's pointer error for a null buffer, or its size error
    // when dwTotalSize is below the fixed part of S.
    return checkStructure(kLines, s);
}

// The call of a handle with the checks every call-control function makes.
LONG ownedCall(HCALL h, DWORD states, Data::Call** call)
{
    // The checks come in a fixed order: the handle and its call, then ownership, then state. A
    // stale handle therefore reports LINEERR_INVALCALLHANDLE even if it was also a monitor handle.
    Data& d = data();
    Data::Handle* handle = d.handleOf(h);
    *call = d.callOf(h);
    if (!handle || !*call)
        return LINEERR_INVALCALLHANDLE;
    // A handle with only monitor privilege may read a call but not control it, so every caller of
    // ownedCall rejects it here.
    if (!(handle->privilege & LINECALLPRIVILEGE_OWNER))
        return LINEERR_NOTOWNER;
    // A states value of 0 accepts any state; lineSetCallData and the digit and tone functions pass
    // 0. Otherwise the current state must share a bit with the mask. For example, lineHold passes
    // CONNECTED, so an ONHOLD call gets LINEERR_INVALCALLSTATE.
    if (states && !((*call)->state & states))
        return LINEERR_INVALCALLSTATE;
    return 0;
}

// Gives a copy of the open line that owns the call handle, or a default LineOpen when the handle
// or its line is gone. A copy is returned so callers can keep the value while the request
// completes later.
Data::LineOpen openOfHandle(HCALL h)
{
    Data& d = data();
    const Data::Handle* handle = d.handleOf(h);
    const Data::LineOpen* open = handle ? d.openOf(handle->line) : nullptr;
    return open ? *open : Data::LineOpen{};
}

// Starts the request of a call-control function on the line of the handle.
LONG callRequest(const char* function, HCALL h, std::function<LONG()> apply)
{
    // The request is charged to the application, callback instance and device of the line that
    // holds the handle. If that line is gone, the default LineOpen is used instead.
    return startRequest(kLines, function, openOfHandle(h), std::move(apply));
}

LONG lineRequest(const char* function, HLINE h, std::function<LONG()> apply)
{
    // Precondition: hLine must name an open line, because the result of openOf is dereferenced
    // without a check. Every caller here validates the handle in its journalled check before it
    // calls this.
    return startRequest(kLines, function, *data().openOf(h), std::move(apply));
}

// At completion: the call may have changed state or gone while the request waited.
Data::Call* liveCall(HCALL h, DWORD states)
{
    // Used inside completion lambdas to look the call up again by handle. A states value of 0
    // accepts any state. The result is null if the call has gone, or if its state has left the
    // mask since the request was checked.
    Data::Call* call = data().callOf(h);
    return call && (!states || (call->state & states)) ? call : nullptr;
}

// An outgoing call that the provider creates for the application (make call, consultation, unpark, pickup).
Data::Call& outgoingCall(const Data::LineOpen& open, DWORD address, HCALL* handle)
{
    // The new call gets an owner handle on the given open line and is written to *handle. Its
    // state starts at 0, and each caller sets the first real state itself, such as DIALTONE or
    // CONNECTED.
    Data& d = data();
    Data::Call& call = d.newCall(open.device, address);
    call.outgoing = true;
    call.origin = LINECALLORIGIN_OUTBOUND;
    call.state = 0;
    *handle = d.newHandle(call, open, LINECALLPRIVILEGE_OWNER);
    return call;
}

Data::Party dialledParty(const QString& number)
{
    // An empty number is marked LINECALLPARTYID_UNKNOWN, and any other number is marked as an
    // address. The name part is left empty.
    return Data::Party{number, {}, number.isEmpty() ? LINECALLPARTYID_UNKNOWN : LINECALLPARTYID_ADDRESS};
}

// The number of the address a call leaves from, as the far end sees it.
Data::Party callingParty(const Data::Call& call)
{
    return data().ownParty(call);
}

void dialOn(Data::Call& call, const QString& number)
{
    // Digits are appended to what was already dialled, so two lineDial calls with "12" and then
    // "34" give a called party of "1234". The called ID change is reported before the call moves
    // to PROCEEDING.
    Data& d = data();
    call.dialled += number;
    call.called = dialledParty(call.dialled);
    d.callInfoChanged(call, LINECALLINFOSTATE_CALLEDID);
    d.setState(call, LINECALLSTATE_PROCEEDING, 0);
    int line = -1;
    DWORD address = 0;
    // A number counts as internal only when findAddress matches it to a configured address, and
    // that address is not the call's own device and address. Dialling your own address is
    // therefore not treated as an internal call.
    const bool internal = d.findAddress(call.dialled, &line, &address) &&
                          !(static_cast<DWORD>(line) == call.device && address == call.address);
    // If the internal address cannot be rung, the call ends in BUSY with station busy mode and
    // never reaches RINGBACK.
    if (internal && !d.ringInternal(&call, line, address, callingParty(call))) {
        d.setState(call, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION);
        return;
    }
    // External numbers and internal numbers that ring successfully both end here in RINGBACK.
    d.setState(call, LINECALLSTATE_RINGBACK, 0);
}

// Copies a party's ID flags, and converts its number and name into TAPI text for the matching
// LINECALLINFO fields.
void fillParty(const Data::Party& p, DWORD* flags, QByteArray* number, QByteArray* name)
{
    *flags = p.flags;
    *number = tapiText(p.number);
    *name = tapiText(p.name);
}

// Gives the first handle that this line holds on the call, or 0 when the line has none. Callers
// treat 0 as "no handle" in their if conditions.
HCALL handleFor(const Data::Call& call, HLINE line)
{
    for (const auto& h : data().handles)
        if (h.callId == call.id && h.line == line)
            return h.handle;
    return 0;
}

// Posts LINE_CALLINFO with the given info state to every other handle of the call. The handle in
// except, which caused the change, is skipped. Handles whose line is no longer open are skipped as
// well.
void ownerCountChanged(const Data::Call& call, HCALL except, DWORD state)
{
    Data& d = data();
    for (const auto& h : d.handles.values())
        if (h.callId == call.id && h.handle != except)
            if (const auto* open = d.openOf(h.line))
                d.postLine(*open, h.handle, LINE_CALLINFO, state, 0, 0);
}

} // namespace

// ---- start and stop ---------------------------------------------------------------------------------------

LONG lineInitializeEx(HLINEAPP* lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback, LPCSTR lpszFriendlyAppName,
                      DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion, LINEINITIALIZEEXPARAMS* lpLineInitializeExParams)
{
    // The shared start-up does the work; kLines supplies the line names and error codes that the
    // journal and the checks use.
    return startUp(kLines, lphLineApp, hInstance, std::move(lpfnCallback), lpszFriendlyAppName, lpdwNumDevs,
                   lpdwAPIVersion, lpLineInitializeExParams);
}

LONG lineShutdown(HLINEAPP hLineApp)
{
    // Delegates to the shared shutdown with the line family.
    return shutDown(kLines, hLineApp);
}

LONG lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                             DWORD* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID)
{
    // Version negotiation is shared with phones; only the family's names and error codes differ.
    return negotiateApi(kLines, hLineApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion, lpExtensionID);
}

LONG lineNegotiateExtVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                             DWORD dwExtHighVersion, DWORD* lpdwExtVersion)
{
    // The extension version is negotiated by the shared code under the line family.
    return negotiateExt(kLines, hLineApp, dwDeviceID, dwAPIVersion, dwExtLowVersion, dwExtHighVersion, lpdwExtVersion);
}

LONG lineRegisterRequestRecipient(HLINEAPP hLineApp, DWORD dwRegistrationInstance, DWORD dwRequestMode, DWORD bEnable)
{
    // Every argument is journalled as passed, before any check runs.
    const Data::Entry::Args args = {{"hLineApp", hLineApp},
                                    {"dwRegistrationInstance", dwRegistrationInstance},
                                    {"dwRequestMode", dwRequestMode},
                                    {"bEnable", bEnable}};
    // The device passed is -1 because registering as a request recipient concerns the application,
    // not one line.
    return data().journalled("lineRegisterRequestRecipient", args, -1, [&](Data& d) -> LONG {
        if (const LONG r = checkApp(kLines, hLineApp))
            return r;
        // Only the make-call request mode is accepted; any other mode is refused before the
        // application's state changes.
        if (dwRequestMode != LINEREQUESTMODE_MAKECALL)
            return LINEERR_INVALREQUESTMODE;
        // apps[hLineApp] is indexed only after checkApp has accepted the handle.
        Data::App& app = d.apps[hLineApp];
        // Disabling a registration that was never made is an error. Enabling twice is not an error
        // and simply overwrites.
        if (!bEnable && !app.recipient)
            return LINEERR_NOTREGISTERED;
        app.recipient = bEnable != 0;
        // The registration instance is stored even when bEnable is 0, so disabling replaces the
        // previous value too.
        app.registrationInstance = dwRegistrationInstance;
        return 0;
    });
}

// Hands the oldest queued make-call request to a registered recipient.
LONG lineGetRequest(HLINEAPP hLineApp, DWORD dwRequestMode, LINEREQMAKECALL* lpRequestBuffer)
{
    const Data::Entry::Args args = {
        {"hLineApp", hLineApp}, {"dwRequestMode", dwRequestMode}, {"lpRequestBuffer", ptrArg(lpRequestBuffer)}};
    return data().journalled("lineGetRequest", args, -1, [&](Data& d) -> LONG {
        if (const LONG r = checkApp(kLines, hLineApp))
            return r;
        if (dwRequestMode != LINEREQUESTMODE_MAKECALL)
            return LINEERR_INVALREQUESTMODE;
        if (!lpRequestBuffer)
            return LINEERR_INVALPOINTER;
        // The checks run in a fixed order: application, request mode, buffer, registration. An
        // unregistered application with a null buffer therefore gets LINEERR_INVALPOINTER.
        if (!d.apps[hLineApp].recipient)
            return LINEERR_NOTREGISTERED;
        // takeFirst both returns and removes the request, so each queued request is delivered
        // once, in the order it was queued.
        if (d.makeCallRequests.isEmpty())
            return LINEERR_NOREQUEST;
        *lpRequestBuffer = d.makeCallRequests.takeFirst();
        return 0;
    });
}

// ---- lines ------------------------------------------------------------------------------------------------

LONG lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, HLINE* lphLine, DWORD dwAPIVersion, DWORD dwExtVersion,
              DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes, const LINECALLPARAMS* lpCallParams)
{
    // The callback instance goes through qv so its full pointer width is journalled, and the call
    // parameters are shown as text.
    const Data::Entry::Args args = {
        {"hLineApp", hLineApp},         {"dwDeviceID", dwDeviceID},     {"lphLine", ptrArg(lphLine)},
        {"dwAPIVersion", dwAPIVersion}, {"dwExtVersion", dwExtVersion}, {"dwCallbackInstance", qv(dwCallbackInstance)},
        {"dwPrivileges", dwPrivileges}, {"dwMediaModes", dwMediaModes}, {"lpCallParams", params(lpCallParams)}};
    return data().journalled("lineOpen", args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        // Checks the application and device first, then the output pointer, then the versions. An
        // unknown device therefore wins over a null lphLine.
        if (const LONG r = checkAppDevice(kLines, hLineApp, dwDeviceID))
            return r;
        if (!lphLine)
            return LINEERR_INVALPOINTER;
        if (const LONG r = checkVersions(kLines, dwDeviceID, dwAPIVersion, dwExtVersion))
            return r;
        // The open options are stripped before the privilege check, so OWNER|SINGLEADDRESS is
        // checked as OWNER. They are not kept in open.privileges either.
        const DWORD privileges = dwPrivileges & ~(LINEOPENOPTION_SINGLEADDRESS | LINEOPENOPTION_PROXY);
        // Only four privilege combinations are allowed: none, monitor, owner, or owner with
        // monitor. Any other bit pattern is refused.
        if (privileges != LINECALLPRIVILEGE_NONE && privileges != LINECALLPRIVILEGE_MONITOR &&
            privileges != LINECALLPRIVILEGE_OWNER &&
            privileges != (LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR))
            return LINEERR_INVALPRIVSELECT;
        const SimLineConfig& cfg = d.lines[static_cast<int>(dwDeviceID)].cfg;
        // An owner must ask for at least one media mode, and only for modes the line supports or
        // UNKNOWN. For example, with cfg.mediaModes = INTERACTIVEVOICE, asking for DATAMODEM
        // fails. Monitor-only opens skip this check.
        if ((privileges & LINECALLPRIVILEGE_OWNER) &&
            (dwMediaModes == 0 || (dwMediaModes & ~(cfg.mediaModes | LINEMEDIAMODE_UNKNOWN))))
            return LINEERR_INVALMEDIAMODE;
        // The OPEN device-state message is sent before the new open is built and inserted.
        d.lineDevStateToOpens(dwDeviceID, LINEDEVSTATE_OPEN, 0, 0);
        Data::LineOpen open;
        // Line handles come from a counter that increases with each open.
        open.handle = d.nextLine++;
        open.app = hLineApp;
        open.device = dwDeviceID;
        open.instance = dwCallbackInstance;
        open.privileges = privileges;
        open.mediaModes = dwMediaModes;
        open.apiVersion = dwAPIVersion;
        open.extVersion = dwExtVersion;
        // The open is stored under its handle, and that handle is the value returned to the
        // caller.
        d.opens.insert(open.handle, open);
        *lphLine = open.handle;
        return 0;
    });
}

LONG lineClose(HLINE hLine)
{
    // Rejects unknown handles. The open is removed through closeOpen.
    return data().journalled("lineClose", {{"hLine", hLine}}, deviceOfLine(hLine), [&](Data& d) -> LONG {
        if (!d.openOf(hLine))
            return LINEERR_INVALLINEHANDLE;
        d.closeOpen(hLine, false);
        return 0;
    });
}

// The masks are stored per open. lineForward later reads the FORWARD bit of addressStates to
// decide which opens to notify.
LONG lineSetStatusMessages(HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates)
{
    const Data::Entry::Args args = {
        {"hLine", hLine}, {"dwLineStates", dwLineStates}, {"dwAddressStates", dwAddressStates}};
    return data().journalled("lineSetStatusMessages", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        // Any bit outside the defined line states or address states is rejected, and nothing is
        // stored.
        if (dwLineStates & ~LINEDEVSTATE_ALL)
            return LINEERR_INVALLINESTATE;
        if (dwAddressStates & ~LINEADDRESSSTATE_ALL)
            return LINEERR_INVALADDRESSSTATE;
        open->lineStates = dwLineStates;
        open->addressStates = dwAddressStates;
        return 0;
    });
}

LONG lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                    LINEDEVCAPS* lpLineDevCaps)
{
    const Data::Entry::Args args = {{"hLineApp", hLineApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAPIVersion", dwAPIVersion},
                                    {"dwExtVersion", dwExtVersion},
                                    {"lpLineDevCaps", size(lpLineDevCaps)}};
    // The device, then the versions, then the buffer are checked, so an undersized buffer is
    // reported only for a valid request.
    return data().journalled("lineGetDevCaps", args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        if (const LONG r = checkAppDevice(kLines, hLineApp, dwDeviceID))
            return r;
        if (const LONG r = checkVersions(kLines, dwDeviceID, dwAPIVersion, dwExtVersion))
            return r;
        if (const LONG r = checkStructure(kLines, lpLineDevCaps))
            return r;
        const Data::LineDev& dev = d.lines[static_cast<int>(dwDeviceID)];
        const SimLineConfig& cfg = dev.cfg;
        // A fresh structure is filled and then copied over the caller's buffer. Only the caller's
        // dwTotalSize carries over.
        LINEDEVCAPS c;
        c.dwTotalSize = lpLineDevCaps->dwTotalSize;
        c.providerInfo = tapiText(cfg.provider);
        c.switchInfo = tapiText(cfg.switchInfo);
        c.dwPermanentLineID = cfg.permanentLineId;
        c.lineName = tapiText(cfg.name);
        c.dwAddressModes = cfg.addressModes;
        c.dwNumAddresses = static_cast<DWORD>(cfg.addresses.size());
        c.dwBearerModes = cfg.bearerModes;
        c.dwMaxRate = 64000;
        c.dwMediaModes = cfg.mediaModes;
        c.dwGenerateToneModes = LINETONEMODE_RINGBACK | LINETONEMODE_BUSY | LINETONEMODE_BEEP | LINETONEMODE_BILLING;
        c.dwGenerateDigitModes = LINEDIGITMODE_DTMF;
        c.dwMonitorDigitModes = LINEDIGITMODE_DTMF | LINEDIGITMODE_DTMFEND;
        c.dwGatherDigitsMinTimeout = 100;
        c.dwGatherDigitsMaxTimeout = 60000;
        c.dwMaxNumActiveCalls = 2;
        c.dwAnswerMode = 0x4; // LINEANSWERMODE_HOLD
        c.dwRingModes = 1;
        c.dwLineStates = LINEDEVSTATE_ALL;
        c.dwNumTerminals = 0;
        c.dwLineFeatures = cfg.lineFeatures;
        c.dwSettableDevStatus = LINEDEVSTATUSFLAGS_MSGWAIT;
        // Each class name ends with a NUL and the list ends with one more. A line with only a
        // linked phone gives "tapi/line\0tapi/phone\0\0".
        QByteArray classes("tapi/line");
        classes.append('\0');
        // A phone, wave in or wave out index below 0 means the line has no linked device of that
        // class. An empty comm name means it has no modem.
        if (cfg.phone >= 0)
            classes.append("tapi/phone").append('\0');
        if (cfg.waveIn >= 0)
            classes.append("wave/in").append('\0');
        if (cfg.waveOut >= 0)
            classes.append("wave/out").append('\0');
        if (!cfg.comm.isEmpty())
            classes.append("comm/datamodem").append('\0');
        classes.append('\0');
        c.deviceClasses = classes;
        c.permanentLineGuid = {cfg.permanentLineId, 0x43414C49, 0x4E444F00, dwDeviceID};
        // The device-specific block is filled only when an extension version was asked for, and
        // then it holds that version's bytes.
        if (dwExtVersion)
            c.devSpecific = bytesOf(dwExtVersion);
        // The variable parts are kept or dropped together. If their summed size does not fit the
        // caller's buffer, all of them are cleared, and only the fixed part is returned.
        if (!fitsVariable(&c, c.providerInfo.size() + c.switchInfo.size() + c.lineName.size() + c.deviceClasses.size() +
                                  c.devSpecific.size())) {
            c.providerInfo.clear();
            c.switchInfo.clear();
            c.lineName.clear();
            c.deviceClasses.clear();
            c.devSpecific.clear();
        }
        *lpLineDevCaps = c;
        return 0;
    });
}

LONG lineGetAddressCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion, DWORD dwExtVersion,
                        LINEADDRESSCAPS* lpAddressCaps)
{
    const Data::Entry::Args args = {{"hLineApp", hLineApp},         {"dwDeviceID", dwDeviceID},
                                    {"dwAddressID", dwAddressID},   {"dwAPIVersion", dwAPIVersion},
                                    {"dwExtVersion", dwExtVersion}, {"lpAddressCaps", size(lpAddressCaps)}};
    return data().journalled("lineGetAddressCaps", args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        // The address ID is checked before the versions, so a bad address is reported even when
        // the versions are also wrong.
        if (const LONG r = checkAppDevice(kLines, hLineApp, dwDeviceID))
            return r;
        const SimLineConfig& cfg = d.lines[static_cast<int>(dwDeviceID)].cfg;
        if (dwAddressID >= static_cast<DWORD>(cfg.addresses.size()))
            return LINEERR_INVALADDRESSID;
        if (const LONG r = checkVersions(kLines, dwDeviceID, dwAPIVersion, dwExtVersion))
            return r;
        if (const LONG r = checkStructure(kLines, lpAddressCaps))
            return r;
        LINEADDRESSCAPS c;
        c.dwTotalSize = lpAddressCaps->dwTotalSize;
        c.dwLineDeviceID = dwDeviceID;
        c.address = tapiText(cfg.addresses.at(static_cast<int>(dwAddressID)));
        c.dwAddressStates = LINEADDRESSSTATE_ALL;
        c.dwCallInfoStates = cfg.callInfoStates;
        const DWORD idFlags = LINECALLPARTYID_BLOCKED | LINECALLPARTYID_NAME | LINECALLPARTYID_ADDRESS |
                              LINECALLPARTYID_UNKNOWN | LINECALLPARTYID_UNAVAIL;
        // The same set of party ID flags is offered for all five parties through one chained
        // assignment.
        c.dwCallerIDFlags = c.dwCalledIDFlags = c.dwConnectedIDFlags = c.dwRedirectionIDFlags = c.dwRedirectingIDFlags =
            idFlags;
        c.dwCallStates = cfg.callStates;
        c.dwDialToneModes = cfg.dialToneModes;
        c.dwBusyModes = cfg.busyModes;
        c.dwSpecialInfo = 0x1F;
        c.dwDisconnectModes = cfg.disconnectModes;
        c.dwMaxNumActiveCalls = 1;
        c.dwMaxNumOnHoldCalls = 1;
        c.dwMaxNumOnHoldPendingCalls = 1;
        c.dwMaxNumConference = 3;
        c.dwMaxNumTransConf = 3;
        c.dwAddrCapFlags = cfg.addrCapFlags;
        c.dwCallFeatures = cfg.callFeatures;
        c.dwRemoveFromConfCaps = 0x3; // LINEREMOVEFROMCONF_ANY
        c.dwRemoveFromConfState = LINECALLSTATE_IDLE;
        c.dwTransferModes = cfg.transferModes;
        c.dwParkModes = cfg.parkModes;
        c.dwForwardModes = cfg.forwardModes;
        c.dwMaxCallCompletions = 1;
        c.dwCallCompletionConds = 0x3;
        c.dwCallCompletionModes = cfg.callCompletionModes;
        c.dwAddressFeatures = cfg.addressFeatures;
        c.dwMaxCallDataSize = cfg.maxCallDataSize;
        c.dwCallFeatures2 = cfg.callFeatures2;
        c.dwConnectedModes = LINECONNECTEDMODE_ACTIVE | LINECONNECTEDMODE_INACTIVE;
        c.dwOfferingModes = LINEOFFERINGMODE_ACTIVE;
        c.dwAvailableMediaModes = cfg.mediaModes;
        // Only the address text is variable; it is cleared when it does not fit.
        if (!fitsVariable(&c, c.address.size()))
            c.address.clear();
        *lpAddressCaps = c;
        return 0;
    });
}

LONG lineGetLineDevStatus(HLINE hLine, LINEDEVSTATUS* lpLineDevStatus)
{
    const Data::Entry::Args args = {{"hLine", hLine}, {"lpLineDevStatus", size(lpLineDevStatus)}};
    // Reports on the device behind the open line, pooling all opens of that device.
    return data().journalled("lineGetLineDevStatus", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        if (const LONG r = checkStructure(kLines, lpLineDevStatus))
            return r;
        const Data::LineDev& dev = d.lines[static_cast<int>(open->device)];
        LINEDEVSTATUS s;
        s.dwTotalSize = lpLineDevStatus->dwTotalSize;
        // Counts every open of the same device, including this one. Media modes are ORed only over
        // owner opens, since monitors do not claim media.
        for (const auto& o : d.opens) {
            if (o.device != open->device)
                continue;
            ++s.dwNumOpens;
            if (o.privileges & LINECALLPRIVILEGE_OWNER)
                s.dwOpenMediaModes |= o.mediaModes;
        }
        // "Active" here is every state except idle, the held states, offering and accepted. For
        // example, one CONNECTED call and one ONHOLD call give 1 active and 1 on hold.
        s.dwNumActiveCalls = static_cast<DWORD>(d.countCalls(
            open->device, ~(LINECALLSTATE_IDLE | LINECALLSTATE_ONHOLD | LINECALLSTATE_ONHOLDPENDCONF |
                            LINECALLSTATE_ONHOLDPENDTRANSFER | LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED)));
        s.dwNumOnHoldCalls = static_cast<DWORD>(d.countCalls(open->device, LINECALLSTATE_ONHOLD));
        s.dwNumOnHoldPendCalls = static_cast<DWORD>(
            d.countCalls(open->device, LINECALLSTATE_ONHOLDPENDCONF | LINECALLSTATE_ONHOLDPENDTRANSFER));
        s.dwLineFeatures = dev.cfg.lineFeatures;
        // The ring mode is 1 while any call on the device is OFFERING, and 0 otherwise.
        s.dwRingMode = d.countCalls(open->device, LINECALLSTATE_OFFERING) ? 1 : 0;
        s.dwDevStatusFlags = dev.devStatusFlags;
        s.dwAvailableMediaModes = dev.cfg.mediaModes;
        // The status has no variable part; fitsVariable is called with 0 and its result is not
        // used.
        fitsVariable(&s, 0);
        *lpLineDevStatus = s;
        return 0;
    });
}

LONG lineGetID(HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect, VARSTRING* lpDeviceID,
               LPCSTR lpszDeviceClass)
{
    // The device for the journal follows the select: the call's line for LINECALLSELECT_CALL, and
    // the line handle otherwise.
    int device = -1;
    if (dwSelect == LINECALLSELECT_CALL)
        device = deviceOfCall(hCall);
    else
        device = deviceOfLine(hLine);
    const Data::Entry::Args args = {
        {"hLine", hLine},       {"dwAddressID", dwAddressID},     {"hCall", hCall},
        {"dwSelect", dwSelect}, {"lpDeviceID", size(lpDeviceID)}, {"lpszDeviceClass", text(lpszDeviceClass)}};
    return data().journalled("lineGetID", args, device, [&](Data& d) -> LONG {
        // For a call select only the handle is checked; for a line or address select the open line
        // is checked. Any other select value is refused.
        if (dwSelect == LINECALLSELECT_CALL) {
            if (!d.handleOf(hCall))
                return LINEERR_INVALCALLHANDLE;
        } else if (dwSelect == LINECALLSELECT_LINE || dwSelect == LINECALLSELECT_ADDRESS) {
            if (!d.openOf(hLine))
                return LINEERR_INVALLINEHANDLE;
            // Here device came from deviceOfLine, which is not -1 because the open line was
            // checked just above.
            if (dwSelect == LINECALLSELECT_ADDRESS &&
                dwAddressID >= static_cast<DWORD>(d.lines[device].cfg.addresses.size()))
                return LINEERR_INVALADDRESSID;
        } else {
            return LINEERR_INVALCALLSELECT;
        }
        if (!lpszDeviceClass)
            return LINEERR_INVALPOINTER;
        if (const LONG r = checkStructure(kLines, lpDeviceID))
            return r;
        const SimLineConfig& cfg = d.lines[device].cfg;
        // The class name is compared in lower case, so "TAPI/Line" is accepted.
        const QString deviceClass = fromAnsi(lpszDeviceClass).toLower();
        QByteArray value;
        // A negative linked index means no such device. idOrNone then returns false, and the
        // request ends in LINEERR_NODEVICE.
        auto idOrNone = [&](int id) {
            if (id < 0)
                return false;
            value = bytesOf(static_cast<DWORD>(id));
            return true;
        };
        bool found = false;
        if (deviceClass == "tapi/line")
            found = idOrNone(device);
        else if (deviceClass == "tapi/phone")
            found = idOrNone(cfg.phone);
        else if (deviceClass == "wave/in")
            found = idOrNone(cfg.waveIn);
        else if (deviceClass == "wave/out")
            found = idOrNone(cfg.waveOut);
        else if (deviceClass == "comm/datamodem") {
            // A handle the caller would own, then the device name.
            found = !cfg.comm.isEmpty();
            // The value is four zero bytes followed by the device name as TAPI text.
            if (found)
                value = bytesOf(0) + tapiText(cfg.comm);
        } else
            return LINEERR_INVALDEVICECLASS;
        // A known class with no device behind it is reported as LINEERR_NODEVICE, unlike an
        // unknown class, which gets LINEERR_INVALDEVICECLASS.
        if (!found)
            return LINEERR_NODEVICE;
        VARSTRING v;
        v.dwTotalSize = lpDeviceID->dwTotalSize;
        // Device IDs are returned as binary DWORDs, not as text.
        v.dwStringFormat = STRINGFORMAT_BINARY;
        v.string = value;
        if (!fitsVariable(&v, value.size()))
            v.string.clear();
        *lpDeviceID = v;
        return 0;
    });
}

LONG lineGetNewCalls(HLINE hLine, DWORD dwAddressID, DWORD dwSelect, LINECALLLIST* lpCallList)
{
    const Data::Entry::Args args = {
        {"hLine", hLine}, {"dwAddressID", dwAddressID}, {"dwSelect", dwSelect}, {"lpCallList", size(lpCallList)}};
    // Gives this line monitor handles for calls on its device that it does not yet hold.
    return data().journalled("lineGetNewCalls", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        if (dwSelect != LINECALLSELECT_LINE && dwSelect != LINECALLSELECT_ADDRESS)
            return LINEERR_INVALCALLSELECT;
        if (const LONG r = checkStructure(kLines, lpCallList))
            return r;
        const Data::LineOpen o = *open;
        LINECALLLIST list;
        list.dwTotalSize = lpCallList->dwTotalSize;
        for (auto& call : d.callMap) {
            // Calls that are idle, on another device, or already held by a handle of this line are
            // skipped. A second call with nothing changed in between therefore returns an empty
            // list.
            if (call.device != o.device || call.state == LINECALLSTATE_IDLE || handleFor(call, hLine))
                continue;
            if (dwSelect == LINECALLSELECT_ADDRESS && call.address != dwAddressID)
                continue;
            // Each new handle gets monitor privilege only.
            list.calls.push_back(d.newHandle(call, o, LINECALLPRIVILEGE_MONITOR));
        }
        list.dwCallsNumEntries = static_cast<DWORD>(list.calls.size());
        // The handle array is the only variable part. The entry count is kept even when the array
        // is cleared for lack of space.
        if (!fitsVariable(&list, static_cast<qsizetype>(list.calls.size() * sizeof(HCALL))))
            list.calls.clear();
        *lpCallList = list;
        return 0;
    });
}

LONG lineSetLineDevStatus(HLINE hLine, DWORD dwStatusToChange, DWORD fStatus)
{
    const Data::Entry::Args args = {{"hLine", hLine}, {"dwStatusToChange", dwStatusToChange}, {"fStatus", fStatus}};
    // Changes the message-waiting flag at completion, then tells the device's opens.
    return data().journalled("lineSetLineDevStatus", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        if (!d.openOf(hLine))
            return LINEERR_INVALLINEHANDLE;
        // Only the message-waiting flag can be set; any other status bit is LINEERR_INVALPARAM.
        if (dwStatusToChange != LINEDEVSTATUSFLAGS_MSGWAIT)
            return LINEERR_INVALPARAM;
        const DWORD device = d.openOf(hLine)->device;
        // Only the device index and the flag are captured by value. The completion does not look
        // at the open again.
        return lineRequest("lineSetLineDevStatus", hLine, [device, fStatus] {
            Data& d = data();
            Data::LineDev& dev = d.lines[static_cast<int>(device)];
            if (fStatus)
                dev.devStatusFlags |= LINEDEVSTATUSFLAGS_MSGWAIT;
            else
                dev.devStatusFlags &= ~LINEDEVSTATUSFLAGS_MSGWAIT;
            // The flag's new value decides which message goes out: MSGWAITON when it is set,
            // MSGWAITOFF when it is cleared.
            d.lineDevStateToOpens(device, fStatus ? LINEDEVSTATE_MSGWAITON : LINEDEVSTATE_MSGWAITOFF, 0, 0);
            return 0;
        });
    });
}

LONG lineGetAddressStatus(HLINE hLine, DWORD dwAddressID, LINEADDRESSSTATUS* lpAddressStatus)
{
    const Data::Entry::Args args = {
        {"hLine", hLine}, {"dwAddressID", dwAddressID}, {"lpAddressStatus", size(lpAddressStatus)}};
    // The call counts and the in-use flag are taken for the whole device, not just the requested
    // address.
    return data().journalled("lineGetAddressStatus", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        const Data::LineDev& dev = d.lines[static_cast<int>(open->device)];
        if (dwAddressID >= static_cast<DWORD>(dev.cfg.addresses.size()))
            return LINEERR_INVALADDRESSID;
        if (const LONG r = checkStructure(kLines, lpAddressStatus))
            return r;
        LINEADDRESSSTATUS s;
        s.dwTotalSize = lpAddressStatus->dwTotalSize;
        s.dwNumActiveCalls = static_cast<DWORD>(d.countCalls(open->device, LINECALLSTATE_CONNECTED));
        s.dwNumOnHoldCalls = static_cast<DWORD>(d.countCalls(open->device, LINECALLSTATE_ONHOLD));
        s.dwNumInUse = d.lineInUse(static_cast<int>(open->device), 0) ? 1 : 0;
        s.dwAddressFeatures = dev.cfg.addressFeatures;
        s.dwNumRingsNoAnswer = dev.ringsNoAnswer;
        // Each entry: the fixed part of LINEFORWARD (24 bytes) and its destination in the variable part.
        DWORD needed = LINEADDRESSSTATUS::kFixedSize;
        // forwards.value gives an empty list for an address with no forwarding, and then only the
        // fixed part is needed.
        for (const auto& [mode, destination] : dev.forwards.value(dwAddressID)) {
            LINEFORWARD f;
            f.dwForwardMode = mode;
            f.destAddress = tapiText(destination);
            // For example, two entries need kFixedSize + (24 + size of first destination) + (24 +
            // size of second destination).
            needed += 24 + static_cast<DWORD>(f.destAddress.size());
            s.forward.push_back(f);
        }
        s.dwForwardNumEntries = static_cast<DWORD>(s.forward.size());
        s.dwNeededSize = needed;
        // Forwarding entries are kept only when all of them fit. dwNeededSize still reports the
        // full requirement, so the caller can learn the size it must pass.
        if (needed > s.dwTotalSize) {
            s.forward.clear();
            s.dwForwardNumEntries = 0;
            s.dwUsedSize = LINEADDRESSSTATUS::kFixedSize;
        } else {
            s.dwUsedSize = needed;
        }
        *lpAddressStatus = s;
        return 0;
    });
}

LONG lineForward(HLINE hLine, DWORD bAllAddresses, DWORD dwAddressID, const LINEFORWARDLIST* lpForwardList,
                 DWORD dwNumRingsNoAnswer, HCALL* lphConsultCall, const LINECALLPARAMS* lpCallParams)
{
    // The forward list is journalled as "mode:destination" pairs.
    QStringList entries;
    if (lpForwardList)
        for (const LINEFORWARD& f : lpForwardList->list)
            entries << QStringLiteral("%1:%2").arg(f.dwForwardMode).arg(fromAnsi(f.destAddress.constData()));
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"bAllAddresses", bAllAddresses},
                                    {"dwAddressID", dwAddressID},
                                    {"lpForwardList", lpForwardList ? QVariant(entries) : QVariant("NULL")},
                                    {"dwNumRingsNoAnswer", dwNumRingsNoAnswer},
                                    {"lphConsultCall", ptrArg(lphConsultCall)},
                                    {"lpCallParams", params(lpCallParams)}};
    return data().journalled("lineForward", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        const DWORD device = open->device;
        const SimLineConfig& cfg = d.lines[static_cast<int>(device)].cfg;
        // The address ID is ignored when bAllAddresses is set.
        if (!bAllAddresses && dwAddressID >= static_cast<DWORD>(cfg.addresses.size()))
            return LINEERR_INVALADDRESSID;
        if (!lphConsultCall)
            return LINEERR_INVALPOINTER;
        QList<QPair<DWORD, QString>> list;
        if (lpForwardList) {
            // The declared entry count must match the number of entries actually supplied.
            if (lpForwardList->dwNumEntries != lpForwardList->list.size())
                return LINEERR_INVALPARAM;
            for (const LINEFORWARD& f : lpForwardList->list) {
                const QString destination = fromAnsi(f.destAddress.constData());
                // Each mode must be exactly one bit, because x & (x - 1) is zero only for a power
                // of two. For example, 0x6 & 0x5 = 0x4, so 0x6 is refused, and 0 is refused on its
                // own.
                if (f.dwForwardMode == 0 || (f.dwForwardMode & (f.dwForwardMode - 1)))
                    return LINEERR_INVALPARAM;
                if (destination.isEmpty())
                    return LINEERR_INVALADDRESS;
                // All entries are validated before anything changes, so one bad entry rejects the
                // whole list.
                list.append({f.dwForwardMode, destination});
            }
        }
        // The address count is taken now and used when the request completes.
        const int addressCount = static_cast<int>(cfg.addresses.size());
        return lineRequest("lineForward", hLine,
                           [device, bAllAddresses, dwAddressID, list, dwNumRingsNoAnswer, addressCount] {
                               Data& d = data();
                               Data::LineDev& dev = d.lines[static_cast<int>(device)];
                               dev.ringsNoAnswer = dwNumRingsNoAnswer;
                               // Applies to each address, or only to dwAddressID. An empty list
                               // removes that address's forwarding rather than storing an empty
                               // entry.
                               for (int a = 0; a < addressCount; ++a) {
                                   if (!bAllAddresses && static_cast<DWORD>(a) != dwAddressID)
                                       continue;
                                   if (list.isEmpty())
                                       dev.forwards.remove(static_cast<DWORD>(a));
                                   else
                                       dev.forwards[static_cast<DWORD>(a)] = list;
                                   // Each changed address sends one LINE_ADDRESSSTATE to every
                                   // open of the device that asked for FORWARD messages through
                                   // lineSetStatusMessages.
                                   for (const Data::LineOpen& o : d.opens.values())
                                       if (o.device == device && (o.addressStates & LINEADDRESSSTATE_FORWARD))
                                           d.postLine(o, o.handle, LINE_ADDRESSSTATE, static_cast<DWORD>(a),
                                                      LINEADDRESSSTATE_FORWARD, 0);
                               }
                               return 0;
                           });
    });
}

LONG lineDevSpecific(HLINE hLine, DWORD dwAddressID, HCALL hCall, void* lpParams, DWORD dwSize)
{
    // The parameter block is copied only so the journal can show it as hex.
    const QByteArray block = lpParams ? QByteArray(static_cast<const char*>(lpParams), dwSize) : QByteArray();
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"dwAddressID", dwAddressID},
                                    {"hCall", hCall},
                                    {"lpParams", lpParams ? QVariant(block.toHex()) : QVariant("NULL")},
                                    {"dwSize", dwSize}};
    return data().journalled("lineDevSpecific", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        if (!d.openOf(hLine))
            return LINEERR_INVALLINEHANDLE;
        // hCall may be 0; a non-zero hCall must be a known handle.
        if (hCall && !d.handleOf(hCall))
            return LINEERR_INVALCALLHANDLE;
        if (!lpParams && dwSize)
            return LINEERR_INVALPOINTER;
        // After the checks the request completes with 0 and changes nothing.
        return lineRequest("lineDevSpecific", hLine, [] { return 0; });
    });
}

LONG lineDevSpecificFeature(HLINE hLine, DWORD dwFeature, void* lpParams, DWORD dwSize)
{
    const QByteArray block = lpParams ? QByteArray(static_cast<const char*>(lpParams), dwSize) : QByteArray();
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"dwFeature", dwFeature},
                                    {"lpParams", lpParams ? QVariant(block.toHex()) : QVariant("NULL")},
                                    {"dwSize", dwSize}};
    return data().journalled("lineDevSpecificFeature", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        if (!d.openOf(hLine))
            return LINEERR_INVALLINEHANDLE;
        if (!lpParams && dwSize)
            return LINEERR_INVALPOINTER;
        // Like lineDevSpecific, the feature request is validated and then completes with 0 and no
        // effect.
        return lineRequest("lineDevSpecificFeature", hLine, [] { return 0; });
    });
}

LONG lineConfigDialog(DWORD dwDeviceID, HWND hwndOwner, LPCSTR lpszDeviceClass)
{
    const Data::Entry::Args args = {
        {"dwDeviceID", dwDeviceID}, {"hwndOwner", ptrArg(hwndOwner)}, {"lpszDeviceClass", text(lpszDeviceClass)}};
    return data().journalled("lineConfigDialog", args, static_cast<int>(dwDeviceID), [&](Data&) -> LONG {
        if (const LONG r = checkDevice(kLines, dwDeviceID))
            return r;
        // A NULL or empty device class is treated as "tapi/line", and the comparison ignores case.
        if (lpszDeviceClass && *lpszDeviceClass && fromAnsi(lpszDeviceClass).toLower() != "tapi/line")
            return LINEERR_INVALDEVICECLASS;
        // The simulated provider has nothing to configure and therefore no dialog.
        return LINEERR_OPERATIONUNAVAIL;
    });
}

LONG lineTranslateDialog(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, HWND hwndOwner, LPCSTR lpszAddressIn)
{
    const Data::Entry::Args args = {{"hLineApp", hLineApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAPIVersion", dwAPIVersion},
                                    {"hwndOwner", ptrArg(hwndOwner)},
                                    {"lpszAddressIn", text(lpszAddressIn)}};
    return data().journalled("lineTranslateDialog", args, static_cast<int>(dwDeviceID), [&](Data&) -> LONG {
        // Only the application and device are checked before the fixed answer.
        if (const LONG r = checkAppDevice(kLines, hLineApp, dwDeviceID))
            return r;
        // There are no dialing locations to edit.
        return LINEERR_OPERATIONUNAVAIL;
    });
}

LONG lineTranslateAddress(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, LPCSTR lpszAddressIn, DWORD dwCard,
                          DWORD dwTranslateOptions, LINETRANSLATEOUTPUT* lpTranslateOutput)
{
    const Data::Entry::Args args = {{"hLineApp", hLineApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAPIVersion", dwAPIVersion},
                                    {"lpszAddressIn", text(lpszAddressIn)},
                                    {"dwCard", dwCard},
                                    {"dwTranslateOptions", dwTranslateOptions},
                                    {"lpTranslateOutput", size(lpTranslateOutput)}};
    return data().journalled("lineTranslateAddress", args, static_cast<int>(dwDeviceID), [&](Data&) -> LONG {
        if (const LONG r = checkAppDevice(kLines, hLineApp, dwDeviceID))
            return r;
        if (!lpszAddressIn)
            return LINEERR_INVALPOINTER;
        if (const LONG r = checkStructure(kLines, lpTranslateOutput))
            return r;
        // Whitespace around the input is ignored; an input that is empty after trimming is an
        // invalid address.
        const QString in = fromAnsi(lpszAddressIn).trimmed();
        if (in.isEmpty())
            return LINEERR_INVALADDRESS;
        // Without dialing locations a canonical "+CC (AC) NUMBER" is dialled internationally as given.
        QString dialable;
        // Digits and the dial modifiers * # , W w @ ! are kept, and everything else is dropped. A
        // '+' becomes "00" only while nothing has been kept yet. For example, "+1 (555) 0100"
        // gives "0015550100".
        for (const QChar c : in) {
            if (c.isDigit() || c == '*' || c == '#' || c == ',' || c == 'W' || c == 'w' || c == '@' || c == '!')
                dialable.append(c);
            else if (c == '+' && dialable.isEmpty())
                dialable.append("00");
        }
        LINETRANSLATEOUTPUT out;
        out.dwTotalSize = lpTranslateOutput->dwTotalSize;
        out.dialableString = tapiText(dialable);
        out.displayableString = tapiText(in);
        // The result flags depend only on whether the trimmed input starts with '+'. The
        // displayable string is the trimmed input unchanged.
        out.dwTranslateResults = in.startsWith('+') ? 0x3 /* CANONICAL | INTERNATIONAL */ : 0x8 /* LOCAL */;
        // Both strings are dropped together when they do not fit.
        if (!fitsVariable(&out, out.dialableString.size() + out.displayableString.size())) {
            out.dialableString.clear();
            out.displayableString.clear();
        }
        *lpTranslateOutput = out;
        return 0;
    });
}

// ---- call information -------------------------------------------------------------------------------------

LONG lineGetCallInfo(HCALL hCall, LINECALLINFO* lpCallInfo)
{
    // Fills LINECALLINFO from the call plus the handle's view of it: its line, and the owner and
    // monitor counts.
    return data().journalled(
        "lineGetCallInfo", {{"hCall", hCall}, {"lpCallInfo", size(lpCallInfo)}}, deviceOfCall(hCall),
        [&](Data& d) -> LONG {
            const Data::Handle* handle = nullptr;
            const Data::Call* call = nullptr;
            if (const LONG r = checkCallQuery(hCall, lpCallInfo, &handle, &call))
                return r;
            const SimLineConfig& cfg = d.lines[static_cast<int>(call->device)].cfg;
            LINECALLINFO i;
            i.dwTotalSize = lpCallInfo->dwTotalSize;
            i.hLine = handle->line;
            i.dwLineDeviceID = call->device;
            i.dwAddressID = call->address;
            i.dwBearerMode = call->bearerMode;
            i.dwRate = 64000;
            i.dwMediaMode = call->mediaMode;
            i.dwCallID = call->id;
            i.dwRelatedCallID = call->relatedCallId;
            // dwCallStates is the set of states the line supports, taken from its config, not the
            // call's current state.
            i.dwCallStates = cfg.callStates;
            i.dwMonitorDigitModes = call->monitorDigitModes;
            i.dwMonitorMediaModes = call->monitorMediaModes;
            i.dwOrigin = call->origin;
            i.dwReason = call->reason;
            // Counts every handle on this call across all lines. Owner handles add to the owners,
            // and all other handles add to the monitors.
            for (const auto& h : d.handles) {
                if (h.callId != call->id)
                    continue;
                if (h.privilege & LINECALLPRIVILEGE_OWNER)
                    ++i.dwNumOwners;
                else
                    ++i.dwNumMonitors;
            }
            fillParty(call->caller, &i.dwCallerIDFlags, &i.callerID, &i.callerIDName);
            fillParty(call->called, &i.dwCalledIDFlags, &i.calledID, &i.calledIDName);
            fillParty(call->connected, &i.dwConnectedIDFlags, &i.connectedID, &i.connectedIDName);
            fillParty(call->redirection, &i.dwRedirectionIDFlags, &i.redirectionID, &i.redirectionIDName);
            fillParty(call->redirecting, &i.dwRedirectingIDFlags, &i.redirectingID, &i.redirectingIDName);
            // The application name is given only for outgoing calls. It comes from the application
            // of the open line that holds this handle.
            if (const auto app = d.apps.find(d.opens.value(handle->line).app); app != d.apps.end() && call->outgoing)
                i.appName = tapiText(app->name);
            // For outgoing calls the displayable address is the number dialled so far.
            i.displayableAddress = call->outgoing ? tapiText(call->dialled) : QByteArray();
            i.userUserInfo = call->userUserInfo;
            i.chargingInfo = call->chargingInfo;
            i.callData = call->callData;
            // The sizes of all fifteen variable parts are summed so that a single fit test covers
            // them all.
            const qsizetype variable = i.callerID.size() + i.callerIDName.size() + i.calledID.size() +
                                       i.calledIDName.size() + i.connectedID.size() + i.connectedIDName.size() +
                                       i.redirectionID.size() + i.redirectionIDName.size() + i.redirectingID.size() +
                                       i.redirectingIDName.size() + i.appName.size() + i.displayableAddress.size() +
                                       i.userUserInfo.size() + i.chargingInfo.size() + i.callData.size();
            // When the total does not fit, all variable parts are cleared together, and the fixed
            // part and ID flags are still returned.
            if (!fitsVariable(&i, variable)) {
                for (QByteArray* part :
                     {&i.callerID, &i.callerIDName, &i.calledID, &i.calledIDName, &i.connectedID, &i.connectedIDName,
                      &i.redirectionID, &i.redirectionIDName, &i.redirectingID, &i.redirectingIDName, &i.appName,
                      &i.displayableAddress, &i.userUserInfo, &i.chargingInfo, &i.callData})
                    part->clear();
            }
            *lpCallInfo = i;
            return 0;
        });
}

LONG lineGetCallStatus(HCALL hCall, LINECALLSTATUS* lpCallStatus)
{
    // Reports the call's state and mode, and the features this handle's privilege allows.
    return data().journalled("lineGetCallStatus", {{"hCall", hCall}, {"lpCallStatus", size(lpCallStatus)}},
                             deviceOfCall(hCall), [&](Data& d) -> LONG {
                                 const Data::Handle* handle = nullptr;
                                 const Data::Call* call = nullptr;
                                 if (const LONG r = checkCallQuery(hCall, lpCallStatus, &handle, &call))
                                     return r;
                                 LINECALLSTATUS s;
                                 s.dwTotalSize = lpCallStatus->dwTotalSize;
                                 s.dwCallState = call->state;
                                 s.dwCallStateMode = call->mode;
                                 s.dwCallPrivilege = handle->privilege;
                                 s.dwCallFeatures = d.callFeatures(*call, handle->privilege);
                                 // The second feature set is offered only to owners; monitors get
                                 // 0.
                                 s.dwCallFeatures2 = (handle->privilege & LINECALLPRIVILEGE_OWNER)
                                                         ? d.lines[static_cast<int>(call->device)].cfg.callFeatures2
                                                         : 0;
                                 fitsVariable(&s, 0);
                                 *lpCallStatus = s;
                                 return 0;
                             });
}

LONG lineSetCallPrivilege(HCALL hCall, DWORD dwCallPrivilege)
{
    // Changes the privilege of one handle and tells the other handles on the call.
    return data().journalled(
        "lineSetCallPrivilege", {{"hCall", hCall}, {"dwCallPrivilege", dwCallPrivilege}}, deviceOfCall(hCall),
        [&](Data& d) -> LONG {
            Data::Handle* handle = d.handleOf(hCall);
            const Data::Call* call = d.callOf(hCall);
            if (!handle || !call)
                return LINEERR_INVALCALLHANDLE;
            // Only MONITOR or OWNER may be set; NONE and combinations are refused.
            if (dwCallPrivilege != LINECALLPRIVILEGE_MONITOR && dwCallPrivilege != LINECALLPRIVILEGE_OWNER)
                return LINEERR_INVALCALLPRIVILEGE;
            // Setting the privilege the handle already has is a no-op and sends no message.
            if (handle->privilege == dwCallPrivilege)
                return 0;
            handle->privilege = dwCallPrivilege;
            // Becoming an owner reports one more owner, and dropping to monitor reports one fewer.
            // Both also report the monitor count, and only the other handles are told.
            ownerCountChanged(*call, hCall,
                              dwCallPrivilege == LINECALLPRIVILEGE_OWNER
                                  ? LINECALLINFOSTATE_NUMOWNERINCR | LINECALLINFOSTATE_NUMMONITORS
                                  : LINECALLINFOSTATE_NUMOWNERDECR | LINECALLINFOSTATE_NUMMONITORS);
            return 0;
        });
}

LONG lineGetConfRelatedCalls(HCALL hCall, LINECALLLIST* lpCallList)
{
    return data().journalled("lineGetConfRelatedCalls", {{"hCall", hCall}, {"lpCallList", size(lpCallList)}},
                             deviceOfCall(hCall), [&](Data& d) -> LONG {
                                 const Data::Handle* handle = nullptr;
                                 const Data::Call* call = nullptr;
                                 if (const LONG r = checkCallQuery(hCall, lpCallList, &handle, &call))
                                     return r;
                                 // The conference is the call itself if it is a conference, or
                                 // else the call its conferenceId names. A call in neither case
                                 // gets LINEERR_NOCONFERENCE.
                                 const Data::Call* conference = call->conference ? call
                                                                : d.callMap.contains(call->conferenceId)
                                                                    ? &d.callMap[call->conferenceId]
                                                                    : nullptr;
                                 if (!conference)
                                     return LINEERR_NOCONFERENCE;
                                 LINECALLLIST list;
                                 list.dwTotalSize = lpCallList->dwTotalSize;
                                 const HLINE line = handle->line;
                                 // The list starts with the conference call's handle, followed by
                                 // each party in order. Only handles this line holds are included,
                                 // and parties that have gone are skipped.
                                 if (const HCALL h = handleFor(*conference, line))
                                     list.calls.push_back(h);
                                 for (const DWORD party : conference->parties)
                                     if (d.callMap.contains(party))
                                         if (const HCALL h = handleFor(d.callMap[party], line))
                                             list.calls.push_back(h);
                                 list.dwCallsNumEntries = static_cast<DWORD>(list.calls.size());
                                 if (!fitsVariable(&list, static_cast<qsizetype>(list.calls.size() * sizeof(HCALL))))
                                     list.calls.clear();
                                 *lpCallList = list;
                                 return 0;
                             });
}

LONG lineDeallocateCall(HCALL hCall)
{
    // Releases one handle and drops the call once nothing needs it.
    return data().journalled("lineDeallocateCall", {{"hCall", hCall}}, deviceOfCall(hCall), [&](Data& d) -> LONG {
        const Data::Handle* handle = d.handleOf(hCall);
        const Data::Call* call = d.callOf(hCall);
        if (!handle || !call)
            return LINEERR_INVALCALLHANDLE;
        const bool owner = handle->privilege & LINECALLPRIVILEGE_OWNER;
        // The last owner of a call that is not idle may not let go of it. For example, with two
        // owner handles either one may be deallocated, but the survivor may not until the call is
        // idle. Monitors and idle calls are never held back.
        if (owner && call->state != LINECALLSTATE_IDLE) {
            int owners = 0;
            for (const auto& h : d.handles)
                owners += h.callId == call->id && (h.privilege & LINECALLPRIVILEGE_OWNER) ? 1 : 0;
            if (owners == 1)
                return LINEERR_INVALCALLSTATE;
        }
        // The call ID is saved before the handle is removed, and the call is looked up again by ID
        // afterwards.
        const DWORD callId = call->id;
        d.handles.remove(hCall);
        if (d.callMap.contains(callId))
            ownerCountChanged(d.callMap[callId], hCall,
                              owner ? LINECALLINFOSTATE_NUMOWNERDECR : LINECALLINFOSTATE_NUMMONITORS);
        // The call ID is handed to dropIdleCall after the other handles have been told.
        d.dropIdleCall(callId);
        return 0;
    });
}

// ---- call control -----------------------------------------------------------------------------------------

LONG lineMakeCall(HLINE hLine, HCALL* lphCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                  const LINECALLPARAMS* lpCallParams)
{
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"lphCall", ptrArg(lphCall)},
                                    {"lpszDestAddress", text(lpszDestAddress)},
                                    {"dwCountryCode", dwCountryCode},
                                    {"lpCallParams", params(lpCallParams)}};
    // Checks the line, pointer, feature and call parameters now. The call itself is created only
    // when the request completes.
    return data().journalled("lineMakeCall", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        if (!lphCall)
            return LINEERR_INVALPOINTER;
        const SimLineConfig& cfg = d.lines[static_cast<int>(open->device)].cfg;
        // The line must offer LINEFEATURE_MAKECALL in its config.
        if (!(cfg.lineFeatures & LINEFEATURE_MAKECALL))
            return LINEERR_OPERATIONUNAVAIL;
        // Without call parameters the call uses address 0, interactive voice, and the call's own
        // default bearer.
        DWORD address = 0, media = LINEMEDIAMODE_INTERACTIVEVOICE, bearer = 0;
        if (lpCallParams) {
            // Address mode ADDRESSID, or 0, selects by address ID, which must exist.
            // Dialable-address mode is accepted only if the line supports it, and then the address
            // stays 0.
            if (lpCallParams->dwAddressMode == LINEADDRESSMODE_ADDRESSID || lpCallParams->dwAddressMode == 0) {
                if (lpCallParams->dwAddressID >= static_cast<DWORD>(cfg.addresses.size()))
                    return LINEERR_INVALADDRESSID;
                address = lpCallParams->dwAddressID;
            } else if (lpCallParams->dwAddressMode != LINEADDRESSMODE_DIALABLEADDR ||
                       !(cfg.addressModes & LINEADDRESSMODE_DIALABLEADDR)) {
                return LINEERR_INVALADDRESSMODE;
            }
            if (lpCallParams->dwMediaMode) {
                // The requested media mode and bearer mode must be subsets of what the line
                // supports; a zero value keeps the default.
                if (lpCallParams->dwMediaMode & ~cfg.mediaModes)
                    return LINEERR_INVALMEDIAMODE;
                media = lpCallParams->dwMediaMode;
            }
            if (lpCallParams->dwBearerMode) {
                if (lpCallParams->dwBearerMode & ~cfg.bearerModes)
                    return LINEERR_INVALBEARERMODE;
                bearer = lpCallParams->dwBearerMode;
            }
        }
        // The destination is copied into a QString captured by value, so the completion does not
        // read the caller's string.
        const QString dest = fromAnsi(lpszDestAddress);
        // The line may have closed while the request waited, so the open is looked up again before
        // the call is created.
        return lineRequest("lineMakeCall", hLine, [hLine, lphCall, dest, address, media, bearer] {
            Data& d = data();
            const Data::LineOpen* open = d.openOf(hLine);
            if (!open)
                return LINEERR_INVALLINEHANDLE;
            HCALL h = 0;
            Data::Call& call = outgoingCall(*open, address, &h);
            call.mediaMode = media;
            if (bearer)
                call.bearerMode = bearer;
            *lphCall = h;
            // The call always passes through DIALTONE. dialOn then runs only when a destination
            // was given, so an empty destination leaves the call at dial tone for a later
            // lineDial.
            d.setState(call, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_NORMAL);
            if (!dest.isEmpty())
                dialOn(call, dest);
            return 0;
        });
    });
}

LONG lineDial(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode)
{
    const Data::Entry::Args args = {
        {"hCall", hCall}, {"lpszDestAddress", text(lpszDestAddress)}, {"dwCountryCode", dwCountryCode}};
    return data().journalled("lineDial", args, deviceOfCall(hCall), [&](Data&) -> LONG {
        // Dialling is allowed from the dialling states and also on a connected, proceeding or
        // ringback call. The same mask is checked again at completion.
        const DWORD states = LINECALLSTATE_DIALTONE | LINECALLSTATE_DIALING | LINECALLSTATE_CONNECTED |
                             LINECALLSTATE_PROCEEDING | LINECALLSTATE_RINGBACK;
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, states, &call))
            return r;
        if (!lpszDestAddress)
            return LINEERR_INVALPOINTER;
        const QString dest = fromAnsi(lpszDestAddress);
        if (dest.isEmpty())
            return LINEERR_INVALADDRESS;
        return callRequest("lineDial", hCall, [hCall, dest, states] {
            Data::Call* call = liveCall(hCall, states);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            // During dial tone or dialling the digits drive the call on through dialOn. In any
            // other allowed state they are only appended to the dialled number, and the state does
            // not change.
            if (call->state & (LINECALLSTATE_DIALTONE | LINECALLSTATE_DIALING))
                dialOn(*call, dest);
            else
                call->dialled += dest; // digits sent on an established call
            return 0;
        });
    });
}

namespace {

// The common shape of the simple call-state operations: check, then change the state at completion.
LONG stateOperation(const char* function, HCALL hCall, LPCSTR uui, DWORD uuiSize, DWORD fromStates, DWORD toState,
                    DWORD toMode)
{
    // The user-user information is journalled as hex, or as "NULL".
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"lpsUserUserInfo", uui ? QVariant(QByteArray(uui, uuiSize).toHex()) : "NULL"},
                                    {"dwSize", uuiSize}};
    return data().journalled(function, args, deviceOfCall(hCall), [&](Data&) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, fromStates, &call))
            return r;
        // More than 256 bytes of user-user information is refused; the data is not stored
        // anywhere.
        if (uuiSize > 256)
            return LINEERR_USERUSERINFOTOOBIG;
        // Completion checks again that the call is still in one of fromStates. A call that has
        // since moved on gets LINEERR_INVALCALLSTATE instead of the new state.
        return callRequest(function, hCall, [hCall, fromStates, toState, toMode] {
            Data& d = data();
            Data::Call* call = liveCall(hCall, fromStates);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            d.setState(*call, toState, toMode);
            // Setting a conference call to idle also idles each of its parties that still exists.
            if (toState == LINECALLSTATE_IDLE && call->conference) {
                for (const DWORD party : call->parties)
                    if (d.callMap.contains(party))
                        d.setState(d.callMap[party], LINECALLSTATE_IDLE, 0);
            }
            return 0;
        });
    });
}

LONG simpleOperation(const char* function, HCALL hCall, DWORD fromStates, DWORD toState, DWORD toMode)
{
    // Like stateOperation, but with no user-user information, and without the conference handling
    // on idle.
    return data().journalled(function, {{"hCall", hCall}}, deviceOfCall(hCall), [&](Data&) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, fromStates, &call))
            return r;
        return callRequest(function, hCall, [hCall, fromStates, toState, toMode] {
            Data::Call* call = liveCall(hCall, fromStates);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            data().setState(*call, toState, toMode);
            return 0;
        });
    });
}

} // namespace

LONG lineAccept(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize)
{
    // OFFERING goes to ACCEPTED.
    return stateOperation("lineAccept", hCall, lpsUserUserInfo, dwSize, LINECALLSTATE_OFFERING, LINECALLSTATE_ACCEPTED,
                          0);
}

LONG lineAnswer(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize)
{
    // OFFERING or ACCEPTED goes to CONNECTED in active mode.
    return stateOperation("lineAnswer", hCall, lpsUserUserInfo, dwSize, LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED,
                          LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
}

LONG lineDrop(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize)
{
    // Any state except IDLE may be dropped; the call goes straight to IDLE, with no DISCONNECTED
    // step.
    return stateOperation("lineDrop", hCall, lpsUserUserInfo, dwSize, ~LINECALLSTATE_IDLE, LINECALLSTATE_IDLE, 0);
}

LONG lineHold(HCALL hCall)
{
    // Only a CONNECTED call can be held, and it goes to ONHOLD.
    return simpleOperation("lineHold", hCall, LINECALLSTATE_CONNECTED, LINECALLSTATE_ONHOLD, 0);
}

LONG lineUnhold(HCALL hCall)
{
    // Only an ONHOLD call can be retrieved, and it comes back as CONNECTED in active mode.
    return simpleOperation("lineUnhold", hCall, LINECALLSTATE_ONHOLD, LINECALLSTATE_CONNECTED,
                           LINECONNECTEDMODE_ACTIVE);
}

LONG lineSwapHold(HCALL hActiveCall, HCALL hHeldCall)
{
    return data().journalled("lineSwapHold", {{"hActiveCall", hActiveCall}, {"hHeldCall", hHeldCall}},
                             deviceOfCall(hActiveCall), [&](Data&) -> LONG {
                                 const DWORD heldStates = LINECALLSTATE_ONHOLD | LINECALLSTATE_ONHOLDPENDTRANSFER |
                                                          LINECALLSTATE_ONHOLDPENDCONF;
                                 Data::Call *active = nullptr, *held = nullptr;
                                 if (const LONG r = ownedCall(hActiveCall, LINECALLSTATE_CONNECTED, &active))
                                     return r;
                                 if (const LONG r = ownedCall(hHeldCall, heldStates, &held))
                                     return r == LINEERR_INVALCALLHANDLE ? LINEERR_INVALCONSULTCALLHANDLE : r;
                                 // Two handles that lead to the same call are refused.
                                 if (active == held)
                                     return LINEERR_INVALCALLHANDLE;
                                 return callRequest("lineSwapHold", hActiveCall, [hActiveCall, hHeldCall, heldStates] {
                                     Data::Call* active = liveCall(hActiveCall, LINECALLSTATE_CONNECTED);
                                     Data::Call* held = liveCall(hHeldCall, heldStates);
                                     if (!active || !held)
                                         return LINEERR_INVALCALLSTATE;
                                     // The active call takes over the held call's exact state. For
                                     // example, if the held call was ONHOLDPENDTRANSFER, the
                                     // active call becomes ONHOLDPENDTRANSFER, and the held call
                                     // becomes CONNECTED.
                                     const DWORD heldState = held->state;
                                     data().setState(*active, heldState, 0);
                                     data().setState(*held, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
                                     return 0;
                                 });
                             });
}

namespace {

// Shared by redirect and blind transfer. The call is moved to the destination, and this side then
// ends.
LONG addressOperation(const char* function, HCALL hCall, LPCSTR dest, DWORD country, DWORD fromStates,
                      DWORD disconnectMode)
{
    const Data::Entry::Args args = {{"hCall", hCall}, {"lpszDestAddress", text(dest)}, {"dwCountryCode", country}};
    return data().journalled(function, args, deviceOfCall(hCall), [&](Data&) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, fromStates, &call))
            return r;
        if (!dest)
            return LINEERR_INVALPOINTER;
        const QString to = fromAnsi(dest);
        if (to.isEmpty())
            return LINEERR_INVALADDRESS;
        return callRequest(function, hCall, [hCall, fromStates, to, disconnectMode] {
            Data& d = data();
            Data::Call* call = liveCall(hCall, fromStates);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            // The destination is recorded as the redirection party and reported before the call
            // moves.
            call->redirection = Data::Party{to, {}, LINECALLPARTYID_ADDRESS};
            d.callInfoChanged(*call, LINECALLINFOSTATE_REDIRECTIONID);
            // A FORWARDED disconnect mode moves the call with the reason REDIRECT; any other mode
            // moves it with TRANSFER.
            d.moveCall(*call, to,
                       disconnectMode == LINEDISCONNECTMODE_FORWARDED ? LINECALLREASON_REDIRECT
                                                                      : LINECALLREASON_TRANSFER);
            // The call always passes through DISCONNECTED, with the given mode, before IDLE.
            d.setState(*call, LINECALLSTATE_DISCONNECTED, disconnectMode);
            d.setState(*call, LINECALLSTATE_IDLE, 0);
            return 0;
        });
    });
}

} // namespace

LONG lineRedirect(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode)
{
    // Only an offering or accepted call can be redirected.
    return addressOperation("lineRedirect", hCall, lpszDestAddress, dwCountryCode,
                            LINECALLSTATE_OFFERING | LINECALLSTATE_ACCEPTED, LINEDISCONNECTMODE_FORWARDED);
}

LONG lineBlindTransfer(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode)
{
    // Only a connected call can be blind-transferred.
    return addressOperation("lineBlindTransfer", hCall, lpszDestAddress, dwCountryCode, LINECALLSTATE_CONNECTED,
                            LINEDISCONNECTMODE_NORMAL);
}

LONG lineSetupTransfer(HCALL hCall, HCALL* lphConsultCall, const LINECALLPARAMS* lpCallParams)
{
    const Data::Entry::Args args = {
        {"hCall", hCall}, {"lphConsultCall", ptrArg(lphConsultCall)}, {"lpCallParams", params(lpCallParams)}};
    return data().journalled("lineSetupTransfer", args, deviceOfCall(hCall), [&](Data&) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, LINECALLSTATE_CONNECTED, &call))
            return r;
        if (!lphConsultCall)
            return LINEERR_INVALPOINTER;
        // A target is used only with the one-step transfer flag, and only up to its first NUL.
        const QString target = lpCallParams && (lpCallParams->dwCallParamFlags & LINECALLPARAMFLAGS_ONESTEPTRANSFER)
                                   ? ansi::toUnicode(lpCallParams->targetAddress).section(QChar('\0'), 0, 0)
                                   : QString();
        return callRequest("lineSetupTransfer", hCall, [hCall, lphConsultCall, target] {
            Data& d = data();
            Data::Call* call = liveCall(hCall, LINECALLSTATE_CONNECTED);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            const Data::LineOpen open = openOfHandle(hCall);
            const DWORD firstId = call->id;
            // The original call is put on hold pending transfer before the consultation call is
            // created on the same address.
            d.setState(*call, LINECALLSTATE_ONHOLDPENDTRANSFER, 0);
            HCALL h = 0;
            Data::Call& consult = outgoingCall(open, call->address, &h);
            // relatedCallId ties the consultation call to the call being transferred.
            consult.relatedCallId = firstId;
            *lphConsultCall = h;
            d.setState(consult, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL);
            // A one-step target is dialled at once; otherwise the consultation call stays at
            // internal dial tone.
            if (!target.isEmpty())
                dialOn(consult, target);
            return 0;
        });
    });
}

LONG lineCompleteTransfer(HCALL hCall, HCALL hConsultCall, HCALL* lphConfCall, DWORD dwTransferMode)
{
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"hConsultCall", hConsultCall},
                                    {"lphConfCall", ptrArg(lphConfCall)},
                                    {"dwTransferMode", dwTransferMode}};
    return data().journalled("lineCompleteTransfer", args, deviceOfCall(hCall), [&](Data&) -> LONG {
        const DWORD heldStates = LINECALLSTATE_ONHOLDPENDTRANSFER | LINECALLSTATE_ONHOLD;
        // The consultation call may be in any state except idle or disconnected.
        const DWORD consultStates = ~(LINECALLSTATE_IDLE | LINECALLSTATE_DISCONNECTED);
        Data::Call *held = nullptr, *consult = nullptr;
        if (const LONG r = ownedCall(hCall, heldStates, &held))
            return r;
        if (const LONG r = ownedCall(hConsultCall, consultStates, &consult))
            return r == LINEERR_INVALCALLHANDLE ? LINEERR_INVALCONSULTCALLHANDLE : r;
        if (dwTransferMode != LINETRANSFERMODE_TRANSFER && dwTransferMode != LINETRANSFERMODE_CONFERENCE)
            return LINEERR_INVALTRANSFERMODE;
        // The conference handle pointer is needed only in conference mode.
        if (dwTransferMode == LINETRANSFERMODE_CONFERENCE && !lphConfCall)
            return LINEERR_INVALPOINTER;
        return callRequest("lineCompleteTransfer", hCall,
                           [hCall, hConsultCall, lphConfCall, dwTransferMode, heldStates, consultStates] {
                               Data& d = data();
                               Data::Call* held = liveCall(hCall, heldStates);
                               Data::Call* consult = liveCall(hConsultCall, consultStates);
                               if (!held || !consult)
                                   return LINEERR_INVALCALLSTATE;
                               // In transfer mode the two far ends are joined, and both of this
                               // side's calls go idle. No new call is created.
                               if (dwTransferMode == LINETRANSFERMODE_TRANSFER) {
                                   d.joinFarEnds(*held, *consult);
                                   d.setState(*held, LINECALLSTATE_IDLE, 0);
                                   d.setState(*consult, LINECALLSTATE_IDLE, 0);
                                   return 0;
                               }
                               const Data::LineOpen open = openOfHandle(hCall);
                               const DWORD heldId = held->id, consultId = consult->id;
                               HCALL h = 0;
                               // In conference mode a new conference call is created on the held
                               // call's address, with the held and consultation calls as its two
                               // parties.
                               Data::Call& conf = outgoingCall(open, held->address, &h);
                               conf.conference = true;
                               conf.origin = LINECALLORIGIN_CONFERENCE;
                               conf.parties = {heldId, consultId};
                               *lphConfCall = h;
                               for (const DWORD party : conf.parties) {
                                   // Each party is linked back to the conference through
                                   // conferenceId and marked CONFERENCED before the conference
                                   // becomes CONNECTED.
                                   Data::Call& p = d.callMap[party];
                                   p.conferenceId = conf.id;
                                   d.setState(p, LINECALLSTATE_CONFERENCED, 0);
                               }
                               d.setState(d.callMap[conf.id], LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
                               return 0;
                           });
    });
}

LONG lineSetupConference(HCALL hCall, HLINE hLine, HCALL* lphConfCall, HCALL* lphConsultCall, DWORD dwNumParties,
                         const LINECALLPARAMS* lpCallParams)
{
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"hLine", hLine},
                                    {"lphConfCall", ptrArg(lphConfCall)},
                                    {"lphConsultCall", ptrArg(lphConsultCall)},
                                    {"dwNumParties", dwNumParties},
                                    {"lpCallParams", params(lpCallParams)}};
    // hCall is optional. With a call, the conference grows from that owned connected call; with 0,
    // it starts from hLine alone.
    return data().journalled(
        "lineSetupConference", args, hCall ? deviceOfCall(hCall) : deviceOfLine(hLine), [&](Data& d) -> LONG {
            // Both output pointers are checked before either handle.
            if (!lphConfCall || !lphConsultCall)
                return LINEERR_INVALPOINTER;
            Data::LineOpen open;
            if (hCall) {
                Data::Call* call = nullptr;
                if (const LONG r = ownedCall(hCall, LINECALLSTATE_CONNECTED, &call))
                    return r;
                open = openOfHandle(hCall);
            } else {
                const Data::LineOpen* o = d.openOf(hLine);
                if (!o)
                    return LINEERR_INVALLINEHANDLE;
                open = *o;
            }
            // The simulated switch bridges up to eight parties.
            if (dwNumParties > 8)
                return LINEERR_CONFERENCEFULL;
            // The request is started directly, with the line flag, on the open found above.
            return d.startRequest("lineSetupConference", false, open.app, open.instance, static_cast<int>(open.device),
                                  [hCall, open, lphConfCall, lphConsultCall] {
                                      Data& d = data();
                                      Data::Call* first = hCall ? liveCall(hCall, LINECALLSTATE_CONNECTED) : nullptr;
                                      if (hCall && !first)
                                          return LINEERR_INVALCALLSTATE;
                                      // At completion the line must still be open; with a first
                                      // call, that call must also still be connected.
                                      if (!d.openOf(open.handle))
                                          return LINEERR_INVALLINEHANDLE;
                                      const DWORD firstId = first ? first->id : 0;
                                      HCALL hConf = 0, hConsult = 0;
                                      // The conference uses the first call's address, or address 0
                                      // when there is no first call.
                                      Data::Call& conf = outgoingCall(open, first ? first->address : 0, &hConf);
                                      conf.conference = true;
                                      conf.origin = LINECALLORIGIN_CONFERENCE;
                                      const DWORD confId = conf.id;
                                      // The conference starts as ONHOLDPENDCONF, waiting for the
                                      // consultation call to be added.
                                      d.setState(conf, LINECALLSTATE_ONHOLDPENDCONF, 0);
                                      // A first call ID of 0 means no first call. Otherwise the
                                      // first call becomes the conference's first party and goes
                                      // to CONFERENCED.
                                      if (firstId) {
                                          Data::Call& p = d.callMap[firstId];
                                          p.conferenceId = confId;
                                          d.callMap[confId].parties.append(firstId);
                                          d.setState(p, LINECALLSTATE_CONFERENCED, 0);
                                      }
                                      // The consultation call is always created on address 0,
                                      // related to the conference, and left at internal dial tone.
                                      Data::Call& consult = outgoingCall(open, 0, &hConsult);
                                      consult.relatedCallId = confId;
                                      d.setState(consult, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL);
                                      *lphConfCall = hConf;
                                      *lphConsultCall = hConsult;
                                      return 0;
                                  });
        });
}

LONG linePrepareAddToConference(HCALL hConfCall, HCALL* lphConsultCall, const LINECALLPARAMS* lpCallParams)
{
    const Data::Entry::Args args = {
        {"hConfCall", hConfCall}, {"lphConsultCall", ptrArg(lphConsultCall)}, {"lpCallParams", params(lpCallParams)}};
    return data().journalled("linePrepareAddToConference", args, deviceOfCall(hConfCall), [&](Data&) -> LONG {
        Data::Call* conf = nullptr;
        // A bad handle here is reported as LINEERR_INVALCONFCALLHANDLE; state and owner errors
        // pass through.
        if (const LONG r = ownedCall(hConfCall, LINECALLSTATE_CONNECTED, &conf))
            return r == LINEERR_INVALCALLHANDLE ? LINEERR_INVALCONFCALLHANDLE : r;
        // The call must itself be a conference, not a party of one.
        if (!conf->conference)
            return LINEERR_INVALCONFCALLHANDLE;
        if (!lphConsultCall)
            return LINEERR_INVALPOINTER;
        return callRequest("linePrepareAddToConference", hConfCall, [hConfCall, lphConsultCall] {
            Data& d = data();
            Data::Call* conf = liveCall(hConfCall, LINECALLSTATE_CONNECTED);
            if (!conf)
                return LINEERR_INVALCALLSTATE;
            const DWORD confId = conf->id;
            // The conference waits in ONHOLDPENDCONF while a consultation call is set up on the
            // conference's address.
            d.setState(*conf, LINECALLSTATE_ONHOLDPENDCONF, 0);
            HCALL h = 0;
            Data::Call& consult = outgoingCall(openOfHandle(hConfCall), conf->address, &h);
            consult.relatedCallId = confId;
            d.setState(consult, LINECALLSTATE_DIALTONE, LINEDIALTONEMODE_INTERNAL);
            *lphConsultCall = h;
            return 0;
        });
    });
}

LONG lineAddToConference(HCALL hConfCall, HCALL hConsultCall)
{
    return data().journalled(
        "lineAddToConference", {{"hConfCall", hConfCall}, {"hConsultCall", hConsultCall}}, deviceOfCall(hConfCall),
        [&](Data&) -> LONG {
            Data::Call *conf = nullptr, *consult = nullptr;
            const DWORD confStates = LINECALLSTATE_ONHOLDPENDCONF | LINECALLSTATE_CONNECTED;
            // The consultation call may be in any state except idle, disconnected or already
            // conferenced.
            const DWORD consultStates = ~(LINECALLSTATE_IDLE | LINECALLSTATE_DISCONNECTED | LINECALLSTATE_CONFERENCED);
            if (const LONG r = ownedCall(hConfCall, confStates, &conf))
                return r == LINEERR_INVALCALLHANDLE ? LINEERR_INVALCONFCALLHANDLE : r;
            if (!conf->conference)
                return LINEERR_INVALCONFCALLHANDLE;
            if (const LONG r = ownedCall(hConsultCall, consultStates, &consult))
                return r == LINEERR_INVALCALLHANDLE ? LINEERR_INVALCALLHANDLE : r;
            // With three parties already present, no more can be added.
            if (conf->parties.size() >= 3)
                return LINEERR_CONFERENCEFULL;
            return callRequest("lineAddToConference", hConfCall, [hConfCall, hConsultCall, confStates, consultStates] {
                Data& d = data();
                Data::Call* conf = liveCall(hConfCall, confStates);
                Data::Call* consult = liveCall(hConsultCall, consultStates);
                if (!conf || !consult)
                    return LINEERR_INVALCALLSTATE;
                // The consultation call joins as a party and goes to CONFERENCED; the conference
                // then returns to CONNECTED in active mode.
                conf->parties.append(consult->id);
                consult->conferenceId = conf->id;
                d.setState(*consult, LINECALLSTATE_CONFERENCED, 0);
                d.setState(*conf, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
                return 0;
            });
        });
}

LONG lineRemoveFromConference(HCALL hCall)
{
    return data().journalled("lineRemoveFromConference", {{"hCall", hCall}}, deviceOfCall(hCall), [&](Data&) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, LINECALLSTATE_CONFERENCED, &call))
            return r;
        return callRequest("lineRemoveFromConference", hCall, [hCall] {
            Data& d = data();
            Data::Call* call = liveCall(hCall, LINECALLSTATE_CONFERENCED);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            // The call is removed from its conference's party list, if the conference still
            // exists, before it is idled.
            if (d.callMap.contains(call->conferenceId))
                d.callMap[call->conferenceId].parties.removeAll(call->id);
            call->conferenceId = 0;
            d.setState(*call, LINECALLSTATE_IDLE, 0);
            return 0;
        });
    });
}

LONG linePark(HCALL hCall, DWORD dwParkMode, LPCSTR lpszDirAddress, VARSTRING* lpNonDirAddress)
{
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"dwParkMode", dwParkMode},
                                    {"lpszDirAddress", text(lpszDirAddress)},
                                    {"lpNonDirAddress", size(lpNonDirAddress)}};
    return data().journalled("linePark", args, deviceOfCall(hCall), [&](Data& d) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, LINECALLSTATE_CONNECTED, &call))
            return r;
        const DWORD modes = d.lines[static_cast<int>(call->device)].cfg.parkModes;
        // The mode must be exactly directed or non-directed, and the line must support it.
        if ((dwParkMode != LINEPARKMODE_DIRECTED && dwParkMode != LINEPARKMODE_NONDIRECTED) || !(modes & dwParkMode))
            return LINEERR_INVALPARKMODE;
        QString address;
        // A directed park needs a non-empty address. A non-directed park needs an output VARSTRING
        // large enough for its fixed part.
        if (dwParkMode == LINEPARKMODE_DIRECTED) {
            address = fromAnsi(lpszDirAddress);
            if (address.isEmpty())
                return LINEERR_INVALADDRESS;
        } else if (!lpNonDirAddress) {
            return LINEERR_INVALPOINTER;
        } else if (lpNonDirAddress->dwTotalSize < VARSTRING::kFixedSize) {
            return LINEERR_STRUCTURETOOSMALL;
        }
        return callRequest("linePark", hCall, [hCall, address, lpNonDirAddress] {
            Data& d = data();
            Data::Call* call = liveCall(hCall, LINECALLSTATE_CONNECTED);
            if (!call)
                return LINEERR_INVALCALLSTATE;
            QString where = address;
            if (where.isEmpty()) {
                where = QStringLiteral("7%1").arg(call->id);
                VARSTRING v;
                v.dwTotalSize = lpNonDirAddress->dwTotalSize;
                v.dwStringFormat = STRINGFORMAT_ASCII;
                v.string = tapiText(where);
                if (!fitsVariable(&v, v.string.size()))
                    v.string.clear();
                *lpNonDirAddress = v;
            }
            // The call's ID is recorded under the park address on its own line, and the call then
            // goes idle.
            d.lines[static_cast<int>(call->device)].parked.insert(where, call->id);
            d.setState(*call, LINECALLSTATE_IDLE, 0);
            return 0;
        });
    });
}

LONG lineUnpark(HLINE hLine, DWORD dwAddressID, HCALL* lphCall, LPCSTR lpszDestAddress)
{
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"dwAddressID", dwAddressID},
                                    {"lphCall", ptrArg(lphCall)},
                                    {"lpszDestAddress", text(lpszDestAddress)}};
    return data().journalled("lineUnpark", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        if (dwAddressID >= static_cast<DWORD>(d.lines[static_cast<int>(open->device)].cfg.addresses.size()))
            return LINEERR_INVALADDRESSID;
        // Both the output handle and the park address are required.
        if (!lphCall || !lpszDestAddress)
            return LINEERR_INVALPOINTER;
        const QString where = fromAnsi(lpszDestAddress);
        if (where.isEmpty())
            return LINEERR_INVALADDRESS;
        return lineRequest("lineUnpark", hLine, [hLine, dwAddressID, lphCall, where] {
            Data& d = data();
            const Data::LineOpen* open = d.openOf(hLine);
            if (!open)
                return LINEERR_INVALLINEHANDLE;
            Data::Party caller;
            bool found = false;
            // Every line is searched for the park address. take removes the entry, so a parked
            // call can be unparked only once.
            for (auto& dev : d.lines) {
                if (!dev.parked.contains(where))
                    continue;
                const DWORD parkedId = dev.parked.take(where);
                // The caller is copied from the parked call if that call still exists. Otherwise
                // the new call gets an empty caller.
                if (d.callMap.contains(parkedId))
                    caller = d.callMap[parkedId].caller;
                found = true;
                break;
            }
            // An address with nothing parked fails at completion, not during the check.
            if (!found)
                return LINEERR_INVALADDRESS;
            HCALL h = 0;
            // The unparked call is a new call on this line, connected straight away with the
            // reason UNPARK.
            Data::Call& call = outgoingCall(*open, dwAddressID, &h);
            call.reason = LINECALLREASON_UNPARK;
            call.caller = caller;
            *lphCall = h;
            d.setState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
            return 0;
        });
    });
}

LONG linePickup(HLINE hLine, DWORD dwAddressID, HCALL* lphCall, LPCSTR lpszDestAddress, LPCSTR lpszGroupID)
{
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"dwAddressID", dwAddressID},
                                    {"lphCall", ptrArg(lphCall)},
                                    {"lpszDestAddress", text(lpszDestAddress)},
                                    {"lpszGroupID", text(lpszGroupID)}};
    return data().journalled("linePickup", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        const Data::LineOpen* open = d.openOf(hLine);
        if (!open)
            return LINEERR_INVALLINEHANDLE;
        if (dwAddressID >= static_cast<DWORD>(d.lines[static_cast<int>(open->device)].cfg.addresses.size()))
            return LINEERR_INVALADDRESSID;
        if (!lphCall)
            return LINEERR_INVALPOINTER;
        // A NULL destination gives an empty string, which selects any call offered to another
        // line.
        const QString dest = fromAnsi(lpszDestAddress);
        return lineRequest("linePickup", hLine, [hLine, dwAddressID, lphCall, dest] {
            Data& d = data();
            const Data::LineOpen* open = d.openOf(hLine);
            if (!open)
                return LINEERR_INVALLINEHANDLE;
            // The call to take: one offered to the address asked for, or any offered call of another line.
            Data::Call* ringing = nullptr;
            for (auto& c : d.callMap) {
                if (c.state != LINECALLSTATE_OFFERING && c.state != LINECALLSTATE_ACCEPTED)
                    continue;
                // The first offering or accepted call that matches is taken. With no destination,
                // any call on another line matches; with one, the called number must equal it, on
                // any line.
                if (dest.isEmpty() ? c.device != open->device : c.called.number == dest) {
                    ringing = &c;
                    break;
                }
            }
            // When no call matches, the request fails at completion.
            if (!ringing)
                return LINEERR_OPERATIONFAILED;
            const Data::Party caller = ringing->caller;
            // A call between lines keeps its far end: it follows the call that picks it up.
            const DWORD peerId = ringing->peerId;
            // The peer link is cleared on both sides before the ringing call is ended, and then
            // rebuilt onto the new call.
            ringing->peerId = 0;
            if (d.callMap.contains(peerId))
                d.callMap[peerId].peerId = 0;
            // The picked-up call goes through DISCONNECTED with PICKUP mode, then IDLE.
            d.setState(*ringing, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_PICKUP);
            d.setState(*ringing, LINECALLSTATE_IDLE, 0);
            HCALL h = 0;
            Data::Call& call = outgoingCall(*open, dwAddressID, &h);
            call.outgoing = false;
            // A call that had a peer counts as internal; one without a peer counts as external.
            call.origin = peerId ? LINECALLORIGIN_INTERNAL : LINECALLORIGIN_EXTERNAL;
            call.reason = LINECALLREASON_PICKUP;
            call.caller = caller;
            if (d.callMap.contains(peerId)) {
                call.peerId = peerId;
                d.callMap[peerId].peerId = call.id;
            }
            *lphCall = h;
            d.setState(call, LINECALLSTATE_CONNECTED, LINECONNECTEDMODE_ACTIVE);
            return 0;
        });
    });
}

LONG lineSetCallData(HCALL hCall, const void* lpCallData, DWORD dwSize)
{
    // The bytes are copied now, because they serve both the journal and the completion.
    const QByteArray bytes = lpCallData ? QByteArray(static_cast<const char*>(lpCallData), dwSize) : QByteArray();
    const Data::Entry::Args args = {
        {"hCall", hCall}, {"lpCallData", lpCallData ? QVariant(bytes) : QVariant("NULL")}, {"dwSize", dwSize}};
    return data().journalled("lineSetCallData", args, deviceOfCall(hCall), [&](Data& d) -> LONG {
        Data::Call* call = nullptr;
        // Any state is allowed, but the handle must be an owner.
        if (const LONG r = ownedCall(hCall, 0, &call))
            return r;
        if (!lpCallData && dwSize)
            return LINEERR_INVALPOINTER;
        // The size is limited by the line's maxCallDataSize. For example, with a limit of 0, any
        // non-empty data is refused.
        if (dwSize > d.lines[static_cast<int>(call->device)].cfg.maxCallDataSize)
            return LINEERR_INVALPARAM;
        return callRequest("lineSetCallData", hCall, [hCall, bytes] {
            Data::Call* call = liveCall(hCall, 0);
            if (!call)
                return LINEERR_INVALCALLHANDLE;
            call->callData = bytes;
            // The new data replaces the old and is reported as a CALLDATA change.
            data().callInfoChanged(*call, LINECALLINFOSTATE_CALLDATA);
            return 0;
        });
    });
}

LONG lineCompleteCall(HCALL hCall, DWORD* lpdwCompletionID, DWORD dwCompletionMode, DWORD dwMessageID)
{
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"lpdwCompletionID", ptrArg(lpdwCompletionID)},
                                    {"dwCompletionMode", dwCompletionMode},
                                    {"dwMessageID", dwMessageID}};
    return data().journalled("lineCompleteCall", args, deviceOfCall(hCall), [&](Data& d) -> LONG {
        Data::Call* call = nullptr;
        // Any state except IDLE is allowed.
        if (const LONG r = ownedCall(hCall, ~LINECALLSTATE_IDLE, &call))
            return r;
        const DWORD modes = d.lines[static_cast<int>(call->device)].cfg.callCompletionModes;
        // The mode must be exactly one bit, by the same x & (x - 1) test as lineForward, and the
        // line must support it.
        if (!dwCompletionMode || (dwCompletionMode & (dwCompletionMode - 1)) || !(modes & dwCompletionMode))
            return LINEERR_INVALCALLCOMPLMODE;
        if (!lpdwCompletionID)
            return LINEERR_INVALPOINTER;
        return callRequest("lineCompleteCall", hCall, [lpdwCompletionID] {
            // One counter, starting at 1, numbers completions across all calls and lines.
            static DWORD nextCompletion = 1;
            *lpdwCompletionID = nextCompletion++;
            return 0;
        });
    });
}

LONG lineMonitorDigits(HCALL hCall, DWORD dwDigitModes)
{
    return data().journalled("lineMonitorDigits", {{"hCall", hCall}, {"dwDigitModes", dwDigitModes}},
                             deviceOfCall(hCall), [&](Data& d) -> LONG {
                                 // Any handle to the call is accepted, whether owner or monitor;
                                 // no privilege is checked.
                                 Data::Call* call = d.callOf(hCall);
                                 if (!call)
                                     return LINEERR_INVALCALLHANDLE;
                                 // Only pulse, DTMF and DTMF-end bits are allowed. A value of 0 is
                                 // accepted and stored.
                                 if (dwDigitModes & ~(LINEDIGITMODE_PULSE | LINEDIGITMODE_DTMF | LINEDIGITMODE_DTMFEND))
                                     return LINEERR_INVALDIGITMODE;
                                 call->monitorDigitModes = dwDigitModes;
                                 return 0;
                             });
}

LONG lineMonitorMedia(HCALL hCall, DWORD dwMediaModes)
{
    return data().journalled("lineMonitorMedia", {{"hCall", hCall}, {"dwMediaModes", dwMediaModes}},
                             deviceOfCall(hCall), [&](Data& d) -> LONG {
                                 Data::Call* call = d.callOf(hCall);
                                 if (!call)
                                     return LINEERR_INVALCALLHANDLE;
                                 // The media modes must be supported by the line or be UNKNOWN.
                                 // The stored value replaces the previous one.
                                 if (dwMediaModes &
                                     ~(d.lines[static_cast<int>(call->device)].cfg.mediaModes | LINEMEDIAMODE_UNKNOWN))
                                     return LINEERR_INVALMEDIAMODE;
                                 call->monitorMediaModes = dwMediaModes;
                                 return 0;
                             });
}

LONG lineGatherDigits(HCALL hCall, DWORD dwDigitModes, char* lpsDigits, DWORD dwNumDigits, LPCSTR lpszTerminationDigits,
                      DWORD dwFirstDigitTimeout, DWORD dwInterDigitTimeout)
{
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"dwDigitModes", dwDigitModes},
                                    {"lpsDigits", ptrArg(lpsDigits)},
                                    {"dwNumDigits", dwNumDigits},
                                    {"lpszTerminationDigits", text(lpszTerminationDigits)},
                                    {"dwFirstDigitTimeout", dwFirstDigitTimeout},
                                    {"dwInterDigitTimeout", dwInterDigitTimeout}};
    return data().journalled("lineGatherDigits", args, deviceOfCall(hCall), [&](Data& d) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, 0, &call))
            return r;
        // Cancels only while a gather is active. The cancel message goes to the handle that
        // started the gather, if that handle and its line still exist.
        auto cancel = [&] {
            if (!call->gatherBuffer)
                return;
            const HCALL h = call->gatherHandle;
            call->gatherBuffer = nullptr;
            if (const auto* handle = d.handleOf(h))
                if (const auto* open = d.openOf(handle->line))
                    d.postLine(*open, h, LINE_GATHERDIGITS, LINEGATHERTERM_CANCEL, 0, 0);
        };
        // A null buffer only cancels the current gather and returns 0, with no other checks.
        if (!lpsDigits) {
            cancel();
            return 0;
        }
        if (dwDigitModes != LINEDIGITMODE_DTMF && dwDigitModes != LINEDIGITMODE_PULSE)
            return LINEERR_INVALDIGITMODE;
        if (dwNumDigits == 0)
            return LINEERR_INVALPARAM;
        // A new gather first cancels any gather already running on the call, so at most one is
        // active.
        cancel();
        call->gatherBuffer = lpsDigits;
        call->gatherSize = dwNumDigits;
        call->gatherCount = 0;
        // The termination digits are copied, because the caller's string is read again after this
        // returns.
        call->gatherTerm = lpszTerminationDigits ? QByteArray(lpszTerminationDigits) : QByteArray();
        call->gatherHandle = hCall;
        call->gatherFirstTimeout = dwFirstDigitTimeout;
        call->gatherInterTimeout = dwInterDigitTimeout;
        // The first-digit timer is armed now, and it ends the gather with FIRSTTIMEOUT if it fires
        // first.
        d.armGatherTimer(*call, dwFirstDigitTimeout, LINEGATHERTERM_FIRSTTIMEOUT);
        return 0;
    });
}

LONG lineGenerateDigits(HCALL hCall, DWORD dwDigitMode, LPCSTR lpszDigits, DWORD dwDuration)
{
    const Data::Entry::Args args = {
        {"hCall", hCall}, {"dwDigitMode", dwDigitMode}, {"lpszDigits", text(lpszDigits)}, {"dwDuration", dwDuration}};
    return data().journalled("lineGenerateDigits", args, deviceOfCall(hCall), [&](Data& d) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, 0, &call))
            return r;
        // A null digit string returns success at once, without checking the mode.
        if (!lpszDigits)
            return 0; // nothing is being generated, so there is nothing to cancel
        if (dwDigitMode != LINEDIGITMODE_DTMF && dwDigitMode != LINEDIGITMODE_PULSE)
            return LINEERR_INVALDIGITMODE;
        const QByteArray digits(lpszDigits);
        // DTMF allows 0 to 9, A to D in either case, *, #, ! and comma; pulse allows only 0 to 9,
        // ! and comma. A single character outside the set rejects the whole string.
        const QByteArray allowed = dwDigitMode == LINEDIGITMODE_DTMF ? "0123456789ABCDabcd*#!," : "0123456789!,";
        for (const char c : digits)
            if (!allowed.contains(c))
                return LINEERR_INVALDIGITS;
        const Data::LineOpen open = openOfHandle(hCall);
        // DONE is posted straight away, so generation completes before the function returns. An
        // empty string also gets DONE.
        d.postLine(open, hCall, LINE_GENERATE, LINEGENERATETERM_DONE, 0, 0);
        return 0;
    });
}

LONG lineGenerateTone(HCALL hCall, DWORD dwToneMode, DWORD dwDuration, DWORD dwNumTones, const void* lpTones)
{
    const Data::Entry::Args args = {{"hCall", hCall},
                                    {"dwToneMode", dwToneMode},
                                    {"dwDuration", dwDuration},
                                    {"dwNumTones", dwNumTones},
                                    {"lpTones", ptrArg(lpTones)}};
    return data().journalled("lineGenerateTone", args, deviceOfCall(hCall), [&](Data& d) -> LONG {
        Data::Call* call = nullptr;
        if (const LONG r = ownedCall(hCall, 0, &call))
            return r;
        // A tone mode of 0 returns success without posting anything.
        if (dwToneMode == 0)
            return 0;
        if (dwToneMode != LINETONEMODE_BEEP && dwToneMode != LINETONEMODE_BILLING && dwToneMode != LINETONEMODE_BUSY &&
            dwToneMode != LINETONEMODE_RINGBACK && dwToneMode != LINETONEMODE_CUSTOM)
            return LINEERR_INVALTONEMODE;
        // Custom tones need a tone array with at least one tone.
        if (dwToneMode == LINETONEMODE_CUSTOM && (!lpTones || !dwNumTones))
            return LINEERR_INVALTONE;
        d.postLine(openOfHandle(hCall), hCall, LINE_GENERATE, LINEGENERATETERM_DONE, 0, 0);
        return 0;
    });
}

// ---- agents -----------------------------------------------------------------------------------------------

namespace {

// The open line, the agent support and the address are checked in that order. dev is set once the
// line is found, even if a later check fails.
LONG agentLine(HLINE hLine, DWORD address, Data::LineDev** dev)
{
    Data& d = data();
    const Data::LineOpen* open = d.openOf(hLine);
    if (!open)
        return LINEERR_INVALLINEHANDLE;
    *dev = &d.lines[static_cast<int>(open->device)];
    if (!(*dev)->cfg.hasAgent)
        return LINEERR_OPERATIONUNAVAIL;
    if (address >= static_cast<DWORD>((*dev)->cfg.addresses.size()))
        return LINEERR_INVALADDRESSID;
    return 0;
}

// Every open of the device gets the message, whatever status messages it asked for.
void agentStatusToOpens(DWORD device, DWORD address, DWORD items, DWORD state)
{
    Data& d = data();
    for (const auto& open : d.opens.values())
        if (open.device == device)
            d.postLine(open, open.handle, LINE_AGENTSTATUS, address, items, state);
}

} // namespace

LONG lineSetAgentActivity(HLINE hLine, DWORD dwAddressID, DWORD dwActivityID)
{
    const Data::Entry::Args args = {{"hLine", hLine}, {"dwAddressID", dwAddressID}, {"dwActivityID", dwActivityID}};
    return data().journalled("lineSetAgentActivity", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        Data::LineDev* dev = nullptr;
        if (const LONG r = agentLine(hLine, dwAddressID, &dev))
            return r;
        // The device index is taken by value, because the completion does not look at the open
        // again.
        const DWORD device = d.openOf(hLine)->device;
        return lineRequest("lineSetAgentActivity", hLine, [device, dwAddressID, dwActivityID] {
            // The activity is stored per line, not per address. The address only goes into the
            // message.
            data().lines[static_cast<int>(device)].agentActivityId = dwActivityID;
            agentStatusToOpens(device, dwAddressID, LINEAGENTSTATUS_ACTIVITY, 0);
            return 0;
        });
    });
}

LONG lineSetAgentGroup(HLINE hLine, DWORD dwAddressID, const LINEAGENTGROUPLIST* lpAgentGroupList)
{
    QStringList names;
    if (lpAgentGroupList)
        for (const auto& entry : lpAgentGroupList->list)
            names.append(ansi::toUnicode(entry.name).section(QChar('\0'), 0, 0));
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"dwAddressID", dwAddressID},
                                    {"lpAgentGroupList", lpAgentGroupList ? QVariant(names) : QVariant("NULL")}};
    return data().journalled("lineSetAgentGroup", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        Data::LineDev* dev = nullptr;
        if (const LONG r = agentLine(hLine, dwAddressID, &dev))
            return r;
        if (!lpAgentGroupList)
            return LINEERR_INVALPOINTER;
        // The declared entry count must match the number of entries supplied.
        if (lpAgentGroupList->dwNumEntries != lpAgentGroupList->list.size())
            return LINEERR_INVALAGENTGROUP;
        const DWORD device = d.openOf(hLine)->device;
        return lineRequest("lineSetAgentGroup", hLine, [device, dwAddressID, names] {
            // The whole group list is replaced, and an empty list clears it.
            data().lines[static_cast<int>(device)].agentGroups = names;
            agentStatusToOpens(device, dwAddressID, LINEAGENTSTATUS_GROUPLIST, 0);
            return 0;
        });
    });
}

LONG lineSetAgentState(HLINE hLine, DWORD dwAddressID, DWORD dwAgentState, DWORD dwNextAgentState)
{
    const Data::Entry::Args args = {{"hLine", hLine},
                                    {"dwAddressID", dwAddressID},
                                    {"dwAgentState", dwAgentState},
                                    {"dwNextAgentState", dwNextAgentState}};
    return data().journalled("lineSetAgentState", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        Data::LineDev* dev = nullptr;
        if (const LONG r = agentLine(hLine, dwAddressID, &dev))
            return r;
        // A value of 0 leaves that state unchanged. A non-zero value must share at least one bit
        // with the states the line allows.
        if ((dwAgentState && !(dwAgentState & dev->cfg.agentStates)) ||
            (dwNextAgentState && !(dwNextAgentState & dev->cfg.agentNextStates)))
            return LINEERR_INVALAGENTSTATE;
        const DWORD device = d.openOf(hLine)->device;
        return lineRequest("lineSetAgentState", hLine, [device, dwAddressID, dwAgentState, dwNextAgentState] {
            Data::LineDev& dev = data().lines[static_cast<int>(device)];
            // The message lists only the items that changed and carries the resulting agent state.
            DWORD items = 0;
            if (dwAgentState) {
                dev.agentState = dwAgentState;
                items |= LINEAGENTSTATUS_STATE;
            }
            if (dwNextAgentState) {
                dev.agentNextState = dwNextAgentState;
                items |= LINEAGENTSTATUS_NEXTSTATE;
            }
            agentStatusToOpens(device, dwAddressID, items, dev.agentState);
            return 0;
        });
    });
}

LONG lineGetAgentStatus(HLINE hLine, DWORD dwAddressID, LINEAGENTSTATUS* lpAgentStatus)
{
    const Data::Entry::Args args = {
        {"hLine", hLine}, {"dwAddressID", dwAddressID}, {"lpAgentStatus", size(lpAgentStatus)}};
    return data().journalled("lineGetAgentStatus", args, deviceOfLine(hLine), [&](Data& d) -> LONG {
        Data::LineDev* dev = nullptr;
        if (const LONG r = agentLine(hLine, dwAddressID, &dev))
            return r;
        if (const LONG r = checkStructure(kLines, lpAgentStatus))
            return r;
        const DWORD device = d.openOf(hLine)->device;
        // The status is written when the request completes; the buffer must stay valid until its reply.
        return lineRequest("lineGetAgentStatus", hLine, [device, lpAgentStatus] {
            const Data::LineDev& dev = data().lines[static_cast<int>(device)];
            LINEAGENTSTATUS s;
            s.dwTotalSize = lpAgentStatus->dwTotalSize;
            // Group IDs are numbered from 1 in list order each time the status is built.
            DWORD groupId = 1;
            qsizetype variable = 0;
            for (const QString& name : dev.agentGroups) {
                LINEAGENTGROUPENTRY entry;
                entry.groupID = {groupId++, 0, 0, 0};
                entry.name = tapiText(name);
                // Each group is counted as 24 bytes plus its name.
                variable += 24 + entry.name.size();
                s.groupList.push_back(entry);
            }
            s.dwNumEntries = static_cast<DWORD>(s.groupList.size());
            s.dwState = dev.agentState;
            s.dwNextState = dev.agentNextState;
            s.dwActivityID = dev.agentActivityId;
            s.activity = tapiText(dev.cfg.agentActivity);
            s.dwAgentFeatures = dev.cfg.agentFeatures;
            s.dwValidStates = dev.cfg.agentStates;
            s.dwValidNextStates = dev.cfg.agentNextStates;
            // The group list and activity text are dropped together when they do not fit; the
            // fixed fields are still returned.
            if (!fitsVariable(&s, variable + s.activity.size())) {
                s.groupList.clear();
                s.activity.clear();
            }
            *lpAgentStatus = s;
            return 0;
        });
    });
}

LONG lineGetAgentCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAppAPIVersion,
                      LINEAGENTCAPS* lpAgentCaps)
{
    const Data::Entry::Args args = {{"hLineApp", hLineApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAddressID", dwAddressID},
                                    {"dwAppAPIVersion", dwAppAPIVersion},
                                    {"lpAgentCaps", size(lpAgentCaps)}};
    return data().journalled("lineGetAgentCaps", args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        if (const LONG r = checkAppDevice(kLines, hLineApp, dwDeviceID))
            return r;
        const SimLineConfig& cfg = d.lines[static_cast<int>(dwDeviceID)].cfg;
        if (!cfg.hasAgent)
            return LINEERR_OPERATIONUNAVAIL;
        if (dwAddressID >= static_cast<DWORD>(cfg.addresses.size()))
            return LINEERR_INVALADDRESSID;
        // Agent caps exist only for application versions from 2.0 to the current version.
        if (dwAppAPIVersion < TAPI_VERSION2_0 || dwAppAPIVersion > TAPI_CURRENT_VERSION)
            return LINEERR_INCOMPATIBLEAPIVERSION;
        if (const LONG r = checkStructure(kLines, lpAgentCaps))
            return r;
        // The request is started directly for the application, with callback instance 0, because
        // no line is open here.
        return d.startRequest("lineGetAgentCaps", false, hLineApp, 0, static_cast<int>(dwDeviceID),
                              [dwDeviceID, dwAppAPIVersion, lpAgentCaps] {
                                  const SimLineConfig& cfg = data().lines[static_cast<int>(dwDeviceID)].cfg;
                                  LINEAGENTCAPS c;
                                  c.dwTotalSize = lpAgentCaps->dwTotalSize;
                                  c.agentHandlerInfo = tapiText(cfg.provider);
                                  // The caps version reported back is the version the application
                                  // asked for.
                                  c.dwCapsVersion = dwAppAPIVersion;
                                  c.dwFeatures = cfg.agentFeatures;
                                  c.dwStates = cfg.agentStates;
                                  c.dwNextStates = cfg.agentNextStates;
                                  c.dwMaxNumGroupEntries = 4;
                                  c.dwAgentStatusMessages = cfg.agentStatusMessages;
                                  if (!fitsVariable(&c, c.agentHandlerInfo.size()))
                                      c.agentHandlerInfo.clear();
                                  *lpAgentCaps = c;
                                  return 0;
                              });
    });
}

} // namespace tapi
