#include "monitor/roads/TapiCallEvents.h"

#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "monitor/calls/colCalls.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/CallRoadsHost.h"
#include "monitor/roads/NumberRoutines.h"
#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

#include <QLocale>

namespace {

bool debugOrLog()
{
    return basFuncs::logFlags().debug || basFuncs::logFlags().log;
}

// The handlers are called from the control's event raising, which cannot take an error back: a failing
// step is reported and the handler ends there.
template <class Work> void reported(Work&& work)
{
    try {
        work();
    } catch (const ErrInfo& e) {
        monitormsg::RaiseError(QString(), e, true);
    } catch (const ComError& e) {
        monitormsg::RaiseError(QString(), ErrInfo{e.description(), static_cast<int>(e.number()), e.source(), 0}, true);
    } catch (const db::DbError& e) {
        monitormsg::RaiseError(QString(), monitormsg::errInfo(e), true);
    } catch (const std::exception& e) {
        monitormsg::RaiseError(QString(), ErrInfo{QString::fromLocal8Bit(e.what()), 0, QStringLiteral("Calindo"), 0},
                               true);
    }
}

QString dateTimeText(const QDateTime& when)
{
    return QLocale().toString(when, QLocale::ShortFormat);
}

} // namespace

TapiCallEvents::TapiCallEvents(CallRoads& roads) : m_roads(roads) {}

QString TapiCallEvents::deviceName(qint32 deviceId) const
{
    QString name;
    try {
        name = m_roads.host().deviceItem(deviceId)->DeviceName;
    } catch (...) {
        // A device the list does not hold is named by its number.
    }
    if (name.isEmpty())
        name = m_roads.T(QStringLiteral("Device %s"), {QString::number(deviceId)});
    return name;
}

void TapiCallEvents::Telwick1_OnCallState(qint32 DeviceOptionsId, qint32 CCallHandle, qint32 CCallId, qint32 CCallState)
{
    (void)CCallId;
    reported([&] {
        CallRoadsHost& host = m_roads.host();
        if (debugOrLog())
            m_roads.log(QLatin1Char('[') + QString::number(CCallHandle) + QStringLiteral("] ") +
                        m_roads.T(QStringLiteral("%s is now: %s "),
                                  {deviceName(DeviceOptionsId), host.getStrFromValue(1, CCallState)}));
        switch (CCallState) {
        case LINECALLSTATE_OFFERING:
            offering(DeviceOptionsId, CCallHandle);
            break;
        case LINECALLSTATE_IDLE:
            idle(CCallHandle);
            break;
        case LINECALLSTATE_RINGBACK:
        case LINECALLSTATE_BUSY:
            outgoing(DeviceOptionsId, CCallHandle);
            break;
        case LINECALLSTATE_CONNECTED:
            connected(CCallHandle);
            break;
        default:
            break;
        }
    });
}

void TapiCallEvents::offering(qint32 deviceId, qint32 handle)
{
    CallRoadsHost& host = m_roads.host();
    colCalls& calls = host.calls();
    const QString caller = host.getCallRelevantInfos(deviceId, handle, kCallerNumber).trimmed();
    const QString called = host.getCallRelevantInfos(deviceId, handle, kCalledNumber).trimmed();

    if (const auto dup = calls.Find(caller, called, handle)) {
        // The control reports the numbers before the offer, so the handle may already hold a record of its
        // own; one that is not in progress would catch the handle's later reports instead of the call it
        // repeats.
        if (const auto own = calls.Item(handle); own != dup && !own->IsConnected()) {
            calls.Remove(handle);
            calls.Find(caller, called, handle);
        }
        m_roads.log(m_roads.callLine(*dup, QStringLiteral("Ignoring call: already in queue (%s -> %s on %s)"),
                                     {caller, called, dateTimeText(dup->CallStart)}));
        return;
    }
    CallRoads::CallPtr call = calls.Item(handle);
    // The control reports the caller number before the offer: a device that takes the number from there has
    // had its report already, on the handle's record that is not in progress yet.
    const QString reportedBefore = call->IsConnected() ? QString() : call->CallerID();
    if (call->IsConnected()) {
        // The handle still holds an earlier call: that one is closed before the new one is queued.
        call->setIsConnected(false);
        call->SaveCall();
        calls.Remove(handle);
        call = calls.Item(handle);
    }
    call->Outgoing = false;
    call->setIsConnected(true);
    call->setCalledID(called);
    call->CalledName = host.getNameForMSN(call->CalledID(), QString());
    call->setCallerID(caller);
    call->CallerName = host.getCallRelevantInfos(deviceId, handle, kCallerName).trimmed();
    call->lDeviceID = deviceId;
    call->SaveCall();

    if (!m_roads.deviceOptions(call->lDeviceID)->GetCallerIDInOnCallerID) {
        m_roads.IncomingCall(call);
    } else if (!reportedBefore.isEmpty()) {
        call->setCallerID(reportedBefore);
        m_roads.IncomingCall(call);
    }
}

void TapiCallEvents::outgoing(qint32 deviceId, qint32 handle)
{
    CallRoadsHost& host = m_roads.host();
    colCalls& calls = host.calls();
    CallRoads::CallPtr call = calls.Item(handle);
    if (call->IsConnected()) {
        // Ringing back and then busy is one outgoing call: it stays one record and one history row.
        if (call->Outgoing)
            return;
        call->setIsConnected(false);
        call->SaveCall();
        calls.Remove(handle);
        call = calls.Item(handle);
    }
    call->Outgoing = true;
    call->setIsConnected(true);
    call->setCalledID(host.getCallRelevantInfos(deviceId, handle, kCalledNumber));
    call->setCallerID(host.getCallRelevantInfos(deviceId, handle, kCallerNumber));
    call->lDeviceID = deviceId;
    call->SaveCall();
    m_roads.OutgoingCall(call);
}

void TapiCallEvents::connected(qint32 handle)
{
    colCalls& calls = m_roads.host().calls();
    const int before = calls.Count();
    const CallRoads::CallPtr call = calls.Item(handle);
    if (calls.Count() != before) {
        // A handle that was never offered (the monitor started during the call): no empty history row.
        calls.Remove(handle);
        return;
    }
    // A rejected call is answered by the line only to be dropped: it stays not answered, with no talk time.
    if (call->Rejected)
        return;
    call->AnswerCall();
    m_roads.tellAnswered(*call, true, true);
}

void TapiCallEvents::idle(qint32 handle)
{
    colCalls& calls = m_roads.host().calls();
    const CallRoads::CallPtr call = calls.Item(handle);
    if (call->IsConnected())
        m_roads.endCall(*call);
    calls.Remove(handle);
}

void TapiCallEvents::Telwick1_OnCallerID(qint32 DeviceOptionsId, qint32 CCallHandle, qint32 CCallId,
                                         const QString& CNumber, const QString& CName, qint32 CPartyId)
{
    (void)CCallId;
    (void)CPartyId;
    reported([&] {
        CallRoadsHost& host = m_roads.host();
        colCalls& calls = host.calls();
        const CallRoads::CallPtr call = calls.Item(CCallHandle);
        if (const auto dup = calls.Find(call->OriginalCallerID, call->OriginalCalledID, CCallHandle)) {
            m_roads.log(m_roads.callLine(*dup, QStringLiteral("Ignoring call: already in queue (%s -> %s on %s)"),
                                         {dup->CallerID(), dup->CalledID(), dateTimeText(dup->CallStart)}));
            return;
        }
        if (debugOrLog())
            m_roads.log(QLatin1Char('[') + QString::number(CCallHandle) + QStringLiteral("] OnCallerID ") +
                        basSingle::CallerDisplayText(CNumber, CName) + QLatin1Char(' ') +
                        (call->Outgoing ? QStringLiteral("(outgoing)") : QStringLiteral("(incoming)")));
        call->lDeviceID = DeviceOptionsId;
        if (!CName.isEmpty() && call->CallerName.isEmpty()) {
            call->CallerName = CName.trimmed();
            // Before the offer the record is only filled: the offer stores it, or drops it as a repeat.
            if (call->IsConnected())
                call->SaveCall();
        }
        if (call->Outgoing)
            return;
        if (call->CallerName != CName && call->Showing()) {
            // The name changed under a shown popup: it is shown again, without its action links.
            m_roads.hideNotification(*call);
            m_roads.showCall(call, call->CallerID(), call->CalledID(), QString(), nullptr);
        }
        if (call->lDeviceID < 1000 && host.deviceItem(DeviceOptionsId)->GetCallerIDInOnCallerID) {
            call->setCallerID(CNumber.trimmed());
            // Before the offer the called number is not known yet: the offer takes the call on its road.
            if (call->IsConnected()) {
                CallRoads::CallPtr road = call;
                m_roads.IncomingCall(road);
            }
        }
    });
}

void TapiCallEvents::Telwick1_OnCalledID(qint32 DeviceOptionsId, qint32 CCallHandle, qint32 CCallId,
                                         const QString& CNumber, const QString& CName, qint32 CPartyId)
{
    (void)DeviceOptionsId;
    (void)CCallId;
    (void)CPartyId;
    reported([&] {
        if (debugOrLog())
            m_roads.log(QLatin1Char('[') + QString::number(CCallHandle) + QStringLiteral("] OnCalledID ") + CNumber +
                        QLatin1Char(' ') + CName);
        const CallRoads::CallPtr call = m_roads.host().calls().Item(CCallHandle);
        bool changed = false;
        if (!CName.isEmpty()) {
            call->CalledName =
                call->CalledName.isEmpty() ? CName : call->CalledName + QLatin1Char('(') + CName + QLatin1Char(')');
            changed = true;
        }
        if (CNumber != call->CalledID() && call->CalledID().isEmpty()) {
            call->setCalledID(CNumber);
            changed = true;
        }
        // Before the offer the record is only filled: the offer stores it, or drops it as a repeat.
        if (changed && call->IsConnected())
            call->SaveCall();
    });
}

void TapiCallEvents::Telwick1_OnCallCenterMessage(qint32 DeviceOptionsId, qint32 CMessage, qint32 CdwParam1,
                                                  qint32 CdwParam2, qint32 CdwParam3)
{
    (void)CdwParam1;
    (void)CdwParam2;
    (void)CdwParam3;
    if (basFuncs::logFlags().debug)
        m_roads.log(QStringLiteral("OnCallCenterMessage device: ") + QString::number(DeviceOptionsId) +
                    QStringLiteral(" message: ") + QString::number(CMessage));
}

void TapiCallEvents::Telwick1_OnCallData(qint32 DeviceOptionsId, qint32 CCallHandle, qint32 CCallId,
                                         const QString& CCallData)
{
    (void)DeviceOptionsId;
    (void)CCallId;
    if (basFuncs::logFlags().debug)
        m_roads.log(QLatin1Char('[') + QString::number(CCallHandle) + QStringLiteral("] OnCallData data: ") +
                    CCallData);
}
