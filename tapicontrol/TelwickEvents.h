#pragma once

#include <array>

// The 48 events of the control, in the slot order of its event interface.
enum class TelwickEvent : int
{
    PHONEOnPhoneDisplay,
    PHONEOnPhoneLamp,
    PHONEOnPhoneHook,
    PHONEOnPhoneRing,
    PHONEOnPhoneButton,
    PHONEOnTapiMessage,
    OnLineForward,
    OnLineRequest,
    OnLineDevState,
    OnCallCenterMessage,
    OnDeviceSpecificFeature,
    OnMediaMonitoring,
    OnDigitGathering,
    OnConferenceChanged,
    OnPhoneButton,
    OnCallInfoDevSpecific,
    OnLineDevSpecific,
    OnLineAddrSpecific,
    OnDeviceSpecific,
    OnLineOpen,
    OnCallPrivilege,
    OnNumCalls,
    OnNumLinesOpen,
    OnCallData,
    OnMessageWait,
    OnAgentStatus,
    OnPhoneRing,
    OnDigitMonitoring,
    OnPhoneHook,
    OnPhoneDisplay,
    OnPhoneLamp,
    OnRinging,
    OnDialtone,
    OnBusy,
    OnSpecialinfo,
    OnConnected,
    OnRedirectionID,
    OnRedirectingID,
    OnCallOrigin,
    OnCallReason,
    OnChargeInfo,
    OnDisconnected,
    OnOffering,
    OnTapiMessage,
    OnConnectedID,
    OnCalledID,
    OnCallerID,
    OnCallState,
};

inline constexpr int kTelwickEventCount = 48;

struct TelwickEventInfo
{
    const char* name;  // the event (and Qt signal) name
    int dispId;        // its number in the event interface
    const char* label; // the notifier that carries it
    bool ip;           // also mirrored to the IP event transport
};

// Indexed by TelwickEvent.
extern const std::array<TelwickEventInfo, kTelwickEventCount> kTelwickEvents;

inline const TelwickEventInfo& eventInfo(TelwickEvent e)
{
    return kTelwickEvents[static_cast<std::size_t>(e)];
}
