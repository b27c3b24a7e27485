// The phone functions of the TAPI layer, served by the SimTapi provider.

#include "platform/ansi/Ansi.h"
#include "platform/tapi/SimTapiData.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiFamily.h"

#include <QObject>

namespace tapi {

using namespace sim;

namespace {

// Returns the device index of an open phone handle, or -1 when the handle is unknown. Each
// function uses it to tag its journal entry before its own body has checked the handle, so a bad
// handle still gets logged under -1 and is then rejected inside the body.
int deviceOfPhone(HPHONE h)
{
    const Data::PhoneOpen* open = data().phoneOpenOf(h);
    return open ? static_cast<int>(open->device) : -1;
}

// The phone a query reads, and the caller's structure it fills, which must hold the fixed part.
template <typename S> LONG checkPhoneQuery(HPHONE h, const S* s, const Data::PhoneOpen** open)
{
    *open = data().phoneOpenOf(h);
    // The open record is written through the out-pointer before any check. The handle is tested
    // before the structure, so a call with both a bad handle and a bad structure reports
    // PHONEERR_INVALPHONEHANDLE.
    if (!*open)
        return PHONEERR_INVALPHONEHANDLE;
    return checkStructure(kPhones, s);
}

// The phone of a handle, for functions that change it: only the owner may.
LONG ownedPhone(HPHONE h, Data::PhoneOpen** open)
{
    *open = data().phoneOpenOf(h);
    // An unknown handle gives PHONEERR_INVALPHONEHANDLE with *open left null.
    if (!*open)
        return PHONEERR_INVALPHONEHANDLE;
    // The privilege is tested as a bit, so a monitor open gets PHONEERR_NOTOWNER, but *open stays
    // set to its record.
    return ((*open)->privilege & PHONEPRIVILEGE_OWNER) ? 0 : PHONEERR_NOTOWNER;
}

// Renders the device display as the bytes a caller receives. The text is padded with spaces, or
// cut, to exactly rows × columns cells. It is then encoded either through the ANSI code page or as
// two bytes per UTF-16 code unit.
QByteArray displayBytes(const Data::PhoneDev& dev)
{
    // For example, a 2 × 20 display gives 40 cells: 40 bytes when ANSI, 80 bytes when Unicode.
    const int cells = static_cast<int>(dev.cfg.displayRows * dev.cfg.displayColumns);
    // With the truncate argument true, text longer than the cell count is cut, so the length is
    // always exactly cells.
    const QString text = dev.display.leftJustified(cells, QLatin1Char(' '), true);
    if (!dev.cfg.unicodeDisplay)
        return ansi::fromUnicode(text);
    QByteArray bytes;
    // Each QChar is one UTF-16 code unit, written low byte first and then high byte
    // (little-endian), so a surrogate pair becomes four bytes.
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

// Registers a phone application through the startup path shared with the other families, selected
// by kPhones; the callback is moved into it.
LONG phoneInitializeEx(HPHONEAPP* lphPhoneApp, HINSTANCE hInstance, PHONECALLBACK lpfnCallback,
                       LPCSTR lpszFriendlyAppName, DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion,
                       PHONEINITIALIZEEXPARAMS* lpPhoneInitializeExParams)
{
    return startUp(kPhones, lphPhoneApp, hInstance, std::move(lpfnCallback), lpszFriendlyAppName, lpdwNumDevs,
                   lpdwAPIVersion, lpPhoneInitializeExParams);
}

// Ends a phone application through the shared shutdown path for the kPhones family.
LONG phoneShutdown(HPHONEAPP hPhoneApp)
{
    return shutDown(kPhones, hPhoneApp);
}

// API version negotiation for a phone device, handled by the family-generic negotiateApi.
LONG phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                              DWORD* lpdwAPIVersion, PHONEEXTENSIONID* lpExtensionID)
{
    return negotiateApi(kPhones, hPhoneApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion,
                        lpExtensionID);
}

// Extension version negotiation for a phone device, handled by the family-generic negotiateExt.
LONG phoneNegotiateExtVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                              DWORD dwExtHighVersion, DWORD* lpdwExtVersion)
{
    return negotiateExt(kPhones, hPhoneApp, dwDeviceID, dwAPIVersion, dwExtLowVersion, dwExtHighVersion,
                        lpdwExtVersion);
}

// Opens a phone device and hands out a new handle. The checks run in a fixed order that decides
// which error wins: application and device, then the out-pointer, then versions, then privilege,
// then single ownership. The caller's handle is written only when every check passes.
LONG phoneOpen(HPHONEAPP hPhoneApp, DWORD dwDeviceID, HPHONE* lphPhone, DWORD dwAPIVersion, DWORD dwExtVersion,
               DWORD_PTR dwCallbackInstance, DWORD dwPrivilege)
{
    // The callback instance is widened to qulonglong so that a pointer-sized value fits in a
    // QVariant on both 32- and 64-bit builds.
    const Data::Entry::Args args = {
        {"hPhoneApp", hPhoneApp},
        {"dwDeviceID", dwDeviceID},
        {"lphPhone", ptrArg(lphPhone)},
        {"dwAPIVersion", dwAPIVersion},
        {"dwExtVersion", dwExtVersion},
        {"dwCallbackInstance", QVariant::fromValue(static_cast<qulonglong>(dwCallbackInstance))},
        {"dwPrivilege", dwPrivilege}};
    return data().journalled("phoneOpen", args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        if (const LONG r = checkAppDevice(kPhones, hPhoneApp, dwDeviceID))
            return r;
        if (!lphPhone)
            return PHONEERR_INVALPOINTER;
        if (const LONG r = checkVersions(kPhones, dwDeviceID, dwAPIVersion, dwExtVersion))
            return r;
        // The privilege must be exactly one of owner or monitor; a value combining both bits is
        // rejected here.
        if (dwPrivilege != PHONEPRIVILEGE_OWNER && dwPrivilege != PHONEPRIVILEGE_MONITOR)
            return PHONEERR_INVALPRIVILEGE;
        // Only one owner open is allowed per device, while any number of monitor opens may
        // coexist. A second owner open gets PHONEERR_INUSE.
        if (dwPrivilege == PHONEPRIVILEGE_OWNER)
            for (const auto& o : d.phoneOpens)
                if (o.device == dwDeviceID && (o.privilege & PHONEPRIVILEGE_OWNER))
                    return PHONEERR_INUSE;
        Data::PhoneOpen open;
        // Handles come from a counter that is post-incremented, so each open gets a new value; the
        // map is keyed by that handle.
        open.handle = d.nextPhone++;
        open.app = hPhoneApp;
        open.device = dwDeviceID;
        open.instance = dwCallbackInstance;
        open.privilege = dwPrivilege;
        open.apiVersion = dwAPIVersion;
        open.extVersion = dwExtVersion;
        d.phoneOpens.insert(open.handle, open);
        *lphPhone = open.handle;
        return 0;
    });
}

LONG phoneClose(HPHONE hPhone)
{
    return data().journalled("phoneClose", {{"hPhone", hPhone}}, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        if (!d.phoneOpenOf(hPhone))
            return PHONEERR_INVALPHONEHANDLE;
        // The record is removed through Data, which owns the open table.
        d.closePhoneOpen(hPhone, false);
        return 0;
    });
}

// Stores the status-message filters on this one open rather than on the device, so each open of
// the same phone keeps its own filters. Any open may set them, with no owner check.
LONG phoneSetStatusMessages(HPHONE hPhone, DWORD dwPhoneStates, DWORD dwButtonModes, DWORD dwButtonStates)
{
    const Data::Entry::Args args = {{"hPhone", hPhone},
                                    {"dwPhoneStates", dwPhoneStates},
                                    {"dwButtonModes", dwButtonModes},
                                    {"dwButtonStates", dwButtonStates}};
    return data().journalled("phoneSetStatusMessages", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        Data::PhoneOpen* open = d.phoneOpenOf(hPhone);
        if (!open)
            return PHONEERR_INVALPHONEHANDLE;
        // Any bit outside PHONESTATE_ALL is rejected, and so is any button-mode bit above the low
        // six or any button-state bit above the low four. A rejected call leaves all three filters
        // unchanged.
        if (dwPhoneStates & ~PHONESTATE_ALL)
            return PHONEERR_INVALPHONESTATE;
        if (dwButtonModes & ~0x3Fu)
            return PHONEERR_INVALBUTTONMODE;
        if (dwButtonStates & ~0xFu)
            return PHONEERR_INVALBUTTONSTATE;
        open->phoneStates = dwPhoneStates;
        open->buttonModes = dwButtonModes;
        open->buttonStates = dwButtonStates;
        return 0;
    });
}

// Fills PHONECAPS from the device configuration. It takes a device ID rather than a handle, so it
// checks the application and device directly, then the versions, then the caller's structure.
LONG phoneGetDevCaps(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                     PHONECAPS* lpPhoneCaps)
{
    const Data::Entry::Args args = {{"hPhoneApp", hPhoneApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAPIVersion", dwAPIVersion},
                                    {"dwExtVersion", dwExtVersion},
                                    {"lpPhoneCaps", size(lpPhoneCaps)}};
    return data().journalled("phoneGetDevCaps", args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        if (const LONG r = checkAppDevice(kPhones, hPhoneApp, dwDeviceID))
            return r;
        if (const LONG r = checkVersions(kPhones, dwDeviceID, dwAPIVersion, dwExtVersion))
            return r;
        if (const LONG r = checkStructure(kPhones, lpPhoneCaps))
            return r;
        const SimPhoneConfig& cfg = d.phones[static_cast<int>(dwDeviceID)].cfg;
        PHONECAPS c;
        // The caller's dwTotalSize is carried into the local copy because the whole structure is
        // overwritten by the assignment at the end.
        c.dwTotalSize = lpPhoneCaps->dwTotalSize;
        c.providerInfo = tapiText(cfg.provider);
        c.phoneInfo = tapiText(cfg.phoneInfo);
        c.dwPermanentPhoneID = cfg.permanentPhoneId;
        c.phoneName = tapiText(cfg.name);
        c.dwPhoneStates = cfg.phoneStates;
        c.dwHookSwitchDevs = cfg.hookSwitchDevs;
        const DWORD hookModes = PHONEHOOKSWITCHMODE_ONHOOK | PHONEHOOKSWITCHMODE_MICSPEAKER;
        // Each hook-switch device that the configuration lists gets on-hook and mic-and-speaker
        // modes; an absent device gets 0.
        c.dwHandsetHookSwitchModes = cfg.hookSwitchDevs & PHONEHOOKSWITCHDEV_HANDSET ? hookModes : 0;
        c.dwSpeakerHookSwitchModes = cfg.hookSwitchDevs & PHONEHOOKSWITCHDEV_SPEAKER ? hookModes : 0;
        c.dwHeadsetHookSwitchModes = cfg.hookSwitchDevs & PHONEHOOKSWITCHDEV_HEADSET ? hookModes : 0;
        // The volume flags reuse the configured hook-switch device mask, so every present device
        // is reported as volume-capable.
        c.dwVolumeFlags = cfg.hookSwitchDevs;
        c.dwDisplayNumRows = cfg.displayRows;
        c.dwDisplayNumColumns = cfg.displayColumns;
        c.dwNumRingModes = cfg.numRingModes;
        c.dwNumButtonLamps = cfg.numLamps;
        // The three per-lamp arrays have one entry per configured lamp: mode FEATURE, function 0,
        // and the same three allowed lamp modes.
        c.buttonModes.assign(cfg.numLamps, PHONEBUTTONMODE_FEATURE);
        c.buttonFunctions.assign(cfg.numLamps, 0);
        c.lampModes.assign(cfg.numLamps, PHONELAMPMODE_OFF | PHONELAMPMODE_STEADY | PHONELAMPMODE_FLASH);
        // The device-class list holds one name followed by two NULs: one ends the name and one
        // ends the list.
        c.deviceClasses = QByteArray("tapi/phone") + '\0' + '\0';
        c.dwPhoneFeatures = cfg.phoneFeatures;
        // The variable part is the byte size of the three strings plus the class list, plus three
        // DWORD arrays of numLamps entries each; with 4 lamps the arrays add 3 × 4 × 4 = 48 bytes.
        const qsizetype variable = c.providerInfo.size() + c.phoneInfo.size() + c.phoneName.size() +
                                   c.deviceClasses.size() + static_cast<qsizetype>(3 * cfg.numLamps * sizeof(DWORD));
        // When the caller's buffer cannot hold the variable part, every variable field is dropped,
        // yet the call still returns 0 with the fixed part filled.
        if (!fitsVariable(&c, variable)) {
            c.providerInfo.clear();
            c.phoneInfo.clear();
            c.phoneName.clear();
            c.deviceClasses.clear();
            c.buttonModes.clear();
            c.buttonFunctions.clear();
            c.lampModes.clear();
        }
        *lpPhoneCaps = c;
        return 0;
    });
}

// Any open, owner or monitor, may read the status. The counts cover every open of the same device,
// including this one.
LONG phoneGetStatus(HPHONE hPhone, PHONESTATUS* lpPhoneStatus)
{
    return data().journalled(
        "phoneGetStatus", {{"hPhone", hPhone}, {"lpPhoneStatus", size(lpPhoneStatus)}}, deviceOfPhone(hPhone),
        [&](Data& d) -> LONG {
            const Data::PhoneOpen* open = nullptr;
            if (const LONG r = checkPhoneQuery(hPhone, lpPhoneStatus, &open))
                return r;
            const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
            PHONESTATUS s;
            s.dwTotalSize = lpPhoneStatus->dwTotalSize;
            // The status flags are always CONNECTED.
            s.dwStatusFlags = PHONESTATUSFLAGS_CONNECTED;
            for (const auto& o : d.phoneOpens) {
                if (o.device != open->device)
                    continue;
                if (o.privilege & PHONEPRIVILEGE_OWNER)
                    ++s.dwNumOwners;
                else
                    ++s.dwNumMonitors;
            }
            s.dwRingMode = dev.ringMode;
            s.dwRingVolume = dev.ringVolume;
            s.dwHandsetHookSwitchMode = dev.hookHandset;
            s.dwHandsetVolume = dev.volHandset;
            s.dwSpeakerHookSwitchMode = dev.hookSpeaker;
            s.dwSpeakerVolume = dev.volSpeaker;
            s.dwHeadsetHookSwitchMode = dev.hookHeadset;
            s.dwHeadsetVolume = dev.volHeadset;
            s.display = displayBytes(dev);
            // The lamp modes are copied in lamp order from the device's current lamps array.
            s.lampModes.assign(dev.lamps.begin(), dev.lamps.end());
            s.dwPhoneFeatures = dev.cfg.phoneFeatures;
            // Display and lamps are dropped together when they do not fit, and the call still
            // succeeds.
            if (!fitsVariable(&s, s.display.size() + static_cast<qsizetype>(s.lampModes.size() * sizeof(DWORD)))) {
                s.display.clear();
                s.lampModes.clear();
            }
            *lpPhoneStatus = s;
            return 0;
        });
}

LONG phoneGetDisplay(HPHONE hPhone, VARSTRING* lpDisplay)
{
    return data().journalled("phoneGetDisplay", {{"hPhone", hPhone}, {"lpDisplay", size(lpDisplay)}},
                             deviceOfPhone(hPhone), [&](Data& d) -> LONG {
                                 const Data::PhoneOpen* open = nullptr;
                                 if (const LONG r = checkPhoneQuery(hPhone, lpDisplay, &open))
                                     return r;
                                 const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
                                 VARSTRING v;
                                 v.dwTotalSize = lpDisplay->dwTotalSize;
                                 // The string format is chosen by the same unicodeDisplay flag
                                 // that decides how displayBytes encodes the text, so the two stay
                                 // consistent.
                                 v.dwStringFormat = dev.cfg.unicodeDisplay ? STRINGFORMAT_UNICODE : STRINGFORMAT_ASCII;
                                 v.string = displayBytes(dev);
                                 if (!fitsVariable(&v, v.string.size()))
                                     v.string.clear();
                                 *lpDisplay = v;
                                 return 0;
                             });
}

// Any open may read a lamp. The lamp ID is checked before the pointer, so a bad ID with a null
// pointer reports PHONEERR_INVALBUTTONLAMPID.
LONG phoneGetLamp(HPHONE hPhone, DWORD dwButtonLampID, DWORD* lpdwLampMode)
{
    const Data::Entry::Args args = {
        {"hPhone", hPhone}, {"dwButtonLampID", dwButtonLampID}, {"lpdwLampMode", ptrArg(lpdwLampMode)}};
    return data().journalled("phoneGetLamp", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        const Data::PhoneOpen* open = d.phoneOpenOf(hPhone);
        if (!open)
            return PHONEERR_INVALPHONEHANDLE;
        const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
        if (dwButtonLampID >= static_cast<DWORD>(dev.lamps.size()))
            return PHONEERR_INVALBUTTONLAMPID;
        if (!lpdwLampMode)
            return PHONEERR_INVALPOINTER;
        *lpdwLampMode = dev.lamps[static_cast<int>(dwButtonLampID)];
        return 0;
    });
}

// The button ID is bounded by the buttonStates array, not by the lamps array, and it is checked
// before the caller's structure.
LONG phoneGetButtonInfo(HPHONE hPhone, DWORD dwButtonLampID, PHONEBUTTONINFO* lpButtonInfo)
{
    const Data::Entry::Args args = {
        {"hPhone", hPhone}, {"dwButtonLampID", dwButtonLampID}, {"lpButtonInfo", size(lpButtonInfo)}};
    return data().journalled("phoneGetButtonInfo", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        const Data::PhoneOpen* open = d.phoneOpenOf(hPhone);
        if (!open)
            return PHONEERR_INVALPHONEHANDLE;
        const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
        if (dwButtonLampID >= static_cast<DWORD>(dev.buttonStates.size()))
            return PHONEERR_INVALBUTTONLAMPID;
        if (const LONG r = checkStructure(kPhones, lpButtonInfo))
            return r;
        PHONEBUTTONINFO b;
        b.dwTotalSize = lpButtonInfo->dwTotalSize;
        b.dwButtonMode = PHONEBUTTONMODE_FEATURE;
        // The function is the zero-based ID plus one, while the text keeps the zero-based ID: for
        // ID 0 the function is 1 and the text is "Key 0".
        b.dwButtonFunction = dwButtonLampID + 1;
        b.buttonText = tapiText(QStringLiteral("Key %1").arg(dwButtonLampID));
        b.dwButtonState = dev.buttonStates[static_cast<int>(dwButtonLampID)];
        if (!fitsVariable(&b, b.buttonText.size()))
            b.buttonText.clear();
        *lpButtonInfo = b;
        return 0;
    });
}

// Writes text into the display starting at a row and column, for the owner only. The bytes are
// copied at once, so the closure run by startRequest does not depend on the caller's buffer.
LONG phoneSetDisplay(HPHONE hPhone, DWORD dwRow, DWORD dwColumn, LPCSTR lpsDisplay, DWORD dwSize)
{
    const QByteArray bytes = lpsDisplay ? QByteArray(lpsDisplay, dwSize) : QByteArray();
    const Data::Entry::Args args = {{"hPhone", hPhone},
                                    {"dwRow", dwRow},
                                    {"dwColumn", dwColumn},
                                    {"lpsDisplay", lpsDisplay ? QVariant(ansi::toUnicode(bytes)) : QVariant("NULL")},
                                    {"dwSize", dwSize}};
    return data().journalled("phoneSetDisplay", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        Data::PhoneOpen* open = nullptr;
        if (const LONG r = ownedPhone(hPhone, &open))
            return r;
        const SimPhoneConfig& cfg = d.phones[static_cast<int>(open->device)].cfg;
        if (dwRow >= cfg.displayRows || dwColumn >= cfg.displayColumns)
            return PHONEERR_INVALPARAM;
        // A null text pointer is accepted only with a zero size. That request still runs, sending
        // PHONESTATE_DISPLAY without changing any cell.
        if (!lpsDisplay && dwSize)
            return PHONEERR_INVALPOINTER;
        const DWORD device = open->device;
        // The closure captures the device index and the byte copy by value, not the open record,
        // and looks the device up again through data() when it runs.
        return startRequest(kPhones, "phoneSetDisplay", *open, [device, dwRow, dwColumn, bytes] {
            Data::PhoneDev& dev = data().phones[static_cast<int>(device)];
            const int cells = static_cast<int>(dev.cfg.displayRows * dev.cfg.displayColumns);
            QString text = dev.display.leftJustified(cells, QLatin1Char(' '), true);
            // The text is laid out in row-major order. On a 2 × 20 display, row 1 column 5 gives
            // start 25, and at most 40 − 25 = 15 characters are written. Text longer than the rest
            // of a row runs on into the next row and is cut only at the end of the display.
            const int start = static_cast<int>(dwRow * dev.cfg.displayColumns + dwColumn);
            const QString fresh = ansi::toUnicode(bytes).left(cells - start);
            text.replace(start, fresh.size(), fresh);
            dev.display = text;
            data().phoneStateToOpens(device, PHONESTATE_DISPLAY, 0);
            return 0;
        });
    });
}

// Sets one lamp's mode, for the owner only; the new mode is applied by the request closure, which
// then sends PHONESTATE_LAMP with the lamp ID.
LONG phoneSetLamp(HPHONE hPhone, DWORD dwButtonLampID, DWORD dwLampMode)
{
    const Data::Entry::Args args = {{"hPhone", hPhone}, {"dwButtonLampID", dwButtonLampID}, {"dwLampMode", dwLampMode}};
    return data().journalled("phoneSetLamp", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        Data::PhoneOpen* open = nullptr;
        if (const LONG r = ownedPhone(hPhone, &open))
            return r;
        if (dwButtonLampID >= static_cast<DWORD>(d.phones[static_cast<int>(open->device)].lamps.size()))
            return PHONEERR_INVALBUTTONLAMPID;
        // The mode must be exactly one bit, no higher than PHONELAMPMODE_UNKNOWN: 0 fails, and 3
        // fails because 3 & 2 is nonzero.
        if (!dwLampMode || (dwLampMode & (dwLampMode - 1)) || dwLampMode > PHONELAMPMODE_UNKNOWN)
            return PHONEERR_INVALLAMPMODE;
        const DWORD device = open->device;
        return startRequest(kPhones, "phoneSetLamp", *open, [device, dwButtonLampID, dwLampMode] {
            data().phones[static_cast<int>(device)].lamps[static_cast<int>(dwButtonLampID)] = dwLampMode;
            data().phoneStateToOpens(device, PHONESTATE_LAMP, dwButtonLampID);
            return 0;
        });
    });
}

// Sets ring mode and ring volume, for the owner only.
LONG phoneSetRing(HPHONE hPhone, DWORD dwRingMode, DWORD dwVolume)
{
    const Data::Entry::Args args = {{"hPhone", hPhone}, {"dwRingMode", dwRingMode}, {"dwVolume", dwVolume}};
    return data().journalled("phoneSetRing", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        Data::PhoneOpen* open = nullptr;
        if (const LONG r = ownedPhone(hPhone, &open))
            return r;
        // Valid ring modes run from 0 to numRingModes inclusive, and the volume from 0 to 0xFFFF.
        if (dwRingMode > d.phones[static_cast<int>(open->device)].cfg.numRingModes)
            return PHONEERR_INVALRINGMODE;
        if (dwVolume > 0xFFFF)
            return PHONEERR_INVALPARAM;
        const DWORD device = open->device;
        return startRequest(kPhones, "phoneSetRing", *open, [device, dwRingMode, dwVolume] {
            Data::PhoneDev& dev = data().phones[static_cast<int>(device)];
            // The change is tested before the assignment. RINGMODE is always reported, with the
            // mode as its parameter, while RINGVOLUME is reported only when the volume actually
            // differs.
            const bool volumeChanged = dev.ringVolume != dwVolume;
            dev.ringMode = dwRingMode;
            dev.ringVolume = dwVolume;
            data().phoneStateToOpens(device, PHONESTATE_RINGMODE, dwRingMode);
            if (volumeChanged)
                data().phoneStateToOpens(device, PHONESTATE_RINGVOLUME, 0);
            return 0;
        });
    });
}

// Sets one mode on one or more hook-switch devices, for the owner only.
LONG phoneSetHookSwitch(HPHONE hPhone, DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode)
{
    const Data::Entry::Args args = {
        {"hPhone", hPhone}, {"dwHookSwitchDevs", dwHookSwitchDevs}, {"dwHookSwitchMode", dwHookSwitchMode}};
    return data().journalled("phoneSetHookSwitch", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        Data::PhoneOpen* open = nullptr;
        if (const LONG r = ownedPhone(hPhone, &open))
            return r;
        const SimPhoneConfig& cfg = d.phones[static_cast<int>(open->device)].cfg;
        // The device mask must be nonzero and may contain only devices the configuration lists;
        // the mode must be exactly one of the four listed values.
        if (!dwHookSwitchDevs || (dwHookSwitchDevs & ~cfg.hookSwitchDevs))
            return PHONEERR_INVALHOOKSWITCHDEV;
        if (dwHookSwitchMode != PHONEHOOKSWITCHMODE_ONHOOK && dwHookSwitchMode != PHONEHOOKSWITCHMODE_MIC &&
            dwHookSwitchMode != PHONEHOOKSWITCHMODE_SPEAKER && dwHookSwitchMode != PHONEHOOKSWITCHMODE_MICSPEAKER)
            return PHONEERR_INVALHOOKSWITCHMODE;
        const int phone = static_cast<int>(open->device);
        return startRequest(kPhones, "phoneSetHookSwitch", *open, [phone, dwHookSwitchDevs, dwHookSwitchMode] {
            // Each requested device bit is applied separately through the SimTapi provider's
            // setHookSwitch, rather than by writing the device record here.
            for (const DWORD dev : {PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET})
                if (dwHookSwitchDevs & dev)
                    SimTapi::instance().setHookSwitch(phone, dev, dwHookSwitchMode);
            return 0;
        });
    });
}

// Sets the volume of exactly one hook-switch device, for the owner only.
LONG phoneSetVolume(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwVolume)
{
    const Data::Entry::Args args = {{"hPhone", hPhone}, {"dwHookSwitchDev", dwHookSwitchDev}, {"dwVolume", dwVolume}};
    return data().journalled("phoneSetVolume", args, deviceOfPhone(hPhone), [&](Data& d) -> LONG {
        Data::PhoneOpen* open = nullptr;
        if (const LONG r = ownedPhone(hPhone, &open))
            return r;
        const SimPhoneConfig& cfg = d.phones[static_cast<int>(open->device)].cfg;
        // A combined mask is rejected even when every bit in it is configured, and so is a single
        // device the phone lacks.
        if ((dwHookSwitchDev != PHONEHOOKSWITCHDEV_HANDSET && dwHookSwitchDev != PHONEHOOKSWITCHDEV_SPEAKER &&
             dwHookSwitchDev != PHONEHOOKSWITCHDEV_HEADSET) ||
            !(cfg.hookSwitchDevs & dwHookSwitchDev))
            return PHONEERR_INVALHOOKSWITCHDEV;
        if (dwVolume > 0xFFFF)
            return PHONEERR_INVALPARAM;
        const DWORD device = open->device;
        return startRequest(kPhones, "phoneSetVolume", *open, [device, dwHookSwitchDev, dwVolume] {
            Data::PhoneDev& dev = data().phones[static_cast<int>(device)];
            // The state starts as handset volume and is replaced for speaker or headset, so
            // exactly one volume event is sent per request.
            DWORD state = PHONESTATE_HANDSETVOLUME;
            if (dwHookSwitchDev == PHONEHOOKSWITCHDEV_HANDSET) {
                dev.volHandset = dwVolume;
            } else if (dwHookSwitchDev == PHONEHOOKSWITCHDEV_SPEAKER) {
                dev.volSpeaker = dwVolume;
                state = PHONESTATE_SPEAKERVOLUME;
            } else {
                dev.volHeadset = dwVolume;
                state = PHONESTATE_HEADSETVOLUME;
            }
            data().phoneStateToOpens(device, state, 0);
            return 0;
        });
    });
}

} // namespace tapi
