#include "monitor/devices/TapiEventLog.h"

#include "common/LogFile.h"

namespace {

// Plain decimal text of a value, used for every numeric field of a log line.
QString n(qint32 value)
{
    return QString::number(value);
}

// For example, handle 42 gives "[42] ", with the trailing space placed so the event text follows
// directly.
QString handlePrefix(qint32 handle)
{
    return QLatin1Char('[') + n(handle) + QStringLiteral("] ");
}

} // namespace

// The function may be empty; write checks for that before each use.
TapiEventLog::TapiEventLog(std::function<void(const QString&)> logStr) : m_logStr(std::move(logStr)) {}

// The debug flag is read on every call, so turning Debug on or off takes effect at once. The
// empty-function check matters because calling an empty std::function throws.
void TapiEventLog::write(const QString& line) const
{
    if (basFuncs::logFlags().debug && m_logStr)
        m_logStr(line);
}

// The call id is not written; the line starts with the call handle, e.g. handle 7 on device 2
// gives "[7] OnChargeInfo device: 2 chargeinfo: …".
void TapiEventLog::Telwick1_OnChargeInfo(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId,
                                         const QString& CChargeInfo)
{
    (void)CCallId;
    write(handlePrefix(CCallHandle) + QStringLiteral("OnChargeInfo device: ") + n(CDeviceId) +
          QStringLiteral(" chargeinfo: ") + CChargeInfo);
}

void TapiEventLog::Telwick1_OnConnected(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, qint32 CConnectedMode)
{
    (void)CCallId;
    write(handlePrefix(CCallHandle) + QStringLiteral("OnConnected device: ") + n(CDeviceId) +
          QStringLiteral(" connectedmode: ") + n(CConnectedMode));
}

// No call handle is given here, so the line has no bracket prefix and all five numbers appear by
// name.
void TapiEventLog::Telwick1_OnDeviceSpecific(qint32 CDeviceId, qint32 ChDevice, qint32 CdwParam1, qint32 CdwParam2,
                                             qint32 CdwParam3)
{
    write(QStringLiteral("OnDeviceSpecific device: ") + n(CDeviceId) + QStringLiteral(" ChDevice: ") + n(ChDevice) +
          QStringLiteral(" CdwParam1: ") + n(CdwParam1) + QStringLiteral(" CdwParam2: ") + n(CdwParam2) +
          QStringLiteral(" CdwParam3: ") + n(CdwParam3));
}

void TapiEventLog::Telwick1_OnLineOpen(qint32 CDeviceId, qint32 CHLineApp, qint32 ChLine, qint32 CExtVersion)
{
    write(QStringLiteral("OnLineOpen device: ") + n(CDeviceId) + QStringLiteral(" lineapp: ") + n(CHLineApp) +
          QStringLiteral(" line: ") + n(ChLine) + QStringLiteral(" extversion: ") + n(CExtVersion));
}

void TapiEventLog::Telwick1_OnLineRequest(qint32 CDeviceId, qint32 CRequestMode, const QString& CDestAddress,
                                          const QString& CAppName, const QString& CCalledParty, const QString& CComment)
{
    (void)CComment;
    // The comment parameter is not included in the line.
    write(QStringLiteral("OnLineRequest device: ") + n(CDeviceId) + QStringLiteral(" requestmode: ") + n(CRequestMode) +
          QStringLiteral(" destaddress: ") + CDestAddress + QStringLiteral(" appname: ") + CAppName +
          QStringLiteral(" calledparty: ") + CCalledParty);
}

// Writes nothing even with Debug on; all three parameters are discarded.
void TapiEventLog::Telwick1_OnMediaMonitoring(qint32 CDeviceId, qint32 CCallHandle, qint32 CMediaMode)
{
    (void)CDeviceId;
    (void)CCallHandle;
    (void)CMediaMode;
}

// As with OnConnected, the call id is dropped and the handle goes in the prefix.
void TapiEventLog::Telwick1_OnOffering(qint32 CDeviceId, qint32 CCallHandle, qint32 CCallId, qint32 COfferingMode)
{
    (void)CCallId;
    write(handlePrefix(CCallHandle) + QStringLiteral("OnOffering device: ") + n(CDeviceId) +
          QStringLiteral(" offeringmode: ") + n(COfferingMode));
}

void TapiEventLog::Telwick1_OnPhoneRing(qint32 CDeviceId, qint32 CRingMode)
{
    write(QStringLiteral("OnPhoneRing device: ") + n(CDeviceId) + QStringLiteral(" ringmode: ") + n(CRingMode));
}

void TapiEventLog::Telwick1_OnRinging(qint32 CDeviceId, qint32 CRingMode, qint32 CRingCount)
{
    write(QStringLiteral("OnRinging device: ") + n(CDeviceId) + QStringLiteral(" ringmode: ") + n(CRingMode) +
          QStringLiteral(" ringcount: ") + n(CRingCount));
}

void TapiEventLog::Telwick1_OnSpecialinfo(qint32 CDeviceId, qint32 CSpecialinfo)
{
    write(QStringLiteral("OnSpecialinfo device: ") + n(CDeviceId) + QStringLiteral(" CSpecialinfo: ") +
          n(CSpecialinfo));
}

void TapiEventLog::Telwick1_OnTapiMessage(qint32 CDeviceId, qint32 CCallHandle, const QString& CMessage,
                                          const QString& CfromProc, qint32 CErrNumber)
{
    // This is an exact, case-sensitive match, so only the text "SUCCESS" is suppressed; failures
    // and every other message are logged.
    if (CMessage == QStringLiteral("SUCCESS"))
        return;
    // A zero handle gets no bracket prefix. For example, device 3 with handle 0 gives a line
    // starting "OnTapiMessage device : 3 fromproc: ".
    write((CCallHandle != 0 ? handlePrefix(CCallHandle) : QString()) + QStringLiteral("OnTapiMessage device : ") +
          n(CDeviceId) + QStringLiteral(" fromproc: ") + CfromProc + QStringLiteral(" errnumber: ") + n(CErrNumber) +
          QStringLiteral(" message: ") + CMessage);
}
