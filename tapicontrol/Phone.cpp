/*
 * Drives TAPI phone devices reached in two ways: the phone of an open line, addressed by the
 * line's device id, and the phones the host initializes and opens itself, addressed by phone
 * device id. PhoneWay and PhoneEvents bundle each way's id check, handle lookup, event record,
 * logger and reporter, so the setters, capability getters and callback handlers share one body for
 * both ways. A setter either records a positive request id in the shared pending table, which a
 * later PHONE_REPLY resolves through takeRequest, or reports its result at once. A callback state
 * change fills the device's event record, raises the host event, and logs only if the device still
 * exists after the handler returns. PHONE_PhoneInit must run before any host-phone call, since it
 * sizes the tables that isPhone checks.
 */
#include "tapicontrol/Phone.h"

#include "platform/ansi/Ansi.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/TelwickModule.h"

namespace modTelwick {
namespace {

using tapi::DWORD;
using tapi::LONG;

// The dwTotalSize written into each query's structure before the TAPI call.
constexpr DWORD kPhoneCapsSize = 693;
constexpr DWORD kButtonInfoSize = 553;
constexpr DWORD kDisplaySize = 4097;
constexpr DWORD kPhoneStatusSize = 1125;
// API version passed to phoneInitializeEx; each phone's own version is negotiated between
// kPhoneApiLow and kPhoneApiHigh in PHONE_PhoneInit.
constexpr DWORD kPhoneApiRequested = tapi::TAPI_VERSION2_2;
constexpr DWORD kPhoneApiLow = 0x00010003;
constexpr DWORD kPhoneApiHigh = 0x00040000;

// Shows a DWORD as signed decimal, so 0xFFFFFFFF appears as -1 in traces and logs.
QString num(DWORD value)
{
    return QString::number(static_cast<qint32>(value));
}

// A phone of the host's own: 0 to phoneDeviceCount - 1, known since PHONE_PhoneInit.
bool isPhone(qint32 phone)
{
    // The count, the record vector and the event records must all accept the id; before
    // PHONE_PhoneInit all three are empty, so every id is refused.
    const TelwickState& s = state();
    return phone >= 0 && static_cast<DWORD>(phone) < s.phoneDeviceCount &&
           static_cast<std::size_t>(phone) < s.phoneRecords.size() && s.phoneEvents.has(phone);
}

// The host's phones refuse ids outside the phones TAPI counted.
bool checkPhone(qint32 phone, const QString& operation)
{
    if (isPhone(phone))
        return true;
    // Reported for phone -1, the phone application, since the id names no known phone.
    reportPhoneMessage(tapi::PHONEERR_BADDEVICEID, operation, -1);
    return false;
}

PhoneVersions versionsOf(qint32 phone)
{
    // An id out of range yields zeroed versions instead of indexing past the vector.
    const TelwickState& s = state();
    return phone >= 0 && static_cast<std::size_t>(phone) < s.phoneVersions.size() ? s.phoneVersions[phone]
                                                                                  : PhoneVersions{};
}

// The two ways to reach a phone, as the members of each name it: the host's own phones by phone device id, the
// phone of a line by the line's device id. Each refuses ids it does not know, has its own handle and its own
// reporter of outcomes.
struct PhoneWay
{
    bool (*check)(qint32 id, const QString& operation);
    tapi::HPHONE (*handle)(qint32 id);
    void (*report)(LONG result, const QString& operation, qint32 id);
};

// The handle lambda indexes phoneRecords without a bound check, so it is only called after
// checkPhone passed.
const PhoneWay kHostPhone{
    &checkPhone, [](qint32 phone) { return state().phoneRecords[phone].handle; },
    [](LONG result, const QString& operation, qint32 phone) { reportPhoneMessage(result, operation, phone); }};

// The handle lambda reads the line's phoneHandle; outcomes go through the line reporter with the
// device id and 0 as its last argument.
const PhoneWay kLinePhone{
    &checkDevice, [](qint32 device) { return state().lines[device].phoneHandle; },
    [](LONG result, const QString& operation, qint32 device) { reportTapiMessage(result, operation, device, 0); }};

// A phone setter: a request id waits for its PHONE_REPLY (0 too for the hook switch), anything else is reported
// now.
void phoneSetter(const PhoneWay& way, const char* name, qint32 id, bool zeroPending,
                 const std::function<LONG(tapi::HPHONE)>& call)
{
    // The same name labels the pending entry and any immediate report.
    const QString operation = QString::fromLatin1(name);
    if (!way.check(id, operation))
        return;
    // The handle is read only after the check, since both handle lambdas index their tables
    // directly.
    const LONG result = call(way.handle(id));
    // Example: a setter returning request id 7 is recorded for the id and answered later by a
    // PHONE_REPLY; a result of -5 is reported now. With zeroPending a result of 0 also goes to
    // recordRequest instead of being reported.
    if (result > 0 || (zeroPending && result == 0))
        recordRequest(result, operation, 0, id);
    else
        way.report(result, operation, id);
}

void setDisplay(const PhoneWay& way, const char* name, qint32 id, qint32 row, qint32 column, const QString& text)
{
    // ANSI bytes for phoneSetDisplay; the lambda runs inside phoneSetter while `bytes` is still
    // alive.
    const QByteArray bytes = ansi::fromUnicode(text);
    phoneSetter(way, name, id, false, [&](tapi::HPHONE h) {
        return tapi::phoneSetDisplay(h, static_cast<DWORD>(row), static_cast<DWORD>(column), bytes.constData(),
                                     static_cast<DWORD>(text.size()));
    });
}

void setHookSwitch(const PhoneWay& way, const char* name, qint32 id, qint32 hookSwitchDev, qint32 hookSwitchMode)
{
    // The only setter that passes zeroPending as true.
    phoneSetter(way, name, id, true, [&](tapi::HPHONE h) {
        return tapi::phoneSetHookSwitch(h, static_cast<DWORD>(hookSwitchDev), static_cast<DWORD>(hookSwitchMode));
    });
}

void setLamp(const PhoneWay& way, const char* name, qint32 id, qint32 lampId, qint32 lampMode)
{
    phoneSetter(way, name, id, false, [&](tapi::HPHONE h) {
        return tapi::phoneSetLamp(h, static_cast<DWORD>(lampId), static_cast<DWORD>(lampMode));
    });
}

void setRing(const PhoneWay& way, const char* name, qint32 id, qint32 ringMode, qint32 ringVolume)
{
    phoneSetter(way, name, id, false, [&](tapi::HPHONE h) {
        return tapi::phoneSetRing(h, static_cast<DWORD>(ringMode), static_cast<DWORD>(ringVolume));
    });
}

void setVolume(const PhoneWay& way, const char* name, qint32 id, qint32 hookSwitchDev, qint32 volume)
{
    phoneSetter(way, name, id, false, [&](tapi::HPHONE h) {
        return tapi::phoneSetVolume(h, static_cast<DWORD>(hookSwitchDev), static_cast<DWORD>(volume));
    });
}

LONG devCaps(qint32 phone, DWORD apiVersion, DWORD extVersion, tapi::PHONECAPS* caps)
{
    // Set before every phoneGetDevCaps, as TAPI uses dwTotalSize to know how much of the structure
    // it may fill.
    caps->dwTotalSize = kPhoneCapsSize;
    // Both ways query through hPhoneApp, including the phone of a line.
    return tapi::phoneGetDevCaps(state().hPhoneApp, static_cast<DWORD>(phone), apiVersion, extVersion, caps);
}

// A value of a phone's PHONECAPS; 0 after reporting an error with `errorName` through the line's reporter.
qint32 capsValue(qint32 phone, DWORD apiVersion, DWORD extVersion, DWORD tapi::PHONECAPS::*value, qint32 reportAs,
                 const QString& errorName)
{
    tapi::PHONECAPS caps;
    const LONG result = devCaps(phone, apiVersion, extVersion, &caps);
    // The 0 returned on error looks the same as a capability of 0; only the raised error event
    // tells them apart.
    if (result < 0) {
        reportTapiMessage(result, errorName, reportAs, 0);
        return 0;
    }
    // The member pointer picks the field, e.g. &PHONECAPS::dwPhoneStates for the getPhoneStates
    // getters.
    return static_cast<qint32>(caps.*value);
}

qint32 hostPhoneCaps(qint32 phone, const char* name, DWORD tapi::PHONECAPS::*value)
{
    const QString operation = QString::fromLatin1(name);
    if (!checkPhone(phone, operation))
        return 0;
    // Host phones are queried with the versions negotiated in PHONE_PhoneInit.
    const PhoneVersions v = versionsOf(phone);
    return capsValue(phone, v.apiVersion, v.extVersion, value, phone, operation);
}

// A line without its phone answers 0 without asking TAPI.
qint32 linePhoneCaps(qint32 device, const char* name, DWORD tapi::PHONECAPS::*value)
{
    // A line whose phoneHandle is 0 answers 0 without a report.
    if (!checkDevice(device, QString::fromLatin1(name)) || state().lines[device].phoneHandle == 0)
        return 0;
    const LineRecord& l = state().lines[device];
    // Queried by the line's phoneDeviceId with the line's API version and extension version 0;
    // errors go to the line device under the name phoneGetDevCaps, not the getter's name.
    return capsValue(static_cast<qint32>(l.phoneDeviceId), l.apiVersion, 0, value, device,
                     QStringLiteral("phoneGetDevCaps"));
}

void traceCallback(const char* source, DWORD hDevice, DWORD message, tapi::DWORD_PTR instance, tapi::DWORD_PTR p1,
                   tapi::DWORD_PTR p2, tapi::DWORD_PTR p3)
{
    // Every parameter is cut to 32 bits and traced as signed decimal.
    trace(0x2, {QString::fromLatin1(source), QStringLiteral("HDEVICE: ") + num(hDevice),
                QStringLiteral("DWMESSAGE: ") + num(message),
                QStringLiteral("DWINSTANCE: ") + num(static_cast<DWORD>(instance)),
                QStringLiteral("DWPARAM1: ") + num(static_cast<DWORD>(p1)),
                QStringLiteral("DWPARAM2: ") + num(static_cast<DWORD>(p2)),
                QStringLiteral("DWPARAM3: ") + num(static_cast<DWORD>(p3))});
}

// Reads the display of a phone into the record; the "too small" error is reported through `report`.
void readDisplay(tapi::HPHONE phone, LineEventRecord& record, const std::function<void(LONG)>& report)
{
    tapi::VARSTRING display;
    display.dwTotalSize = kDisplaySize;
    const LONG result = tapi::phoneGetDisplay(phone, &display);
    // PHONEERR_STRUCTURETOOSMALL is the only error handed to report; any other negative result
    // returns silently and leaves displayText as it was.
    if (result == tapi::PHONEERR_STRUCTURETOOSMALL)
        report(result);
    if (result < 0)
        return;
    QString text;
    // A string format other than ASCII or Unicode also leaves the previous text.
    if (displayText(display.dwStringFormat, display.string, &text))
        record.displayText = text;
}

// Where the events of one phone go: the line's events and log mask for the phone of a line, the phone's own for
// a phone of the host. Both write their log entries with the same bits and names.
struct PhoneEvents
{
    qint32 id;
    tapi::HPHONE handle;
    TelwickEvent display, lamp, ring, hook, button;
    const char* ringEntry;
    LineEventRecord& (*record)(qint32 id);
    void (*log)(qint32 id, DWORD bit, const char* name, std::initializer_list<std::pair<int, QString>> columns);
    void (*report)(LONG error, const QString& operation, qint32 id);
    // Whether the id still names the device after the host's handler ran (it may have shut the control down).
    bool (*alive)(qint32 id);
};

// Indexes lines directly and copies phoneHandle at the time of the call, so the device must
// already be a checked line device.
PhoneEvents lineEvents(qint32 device)
{
    return {device,
            state().lines[device].phoneHandle,
            TelwickEvent::OnPhoneDisplay,
            TelwickEvent::OnPhoneLamp,
            TelwickEvent::OnPhoneRing,
            TelwickEvent::OnPhoneHook,
            TelwickEvent::OnPhoneButton,
            "OnPhoneRing",
            &eventRecord,
            &logEvent,
            [](LONG error, const QString& operation, qint32 id) { reportTapiMessage(error, operation, id, 0); },
            &isLineDevice};
}

// Indexes phoneRecords directly, so the phone must already pass isPhone; its events land in
// phoneEvents[phone] and are logged with logPhoneEvent.
PhoneEvents hostPhoneEvents(qint32 phone)
{
    return {phone,
            state().phoneRecords[phone].handle,
            TelwickEvent::PHONEOnPhoneDisplay,
            TelwickEvent::PHONEOnPhoneLamp,
            TelwickEvent::PHONEOnPhoneRing,
            TelwickEvent::PHONEOnPhoneHook,
            TelwickEvent::PHONEOnPhoneButton,
            "PHONEOnPhoneRing",
            [](qint32 id) -> LineEventRecord& { return state().phoneEvents[id]; },
            &logPhoneEvent,
            [](LONG error, const QString& operation, qint32 id) { reportPhoneMessage(error, operation, id); },
            &isPhone};
}

void phoneButton(const PhoneEvents& p, DWORD id, DWORD mode, DWORD buttonState)
{
    // Button id, mode and state are stored before raising so the host's handler can read them.
    LineEventRecord& e = p.record(p.id);
    e.buttonId = static_cast<qint32>(id);
    e.buttonMode = static_cast<qint32>(mode);
    e.buttonState = static_cast<qint32>(buttonState);
    raiseEvent(p.button, p.id);
    // If the handler shut the control down, the record may be gone, so nothing more is touched.
    if (!p.alive(p.id))
        return;
    // Read again rather than through `e`, since the handler ran in between.
    const LineEventRecord& shown = p.record(p.id);
    p.log(p.id, 0x20000000, "OnPhoneButton",
          {{33, QString::number(shown.buttonId)},
           {34, QString::number(shown.buttonMode)},
           {35, QString::number(shown.buttonState)}});
}

void phoneState(const PhoneEvents& p, DWORD phoneState, DWORD param2)
{
    // `e` is only used before the first raise or report in each case; later reads go through
    // p.record again.
    LineEventRecord& e = p.record(p.id);
    switch (phoneState) {
    case tapi::PHONESTATE_DISPLAY:
        // The report may itself raise an event, hence the alive check before OnPhoneDisplay is
        // raised.
        readDisplay(p.handle, e, [&p](LONG error) { p.report(error, QStringLiteral("getPhoneDisplay"), p.id); });
        if (!p.alive(p.id))
            return;
        raiseEvent(p.display, p.id);
        if (p.alive(p.id))
            p.log(p.id, 0x20000, "OnPhoneDisplay", {{24, p.record(p.id).displayText}});
        return;
    case tapi::PHONESTATE_LAMP: {
        // Starts from the stored mode: if phoneGetLamp fails its result is ignored and the event
        // carries the previous mode with the new lamp id from param2.
        DWORD mode = static_cast<DWORD>(e.lampMode);
        tapi::phoneGetLamp(p.handle, param2, &mode);
        e.lampMode = static_cast<qint32>(mode);
        e.lampId = static_cast<qint32>(param2);
        raiseEvent(p.lamp, p.id);
        if (p.alive(p.id))
            p.log(p.id, 0x10000, "OnPhonelamp",
                  {{25, QString::number(p.record(p.id).lampId)}, {26, QString::number(p.record(p.id).lampMode)}});
        return;
    }
    case tapi::PHONESTATE_RINGMODE:
        // param2 carries the new ring mode.
        e.ringMode = param2;
        raiseEvent(p.ring, p.id);
        if (p.alive(p.id))
            p.log(p.id, 0x80000, p.ringEntry, {{12, num(p.record(p.id).ringMode)}});
        return;
    case tapi::PHONESTATE_HANDSETHOOKSWITCH:
    case tapi::PHONESTATE_SPEAKERHOOKSWITCH:
    case tapi::PHONESTATE_HEADSETHOOKSWITCH:
        // The state value itself names the hook switch device (handset, speaker or headset) and is
        // stored as hookSwitchDevice; param2 is its mode.
        e.hookSwitchDevice = phoneState;
        e.hookSwitchMode = param2;
        raiseEvent(p.hook, p.id);
        // All three devices raise the hook event, but only the handset is written to the log.
        if (phoneState == tapi::PHONESTATE_HANDSETHOOKSWITCH && p.alive(p.id))
            p.log(p.id, 0x40000, "OnPhoneHook",
                  {{12, num(p.record(p.id).hookSwitchMode)}, {19, num(p.record(p.id).hookSwitchDevice)}});
        return;
    // Any other phone state is ignored without an event.
    default:
        return;
    }
}

} // namespace

bool displayText(quint32 stringFormat, const QByteArray& bytes, QString* text)
{
    // ASCII is read with readText; Unicode is taken as bytes.size() / 2 UTF-16 units and cut at
    // the first NUL, so 10 bytes give 5 units and an odd trailing byte is dropped.
    if (stringFormat == tapi::STRINGFORMAT_ASCII) {
        *text = readText(bytes);
        return true;
    }
    if (stringFormat == tapi::STRINGFORMAT_UNICODE) {
        QString decoded = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        *text = cutAtNul(decoded);
        return true;
    }
    return false;
}

void reportPhoneMessage(qint32 code, const QString& operationName, qint32 phone)
{
    TelwickState& s = state();
    // Any phone not in phoneEvents, -1 included, writes into the record at index -1, the phone
    // application's.
    LineEventRecord& p = s.phoneEvents.has(phone) ? s.phoneEvents[phone] : s.phoneEvents[-1];
    p.messageText = tapiMessageText(code, false);
    p.operationName = operationName;
    p.resultCode = code;
    // The event is raised for -1 whenever the phone is unknown.
    raiseEvent(TelwickEvent::PHONEOnTapiMessage, s.phoneEvents.has(phone) ? phone : -1);
    // State is fetched again because the host's handler ran in between.
    TelwickState& after = state();
    // Only a known phone is logged; -1 never is.
    if (phone >= 0 && after.phoneEvents.has(phone)) {
        const LineEventRecord& shown = after.phoneEvents[phone];
        logPhoneEvent(phone, 0x1, "OnTapiMessage",
                      {{9, shown.messageText}, {10, QString::number(shown.resultCode)}, {11, shown.operationName}});
    }
}

void PhoneCallBack(DWORD hDevice, DWORD dwMessage, tapi::DWORD_PTR dwCallbackInstance, tapi::DWORD_PTR dwParam1,
                   tapi::DWORD_PTR dwParam2, tapi::DWORD_PTR dwParam3)
{
    // With events off nothing is traced or handled, PHONE_REPLY included, so the pending entries
    // of such replies stay in use.
    if (!state().eventsEnabled)
        return;
    traceCallback("PhoneCallBack", hDevice, dwMessage, dwCallbackInstance, dwParam1, dwParam2, dwParam3);
    // The callback instance is taken as the line device id; a message whose id names no line is
    // dropped after tracing.
    const auto device = static_cast<qint32>(dwCallbackInstance);
    if (!isLineDevice(device))
        return;
    const auto p1 = static_cast<DWORD>(dwParam1), p2 = static_cast<DWORD>(dwParam2), p3 = static_cast<DWORD>(dwParam3);
    switch (dwMessage) {
    case tapi::PHONE_BUTTON:
        phoneButton(lineEvents(device), p1, p2, p3);
        return;
    case tapi::PHONE_REPLY: {
        // Defaults used when no live entry matches: the reply then goes to this device, named by
        // its request id.
        qint32 replyDevice = device;
        quint32 call = 0;
        TelwickState& s = state();
        // Without the pending table the request id in decimal names the operation.
        const QString operation = s.pending ? s.pending->takeRequest(static_cast<qint32>(p1), replyDevice, call)
                                            : QString::number(static_cast<qint32>(p1));
        const auto result = static_cast<qint32>(p2);
        // Any non-negative reply result is reported as success; a negative one is reported as it
        // is.
        reportTapiMessage(result >= 0 ? code(TapiMessageCode::SUCCESS) : result, operation, replyDevice, 0);
        return;
    }
    case tapi::PHONE_STATE:
        phoneState(lineEvents(device), p1, p2);
        return;
    default:
        return;
    }
}

void PHONE_PhoneCallBack(DWORD hDevice, DWORD dwMessage, tapi::DWORD_PTR dwCallbackInstance, tapi::DWORD_PTR dwParam1,
                         tapi::DWORD_PTR dwParam2, tapi::DWORD_PTR dwParam3)
{
    // Unlike PhoneCallBack, this one does not check eventsEnabled.
    traceCallback("PHONE_PhoneCallBack", hDevice, dwMessage, dwCallbackInstance, dwParam1, dwParam2, dwParam3);
    const auto phone = static_cast<qint32>(dwCallbackInstance);
    const auto p1 = static_cast<DWORD>(dwParam1), p2 = static_cast<DWORD>(dwParam2), p3 = static_cast<DWORD>(dwParam3);
    // Replies are handled before the isPhone check, since the pending entry names its own phone;
    // e.g. request 12 recorded by PHONE_PhoneSetLamp for phone 2 is reported for phone 2.
    if (dwMessage == tapi::PHONE_REPLY) {
        qint32 replyPhone = phone;
        quint32 call = 0;
        TelwickState& s = state();
        const QString operation = s.pending ? s.pending->takeRequest(static_cast<qint32>(p1), replyPhone, call)
                                            : QString::number(static_cast<qint32>(p1));
        const auto result = static_cast<qint32>(p2);
        reportPhoneMessage(result >= 0 ? code(TapiMessageCode::SUCCESS) : result, operation, replyPhone);
        return;
    }
    if (!isPhone(phone))
        return;
    if (dwMessage == tapi::PHONE_BUTTON) {
        phoneButton(hostPhoneEvents(phone), p1, p2, p3);
    } else if (dwMessage == tapi::PHONE_STATE && p1 == tapi::PHONESTATE_DEVSPECIFIC) {
        tapi::PHONESTATUS status;
        status.dwTotalSize = kPhoneStatusSize;
        const LONG result = tapi::phoneGetStatus(state().phoneRecords[phone].handle, &status);
        if (result < 0)
            reportTapiMessage(result, QStringLiteral("phoneGetStatus"), phone, 0);
    } else if (dwMessage == tapi::PHONE_STATE) {
        phoneState(hostPhoneEvents(phone), p1, p2);
    }
}

void PHONE_PhoneInit()
{
    TelwickState& s = state();
    s.phoneInitRunning = true;
    // A second init without a shutdown is refused and leaves the tables as they are.
    if (s.hPhoneApp != 0) {
        reportPhoneMessage(code(TapiMessageCode::TAPI_ALREADY_INITIALIZED), QStringLiteral("PHONE_phoneInit"), -1);
        return;
    }
    // The pending table is created once and kept across shutdowns, so replies still waiting after
    // a re-init can still be matched.
    if (!s.pending)
        s.pending.emplace();
    tapi::PHONEINITIALIZEEXPARAMS params;
    params.dwTotalSize = 24;
    params.dwOptions = tapi::PHONEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    DWORD phones = 0;
    DWORD apiVersion = kPhoneApiRequested;
    tapi::HPHONEAPP app = 0;
    const LONG result =
        tapi::phoneInitializeEx(&app, s.hInstance, &PHONE_PhoneCallBack, "Telwick", &phones, &apiVersion, &params);
    // On failure no table is sized, so every host phone id stays refused.
    if (result < 0) {
        reportPhoneMessage(result, QStringLiteral("PHONE_PhoneInit"), -1);
        state().phoneInitRunning = false;
        return;
    }
    TelwickState& after = state();
    after.hPhoneApp = app;
    after.phoneDeviceCount = phones;
    // The tables are rebuilt from the new count, dropping handles, display sizes and event log
    // masks of any earlier session.
    after.phoneVersions.assign(phones, PhoneVersions{});
    after.phoneRecords.assign(phones, PhoneRecord{});
    after.phoneEvents.resize(static_cast<int>(phones));
    for (DWORD phone = 0; phone < phones; ++phone) {
        PhoneVersions& v = after.phoneVersions[phone];
        tapi::PHONEEXTENSIONID ext;
        // Each phone's API version is negotiated within kPhoneApiLow..kPhoneApiHigh, together with
        // its extension id.
        tapi::phoneNegotiateAPIVersion(app, phone, kPhoneApiLow, kPhoneApiHigh, &v.apiVersion, &ext);
        v.extensionId = {ext.dwExtensionID0, ext.dwExtensionID1, ext.dwExtensionID2, ext.dwExtensionID3};
    }
    // A second pass, as extension negotiation needs each phone's API version from the first.
    for (DWORD phone = 0; phone < phones; ++phone) {
        PhoneVersions& v = after.phoneVersions[phone];
        tapi::phoneNegotiateExtVersion(app, phone, v.apiVersion, 0, 0xFFFFFFFF, &v.extVersion);
    }
}

void PHONE_PhoneShutDown()
{
    TelwickState& s = state();
    tapi::phoneShutdown(s.hPhoneApp);
    // Forgotten, so that PHONE_PhoneInit can start the phones again.
    s.hPhoneApp = 0;
    s.phoneInitRunning = false;
    // Handles are zeroed but the tables keep their size, so isPhone still accepts the ids until
    // the next init rebuilds them.
    for (PhoneRecord& r : s.phoneRecords)
        r.handle = 0;
}

void PHONE_PhoneOpen(qint32 phone, qint32 privilege)
{
    const QString operation = QStringLiteral("PHONE_PhoneOpen");
    if (!checkPhone(phone, operation))
        return;
    const PhoneVersions v = versionsOf(phone);
    tapi::HPHONE handle = 0;
    // The callback instance is the phone id, which PHONE_PhoneCallBack reads back as the phone.
    const LONG result =
        tapi::phoneOpen(state().hPhoneApp, static_cast<DWORD>(phone), &handle, v.apiVersion, v.extVersion,
                        static_cast<tapi::DWORD_PTR>(phone), static_cast<DWORD>(privilege));
    // On failure the record keeps the handle it had.
    if (result < 0) {
        reportPhoneMessage(result, operation, phone);
        return;
    }
    PhoneRecord& r = state().phoneRecords[phone];
    r.handle = handle;
    // Asks for every phone state; the button mode and state masks are passed as given.
    tapi::phoneSetStatusMessages(handle, tapi::PHONESTATE_ALL, 0x3F, 0xF);
    // The display size goes with PHONEOnPhoneDisplay.
    tapi::PHONECAPS caps;
    // If the caps query fails, the earlier display size stays.
    if (devCaps(phone, v.apiVersion, v.extVersion, &caps) >= 0) {
        r.displayRows = caps.dwDisplayNumRows;
        r.displayColumns = caps.dwDisplayNumColumns;
    }
    // Success is reported only after the handle and display size are stored, so the handler sees
    // them.
    reportPhoneMessage(code(TapiMessageCode::SUCCESS), operation, phone);
}

void PHONE_PhoneClose(qint32 phone)
{
    const QString operation = QStringLiteral("PHONE_PhoneClose");
    if (!checkPhone(phone, operation))
        return;
    // On failure the handle is kept, so the phone still counts as open.
    const LONG result = tapi::phoneClose(state().phoneRecords[phone].handle);
    if (result >= 0)
        state().phoneRecords[phone].handle = 0;
    reportPhoneMessage(result < 0 ? result : code(TapiMessageCode::SUCCESS), operation, phone);
}

void PHONE_PhoneSetDisplay(qint32 phone, qint32 row, qint32 column, const QString& text)
{
    setDisplay(kHostPhone, "PHONE_PhoneSetDisplay", phone, row, column, text);
}

void PHONE_PhoneSetHookSwitch(qint32 phone, qint32 hookSwitchDev, qint32 hookSwitchMode)
{
    setHookSwitch(kHostPhone, "PHONE_PhoneSetHookSwitch", phone, hookSwitchDev, hookSwitchMode);
}

void PHONE_PhoneSetLamp(qint32 phone, qint32 lampId, qint32 lampMode)
{
    setLamp(kHostPhone, "PHONE_PhoneSetLamp", phone, lampId, lampMode);
}

void PHONE_PhoneSetRing(qint32 phone, qint32 ringMode, qint32 ringVolume)
{
    setRing(kHostPhone, "PHONE_PhoneSetRing", phone, ringMode, ringVolume);
}

void PHONE_PhoneSetVolume(qint32 phone, qint32 hookSwitchDev, qint32 volume)
{
    setVolume(kHostPhone, "PHONE_PhoneSetVolume", phone, hookSwitchDev, volume);
}

void PHONE_setEventLog(qint32 phone, qint32 events)
{
    // Unknown ids are reported and ignored; the mask outlasts open and close but not
    // PHONE_PhoneInit, which rebuilds phoneRecords.
    if (checkPhone(phone, QStringLiteral("PHONE_setEventLog")))
        state().phoneRecords[phone].eventLogMask = static_cast<DWORD>(events);
}

qint32 PHONE_getPhoneFeatures(qint32 phone)
{
    return hostPhoneCaps(phone, "PHONE_getPhoneFeatures", &tapi::PHONECAPS::dwPhoneFeatures);
}

qint32 PHONE_getPhoneStates(qint32 phone)
{
    return hostPhoneCaps(phone, "PHONE_getPhoneStates", &tapi::PHONECAPS::dwPhoneStates);
}

QString PHONE_getPhoneDeviceName(qint32 phone)
{
    const QString operation = QStringLiteral("PHONE_GetPhoneDeviceName");
    if (!checkPhone(phone, operation))
        return QString();
    tapi::PHONECAPS caps;
    // Asked with TAPI version 1.4 and no extension, not the negotiated versions.
    const LONG result = devCaps(phone, tapi::TAPI_VERSION1_4, 0, &caps);
    if (result < 0) {
        reportTapiMessage(result, operation, phone, 0);
        return QString();
    }
    return readText(caps.phoneName);
}

void TapiPhoneSetDisplay(qint32 device, qint32 row, qint32 column, const QString& text)
{
    setDisplay(kLinePhone, "TapiPhoneSetDisplay", device, row, column, text);
}

void TapiPhoneSetHookSwitch(qint32 device, qint32 hookSwitchDev, qint32 hookSwitchMode)
{
    setHookSwitch(kLinePhone, "TapiPhoneSetHookSwitch", device, hookSwitchDev, hookSwitchMode);
}

void TapiPhoneSetLamp(qint32 device, qint32 lampId, qint32 lampMode)
{
    setLamp(kLinePhone, "TapiPhoneSetLamp", device, lampId, lampMode);
}

void TapiPhoneSetRing(qint32 device, qint32 ringMode, qint32 ringVolume)
{
    setRing(kLinePhone, "TapiPhoneSetRing", device, ringMode, ringVolume);
}

void TapiPhoneSetVolume(qint32 device, qint32 hookSwitchDev, qint32 volume)
{
    setVolume(kLinePhone, "TapiPhoneSetVolume", device, hookSwitchDev, volume);
}

qint32 getPhoneButtonInfo(qint32 device, qint32 button)
{
    if (!checkDevice(device, QStringLiteral("getPhoneButtonInfo")))
        return 0;
    tapi::PHONEBUTTONINFO info;
    info.dwTotalSize = kButtonInfoSize;
    // Any TAPI error gives 0 without a report.
    if (tapi::phoneGetButtonInfo(state().lines[device].phoneHandle, static_cast<DWORD>(button), &info) < 0)
        return 0;
    return static_cast<qint32>(info.dwButtonFunction);
}

qint32 getPhoneLamp(qint32 device, qint32 lampId, QVariant& lampState)
{
    if (!checkDevice(device, QStringLiteral("getPhoneLamp")))
        return 0;
    DWORD mode = 0;
    // On failure lampState is narrowed to its int value: a QVariant holding "3" becomes 3, one
    // that is not a number becomes 0; on success it gets the lamp mode.
    if (tapi::phoneGetLamp(state().lines[device].phoneHandle, static_cast<DWORD>(lampId), &mode) < 0)
        lampState = QVariant(lampState.toInt());
    else
        lampState = QVariant(static_cast<qint32>(mode));
    return 0;
}

qint32 getPhoneDisplay(qint32 device, QString& display)
{
    if (!checkDevice(device, QStringLiteral("getPhoneDisplay")))
        return 0;
    tapi::VARSTRING buffer;
    buffer.dwTotalSize = kDisplaySize;
    const LONG result = tapi::phoneGetDisplay(state().lines[device].phoneHandle, &buffer);
    QString text;
    // `display` keeps its value on error or an unknown string format; the TAPI result is returned
    // either way.
    if (result >= 0 && displayText(buffer.dwStringFormat, buffer.string, &text))
        display = text;
    return result;
}

qint32 getPhoneStates(qint32 device)
{
    return linePhoneCaps(device, "getPhoneStates", &tapi::PHONECAPS::dwPhoneStates);
}

qint32 getPhoneFeatures(qint32 device)
{
    return linePhoneCaps(device, "getPhoneFeatures", &tapi::PHONECAPS::dwPhoneFeatures);
}

} // namespace modTelwick
