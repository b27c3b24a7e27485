// The phone functions of the TAPI layer, served by the SimTapi provider.

#include "platform/ansi/Ansi.h"
#include "platform/tapi/SimTapiData.h"
#include "platform/tapi/Tapi.h"

#include <QObject>

namespace tapi {

namespace {

using Data = SimTapi::Data;

Data& data()
{
    return SimTapi::instance().data();
}

// A caller's structure in the journal: its total size, or NULL.
template <typename S> QVariant size(const S* p)
{
    return p ? QVariant(p->dwTotalSize) : QVariant(QStringLiteral("NULL"));
}

int deviceOfPhone(HPHONE h)
{
    const Data::PhoneOpen* open = data().phoneOpenOf(h);
    return open ? static_cast<int>(open->device) : -1;
}

LONG checkApp(HPHONEAPP app)
{
    const auto it = data().apps.find(app);
    return it == data().apps.end() || !it->phone ? PHONEERR_INVALAPPHANDLE : 0;
}

LONG checkDevice(DWORD device)
{
    if (device >= static_cast<DWORD>(data().phones.size()))
        return PHONEERR_BADDEVICEID;
    return data().phones[static_cast<int>(device)].removed ? PHONEERR_NODEVICE : 0;
}

// A request of an application about one of the devices.
LONG checkAppDevice(HPHONEAPP app, DWORD device)
{
    if (const LONG r = checkApp(app))
        return r;
    return checkDevice(device);
}

LONG checkVersions(DWORD device, DWORD api, DWORD ext)
{
    const SimPhoneConfig& cfg = data().phones[static_cast<int>(device)].cfg;
    if (api < cfg.apiLow || api > qMin(cfg.apiHigh, TAPI_CURRENT_VERSION))
        return PHONEERR_INCOMPATIBLEAPIVERSION;
    if (ext != 0 && (ext < cfg.extLow || ext > cfg.extHigh))
        return PHONEERR_INCOMPATIBLEEXTVERSION;
    return 0;
}

// The phone a query reads, and the caller's structure it fills, which must hold the fixed part.
template <typename S> LONG checkPhoneQuery(HPHONE h, const S* s, const Data::PhoneOpen** open)
{
    *open = data().phoneOpenOf(h);
    if (!*open)
        return PHONEERR_INVALPHONEHANDLE;
    if (!s)
        return PHONEERR_INVALPOINTER;
    if (s->dwTotalSize < S::kFixedSize)
        return PHONEERR_STRUCTURETOOSMALL;
    return 0;
}

// The phone of a handle, for functions that change it: only the owner may.
LONG ownedPhone(HPHONE h, Data::PhoneOpen** open)
{
    *open = data().phoneOpenOf(h);
    if (!*open)
        return PHONEERR_INVALPHONEHANDLE;
    return ((*open)->privilege & PHONEPRIVILEGE_OWNER) ? 0 : PHONEERR_NOTOWNER;
}

LONG phoneRequest(const char* function, const Data::PhoneOpen& open, std::function<LONG()> apply)
{
    return data().startRequest(function, true, open.app, open.instance, static_cast<int>(open.device),
                               std::move(apply));
}

QByteArray displayBytes(const Data::PhoneDev& dev)
{
    const int cells = static_cast<int>(dev.cfg.displayRows * dev.cfg.displayColumns);
    const QString text = dev.display.leftJustified(cells, QLatin1Char(' '), true);
    if (!dev.cfg.unicodeDisplay)
        return ansi::fromUnicode(text);
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

LONG phoneInitializeEx(HPHONEAPP* lphPhoneApp, HINSTANCE hInstance, PHONECALLBACK lpfnCallback,
                       LPCSTR lpszFriendlyAppName, DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion,
                       PHONEINITIALIZEEXPARAMS* lpPhoneInitializeExParams)
{
    Data& d = data();
    Data::Entry e(
        d, "phoneInitializeEx",
        {{"lphPhoneApp", ptrArg(lphPhoneApp)},
         {"hInstance", ptrArg(hInstance)},
         {"lpfnCallback", lpfnCallback ? "set" : "NULL"},
         {"lpszFriendlyAppName", fromAnsi(lpszFriendlyAppName)},
         {"lpdwNumDevs", ptrArg(lpdwNumDevs)},
         {"lpdwAPIVersion", lpdwAPIVersion ? QVariant(*lpdwAPIVersion) : QVariant("NULL")},
         {"dwOptions", lpPhoneInitializeExParams ? QVariant(lpPhoneInitializeExParams->dwOptions) : QVariant("NULL")}},
        -1);
    if (e.faulted())
        return e.fault();
    return e.done(d.initializeApp(true, lphPhoneApp, std::move(lpfnCallback), lpszFriendlyAppName, lpdwNumDevs,
                                  lpdwAPIVersion, lpPhoneInitializeExParams));
}

LONG phoneShutdown(HPHONEAPP hPhoneApp)
{
    Data& d = data();
    Data::Entry e(d, "phoneShutdown", {{"hPhoneApp", hPhoneApp}}, -1);
    if (e.faulted())
        return e.fault();
    if (const LONG r = checkApp(hPhoneApp))
        return e.done(r);
    d.shutdownApp(hPhoneApp);
    d.stopServerIfIdle();
    return e.done(0);
}

LONG phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                              DWORD* lpdwAPIVersion, PHONEEXTENSIONID* lpExtensionID)
{
    Data& d = data();
    Data::Entry e(d, "phoneNegotiateAPIVersion",
                  {{"hPhoneApp", hPhoneApp},
                   {"dwDeviceID", dwDeviceID},
                   {"dwAPILowVersion", dwAPILowVersion},
                   {"dwAPIHighVersion", dwAPIHighVersion},
                   {"lpdwAPIVersion", ptrArg(lpdwAPIVersion)},
                   {"lpExtensionID", ptrArg(lpExtensionID)}},
                  static_cast<int>(dwDeviceID));
    if (e.faulted())
        return e.fault();
    if (const LONG r = checkAppDevice(hPhoneApp, dwDeviceID))
        return e.done(r);
    if (!lpdwAPIVersion || !lpExtensionID)
        return e.done(PHONEERR_INVALPOINTER);
    if (!negotiateApiVersion(d.phones[static_cast<int>(dwDeviceID)].cfg, dwAPILowVersion, dwAPIHighVersion,
                             lpdwAPIVersion, lpExtensionID))
        return e.done(PHONEERR_INCOMPATIBLEAPIVERSION);
    return e.done(0);
}

LONG phoneNegotiateExtVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                              DWORD dwExtHighVersion, DWORD* lpdwExtVersion)
{
    Data& d = data();
    Data::Entry e(d, "phoneNegotiateExtVersion",
                  {{"hPhoneApp", hPhoneApp},
                   {"dwDeviceID", dwDeviceID},
                   {"dwAPIVersion", dwAPIVersion},
                   {"dwExtLowVersion", dwExtLowVersion},
                   {"dwExtHighVersion", dwExtHighVersion},
                   {"lpdwExtVersion", ptrArg(lpdwExtVersion)}},
                  static_cast<int>(dwDeviceID));
    if (e.faulted())
        return e.fault();
    if (const LONG r = checkAppDevice(hPhoneApp, dwDeviceID))
        return e.done(r);
    if (!lpdwExtVersion)
        return e.done(PHONEERR_INVALPOINTER);
    if (const LONG r = checkVersions(dwDeviceID, dwAPIVersion, 0))
        return e.done(r);
    const SimPhoneConfig& cfg = d.phones[static_cast<int>(dwDeviceID)].cfg;
    const DWORD version = qMin(dwExtHighVersion, cfg.extHigh);
    if (cfg.extHigh == 0 || dwExtLowVersion > dwExtHighVersion || version < qMax(dwExtLowVersion, cfg.extLow))
        return e.done(PHONEERR_INCOMPATIBLEEXTVERSION);
    *lpdwExtVersion = version;
    return e.done(0);
}

LONG phoneOpen(HPHONEAPP hPhoneApp, DWORD dwDeviceID, HPHONE* lphPhone, DWORD dwAPIVersion, DWORD dwExtVersion,
               DWORD_PTR dwCallbackInstance, DWORD dwPrivilege)
{
    Data& d = data();
    Data::Entry e(d, "phoneOpen",
                  {{"hPhoneApp", hPhoneApp},
                   {"dwDeviceID", dwDeviceID},
                   {"lphPhone", ptrArg(lphPhone)},
                   {"dwAPIVersion", dwAPIVersion},
                   {"dwExtVersion", dwExtVersion},
                   {"dwCallbackInstance", QVariant::fromValue(static_cast<qulonglong>(dwCallbackInstance))},
                   {"dwPrivilege", dwPrivilege}},
                  static_cast<int>(dwDeviceID));
    if (e.faulted())
        return e.fault();
    if (const LONG r = checkAppDevice(hPhoneApp, dwDeviceID))
        return e.done(r);
    if (!lphPhone)
        return e.done(PHONEERR_INVALPOINTER);
    if (const LONG r = checkVersions(dwDeviceID, dwAPIVersion, dwExtVersion))
        return e.done(r);
    if (dwPrivilege != PHONEPRIVILEGE_OWNER && dwPrivilege != PHONEPRIVILEGE_MONITOR)
        return e.done(PHONEERR_INVALPRIVILEGE);
    if (dwPrivilege == PHONEPRIVILEGE_OWNER)
        for (const auto& o : d.phoneOpens)
            if (o.device == dwDeviceID && (o.privilege & PHONEPRIVILEGE_OWNER))
                return e.done(PHONEERR_INUSE);
    Data::PhoneOpen open;
    open.handle = d.nextPhone++;
    open.app = hPhoneApp;
    open.device = dwDeviceID;
    open.instance = dwCallbackInstance;
    open.privilege = dwPrivilege;
    open.apiVersion = dwAPIVersion;
    open.extVersion = dwExtVersion;
    d.phoneOpens.insert(open.handle, open);
    *lphPhone = open.handle;
    return e.done(0);
}

LONG phoneClose(HPHONE hPhone)
{
    Data& d = data();
    Data::Entry e(d, "phoneClose", {{"hPhone", hPhone}}, deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    if (!d.phoneOpenOf(hPhone))
        return e.done(PHONEERR_INVALPHONEHANDLE);
    d.closePhoneOpen(hPhone, false);
    return e.done(0);
}

LONG phoneSetStatusMessages(HPHONE hPhone, DWORD dwPhoneStates, DWORD dwButtonModes, DWORD dwButtonStates)
{
    Data& d = data();
    Data::Entry e(d, "phoneSetStatusMessages",
                  {{"hPhone", hPhone},
                   {"dwPhoneStates", dwPhoneStates},
                   {"dwButtonModes", dwButtonModes},
                   {"dwButtonStates", dwButtonStates}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    Data::PhoneOpen* open = d.phoneOpenOf(hPhone);
    if (!open)
        return e.done(PHONEERR_INVALPHONEHANDLE);
    if (dwPhoneStates & ~PHONESTATE_ALL)
        return e.done(PHONEERR_INVALPHONESTATE);
    if (dwButtonModes & ~0x3Fu)
        return e.done(PHONEERR_INVALBUTTONMODE);
    if (dwButtonStates & ~0xFu)
        return e.done(PHONEERR_INVALBUTTONSTATE);
    open->phoneStates = dwPhoneStates;
    open->buttonModes = dwButtonModes;
    open->buttonStates = dwButtonStates;
    return e.done(0);
}

LONG phoneGetDevCaps(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                     PHONECAPS* lpPhoneCaps)
{
    Data& d = data();
    Data::Entry e(d, "phoneGetDevCaps",
                  {{"hPhoneApp", hPhoneApp},
                   {"dwDeviceID", dwDeviceID},
                   {"dwAPIVersion", dwAPIVersion},
                   {"dwExtVersion", dwExtVersion},
                   {"lpPhoneCaps", size(lpPhoneCaps)}},
                  static_cast<int>(dwDeviceID));
    if (e.faulted())
        return e.fault();
    if (const LONG r = checkAppDevice(hPhoneApp, dwDeviceID))
        return e.done(r);
    if (const LONG r = checkVersions(dwDeviceID, dwAPIVersion, dwExtVersion))
        return e.done(r);
    if (!lpPhoneCaps)
        return e.done(PHONEERR_INVALPOINTER);
    if (lpPhoneCaps->dwTotalSize < PHONECAPS::kFixedSize)
        return e.done(PHONEERR_STRUCTURETOOSMALL);
    const SimPhoneConfig& cfg = d.phones[static_cast<int>(dwDeviceID)].cfg;
    PHONECAPS c;
    c.dwTotalSize = lpPhoneCaps->dwTotalSize;
    c.providerInfo = tapiText(cfg.provider);
    c.phoneInfo = tapiText(cfg.phoneInfo);
    c.dwPermanentPhoneID = cfg.permanentPhoneId;
    c.phoneName = tapiText(cfg.name);
    c.dwPhoneStates = cfg.phoneStates;
    c.dwHookSwitchDevs = cfg.hookSwitchDevs;
    const DWORD hookModes = PHONEHOOKSWITCHMODE_ONHOOK | PHONEHOOKSWITCHMODE_MICSPEAKER;
    c.dwHandsetHookSwitchModes = cfg.hookSwitchDevs & PHONEHOOKSWITCHDEV_HANDSET ? hookModes : 0;
    c.dwSpeakerHookSwitchModes = cfg.hookSwitchDevs & PHONEHOOKSWITCHDEV_SPEAKER ? hookModes : 0;
    c.dwHeadsetHookSwitchModes = cfg.hookSwitchDevs & PHONEHOOKSWITCHDEV_HEADSET ? hookModes : 0;
    c.dwVolumeFlags = cfg.hookSwitchDevs;
    c.dwDisplayNumRows = cfg.displayRows;
    c.dwDisplayNumColumns = cfg.displayColumns;
    c.dwNumRingModes = cfg.numRingModes;
    c.dwNumButtonLamps = cfg.numLamps;
    c.buttonModes.assign(cfg.numLamps, PHONEBUTTONMODE_FEATURE);
    c.buttonFunctions.assign(cfg.numLamps, 0);
    c.lampModes.assign(cfg.numLamps, PHONELAMPMODE_OFF | PHONELAMPMODE_STEADY | PHONELAMPMODE_FLASH);
    c.deviceClasses = QByteArray("tapi/phone") + '\0' + '\0';
    c.dwPhoneFeatures = cfg.phoneFeatures;
    const qsizetype variable = c.providerInfo.size() + c.phoneInfo.size() + c.phoneName.size() +
                               c.deviceClasses.size() + static_cast<qsizetype>(3 * cfg.numLamps * sizeof(DWORD));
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
    return e.done(0);
}

LONG phoneGetStatus(HPHONE hPhone, PHONESTATUS* lpPhoneStatus)
{
    Data& d = data();
    Data::Entry e(d, "phoneGetStatus", {{"hPhone", hPhone}, {"lpPhoneStatus", size(lpPhoneStatus)}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    const Data::PhoneOpen* open = nullptr;
    if (const LONG r = checkPhoneQuery(hPhone, lpPhoneStatus, &open))
        return e.done(r);
    const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
    PHONESTATUS s;
    s.dwTotalSize = lpPhoneStatus->dwTotalSize;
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
    s.lampModes.assign(dev.lamps.begin(), dev.lamps.end());
    s.dwPhoneFeatures = dev.cfg.phoneFeatures;
    if (!fitsVariable(&s, s.display.size() + static_cast<qsizetype>(s.lampModes.size() * sizeof(DWORD)))) {
        s.display.clear();
        s.lampModes.clear();
    }
    *lpPhoneStatus = s;
    return e.done(0);
}

LONG phoneGetDisplay(HPHONE hPhone, VARSTRING* lpDisplay)
{
    Data& d = data();
    Data::Entry e(d, "phoneGetDisplay", {{"hPhone", hPhone}, {"lpDisplay", size(lpDisplay)}}, deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    const Data::PhoneOpen* open = nullptr;
    if (const LONG r = checkPhoneQuery(hPhone, lpDisplay, &open))
        return e.done(r);
    const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
    VARSTRING v;
    v.dwTotalSize = lpDisplay->dwTotalSize;
    v.dwStringFormat = dev.cfg.unicodeDisplay ? STRINGFORMAT_UNICODE : STRINGFORMAT_ASCII;
    v.string = displayBytes(dev);
    if (!fitsVariable(&v, v.string.size()))
        v.string.clear();
    *lpDisplay = v;
    return e.done(0);
}

LONG phoneGetLamp(HPHONE hPhone, DWORD dwButtonLampID, DWORD* lpdwLampMode)
{
    Data& d = data();
    Data::Entry e(d, "phoneGetLamp",
                  {{"hPhone", hPhone}, {"dwButtonLampID", dwButtonLampID}, {"lpdwLampMode", ptrArg(lpdwLampMode)}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    const Data::PhoneOpen* open = d.phoneOpenOf(hPhone);
    if (!open)
        return e.done(PHONEERR_INVALPHONEHANDLE);
    const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
    if (dwButtonLampID >= static_cast<DWORD>(dev.lamps.size()))
        return e.done(PHONEERR_INVALBUTTONLAMPID);
    if (!lpdwLampMode)
        return e.done(PHONEERR_INVALPOINTER);
    *lpdwLampMode = dev.lamps[static_cast<int>(dwButtonLampID)];
    return e.done(0);
}

LONG phoneGetButtonInfo(HPHONE hPhone, DWORD dwButtonLampID, PHONEBUTTONINFO* lpButtonInfo)
{
    Data& d = data();
    Data::Entry e(d, "phoneGetButtonInfo",
                  {{"hPhone", hPhone}, {"dwButtonLampID", dwButtonLampID}, {"lpButtonInfo", size(lpButtonInfo)}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    const Data::PhoneOpen* open = d.phoneOpenOf(hPhone);
    if (!open)
        return e.done(PHONEERR_INVALPHONEHANDLE);
    const Data::PhoneDev& dev = d.phones[static_cast<int>(open->device)];
    if (dwButtonLampID >= static_cast<DWORD>(dev.buttonStates.size()))
        return e.done(PHONEERR_INVALBUTTONLAMPID);
    if (!lpButtonInfo)
        return e.done(PHONEERR_INVALPOINTER);
    if (lpButtonInfo->dwTotalSize < PHONEBUTTONINFO::kFixedSize)
        return e.done(PHONEERR_STRUCTURETOOSMALL);
    PHONEBUTTONINFO b;
    b.dwTotalSize = lpButtonInfo->dwTotalSize;
    b.dwButtonMode = PHONEBUTTONMODE_FEATURE;
    b.dwButtonFunction = dwButtonLampID + 1;
    b.buttonText = tapiText(QStringLiteral("Key %1").arg(dwButtonLampID));
    b.dwButtonState = dev.buttonStates[static_cast<int>(dwButtonLampID)];
    if (!fitsVariable(&b, b.buttonText.size()))
        b.buttonText.clear();
    *lpButtonInfo = b;
    return e.done(0);
}

LONG phoneSetDisplay(HPHONE hPhone, DWORD dwRow, DWORD dwColumn, LPCSTR lpsDisplay, DWORD dwSize)
{
    Data& d = data();
    const QByteArray bytes = lpsDisplay ? QByteArray(lpsDisplay, dwSize) : QByteArray();
    Data::Entry e(d, "phoneSetDisplay",
                  {{"hPhone", hPhone},
                   {"dwRow", dwRow},
                   {"dwColumn", dwColumn},
                   {"lpsDisplay", lpsDisplay ? QVariant(ansi::toUnicode(bytes)) : QVariant("NULL")},
                   {"dwSize", dwSize}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    Data::PhoneOpen* open = nullptr;
    if (const LONG r = ownedPhone(hPhone, &open))
        return e.done(r);
    const SimPhoneConfig& cfg = d.phones[static_cast<int>(open->device)].cfg;
    if (dwRow >= cfg.displayRows || dwColumn >= cfg.displayColumns)
        return e.done(PHONEERR_INVALPARAM);
    if (!lpsDisplay && dwSize)
        return e.done(PHONEERR_INVALPOINTER);
    const DWORD device = open->device;
    return e.done(phoneRequest("phoneSetDisplay", *open, [device, dwRow, dwColumn, bytes] {
        Data::PhoneDev& dev = data().phones[static_cast<int>(device)];
        const int cells = static_cast<int>(dev.cfg.displayRows * dev.cfg.displayColumns);
        QString text = dev.display.leftJustified(cells, QLatin1Char(' '), true);
        const int start = static_cast<int>(dwRow * dev.cfg.displayColumns + dwColumn);
        const QString fresh = ansi::toUnicode(bytes).left(cells - start);
        text.replace(start, fresh.size(), fresh);
        dev.display = text;
        data().phoneStateToOpens(device, PHONESTATE_DISPLAY, 0);
        return 0;
    }));
}

LONG phoneSetLamp(HPHONE hPhone, DWORD dwButtonLampID, DWORD dwLampMode)
{
    Data& d = data();
    Data::Entry e(d, "phoneSetLamp",
                  {{"hPhone", hPhone}, {"dwButtonLampID", dwButtonLampID}, {"dwLampMode", dwLampMode}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    Data::PhoneOpen* open = nullptr;
    if (const LONG r = ownedPhone(hPhone, &open))
        return e.done(r);
    if (dwButtonLampID >= static_cast<DWORD>(d.phones[static_cast<int>(open->device)].lamps.size()))
        return e.done(PHONEERR_INVALBUTTONLAMPID);
    if (!dwLampMode || (dwLampMode & (dwLampMode - 1)) || dwLampMode > PHONELAMPMODE_UNKNOWN)
        return e.done(PHONEERR_INVALLAMPMODE);
    const DWORD device = open->device;
    return e.done(phoneRequest("phoneSetLamp", *open, [device, dwButtonLampID, dwLampMode] {
        data().phones[static_cast<int>(device)].lamps[static_cast<int>(dwButtonLampID)] = dwLampMode;
        data().phoneStateToOpens(device, PHONESTATE_LAMP, dwButtonLampID);
        return 0;
    }));
}

LONG phoneSetRing(HPHONE hPhone, DWORD dwRingMode, DWORD dwVolume)
{
    Data& d = data();
    Data::Entry e(d, "phoneSetRing", {{"hPhone", hPhone}, {"dwRingMode", dwRingMode}, {"dwVolume", dwVolume}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    Data::PhoneOpen* open = nullptr;
    if (const LONG r = ownedPhone(hPhone, &open))
        return e.done(r);
    if (dwRingMode > d.phones[static_cast<int>(open->device)].cfg.numRingModes)
        return e.done(PHONEERR_INVALRINGMODE);
    if (dwVolume > 0xFFFF)
        return e.done(PHONEERR_INVALPARAM);
    const DWORD device = open->device;
    return e.done(phoneRequest("phoneSetRing", *open, [device, dwRingMode, dwVolume] {
        Data::PhoneDev& dev = data().phones[static_cast<int>(device)];
        const bool volumeChanged = dev.ringVolume != dwVolume;
        dev.ringMode = dwRingMode;
        dev.ringVolume = dwVolume;
        data().phoneStateToOpens(device, PHONESTATE_RINGMODE, dwRingMode);
        if (volumeChanged)
            data().phoneStateToOpens(device, PHONESTATE_RINGVOLUME, 0);
        return 0;
    }));
}

LONG phoneSetHookSwitch(HPHONE hPhone, DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode)
{
    Data& d = data();
    Data::Entry e(d, "phoneSetHookSwitch",
                  {{"hPhone", hPhone}, {"dwHookSwitchDevs", dwHookSwitchDevs}, {"dwHookSwitchMode", dwHookSwitchMode}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    Data::PhoneOpen* open = nullptr;
    if (const LONG r = ownedPhone(hPhone, &open))
        return e.done(r);
    const SimPhoneConfig& cfg = d.phones[static_cast<int>(open->device)].cfg;
    if (!dwHookSwitchDevs || (dwHookSwitchDevs & ~cfg.hookSwitchDevs))
        return e.done(PHONEERR_INVALHOOKSWITCHDEV);
    if (dwHookSwitchMode != PHONEHOOKSWITCHMODE_ONHOOK && dwHookSwitchMode != PHONEHOOKSWITCHMODE_MIC &&
        dwHookSwitchMode != PHONEHOOKSWITCHMODE_SPEAKER && dwHookSwitchMode != PHONEHOOKSWITCHMODE_MICSPEAKER)
        return e.done(PHONEERR_INVALHOOKSWITCHMODE);
    const int phone = static_cast<int>(open->device);
    return e.done(phoneRequest("phoneSetHookSwitch", *open, [phone, dwHookSwitchDevs, dwHookSwitchMode] {
        for (const DWORD dev : {PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHDEV_HEADSET})
            if (dwHookSwitchDevs & dev)
                SimTapi::instance().setHookSwitch(phone, dev, dwHookSwitchMode);
        return 0;
    }));
}

LONG phoneSetVolume(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwVolume)
{
    Data& d = data();
    Data::Entry e(d, "phoneSetVolume",
                  {{"hPhone", hPhone}, {"dwHookSwitchDev", dwHookSwitchDev}, {"dwVolume", dwVolume}},
                  deviceOfPhone(hPhone));
    if (e.faulted())
        return e.fault();
    Data::PhoneOpen* open = nullptr;
    if (const LONG r = ownedPhone(hPhone, &open))
        return e.done(r);
    const SimPhoneConfig& cfg = d.phones[static_cast<int>(open->device)].cfg;
    if ((dwHookSwitchDev != PHONEHOOKSWITCHDEV_HANDSET && dwHookSwitchDev != PHONEHOOKSWITCHDEV_SPEAKER &&
         dwHookSwitchDev != PHONEHOOKSWITCHDEV_HEADSET) ||
        !(cfg.hookSwitchDevs & dwHookSwitchDev))
        return e.done(PHONEERR_INVALHOOKSWITCHDEV);
    if (dwVolume > 0xFFFF)
        return e.done(PHONEERR_INVALPARAM);
    const DWORD device = open->device;
    return e.done(phoneRequest("phoneSetVolume", *open, [device, dwHookSwitchDev, dwVolume] {
        Data::PhoneDev& dev = data().phones[static_cast<int>(device)];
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
    }));
}

} // namespace tapi
