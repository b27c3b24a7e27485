/*
 * Recorder for the TAPI control's events. Each handler takes the control's event parameters and
 * builds at most one log line from them. The line is sent only through the function given at
 * construction.
 */
#pragma once

#include <QString>
#include <functional>

// The TAPI control's events that the monitor only records: with Debug on each writes one line through
// the main window's LogStr; with Debug off they do nothing.
class TapiEventLog
{
public:
    // If the function is empty, nothing is ever written, whatever the debug flag says.
    explicit TapiEventLog(std::function<void(const QString&)> logStr);

    void Telwick1_OnChargeInfo(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, const QString& CChargeInfo);
    void Telwick1_OnConnected(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, qint32 CConnectedMode);
    void Telwick1_OnDeviceSpecific(qint32 CDeviceId, qint32 ChDevice, qint32 CdwParam1, qint32 CdwParam2,
                                   qint32 CdwParam3);
    void Telwick1_OnLineOpen(qint32 CDeviceId, qint32 CHLineApp, qint32 ChLine, qint32 CExtVersion);
    void Telwick1_OnLineRequest(qint32 CDeviceId, qint32 CRequestMode, const QString& CDestAddress,
                                const QString& CAppName, const QString& CCalledParty, const QString& CComment);
    // The one handler that never produces a line.
    void Telwick1_OnMediaMonitoring(qint32 CDeviceId, qint32 CCallHandle, qint32 CMediaMode);
    void Telwick1_OnOffering(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, qint32 COfferingMode);
    void Telwick1_OnPhoneRing(qint32 CDeviceId, qint32 CRingMode);
    void Telwick1_OnRinging(qint32 CDeviceId, qint32 CRingMode, qint32 CRingCount);
    void Telwick1_OnSpecialinfo(qint32 CDeviceId, qint32 CSpecialinfo);
    // Messages that are exactly "SUCCESS" are skipped; a zero call handle gives a line without the
    // handle prefix.
    void Telwick1_OnTapiMessage(qint32 CDeviceId, qint32 CCallHandle, const QString& CMessage, const QString& CfromProc,
                                qint32 CErrNumber);

private:
    // Every handler that logs passes through here, so the debug flag and the presence of the log
    // function are checked in one place.
    void write(const QString& line) const;

    std::function<void(const QString&)> m_logStr;
};
