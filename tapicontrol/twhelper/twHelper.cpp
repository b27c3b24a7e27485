// twHelper: call forwarding for the TAPI control, over the program's own TAPI layer (the shared
// calindo_platform_tapi the program already uses). Loaded on demand from the plug-in folder; C exports only.

#include "platform/tapi/Tapi.h"

#include <QByteArray>
#include <cstdint>

#define TWHELPER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr tapi::DWORD kForwardListSize = 1024;
constexpr tapi::DWORD kAddressStatusSize = 1024;

// TAPI may write a consultation call when a forward request completes: storage that lives as long as the module.
tapi::HCALL g_consultCall = 0;
// The destination getForward hands out stays valid until the next call.
QByteArray g_destination;

} // namespace

// Forwards the address (or all addresses) to the destination in the forward mode, the call counting as not
// answered after `rings` rings; an empty destination cancels forwarding. TAPI's result: a request id or an
// error.
TWHELPER_EXPORT std::int32_t makeForward(std::uint32_t hLine, std::int16_t callAddresses, std::uint32_t addressId,
                                         const char* destAddress, std::int16_t rings, std::int16_t forwardMode)
{
    const QByteArray destination(destAddress ? destAddress : "");
    tapi::LINEFORWARDLIST list;
    list.dwTotalSize = kForwardListSize;
    if (!destination.isEmpty()) {
        tapi::LINEFORWARD entry;
        entry.dwForwardMode = static_cast<tapi::DWORD>(static_cast<std::uint16_t>(forwardMode));
        entry.destAddress = destination + QByteArray(1, '\0');
        list.list.push_back(entry);
        list.dwNumEntries = 1;
    }
    return tapi::lineForward(hLine, callAddresses != 0 ? 1 : 0, addressId, destination.isEmpty() ? nullptr : &list,
                             static_cast<tapi::DWORD>(rings < 0 ? 0 : rings), &g_consultCall, nullptr);
}

// The first forwarding entry of the address: its destination (ANSI, NUL-terminated) and mode. 0 or TAPI's error.
TWHELPER_EXPORT std::int32_t getForward(std::uint32_t hLine, std::uint32_t addressId, const char** destination,
                                        std::uint32_t* forwardMode)
{
    tapi::LINEADDRESSSTATUS status;
    status.dwTotalSize = kAddressStatusSize;
    const tapi::LONG result = tapi::lineGetAddressStatus(hLine, addressId, &status);
    g_destination.clear();
    if (forwardMode)
        *forwardMode = 0;
    if (result == 0 && !status.forward.empty()) {
        const tapi::LINEFORWARD& first = status.forward.front();
        const int nul = first.destAddress.indexOf('\0');
        g_destination = nul < 0 ? first.destAddress : first.destAddress.left(nul);
        if (forwardMode)
            *forwardMode = first.dwForwardMode;
    }
    if (destination)
        *destination = g_destination.constData();
    return result;
}
