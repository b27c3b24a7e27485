/*
 * Opens and closes TAPI lines for the control, keeping each line's handle, versions and flags in
 * the shared state from state() and reporting each outcome through reportTapiMessage. TapiLineOpen
 * stores the flags, can renegotiate versions, opens the line (retrying without an extension
 * version), reads address caps, finds the line's phone and may open it through a phone application
 * that is started only once. It then counts the open line, may mute events for a while, and raises
 * OnNumLinesOpen and OnLineOpen. After each step that raises events or pumps messages, the device
 * is checked again.
 */
#include "tapicontrol/LineOpen.h"

#include "platform/tapi/Tapi.h"
#include "tapicontrol/DeviceCaps.h"
#include "tapicontrol/TelwickModule.h"

#include <QTimer>

namespace modTelwick {
namespace {

using tapi::DWORD;

// Buffer sizes passed as dwTotalSize for the address caps, the lineGetID string and the phone
// caps.
constexpr DWORD kAddressCapsSize = 8421;
constexpr DWORD kVarStringSize = 4097;
constexpr DWORD kPhoneCapsSize = 693;
constexpr DWORD kPhoneApiLow = tapi::TAPI_VERSION1_0;
constexpr DWORD kPhoneApiHigh = 0x00040000;
// The shortest and longest mute window after an open, in milliseconds.
constexpr qint32 kMuteMin = 101;
constexpr qint32 kMuteMax = 5000;

const QString kOpen = QStringLiteral("TapiLineOpen");

// Asks for an API version between 1.0 and 3.1 and keeps the agreed version and the four extension
// id parts in the line record.
void negotiateApiVersion(qint32 device)
{
    TelwickState& s = state();
    LineRecord& line = s.lines[device];
    tapi::LINEEXTENSIONID ext;
    tapi::lineNegotiateAPIVersion(s.hLineApp, static_cast<DWORD>(device), tapi::TAPI_VERSION1_0, tapi::TAPI_VERSION3_1,
                                  &line.apiVersion, &ext);
    line.extensionId = {ext.dwExtensionID0, ext.dwExtensionID1, ext.dwExtensionID2, ext.dwExtensionID3};
}

// Uses the line's stored API version, so in TapiLineOpen it runs after negotiateApiVersion; the
// full 0 to 0xFFFFFFFF range lets the provider pick any extension version.
void negotiateExtVersion(qint32 device)
{
    TelwickState& s = state();
    LineRecord& line = s.lines[device];
    tapi::lineNegotiateExtVersion(s.hLineApp, static_cast<DWORD>(device), line.apiVersion, 0, 0xFFFFFFFF,
                                  &line.extVersion);
}

// Starts the phone application for the associated phones; false when there is no phone to open.
bool startPhoneApplication(qint32 device)
{
    TelwickState& s = state();
    // The phone application is started once. Later calls return true at once, even if the first
    // start found no phones.
    if (s.hPhoneApp != 0)
        return true;
    tapi::PHONEINITIALIZEEXPARAMS params;
    params.dwTotalSize = 24;
    params.dwOptions = tapi::PHONEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    DWORD phones = 0;
    DWORD apiVersion = tapi::TAPI_VERSION2_2;
    tapi::HPHONEAPP app = 0;
    const tapi::LONG result =
        tapi::phoneInitializeEx(&app, s.hInstance, &PhoneCallBack, "Telwick", &phones, &apiVersion, &params);
    if (result < 0) {
        reportTapiMessage(result, QStringLiteral("PhoneInit"), device, 0);
        return false;
    }
    s.hPhoneApp = app;
    s.phoneDeviceCount = phones;
    // The handle and a count of zero are kept, so a device with no phones returns false here and
    // then true on later calls.
    if (phones == 0)
        return false;
    pumpMessages();
    TelwickState& after = state();
    // One more slot than there are phones. Indexes from 0 to phones-1 are filled.
    after.phoneVersions.assign(static_cast<std::size_t>(phones) + 1, PhoneVersions{});
    for (DWORD phone = 0; phone < phones; ++phone) {
        PhoneVersions& v = after.phoneVersions[phone];
        tapi::PHONEEXTENSIONID ext;
        tapi::phoneNegotiateAPIVersion(after.hPhoneApp, phone, kPhoneApiLow, kPhoneApiHigh, &v.apiVersion, &ext);
        v.extensionId = {ext.dwExtensionID0, ext.dwExtensionID1, ext.dwExtensionID2, ext.dwExtensionID3};
    }
    pumpMessages();
    TelwickState& later = state();
    // The size check keeps the loop inside the version list even if it changed while messages were
    // pumped.
    for (DWORD phone = 0; phone < phones && phone < later.phoneVersions.size(); ++phone) {
        PhoneVersions& v = later.phoneVersions[phone];
        tapi::phoneNegotiateExtVersion(later.hPhoneApp, phone, v.apiVersion, 0, 0xFFFFFFFF, &v.extVersion);
    }
    return true;
}

// Opens the phone of the line; true when it is open.
bool openAssociatedPhone(qint32 device, DWORD phoneId)
{
    // Fails when the phone application cannot start, has no phones, or the device is no longer a
    // line device.
    if (!startPhoneApplication(device) || !isLineDevice(device))
        return false;
    TelwickState& s = state();
    // The id comes from the provider: a phone the application does not know has no versions.
    const PhoneVersions versions = phoneId < s.phoneVersions.size() ? s.phoneVersions[phoneId] : PhoneVersions{};
    tapi::HPHONE phone = 0;
    const tapi::LONG result = tapi::phoneOpen(s.hPhoneApp, phoneId, &phone, versions.apiVersion, versions.extVersion,
                                              static_cast<tapi::DWORD_PTR>(device), tapi::PHONEPRIVILEGE_OWNER);
    if (result < 0) {
        reportTapiMessage(result, QStringLiteral("PhoneOpen"), device, 0);
        return false;
    }
    LineRecord& line = s.lines[device];
    line.phoneHandle = phone;
    line.phoneDeviceId = phoneId;
    tapi::phoneSetStatusMessages(phone, tapi::PHONESTATE_ALL, 63, 15);
    tapi::PHONECAPS caps;
    caps.dwTotalSize = kPhoneCapsSize;
    // Only success fills the display size. On failure the earlier rows and columns stay, but the
    // phone still counts as open.
    const tapi::LONG capsResult = tapi::phoneGetDevCaps(s.hPhoneApp, phoneId, tapi::TAPI_VERSION1_4, 0, &caps);
    if (capsResult < 0) {
        reportTapiMessage(capsResult, QStringLiteral("PhoneGetDevcaps"), device, 0);
    } else {
        line.displayRows = caps.dwDisplayNumRows;
        line.displayColumns = caps.dwDisplayNumColumns;
    }
    return true;
}

} // namespace

void TapiLineOpen(qint32 device, qint32 mediaMode, qint32 callPrivilege, qint32 flags, qint32 ignoreEvents,
                  QTimer* muteTimer)
{
    if (!checkDevice(device, kOpen))
        return;
    TelwickState& s = state();
    // If the KeepNoFlags bit is set, no flags are stored at all. Otherwise every bit passed in is
    // kept.
    DWORD stored = (static_cast<DWORD>(flags) & LineOpenFlag::KeepNoFlags) ? 0 : static_cast<DWORD>(flags);
    // IP events are kept only when TelwickIP.dll is available.
    if ((stored & LineOpenFlag::IpEvents) && !IsDLLAvailable(QStringLiteral("TelwickIP.dll")))
        stored &= ~LineOpenFlag::IpEvents;
    s.lines[device].lineOpenFlags = stored;
    if (s.apiVersionOverride)
        negotiateApiVersion(device);
    if (s.extVersionOverride)
        negotiateExtVersion(device);
    const bool phoneWanted = (stored & LineOpenFlag::OpenPhone) && !s.phoneInitRunning;

    // The flags and versions above are already updated when an open line is refused here.
    if (s.lines[device].lineHandle != 0) {
        reportTapiMessage(TapiMessageCode::DRIVER_ALREADY_OPENED, kOpen, device, 0);
        return;
    }
    LineRecord& line = s.lines[device];
    tapi::LONG result = tapi::lineOpen(s.hLineApp, static_cast<DWORD>(device), &line.lineHandle, line.apiVersion,
                                       line.extVersion, static_cast<tapi::DWORD_PTR>(device),
                                       static_cast<DWORD>(callPrivilege), static_cast<DWORD>(mediaMode), nullptr);
    // The fallback opens with extension version 0 and clears that version in both the line and the
    // event record.
    if (result < 0) {
        // The provider may refuse the extension version; the line works without it.
        result = tapi::lineOpen(s.hLineApp, static_cast<DWORD>(device), &line.lineHandle, line.apiVersion, 0,
                                static_cast<tapi::DWORD_PTR>(device), static_cast<DWORD>(callPrivilege),
                                static_cast<DWORD>(mediaMode), nullptr);
        line.extVersion = 0;
        s.events[device].extVersion = 0;
        if (result < 0) {
            // The handle goes back to 0, so isLineOpen reports closed and a later open is not
            // refused as already opened.
            line.lineHandle = 0;
            reportTapiMessage(result, kOpen, device, 0);
            return;
        }
    }
    line.lastCallState = tapi::LINECALLSTATE_IDLE;
    tapi::lineSetStatusMessages(line.lineHandle, tapi::LINEDEVSTATE_ALL, tapi::LINEADDRESSSTATE_ALL);

    tapi::LINEADDRESSCAPS caps;
    caps.dwTotalSize = kAddressCapsSize;
    tapi::LONG capsResult =
        tapi::lineGetAddressCaps(s.hLineApp, static_cast<DWORD>(device), 0, line.apiVersion, line.extVersion, &caps);
    // Caps are asked for again without the extension version, starting from a cleared structure.
    if (capsResult < 0) {
        caps = tapi::LINEADDRESSCAPS{};
        caps.dwTotalSize = kAddressCapsSize;
        capsResult = tapi::lineGetAddressCaps(s.hLineApp, static_cast<DWORD>(device), 0, line.apiVersion, 0, &caps);
    }
    // If both tries fail, the flags count as 0, so acceptToAlert becomes false. The open goes on
    // unless the device stopped being a line device.
    if (capsResult < 0) {
        caps.dwAddrCapFlags = 0;
        reportTapiMessage(capsResult, QStringLiteral("getAddressCapsOpen"), device, 0);
        if (!isLineDevice(device))
            return;
    }
    state().lines[device].acceptToAlert = caps.dwAddrCapFlags & tapi::LINEADDRCAPFLAGS_ACCEPTTOALERT;

    tapi::VARSTRING id;
    id.dwTotalSize = kVarStringSize;
    id.dwStringFormat = tapi::STRINGFORMAT_BINARY;
    // Asks the provider which phone belongs to the line. The id is read as a 32-bit value from the
    // returned string.
    const bool phoneKnown =
        tapi::lineGetID(state().lines[device].lineHandle, 0, 0, tapi::LINECALLSELECT_LINE, &id, "tapi/phone") >= 0;
    // A device id is a 32-bit value; its first byte alone names the wrong phone from 256 on.
    const DWORD phoneId = phoneKnown ? readDword(id.string) : 0;
    bool phoneOpened = false;
    if (phoneWanted && phoneKnown)
        phoneOpened = openAssociatedPhone(device, phoneId);
    if (!isLineDevice(device))
        return;

    reportTapiMessage(TapiMessageCode::SUCCESS, kOpen, device, 0);
    TelwickState& after = state();
    after.openLineCount += 1;
    // Events are muted only for a window from 101 to 5000 ms and only when a timer is given. For
    // example, 100 or 0 leaves events on.
    if (ignoreEvents >= kMuteMin && ignoreEvents <= kMuteMax && muteTimer) {
        after.eventsEnabled = false;
        muteTimer->setInterval(ignoreEvents);
        muteTimer->start();
    }
    raiseEvent(TelwickEvent::OnNumLinesOpen, after.openLineCount);
    if (!isLineDevice(device))
        return;
    // The handle and extension version are written before OnLineOpen is raised, so the host's
    // handler reads them from the event record.
    LineEventRecord& e = state().events[device];
    e.lineHandle = state().lines[device].lineHandle;
    e.extVersion = state().lines[device].extVersion;
    raiseEvent(TelwickEvent::OnLineOpen, device);
    if (isLineDevice(device)) {
        const LineEventRecord& shown = state().events[device];
        logEvent(device, 0x10000000, "OnLineOpen",
                 {{31, QString::number(shown.lineHandle)}, {32, QString::number(shown.extVersion)}});
    }
    // Phone success is reported last, after the line events.
    if (phoneOpened)
        reportTapiMessage(TapiMessageCode::SUCCESS, QStringLiteral("PhoneOpen"), device, 0);
}

// Does nothing for an unopened line. The open-line count goes down and OnNumLinesOpen is raised
// only when lineClose succeeds.
void TapiLineClose(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("TapiLineClose")))
        return;
    TelwickState& s = state();
    if (s.lines[device].lineHandle == 0)
        return;
    const tapi::LONG result = tapi::lineClose(s.lines[device].lineHandle);
    if (result < 0) {
        reportTapiMessage(result, QStringLiteral("TapiLineClose"), device, 0);
    } else {
        reportTapiMessage(TapiMessageCode::SUCCESS, QStringLiteral("TapiLineClose"), device, 0);
        if (!isLineDevice(device))
            return;
        TelwickState& after = state();
        after.lines[device].lineHandle = 0;
        after.openLineCount -= 1;
        raiseEvent(TelwickEvent::OnNumLinesOpen, after.openLineCount);
        if (!isLineDevice(device))
            return;
        logEvent(device, 0x1000000, "OnNumLinesOpen", {{20, QString::number(state().openLineCount)}});
    }
    // The phone is closed whenever a phone handle is stored, whether or not the line closed.
    if (isLineDevice(device) && state().lines[device].phoneHandle != 0)
        tapi::phoneClose(state().lines[device].phoneHandle);
}

// Opens each device whose media modes share a bit with mediaMode. Messages are pumped after every
// device, including skipped ones.
void TapiLineOpenAll(qint32 mediaMode, qint32 callPrivilege, qint32 flags, qint32 ignoreEvents, QTimer* muteTimer)
{
    for (qint32 device = 0; device < state().lineDeviceCount; ++device) {
        if (getMediaModes(device) & mediaMode)
            TapiLineOpen(device, mediaMode, callPrivilege, flags, ignoreEvents, muteTimer);
        pumpMessages();
    }
}

qint32 isLineOpen(qint32 device)
{
    if (!checkDevice(device, QStringLiteral("isLineOpen")))
        return 0;
    // The line handle as a signed number. Zero means not open or an invalid device.
    return static_cast<qint32>(state().lines[device].lineHandle);
}

void setEventLog(qint32 device, qint32 events)
{
    if (!checkDevice(device, QStringLiteral("setEventLog")))
        return;
    state().lines[device].eventLogMask = static_cast<DWORD>(events);
}

// The result is reported against the call handle. Any non-negative result is reported as success.
void TapiLineSetCallPrivilege(qint32 device, qint32 callHandle, qint32 callPrivilege)
{
    const QString name = QStringLiteral("TapiLineSetCallPrivilege");
    if (!checkDevice(device, name))
        return;
    const tapi::LONG result =
        tapi::lineSetCallPrivilege(static_cast<tapi::HCALL>(callHandle), static_cast<DWORD>(callPrivilege));
    reportTapiMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), name, device,
                      static_cast<tapi::HCALL>(callHandle));
}

} // namespace modTelwick
