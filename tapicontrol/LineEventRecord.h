#pragma once

#include "platform/tapi/TapiStructs.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The data of the latest event of one device, read by the event bridge while it raises the event. The
// host's handler gets the fields themselves by reference, so what it assigns is what the control keeps.
// Numbers are 32-bit; the event arguments are Long, so the unsigned fields are handed out as signed.
struct LineEventRecord
{
    tapi::HLINE lineHandle = 0;
    tapi::DWORD addressId = 0;
    tapi::HCALL callHandle = 0;
    tapi::DWORD callId = 0;
    tapi::DWORD callState = 0;
    QString partyNumber;
    QString partyName;
    qint32 partyId = 0; // 8 for a number, + 4 for a name
    qint32 resultCode = 0;
    QString messageText;
    QString operationName;
    tapi::DWORD offeringMode = 0;
    tapi::DWORD dialToneMode = 0;
    tapi::DWORD busyMode = 0;
    tapi::DWORD connectedMode = 0;
    tapi::DWORD disconnectMode = 0;
    tapi::DWORD callReason = 0;
    tapi::DWORD callOrigin = 0;
    tapi::DWORD specialInfo = 0;
    QString chargeInfo;
    QString callData;
    tapi::DWORD callPrivilege = 0;
    tapi::DWORD digit = 0;
    tapi::DWORD digitTime = 0;
    tapi::DWORD hookSwitchDevice = 0;
    tapi::DWORD hookSwitchMode = 0;
    qint32 messageWaitStatus = 0; // 1 on, 2 off
    tapi::DWORD activeCalls = 0;
    tapi::DWORD heldCalls = 0;
    tapi::DWORD pendingCalls = 0;
    QString displayText;
    qint32 lampId = 0;
    qint32 lampMode = 0;
    tapi::DWORD ringMode = 0;
    qint32 buttonId = 0;
    qint32 buttonMode = 0;
    qint32 buttonState = 0;
    tapi::DWORD lineRingMode = 0;
    tapi::DWORD ringCount = 0;
    tapi::DWORD extVersion = 0;
    tapi::DWORD devSpecificParam1 = 0;
    tapi::DWORD devSpecificParam2 = 0;
    tapi::DWORD devSpecificParam3 = 0;
    tapi::DWORD featureParam1 = 0;
    tapi::DWORD featureParam2 = 0;
    tapi::DWORD featureParam3 = 0;
    tapi::DWORD devSpecificHandle = 0;
    QList<qint32> conferenceList;
    QByteArray digitBuffer; // filled by TAPI with gathered digits
    QString gatheredDigits;
    tapi::DWORD termination = 0;
    tapi::DWORD mediaMode = 0;
    tapi::DWORD callCenterParam1 = 0;
    tapi::DWORD callCenterParam2 = 0;
    tapi::DWORD callCenterParam3 = 0;
    tapi::DWORD lineState = 0;
    tapi::LINEREQMAKECALL makeCallRequest{};
    QString requestAppName;
    QString requestDestAddress;
    QString requestCalledParty;
    QString requestComment;
    tapi::DWORD requestMode = 0;
};
