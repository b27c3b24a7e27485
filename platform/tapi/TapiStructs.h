/*
 * Mirrors the TAPI line, phone and agent structures as plain structs whose variable parts are
 * QByteArray or std::vector members instead of size and offset pairs. Each output struct carries
 * dwTotalSize, set by the caller, together with dwNeededSize and dwUsedSize, which the layer
 * fills. Structs with a kFixedSize constant are the ones checked against dwTotalSize. Input-only
 * structs such as LINECALLPARAMS, LINEFORWARD and LINEREQMAKECALL have no needed or used sizes.
 * Fields keep TAPI's names and order, and a variable part stands where TAPI has its size and
 * offset pair.
 */
#pragma once

#include "platform/tapi/TapiTypes.h"

#include <QByteArray>
#include <array>
#include <vector>

// The TAPI structures as typed structs. The caller sets dwTotalSize to the size of the buffer it would have
// handed to TAPI; a size below the fixed part fails with STRUCTURETOOSMALL, and when the variable parts do not
// fit, only the fixed part is filled, the variable parts stay empty and dwNeededSize says how much was needed.
// A variable part is a byte string holding exactly what TAPI would put there, the terminating NUL of a text
// included; an empty byte string is a part of size 0.
namespace tapi {

// Parameters for the extended initialisation, used for phones too through the alias below. Its
// dwTotalSize is preset, so a caller need not set it.
struct LINEINITIALIZEEXPARAMS
{
    DWORD dwTotalSize = 24;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    // The hidden-window option is the default, which is the only way of notification this layer's
    // structure offers.
    DWORD dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    HANDLE hEvent = nullptr; // filled for LINEINITIALIZEEXOPTION_USEEVENT, which this layer does not offer
    DWORD dwCompletionKey = 0;
};
using PHONEINITIALIZEEXPARAMS = LINEINITIALIZEEXPARAMS;

// Four zeroed DWORDs naming an extension, shared by lines and phones through the alias.
struct LINEEXTENSIONID
{
    DWORD dwExtensionID0 = 0;
    DWORD dwExtensionID1 = 0;
    DWORD dwExtensionID2 = 0;
    DWORD dwExtensionID3 = 0;
};
using PHONEEXTENSIONID = LINEEXTENSIONID;

struct VARSTRING
{
    // kFixedSize is the byte count of the fixed part. A dwTotalSize below it fails, and one that
    // holds only the fixed part leaves string empty while dwNeededSize tells the size needed.
    static constexpr DWORD kFixedSize = 24;
    // Set by the caller before the call; the layer reads it and fills the two sizes after it.
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwStringFormat = 0;
    QByteArray string; // dwStringSize/dwStringOffset
};

// Line device capabilities; each QByteArray stands where TAPI keeps a size and offset pair, in the
// same order.
struct LINEDEVCAPS
{
    static constexpr DWORD kFixedSize = 236;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    QByteArray providerInfo;
    QByteArray switchInfo;
    DWORD dwPermanentLineID = 0;
    QByteArray lineName;
    // Defaults to ASCII, so the text parts are single-byte strings ending in one NUL.
    DWORD dwStringFormat = STRINGFORMAT_ASCII;
    DWORD dwAddressModes = 0;
    DWORD dwNumAddresses = 0;
    DWORD dwBearerModes = 0;
    DWORD dwMaxRate = 0;
    DWORD dwMediaModes = 0;
    DWORD dwGenerateToneModes = 0;
    DWORD dwGenerateToneMaxNumFreq = 0;
    DWORD dwGenerateDigitModes = 0;
    DWORD dwMonitorToneMaxNumFreq = 0;
    DWORD dwMonitorToneMaxNumEntries = 0;
    DWORD dwMonitorDigitModes = 0;
    DWORD dwGatherDigitsMinTimeout = 0;
    DWORD dwGatherDigitsMaxTimeout = 0;
    DWORD dwDevCapFlags = 0;
    DWORD dwMaxNumActiveCalls = 0;
    DWORD dwAnswerMode = 0;
    DWORD dwRingModes = 0;
    DWORD dwLineStates = 0;
    DWORD dwUUIAcceptSize = 0;
    DWORD dwUUIAnswerSize = 0;
    DWORD dwUUIMakeCallSize = 0;
    DWORD dwUUIDropSize = 0;
    DWORD dwUUISendUserUserInfoSize = 0;
    DWORD dwUUICallInfoSize = 0;
    DWORD dwNumTerminals = 0;
    QByteArray devSpecific;
    DWORD dwLineFeatures = 0;
    DWORD dwSettableDevStatus = 0;
    QByteArray deviceClasses; // NUL-separated list ending with two NULs
    // Four DWORDs, zeroed by the empty initialiser.
    std::array<DWORD, 4> permanentLineGuid{};
    DWORD dwAddressTypes = 0;
    DWORD dwAvailableTracking = 0;
};

struct LINEADDRESSCAPS
{
    // As with every kFixedSize here, dwTotalSize is measured against this value and not against
    // sizeof of the struct, which holds QByteArray members.
    static constexpr DWORD kFixedSize = 176;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwLineDeviceID = 0;
    QByteArray address;
    QByteArray devSpecific;
    DWORD dwAddressSharing = 1; // LINEADDRESSSHARING_PRIVATE
    DWORD dwAddressStates = 0;
    DWORD dwCallInfoStates = 0;
    DWORD dwCallerIDFlags = 0;
    DWORD dwCalledIDFlags = 0;
    DWORD dwConnectedIDFlags = 0;
    DWORD dwRedirectionIDFlags = 0;
    DWORD dwRedirectingIDFlags = 0;
    DWORD dwCallStates = 0;
    DWORD dwDialToneModes = 0;
    DWORD dwBusyModes = 0;
    DWORD dwSpecialInfo = 0;
    DWORD dwDisconnectModes = 0;
    DWORD dwMaxNumActiveCalls = 0;
    DWORD dwMaxNumOnHoldCalls = 0;
    DWORD dwMaxNumOnHoldPendingCalls = 0;
    DWORD dwMaxNumConference = 0;
    DWORD dwMaxNumTransConf = 0;
    DWORD dwAddrCapFlags = 0;
    DWORD dwCallFeatures = 0;
    DWORD dwRemoveFromConfCaps = 0;
    DWORD dwRemoveFromConfState = 0;
    DWORD dwTransferModes = 0;
    DWORD dwParkModes = 0;
    DWORD dwForwardModes = 0;
    DWORD dwMaxForwardEntries = 0;
    DWORD dwMaxSpecificEntries = 0;
    DWORD dwMinFwdNumRings = 0;
    DWORD dwMaxFwdNumRings = 0;
    DWORD dwMaxCallCompletions = 0;
    DWORD dwCallCompletionConds = 0;
    DWORD dwCallCompletionModes = 0;
    DWORD dwNumCompletionMessages = 0;
    DWORD dwCompletionMsgTextEntrySize = 0;
    QByteArray completionMsgText;
    DWORD dwAddressFeatures = 0;
    DWORD dwPredictiveAutoTransferStates = 0;
    DWORD dwNumCallTreatments = 0;
    DWORD dwMaxCallDataSize = 0;
    DWORD dwCallFeatures2 = 0;
    DWORD dwMaxNoAnswerTimeout = 0;
    DWORD dwConnectedModes = 0;
    DWORD dwOfferingModes = 0;
    DWORD dwAvailableMediaModes = 0;
};

struct LINECALLINFO
{
    static constexpr DWORD kFixedSize = 296;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    // The line the call belongs to, so a caller can get from a call handle back to its line.
    HLINE hLine = 0;
    DWORD dwLineDeviceID = 0;
    DWORD dwAddressID = 0;
    DWORD dwBearerMode = 0;
    DWORD dwRate = 0;
    DWORD dwMediaMode = 0;
    DWORD dwAppSpecific = 0;
    // The call's identifier; the tests match it with the id the simulator returns from offerCall.
    DWORD dwCallID = 0;
    DWORD dwRelatedCallID = 0;
    DWORD dwCallParamFlags = 0;
    DWORD dwCallStates = 0;
    DWORD dwMonitorDigitModes = 0;
    DWORD dwMonitorMediaModes = 0;
    DWORD dwOrigin = 0;
    DWORD dwReason = 0;
    DWORD dwCompletionID = 0;
    DWORD dwNumOwners = 0;
    DWORD dwNumMonitors = 0;
    DWORD dwCountryCode = 0;
    DWORD dwTrunk = 0xFFFFFFFF; // unknown trunk
    // Each Flags DWORD describes the ID and IDName parts after it. An empty part with a flag such
    // as UNAVAIL or BLOCKED means there is no number to give.
    DWORD dwCallerIDFlags = 0;
    QByteArray callerID;
    QByteArray callerIDName;
    DWORD dwCalledIDFlags = 0;
    QByteArray calledID;
    QByteArray calledIDName;
    DWORD dwConnectedIDFlags = 0;
    QByteArray connectedID;
    QByteArray connectedIDName;
    DWORD dwRedirectionIDFlags = 0;
    QByteArray redirectionID;
    QByteArray redirectionIDName;
    DWORD dwRedirectingIDFlags = 0;
    QByteArray redirectingID;
    QByteArray redirectingIDName;
    QByteArray appName;
    QByteArray displayableAddress;
    QByteArray calledParty;
    QByteArray comment;
    QByteArray display;
    QByteArray userUserInfo;
    QByteArray highLevelComp;
    QByteArray lowLevelComp;
    QByteArray chargingInfo;
    QByteArray terminalModes;
    QByteArray devSpecific;
    DWORD dwCallTreatment = 0;
    // Call data holds the raw bytes the application set, with no NUL added, unlike the text parts.
    QByteArray callData;
    QByteArray sendingFlowspec;
    QByteArray receivingFlowspec;
    DWORD dwCallerIDAddressType = 0;
    DWORD dwCalledIDAddressType = 0;
    DWORD dwConnectedIDAddressType = 0;
    DWORD dwRedirectionIDAddressType = 0;
    DWORD dwRedirectingIDAddressType = 0;
};

struct LINECALLSTATUS
{
    static constexpr DWORD kFixedSize = 64;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwCallState = 0;
    DWORD dwCallStateMode = 0;
    DWORD dwCallPrivilege = 0;
    DWORD dwCallFeatures = 0;
    QByteArray devSpecific;
    DWORD dwCallFeatures2 = 0;
};

struct LINEDEVSTATUS
{
    static constexpr DWORD kFixedSize = 76;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwNumOpens = 0;
    DWORD dwOpenMediaModes = 0;
    DWORD dwNumActiveCalls = 0;
    DWORD dwNumOnHoldCalls = 0;
    DWORD dwNumOnHoldPendCalls = 0;
    DWORD dwLineFeatures = 0;
    DWORD dwNumCallCompletions = 0;
    DWORD dwRingMode = 0;
    DWORD dwSignalLevel = 0xFFFF;
    DWORD dwBatteryLevel = 0xFFFF;
    DWORD dwRoamMode = 0;
    DWORD dwDevStatusFlags = 0;
    QByteArray terminalModes;
    QByteArray devSpecific;
    DWORD dwAvailableMediaModes = 0;
};

struct LINECALLLIST
{
    // The list's fixed part; the handles in calls are counted in dwNeededSize and come out only
    // when they fit.
    static constexpr DWORD kFixedSize = 24;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwCallsNumEntries = 0;
    std::vector<HCALL> calls; // the dwCallsNumEntries handles of the variable part
};

// Input only: the caller describes the call it wants, so there is no kFixedSize and there are no
// needed or used sizes.
struct LINECALLPARAMS
{
    DWORD dwTotalSize = 0;
    DWORD dwBearerMode = 0;
    DWORD dwMinRate = 0;
    DWORD dwMaxRate = 0;
    DWORD dwMediaMode = 0;
    DWORD dwCallParamFlags = 0;
    DWORD dwAddressMode = 0;
    DWORD dwAddressID = 0;
    QByteArray origAddress;
    QByteArray displayableAddress;
    QByteArray calledParty;
    QByteArray comment;
    QByteArray userUserInfo;
    QByteArray highLevelComp;
    QByteArray lowLevelComp;
    QByteArray devSpecific;
    DWORD dwPredictiveAutoTransferStates = 0;
    QByteArray targetAddress;
    QByteArray callingPartyID;
    QByteArray callData;
    DWORD dwNoAnswerTimeout = 0;
};

// One forwarding entry without a size header of its own; it appears only inside LINEFORWARDLIST
// and LINEADDRESSSTATUS.
struct LINEFORWARD
{
    DWORD dwForwardMode = 0;
    QByteArray callerAddress; // dwCallerAddressSize/Offset
    DWORD dwDestCountryCode = 0;
    QByteArray destAddress; // dwDestAddressSize/Offset
};

// Handed in by the caller, so it has no needed or used sizes.
struct LINEFORWARDLIST
{
    static constexpr DWORD kFixedSize = 8;
    DWORD dwTotalSize = 0;
    DWORD dwNumEntries = 0;
    std::vector<LINEFORWARD> list;
};

struct LINEADDRESSSTATUS
{
    static constexpr DWORD kFixedSize = 64;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwNumInUse = 0;
    DWORD dwNumActiveCalls = 0;
    DWORD dwNumOnHoldCalls = 0;
    DWORD dwNumOnHoldPendCalls = 0;
    DWORD dwAddressFeatures = 0;
    DWORD dwNumRingsNoAnswer = 0;
    DWORD dwForwardNumEntries = 0;
    // The forwarding entries of the address, one per dwForwardNumEntries.
    std::vector<LINEFORWARD> forward; // dwForwardSize/Offset
};

// Fixed char arrays that start zero-filled; a text must fit together with its NUL, for example at
// most 79 characters in szDestAddress.
struct LINEREQMAKECALL
{
    char szDestAddress[80] = {};
    char szAppName[40] = {};
    char szCalledParty[40] = {};
    char szComment[80] = {};
};

struct LINETRANSLATEOUTPUT
{
    static constexpr DWORD kFixedSize = 44;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    QByteArray dialableString;
    QByteArray displayableString;
    DWORD dwCurrentCountry = 0;
    DWORD dwDestCountry = 0;
    DWORD dwTranslateResults = 0;
};

// One agent group: a four-DWORD identifier and its name as a byte part.
struct LINEAGENTGROUPENTRY
{
    std::array<DWORD, 4> groupID{};
    QByteArray name;
};

struct LINEAGENTGROUPLIST
{
    static constexpr DWORD kFixedSize = 24;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwNumEntries = 0;
    // The group entries of the variable part, counted by dwNumEntries.
    std::vector<LINEAGENTGROUPENTRY> list;
};

struct LINEAGENTSTATUS
{
    static constexpr DWORD kFixedSize = 56;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwNumEntries = 0;
    // The agent's groups, counted by dwNumEntries.
    std::vector<LINEAGENTGROUPENTRY> groupList;
    DWORD dwState = 0;
    DWORD dwNextState = 0;
    DWORD dwActivityID = 0;
    QByteArray activity;
    DWORD dwAgentFeatures = 0;
    DWORD dwValidStates = 0;
    DWORD dwValidNextStates = 0;
};

struct LINEAGENTCAPS
{
    static constexpr DWORD kFixedSize = 60;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    QByteArray agentHandlerInfo;
    DWORD dwCapsVersion = 0;
    DWORD dwFeatures = 0;
    DWORD dwStates = 0;
    DWORD dwNextStates = 0;
    DWORD dwMaxNumGroupEntries = 0;
    DWORD dwAgentStatusMessages = 0;
    DWORD dwNumAgentExtensionIDs = 0;
    // The extension IDs as raw bytes, counted by dwNumAgentExtensionIDs.
    QByteArray agentExtensionIDList;
};

struct PHONECAPS
{
    // Phone capabilities; the three DWORD vectors below stand for TAPI's per-button and per-lamp
    // arrays.
    static constexpr DWORD kFixedSize = 180;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    QByteArray providerInfo;
    QByteArray phoneInfo;
    DWORD dwPermanentPhoneID = 0;
    QByteArray phoneName;
    DWORD dwStringFormat = STRINGFORMAT_ASCII;
    DWORD dwPhoneStates = 0;
    DWORD dwHookSwitchDevs = 0;
    DWORD dwHandsetHookSwitchModes = 0;
    DWORD dwSpeakerHookSwitchModes = 0;
    DWORD dwHeadsetHookSwitchModes = 0;
    DWORD dwVolumeFlags = 0;
    DWORD dwGainFlags = 0;
    DWORD dwDisplayNumRows = 0;
    DWORD dwDisplayNumColumns = 0;
    DWORD dwNumRingModes = 0;
    DWORD dwNumButtonLamps = 0;
    // One entry per button or lamp, so each vector's length is the count its part carries.
    std::vector<DWORD> buttonModes;
    std::vector<DWORD> buttonFunctions;
    std::vector<DWORD> lampModes;
    DWORD dwNumSetData = 0;
    DWORD dwNumGetData = 0;
    QByteArray devSpecific;
    QByteArray deviceClasses;
    DWORD dwPhoneFeatures = 0;
    DWORD dwSettableHandsetHookSwitchModes = 0;
    DWORD dwSettableSpeakerHookSwitchModes = 0;
    DWORD dwSettableHeadsetHookSwitchModes = 0;
    DWORD dwMonitoredHandsetHookSwitchModes = 0;
    DWORD dwMonitoredSpeakerHookSwitchModes = 0;
    DWORD dwMonitoredHeadsetHookSwitchModes = 0;
};

struct PHONEBUTTONINFO
{
    static constexpr DWORD kFixedSize = 48;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwButtonMode = 0;
    DWORD dwButtonFunction = 0;
    QByteArray buttonText;
    QByteArray devSpecific;
    DWORD dwButtonState = 0;
};

struct PHONESTATUS
{
    static constexpr DWORD kFixedSize = 100;
    DWORD dwTotalSize = 0;
    DWORD dwNeededSize = 0;
    DWORD dwUsedSize = 0;
    DWORD dwStatusFlags = 0;
    DWORD dwNumOwners = 0;
    DWORD dwNumMonitors = 0;
    DWORD dwRingMode = 0;
    DWORD dwRingVolume = 0;
    DWORD dwHandsetHookSwitchMode = 0;
    DWORD dwHandsetVolume = 0;
    DWORD dwHandsetGain = 0;
    DWORD dwSpeakerHookSwitchMode = 0;
    DWORD dwSpeakerVolume = 0;
    DWORD dwSpeakerGain = 0;
    DWORD dwHeadsetHookSwitchMode = 0;
    DWORD dwHeadsetVolume = 0;
    DWORD dwHeadsetGain = 0;
    QByteArray display;
    // The current mode of each lamp, one DWORD per lamp.
    std::vector<DWORD> lampModes;
    QByteArray ownerName;
    QByteArray devSpecific;
    DWORD dwPhoneFeatures = 0;
};

} // namespace tapi
