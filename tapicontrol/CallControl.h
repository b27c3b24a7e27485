#pragma once

#include <QString>
#include <QtGlobal>

// Operations on calls: dial, answer, drop, hold, transfer, conference, park, pickup, digits, tones, call data,
// the message-waiting indicator, call completion and the release of a call handle. A call handle of 0 selects
// the line's default call for the operation; every outcome reaches the host as OnTapiMessage.
namespace modTelwick {

// The control's call-parameter properties, read by the operations that make or set up calls. addressId is the
// control's property, which the address-mode choice may set to 0.
struct CallParameterProperties
{
    qint32 mediaMode = 0;
    qint32 bearerMode = 0;
    qint32 addressMode = 0;
    qint32* addressId = nullptr;
};

void TapiLineDial(qint32 device, const QString& number, qint32 addressId, qint32 callHandle,
                  const CallParameterProperties& props);
void TapiLineAnswer(qint32 device, qint32 callHandle);
void TapiLineDrop(qint32 device, qint32 callHandle);
void Hicomdial(qint32 device, const QString& number);
void TapiLineHold(qint32 device, qint32 callHandle);
void TapiLineUnhold(qint32 device, qint32 callHandle);
void TapiLineSwapHold(qint32 device, qint32 activeCall, qint32 heldCall);
void TapiLineAccept(qint32 device, qint32 callHandle);
void TapiLineRedirect(qint32 device, const QString& number, qint32 callHandle);
void TapiLineBlindTransfer(qint32 device, const QString& number, qint32 callHandle);
void TapiLineSetupTransfer(qint32 device, const QString& targetAddress, qint32 callHandle,
                           const CallParameterProperties& props);
void TapiLineCompleteTransfer(qint32 device, qint32 transferMode, qint32 callHandle);
void TapiLineSetupConference(qint32 device, const QString& numberToDial, qint32 callHandle);
void TapiLinePrepareAddToConfernce(qint32 device, const QString& numberToDial, qint32 conferenceCall);
void TapiLineAddToConference(qint32 device, qint32 conferenceCall, qint32 addCall);
void TapiLineRemoveFromConference(qint32 device, qint32 callHandle);
void TapiLinePark(qint32 device, const QString& parkId, qint32 callHandle);
void TapiLineUnpark(qint32 device, const QString& parkId);
void TapiLinePickup(qint32 device, qint32 addressId, const QString& destAddress, const QString& group);
void TapiLineForward(qint32 device, bool callAddresses, qint32 addressId, const QString& destAddress,
                     qint32 forwardMode);
void TapiLineGatherDigits(qint32 device, qint32 numDigits, const QString& terminationDigits, qint32 firstDigitTimeOut,
                          qint32 interDigitTimeOut, qint32 callHandle);
void TapiLineMonitorDigits(qint32 device, qint32 digitMode, qint32 callHandle);
void TapiLineMonitorMedia(qint32 device, qint32 callHandle);
void TapiLineGenerateDigits(qint32 device, const QString& digits, qint32 callHandle);
void TapiLineGenerateTone(qint32 device, qint32 toneMode, qint32 duration, qint32 callHandle);
void TapiLineSetCallData(qint32 device, const QString& callData, qint32 callHandle);
void TapiLineSetMessageIndicator(qint32 device, qint32 status);
void TapiLineCompleteCall(qint32 device, qint32 completionMode, qint32 callHandle);
void TapilineDeallocCall(qint32 device, qint32 callHandle);

// What TAPI writes when an asynchronous request completes lives in storage of its own until the request's
// reply; the reply handling calls this to hand it to the line and free it.
void takeRequestOutputs(qint32 requestId);

} // namespace modTelwick
