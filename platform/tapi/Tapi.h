/*
 * Declares the application-facing TAPI calls for line devices, their calls and agents, and phone
 * devices. In TAPI's usual order an application first gets an app handle from lineInitializeEx or
 * phoneInitializeEx. It then negotiates an API version for each device it wants and opens the
 * device to get an HLINE or HPHONE. After that it works with call handles that arrive in callbacks
 * or come back from calls such as lineMakeCall. Shutting the app handle down ends the sequence,
 * and handles obtained through it are not to be used afterwards.
 */
#pragma once

#include "platform/tapi/TapiStructs.h"
#include "platform/tapi/TapiTypes.h"

// The TAPI 2.x line and phone functions, in TAPI's argument order and with its result convention: 0 for
// success, a positive request id for an asynchronous function (its outcome arrives later as LINE_REPLY or
// PHONE_REPLY), a negative LINEERR_/PHONEERR_ code for a failure. Outputs are written through the pointers
// given; the outputs of an asynchronous function are written when its request completes, so they must stay
// valid until its reply. Texts are ANSI (Windows-1252) and NUL-terminated.
//
// Every function must be called on the thread that initialised the application; callbacks are queued and
// delivered by that thread's Qt event loop, never from inside one of these functions. The provider behind
// them is SimTapi (platform/tapi/SimTapi.h).
namespace tapi {

// Start and stop
LONG lineInitializeEx(HLINEAPP* lphLineApp, HINSTANCE hInstance, LINECALLBACK lpfnCallback, LPCSTR lpszFriendlyAppName,
                      DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion, LINEINITIALIZEEXPARAMS* lpLineInitializeExParams);
// Ends the app handle from lineInitializeEx. In TAPI this also closes the lines the application
// opened through it, so their HLINE and HCALL values must not be used afterwards.
LONG lineShutdown(HLINEAPP hLineApp);
// Writes through lpdwAPIVersion the highest version within dwAPILowVersion to dwAPIHighVersion
// that the device supports, or fails with an incompatible-version error when the ranges do not
// meet. The agreed version is the dwAPIVersion that lineOpen and the caps queries for that device
// expect.
LONG lineNegotiateAPIVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                             DWORD* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID);
// Works like the API negotiation but for device-specific extensions, and needs the API version
// already agreed. A dwExtVersion of 0 in lineOpen or the caps queries means no extension is used.
LONG lineNegotiateExtVersion(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                             DWORD dwExtHighVersion, DWORD* lpdwExtVersion);
// An application registered here for a request mode, with bEnable set, is the one that
// lineGetRequest serves; lineGetRequest fetches the next pending request of that mode into the
// LINEREQMAKECALL buffer.
LONG lineRegisterRequestRecipient(HLINEAPP hLineApp, DWORD dwRegistrationInstance, DWORD dwRequestMode, DWORD bEnable);
LONG lineGetRequest(HLINEAPP hLineApp, DWORD dwRequestMode, LINEREQMAKECALL* lpRequestBuffer);

// Lines
LONG lineOpen(HLINEAPP hLineApp, DWORD dwDeviceID, HLINE* lphLine, DWORD dwAPIVersion, DWORD dwExtVersion,
              DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes, const LINECALLPARAMS* lpCallParams);
LONG lineClose(HLINE hLine);
// Bit masks of LINEDEVSTATE_ and LINEADDRESSSTATE_ values that choose which line and address
// changes are reported as LINE_LINEDEVSTATE and LINE_ADDRESSSTATE messages.
LONG lineSetStatusMessages(HLINE hLine, DWORD dwLineStates, DWORD dwAddressStates);
// The caller sets dwTotalSize in this and the other variable-size structures filled by the Get
// functions. A size below the fixed part fails with LINEERR_STRUCTURETOOSMALL. A larger but still
// short buffer is filled as far as it goes, and dwNeededSize tells how much to allocate for a
// retry.
LONG lineGetDevCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                    LINEDEVCAPS* lpLineDevCaps);
LONG lineGetAddressCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion, DWORD dwExtVersion,
                        LINEADDRESSCAPS* lpAddressCaps);
LONG lineGetLineDevStatus(HLINE hLine, LINEDEVSTATUS* lpLineDevStatus);
// dwSelect chooses which of hLine, dwAddressID and hCall identifies the object. lpszDeviceClass
// names the kind of ID wanted, and the ID comes back in the VARSTRING.
LONG lineGetID(HLINE hLine, DWORD dwAddressID, HCALL hCall, DWORD dwSelect, VARSTRING* lpDeviceID,
               LPCSTR lpszDeviceClass);
// Returns, with monitor privilege, handles for calls on the line or address that the application
// does not yet hold a handle for.
LONG lineGetNewCalls(HLINE hLine, DWORD dwAddressID, DWORD dwSelect, LINECALLLIST* lpCallList);
LONG lineSetLineDevStatus(HLINE hLine, DWORD dwStatusToChange, DWORD fStatus);
LONG lineGetAddressStatus(HLINE hLine, DWORD dwAddressID, LINEADDRESSSTATUS* lpAddressStatus);
LONG lineForward(HLINE hLine, DWORD bAllAddresses, DWORD dwAddressID, const LINEFORWARDLIST* lpForwardList,
                 DWORD dwNumRingsNoAnswer, HCALL* lphConsultCall, const LINECALLPARAMS* lpCallParams);
LONG lineDevSpecific(HLINE hLine, DWORD dwAddressID, HCALL hCall, void* lpParams, DWORD dwSize);
LONG lineDevSpecificFeature(HLINE hLine, DWORD dwFeature, void* lpParams, DWORD dwSize);
LONG lineConfigDialog(DWORD dwDeviceID, HWND hwndOwner, LPCSTR lpszDeviceClass);
LONG lineTranslateDialog(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, HWND hwndOwner, LPCSTR lpszAddressIn);
LONG lineTranslateAddress(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAPIVersion, LPCSTR lpszAddressIn, DWORD dwCard,
                          DWORD dwTranslateOptions, LINETRANSLATEOUTPUT* lpTranslateOutput);

// Calls: information
LONG lineGetCallInfo(HCALL hCall, LINECALLINFO* lpCallInfo);
LONG lineGetCallStatus(HCALL hCall, LINECALLSTATUS* lpCallStatus);
LONG lineSetCallPrivilege(HCALL hCall, DWORD dwCallPrivilege);
LONG lineGetConfRelatedCalls(HCALL hCall, LINECALLLIST* lpCallList);
// Releases the application's handle to a call, so the handle is invalid after success. In TAPI a
// sole owner can deallocate only once the call is idle.
LONG lineDeallocateCall(HCALL hCall);

// Calls: control
LONG lineMakeCall(HLINE hLine, HCALL* lphCall, LPCSTR lpszDestAddress, DWORD dwCountryCode,
                  const LINECALLPARAMS* lpCallParams);
LONG lineDial(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode);
LONG lineAccept(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize);
LONG lineAnswer(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize);
// Dropping a call does not free its handle; once the call reaches idle it still needs
// lineDeallocateCall.
LONG lineDrop(HCALL hCall, LPCSTR lpsUserUserInfo, DWORD dwSize);
LONG lineHold(HCALL hCall);
LONG lineUnhold(HCALL hCall);
LONG lineSwapHold(HCALL hActiveCall, HCALL hHeldCall);
LONG lineRedirect(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode);
LONG lineBlindTransfer(HCALL hCall, LPCSTR lpszDestAddress, DWORD dwCountryCode);
// The consultation call made here is finished by lineCompleteTransfer. There, dwTransferMode
// selects a plain transfer or a three-way conference, and only the conference mode returns a
// handle through lphConfCall.
LONG lineSetupTransfer(HCALL hCall, HCALL* lphConsultCall, const LINECALLPARAMS* lpCallParams);
LONG lineCompleteTransfer(HCALL hCall, HCALL hConsultCall, HCALL* lphConfCall, DWORD dwTransferMode);
LONG lineSetupConference(HCALL hCall, HLINE hLine, HCALL* lphConfCall, HCALL* lphConsultCall, DWORD dwNumParties,
                         const LINECALLPARAMS* lpCallParams);
LONG linePrepareAddToConference(HCALL hConfCall, HCALL* lphConsultCall, const LINECALLPARAMS* lpCallParams);
LONG lineAddToConference(HCALL hConfCall, HCALL hConsultCall);
LONG lineRemoveFromConference(HCALL hCall);
LONG linePark(HCALL hCall, DWORD dwParkMode, LPCSTR lpszDirAddress, VARSTRING* lpNonDirAddress);
LONG lineUnpark(HLINE hLine, DWORD dwAddressID, HCALL* lphCall, LPCSTR lpszDestAddress);
LONG linePickup(HLINE hLine, DWORD dwAddressID, HCALL* lphCall, LPCSTR lpszDestAddress, LPCSTR lpszGroupID);
LONG lineSetCallData(HCALL hCall, const void* lpCallData, DWORD dwSize);
LONG lineCompleteCall(HCALL hCall, DWORD* lpdwCompletionID, DWORD dwCompletionMode, DWORD dwMessageID);
LONG lineMonitorDigits(HCALL hCall, DWORD dwDigitModes);
LONG lineMonitorMedia(HCALL hCall, DWORD dwMediaModes);
// lpsDigits receives up to dwNumDigits characters and is not NUL-terminated. Gathering ends on a
// termination digit, on reaching the count, on a timeout or on cancellation, and the end is
// reported with LINE_GATHERDIGITS, so the buffer must stay valid until then.
LONG lineGatherDigits(HCALL hCall, DWORD dwDigitModes, char* lpsDigits, DWORD dwNumDigits, LPCSTR lpszTerminationDigits,
                      DWORD dwFirstDigitTimeout, DWORD dwInterDigitTimeout);
LONG lineGenerateDigits(HCALL hCall, DWORD dwDigitMode, LPCSTR lpszDigits, DWORD dwDuration);
LONG lineGenerateTone(HCALL hCall, DWORD dwToneMode, DWORD dwDuration, DWORD dwNumTones, const void* lpTones);

// Agents
LONG lineSetAgentActivity(HLINE hLine, DWORD dwAddressID, DWORD dwActivityID);
LONG lineSetAgentGroup(HLINE hLine, DWORD dwAddressID, const LINEAGENTGROUPLIST* lpAgentGroupList);
LONG lineSetAgentState(HLINE hLine, DWORD dwAddressID, DWORD dwAgentState, DWORD dwNextAgentState);
LONG lineGetAgentStatus(HLINE hLine, DWORD dwAddressID, LINEAGENTSTATUS* lpAgentStatus);
LONG lineGetAgentCaps(HLINEAPP hLineApp, DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAppAPIVersion,
                      LINEAGENTCAPS* lpAgentCaps);

// Phones
LONG phoneInitializeEx(HPHONEAPP* lphPhoneApp, HINSTANCE hInstance, PHONECALLBACK lpfnCallback,
                       LPCSTR lpszFriendlyAppName, DWORD* lpdwNumDevs, DWORD* lpdwAPIVersion,
                       PHONEINITIALIZEEXPARAMS* lpPhoneInitializeExParams);
LONG phoneShutdown(HPHONEAPP hPhoneApp);
// Phone counterpart of lineNegotiateAPIVersion: the agreed version is what phoneOpen and
// phoneGetDevCaps take for that device.
LONG phoneNegotiateAPIVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                              DWORD* lpdwAPIVersion, PHONEEXTENSIONID* lpExtensionID);
LONG phoneNegotiateExtVersion(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtLowVersion,
                              DWORD dwExtHighVersion, DWORD* lpdwExtVersion);
LONG phoneOpen(HPHONEAPP hPhoneApp, DWORD dwDeviceID, HPHONE* lphPhone, DWORD dwAPIVersion, DWORD dwExtVersion,
               DWORD_PTR dwCallbackInstance, DWORD dwPrivilege);
LONG phoneClose(HPHONE hPhone);
LONG phoneSetStatusMessages(HPHONE hPhone, DWORD dwPhoneStates, DWORD dwButtonModes, DWORD dwButtonStates);
LONG phoneGetDevCaps(HPHONEAPP hPhoneApp, DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion,
                     PHONECAPS* lpPhoneCaps);
LONG phoneGetStatus(HPHONE hPhone, PHONESTATUS* lpPhoneStatus);
LONG phoneGetDisplay(HPHONE hPhone, VARSTRING* lpDisplay);
LONG phoneGetLamp(HPHONE hPhone, DWORD dwButtonLampID, DWORD* lpdwLampMode);
LONG phoneGetButtonInfo(HPHONE hPhone, DWORD dwButtonLampID, PHONEBUTTONINFO* lpButtonInfo);
// Writes dwSize characters of lpsDisplay into the display, starting at row dwRow and column
// dwColumn.
LONG phoneSetDisplay(HPHONE hPhone, DWORD dwRow, DWORD dwColumn, LPCSTR lpsDisplay, DWORD dwSize);
LONG phoneSetLamp(HPHONE hPhone, DWORD dwButtonLampID, DWORD dwLampMode);
LONG phoneSetRing(HPHONE hPhone, DWORD dwRingMode, DWORD dwVolume);
LONG phoneSetHookSwitch(HPHONE hPhone, DWORD dwHookSwitchDevs, DWORD dwHookSwitchMode);
LONG phoneSetVolume(HPHONE hPhone, DWORD dwHookSwitchDev, DWORD dwVolume);

} // namespace tapi
