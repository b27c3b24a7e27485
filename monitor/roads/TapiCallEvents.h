#pragma once

#include <QString>

class CallRoads;

// The main window's handlers of the TAPI control's call events: every call of a monitored line is queued
// at OFFERING (incoming) or RINGBACK/BUSY (outgoing), completed by the caller and called numbers, answered
// at CONNECTED and ended at IDLE.
class TapiCallEvents
{
public:
    // The LINECALLSTATE values the handlers act on.
    static constexpr qint32 LINECALLSTATE_IDLE = 1;
    static constexpr qint32 LINECALLSTATE_OFFERING = 2;
    static constexpr qint32 LINECALLSTATE_RINGBACK = 32;
    static constexpr qint32 LINECALLSTATE_BUSY = 64;
    static constexpr qint32 LINECALLSTATE_CONNECTED = 256;
    // The items of getCallRelevantInfos read here.
    static constexpr qint32 kCallerNumber = 2;
    static constexpr qint32 kCalledNumber = 6;
    static constexpr qint32 kCallerName = 11;

    explicit TapiCallEvents(CallRoads& roads);

    void Telwick1_OnCallState(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, qint32 CCallState);
    void Telwick1_OnCallerID(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, const QString& CNumber,
                             const QString& CName, qint32 CPartyId);
    void Telwick1_OnCalledID(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, const QString& CNumber,
                             const QString& CName, qint32 CPartyId);
    void Telwick1_OnCallCenterMessage(qint32 CDeviceId, qint32 CMessage, qint32 CdwParam1, qint32 CdwParam2,
                                      qint32 CdwParam3);
    void Telwick1_OnCallData(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, const QString& CCallData);

private:
    void offering(qint32 deviceId, qint32 handle);
    void outgoing(qint32 deviceId, qint32 handle);
    void connected(qint32 handle);
    void idle(qint32 handle);
    QString deviceName(qint32 deviceId) const;

    CallRoads& m_roads;
};
