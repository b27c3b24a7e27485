#pragma once

// What the line and the phone functions of the TAPI layer share: the provider's state, the checks of an
// application and a device, the start-up, shut-down and version negotiation, and the request of a
// function that completes later. The two kinds differ only in their names and error codes. Not for use
// outside platform/tapi.

#include "platform/tapi/SimTapiData.h"

#include <QVariant>
#include <functional>

namespace tapi::sim {

using Data = SimTapi::Data;

Data& data();

// Lines or phones: the names the journal gives their shared functions and the errors they answer with.
struct Family
{
    bool phone;
    const char* initializeEx;
    const char* shutdown;
    const char* negotiateApiVersion;
    const char* negotiateExtVersion;
    const char* appArg;    // the application handle argument
    const char* appOutArg; // where the start-up puts it
    LONG invalAppHandle;
    LONG badDeviceId;
    LONG noDevice;
    LONG invalPointer;
    LONG structureTooSmall;
    LONG incompatibleApiVersion;
    LONG incompatibleExtVersion;
};

extern const Family kLines;
extern const Family kPhones;

// A caller's structure in the journal: its total size, or NULL.
template <typename S> QVariant size(const S* p)
{
    return p ? QVariant(p->dwTotalSize) : QVariant(QStringLiteral("NULL"));
}

// A caller's text in the journal, or NULL.
QVariant text(LPCSTR s);

// An application handle of the family.
LONG checkApp(const Family& f, DWORD app);
// A device of the family that is there.
LONG checkDevice(const Family& f, DWORD device);
// A request of an application about one of the devices.
LONG checkAppDevice(const Family& f, DWORD app, DWORD device);
// The API and (when not 0) extension version an application asks of the device.
LONG checkVersions(const Family& f, DWORD device, DWORD api, DWORD ext);

// The caller's structure a query fills, which must hold the fixed part.
template <typename S> LONG checkStructure(const Family& f, const S* s)
{
    if (!s)
        return f.invalPointer;
    if (s->dwTotalSize < S::kFixedSize)
        return f.structureTooSmall;
    return 0;
}

// Starts the request of a function on the device of an open line or phone; it completes later.
template <typename Open>
LONG startRequest(const Family& f, const char* function, const Open& open, std::function<LONG()> apply)
{
    return data().startRequest(function, f.phone, open.app, open.instance, static_cast<int>(open.device),
                               std::move(apply));
}

// The functions both kinds offer alike, with their journal entries.
LONG startUp(const Family& f, DWORD* lphApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback, LPCSTR lpszFriendlyAppName,
             DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion, LINEINITIALIZEEXPARAMS* lpInitializeExParams);
LONG shutDown(const Family& f, DWORD hApp);
LONG negotiateApi(const Family& f, DWORD hApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                  DWORD* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID);
LONG negotiateExt(const Family& f, DWORD hApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                  DWORD dwExtHighVersion, DWORD* lpdwExtVersion);

} // namespace tapi::sim
