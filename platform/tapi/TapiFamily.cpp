/*
 * Holds the checks, start-up, shut-down and version negotiation that the line and phone sides of
 * the simulated TAPI share, parameterised by a Family record. That record supplies each side's
 * function names, argument names and error codes. Each of the four entry points runs its body
 * inside data().journalled, passing the function name, the arguments for the record and a device
 * index, or -1 when none applies. Checks run in a fixed order, first app handle, then device, then
 * pointers, then versions, and the first failing code is returned.
 */
#include "platform/tapi/TapiFamily.h"

#include "platform/tapi/Tapi.h"

namespace tapi::sim {

// The leading flag marks the side. checkApp compares it with the app's own flag, so a phone app
// handle given to a line function fails with the line side's invalid-handle code.
const Family kLines{false,
                    "lineInitializeEx",
                    "lineShutdown",
                    "lineNegotiateAPIVersion",
                    "lineNegotiateExtVersion",
                    "hLineApp",
                    "lphLineApp",
                    LINEERR_INVALAPPHANDLE,
                    LINEERR_BADDEVICEID,
                    LINEERR_NODEVICE,
                    LINEERR_INVALPOINTER,
                    LINEERR_STRUCTURETOOSMALL,
                    LINEERR_INCOMPATIBLEAPIVERSION,
                    LINEERR_INCOMPATIBLEEXTVERSION};

const Family kPhones{true,
                     "phoneInitializeEx",
                     "phoneShutdown",
                     "phoneNegotiateAPIVersion",
                     "phoneNegotiateExtVersion",
                     "hPhoneApp",
                     "lphPhoneApp",
                     PHONEERR_INVALAPPHANDLE,
                     PHONEERR_BADDEVICEID,
                     PHONEERR_NODEVICE,
                     PHONEERR_INVALPOINTER,
                     PHONEERR_STRUCTURETOOSMALL,
                     PHONEERR_INCOMPATIBLEAPIVERSION,
                     PHONEERR_INCOMPATIBLEEXTVERSION};

namespace {

// The versions a device offers: its configuration's, and whether it refuses every extension version.
struct Versions
{
    DWORD apiLow = 0, apiHigh = 0, extLow = 0, extHigh = 0;
    bool refuseExt = false;
};

// Precondition: the device index has already passed checkDevice, since it indexes the device list
// directly. Phones never refuse extensions.
Versions versionsOf(const Family& f, DWORD device)
{
    const auto read = [](const auto& cfg, bool refuse) {
        return Versions{cfg.apiLow, cfg.apiHigh, cfg.extLow, cfg.extHigh, refuse};
    };
    const int i = static_cast<int>(device);
    return f.phone ? read(data().phones[i].cfg, false) : read(data().lines[i].cfg, data().lines[i].refuseExt);
}

} // namespace

Data& data()
{
    return SimTapi::instance().data();
}

QVariant text(LPCSTR s)
{
    // A null pointer is recorded as the text "NULL", so it can be told apart from an empty string.
    return s ? QVariant(fromAnsi(s)) : QVariant(QStringLiteral("NULL"));
}

LONG checkApp(const Family& f, DWORD app)
{
    const auto it = data().apps.find(app);
    // A handle is invalid both when it is unknown and when it belongs to the other side.
    return it == data().apps.end() || it->phone != f.phone ? f.invalAppHandle : 0;
}

LONG checkDevice(const Family& f, DWORD device)
{
    const Data& d = data();
    const qsizetype count = f.phone ? d.phones.size() : d.lines.size();
    // With two lines, device 2 gives badDeviceId, while a device inside the range that has been
    // removed gives noDevice.
    if (device >= static_cast<DWORD>(count))
        return f.badDeviceId;
    const int i = static_cast<int>(device);
    return (f.phone ? d.phones[i].removed : d.lines[i].removed) ? f.noDevice : 0;
}

LONG checkAppDevice(const Family& f, DWORD app, DWORD device)
{
    if (const LONG r = checkApp(f, app))
        return r;
    return checkDevice(f, device);
}

LONG checkVersions(const Family& f, DWORD device, DWORD api, DWORD ext)
{
    const Versions v = versionsOf(f, device);
    // The API version must lie within apiLow and the lower of apiHigh and TAPI_CURRENT_VERSION. An
    // ext of 0 skips the extension check altogether.
    if (api < v.apiLow || api > qMin(v.apiHigh, TAPI_CURRENT_VERSION))
        return f.incompatibleApiVersion;
    if (ext != 0 && (v.refuseExt || ext < v.extLow || ext > v.extHigh))
        return f.incompatibleExtVersion;
    return 0;
}

LONG startUp(const Family& f, DWORD* lphApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback, LPCSTR lpszFriendlyAppName,
             DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion, LINEINITIALIZEEXPARAMS* lpInitializeExParams)
{
    const QVariant options = lpInitializeExParams ? QVariant(lpInitializeExParams->dwOptions) : QVariant("NULL");
    return data().journalled(f.initializeEx,
                             {{f.appOutArg, ptrArg(lphApp)},
                              {"hInstance", ptrArg(hInstance)},
                              {"lpfnCallback", lpfnCallback ? "set" : "NULL"},
                              {"lpszFriendlyAppName", text(lpszFriendlyAppName)},
                              {"lpdwNumDevs", ptrArg(lpdwNumDevs)},
                              {"lpdwAPIVersion", lpdwAPIVersion ? QVariant(*lpdwAPIVersion) : QVariant("NULL")},
                              {"dwOptions", options}},
                             -1, [&](Data& d) {
                                 return d.initializeApp(f.phone, lphApp, std::move(lpfnCallback), lpszFriendlyAppName,
                                                        lpdwNumDevs, lpdwAPIVersion, lpInitializeExParams);
                             });
}

LONG shutDown(const Family& f, DWORD hApp)
{
    return data().journalled(f.shutdown, {{f.appArg, hApp}}, -1, [&](Data& d) -> LONG {
        if (const LONG r = checkApp(f, hApp))
            return r;
        d.shutdownApp(hApp);
        d.stopServerIfIdle();
        return 0;
    });
}

LONG negotiateApi(const Family& f, DWORD hApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                  DWORD* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID)
{
    const Data::Entry::Args args = {{f.appArg, hApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAPILowVersion", dwAPILowVersion},
                                    {"dwAPIHighVersion", dwAPIHighVersion},
                                    {"lpdwAPIVersion", ptrArg(lpdwAPIVersion)},
                                    {"lpExtensionID", ptrArg(lpExtensionID)}};
    return data().journalled(f.negotiateApiVersion, args, static_cast<int>(dwDeviceID), [&](Data& d) -> LONG {
        if (const LONG r = checkAppDevice(f, hApp, dwDeviceID))
            return r;
        // Both outputs are required, so a null one fails before any negotiation.
        if (!lpdwAPIVersion || !lpExtensionID)
            return f.invalPointer;
        const int i = static_cast<int>(dwDeviceID);
        const bool agreed = f.phone ? ::negotiateApiVersion(d.phones[i].cfg, dwAPILowVersion, dwAPIHighVersion,
                                                            lpdwAPIVersion, lpExtensionID)
                                    : ::negotiateApiVersion(d.lines[i].cfg, dwAPILowVersion, dwAPIHighVersion,
                                                            lpdwAPIVersion, lpExtensionID);
        return agreed ? 0 : f.incompatibleApiVersion;
    });
}

LONG negotiateExt(const Family& f, DWORD hApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                  DWORD dwExtHighVersion, DWORD* lpdwExtVersion)
{
    const Data::Entry::Args args = {{f.appArg, hApp},
                                    {"dwDeviceID", dwDeviceID},
                                    {"dwAPIVersion", dwAPIVersion},
                                    {"dwExtLowVersion", dwExtLowVersion},
                                    {"dwExtHighVersion", dwExtHighVersion},
                                    {"lpdwExtVersion", ptrArg(lpdwExtVersion)}};
    return data().journalled(f.negotiateExtVersion, args, static_cast<int>(dwDeviceID), [&](Data&) -> LONG {
        if (const LONG r = checkAppDevice(f, hApp, dwDeviceID))
            return r;
        if (!lpdwExtVersion)
            return f.invalPointer;
        // Passing ext 0 checks only that the given API version suits the device.
        if (const LONG r = checkVersions(f, dwDeviceID, dwAPIVersion, 0))
            return r;
        const Versions v = versionsOf(f, dwDeviceID);
        // Suppose the app asks for 0x10000 to 0x30000 and the device offers 0x20000 to 0x20005.
        // Then version = min(0x30000, 0x20005) = 0x20005, which is at least max(0x10000, 0x20000),
        // so 0x20005 is agreed. A device with extHigh 0 or an inverted request range is refused.
        const DWORD version = qMin(dwExtHighVersion, v.extHigh);
        if (v.refuseExt || v.extHigh == 0 || dwExtLowVersion > dwExtHighVersion ||
            version < qMax(dwExtLowVersion, v.extLow))
            return f.incompatibleExtVersion;
        *lpdwExtVersion = version;
        return 0;
    });
}

} // namespace tapi::sim
