#pragma once

#include "platform/tapi/TapiTypes.h"

#include <array>

// What the control keeps per line device. Every field starts at 0 whenever the per-line tables are sized.
struct LineRecord
{
    std::array<tapi::DWORD, 4> extensionId{}; // provider's extension identifier from the API negotiation
    tapi::DWORD apiVersion = 0;
    tapi::DWORD extVersion = 0;
    tapi::HLINE lineHandle = 0; // 0: the line is not open
    tapi::HCALL madeCall = 0;
    tapi::HCALL currentCall = 0; // the default call of most call operations
    tapi::HCALL offeredCall = 0;
    tapi::HCALL heldCall = 0;
    tapi::HCALL consultationCall = 0;
    tapi::HCALL conferenceCall = 0;
    tapi::HCALL conferencedCall = 0;
    tapi::HCALL activeCall = 0;
    tapi::HCALL pendingCall = 0;
    tapi::HCALL idleCall = 0;
    bool acceptToAlert = false; // address 0 can accept a call to make it alert
    tapi::DWORD lastCallState = 0;
    tapi::HPHONE phoneHandle = 0; // the line's associated phone
    tapi::DWORD displayRows = 0;
    tapi::DWORD displayColumns = 0;
    tapi::DWORD phoneDeviceId = 0;
    tapi::DWORD eventLogMask = 0; // EventLogMask
    tapi::HCALL gatheredDigitsCall = 0;
    tapi::HCALL mediaMonitorCall = 0;
    tapi::DWORD lineOpenFlags = 0; // LineOpenFlags
    tapi::DWORD callPrivilege = 0;
    tapi::LONG lastReplyRequestId = 0;
    tapi::DWORD conferenceCallCount = 0;
};

// LineOpenFlags: how the control treats a line on its own.
namespace LineOpenFlag {
inline constexpr tapi::DWORD AcceptOffered = 0x1;
inline constexpr tapi::DWORD DropDisconnected = 0x2;
inline constexpr tapi::DWORD DropBusy = 0x4;
inline constexpr tapi::DWORD DeallocateIdle = 0x8;
inline constexpr tapi::DWORD TakeOwnerPrivilege = 0x10;
inline constexpr tapi::DWORD OpenPhone = 0x20;
inline constexpr tapi::DWORD AllCallInfo = 0x80;
inline constexpr tapi::DWORD IpEvents = 0x400;
inline constexpr tapi::DWORD NoCallStateEvent = 0x800;
inline constexpr tapi::DWORD KeepNoFlags = 0x10000;
} // namespace LineOpenFlag
