/*
 * Turns call reports from connection plug-ins and automation clients into queued CCall records and
 * hands them to CallRoads for incoming, outgoing, answer and end handling. Reporter identifiers
 * are mapped to queue identifiers. A 0, or an incoming identifier that a connected call of another
 * device holds, gets a negative identifier of our own, counted down from -1 past queued ones.
 * m_renamed remembers each renaming per lower-cased plug-in key, and m_lastZeroCall the latest
 * call reported with 0, so that answer and disconnect reports reach the same record. A disconnect
 * drops the mapping and the record. Link changes go to the host; a lost link counts only while the
 * host is active.
 */
#include "monitor/roads/PluginCallEvents.h"

#include "common/ErrInfo.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/colCalls.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/CallRoadsHost.h"
#include "monitor/roads/NumberRoutines.h"
#include "platform/com/ComError.h"
#include "platform/db/DbError.h"

#include <limits>

PluginCallEvents::PluginCallEvents(CallRoads& roads) : m_roads(roads) {}

// Queue identifiers are held as text, so the decimal text of CallID is compared with each queued
// call's identifier.
bool PluginCallEvents::isQueued(qint32 CallID) const
{
    const QString text = QString::number(CallID);
    for (const auto& call : m_roads.host().calls())
        if (call->CallID == text)
            return true;
    return false;
}

// Skips 0 and any queued identifier and wraps from the qint32 minimum back to -1. Example: with -1
// queued and m_nextOwnId at -1, the loop moves to -2, which is returned, and -3 is left for next
// time.
qint32 PluginCallEvents::freshOwnIdentifier()
{
    // Reporters use positive identifiers; identifiers of our own count down from -1.
    while (m_nextOwnId == 0 || isQueued(m_nextOwnId))
        m_nextOwnId = m_nextOwnId == std::numeric_limits<qint32>::min() ? -1 : m_nextOwnId - 1;
    const qint32 id = m_nextOwnId;
    // Advancing after handing out keeps a second request from getting the same identifier before
    // the first call is queued.
    m_nextOwnId = m_nextOwnId == std::numeric_limits<qint32>::min() ? -1 : m_nextOwnId - 1;
    return id;
}

qint32 PluginCallEvents::ownIdentifierForZero()
{
    // Remembered so that later answer or end reports carrying 0 reach this call.
    m_lastZeroCall = freshOwnIdentifier();
    return m_lastZeroCall;
}

qint32 PluginCallEvents::queueIdentifier(const QString& strPluginComKey, qint32 CallID)
{
    if (CallID == 0)
        return ownIdentifierForZero();
    const QPair<QString, qint32> key(strPluginComKey.toLower(), CallID);
    // A renaming left from an earlier call with the same identifier is dropped first, so a new
    // call that may keep its identifier is not redirected.
    m_renamed.remove(key);
    const qint32 device = m_roads.host().GetConnectionPluginIndex(strPluginComKey);
    const QString text = QString::number(CallID);
    for (const auto& call : m_roads.host().calls()) {
        // Only a connected call of another device counts as a clash. Example: a plug-in at device
        // 1001 reports 5 while call "5" is connected on line device 3; the new call gets, say, -1,
        // and (key, 5) maps to -1.
        if (call->CallID == text && call->IsConnected() && call->lDeviceID != device) {
            const qint32 own = freshOwnIdentifier();
            m_renamed.insert(key, own);
            return own;
        }
    }
    return CallID;
}

qint32 PluginCallEvents::followUpIdentifier(const QString& strPluginComKey, qint32 CallID) const
{
    const auto renamed = m_renamed.constFind(QPair<QString, qint32>(strPluginComKey.toLower(), CallID));
    // Without a renaming for this plug-in, the 0 rule below decides.
    return renamed != m_renamed.constEnd() ? renamed.value() : followUpIdentifier(CallID);
}

qint32 PluginCallEvents::followUpIdentifier(qint32 CallID) const
{
    if (CallID != 0)
        return CallID;
    // No call reported with 0 is known: an identifier of its own, so that no other call is touched.
    return m_lastZeroCall != 0 ? m_lastZeroCall : m_nextOwnId;
}

// Returns a fresh record under CallID. A record still in progress there is first marked ended and
// saved, so the earlier call's history stays complete before its record is replaced.
std::shared_ptr<CCall> PluginCallEvents::queueAfresh(qint32 CallID)
{
    colCalls& calls = m_roads.host().calls();
    auto call = calls.Item(CallID);
    if (call->IsConnected()) {
        call->setIsConnected(false);
        call->SaveCall();
    }
    calls.Remove(CallID);
    return calls.Item(CallID);
}

QString PluginCallEvents::reporterDevice(qint32 deviceId, const QString& strPluginComKey)
{
    // No connection plug-in has that key: an automation client named its own device, which the call keeps instead of
    // the line list's placeholder.
    return deviceId < 0 ? strPluginComKey : QString();
}

void PluginCallEvents::mobjConnectionEventObject_evtIncomingCall(
    const QString& strPluginComKey, qint32 CallID, const QString& strCallerID, const QString& strCallerName,
    const QString& strCallerExtra, const QString& strCallerImageFile, const QString& strCalledID,
    const QString& strCalledName)
{
    // Translated before queueing, so a clash with another device's call never overwrites that
    // call's record.
    CallID = queueIdentifier(strPluginComKey, CallID);
    auto call = queueAfresh(CallID);
    call->Outgoing = false;
    call->setIsConnected(true);
    call->setCallerID(strCallerID);
    call->CallerName = strCallerName;
    call->CallerExtra = strCallerExtra;
    call->PictureFilename = strCallerImageFile;
    call->CalledName = strCalledName;
    call->setCalledID(strCalledID);
    call->lDeviceID = m_roads.host().GetConnectionPluginIndex(strPluginComKey);
    call->ReporterDevice = reporterDevice(call->lDeviceID, strPluginComKey);
    call->SaveCall();
    m_roads.IncomingCall(call);
}

void PluginCallEvents::mobjConnectionEventObject_evtOutgoingCall(
    const QString& strPluginComKey, qint32 CallID, const QString& strCallerID, const QString& strCallerName,
    const QString& strCallerExtra, const QString& strCalledID, const QString& strCalledName,
    const QString& strCalledExtra, const QString& strCalledImageFile)
{
    // Unlike incoming calls, a non-zero identifier is used as reported; queueAfresh replaces
    // whatever record holds it.
    if (CallID == 0)
        CallID = ownIdentifierForZero();
    auto call = queueAfresh(CallID);
    call->Outgoing = true;
    call->setIsConnected(true);
    call->setCallerID(strCallerID);
    call->CallerName = strCallerName;
    call->CallerExtra = strCallerExtra;
    call->setCalledID(strCalledID);
    call->CalledName = strCalledName;
    call->CalledExtra = strCalledExtra;
    call->PictureFilename = strCalledImageFile;
    call->lDeviceID = m_roads.host().GetConnectionPluginIndex(strPluginComKey);
    call->ReporterDevice = reporterDevice(call->lDeviceID, strPluginComKey);
    call->SaveCall();
    m_roads.OutgoingCall(call);
}

void PluginCallEvents::ignoreUnknown(const QString& strPluginComKey, qint32 CallID, const QString& text)
{
    // Produces lines such as "[5] <text>", with the reporter's key put in for the text's "%s".
    m_roads.log(QLatin1Char('[') + QString::number(CallID) + QStringLiteral("] ") + m_roads.T(text, {strPluginComKey}));
}

void PluginCallEvents::mobjConnectionEventObject_evtCallAnswered(const QString& strPluginComKey, qint32 CallID)
{
    // An answer for a call nobody reported would store a call without parties: a reporter (or a peer
    // speaking through one) could fill the history with such rows.
    const auto call = m_roads.host().calls().Queued(followUpIdentifier(strPluginComKey, CallID));
    // Queued yields no call for an identifier nobody reported, so nothing is created for it.
    if (!call) {
        ignoreUnknown(strPluginComKey, CallID,
                      QStringLiteral("%s reported an answer for a call it never reported; ignored"));
        return;
    }
    // A call the user rejected was taken by nobody, whatever its reporter says after the reject.
    if (call->Rejected)
        return;
    call->AnswerCall();
    m_roads.log(m_roads.callLine(*call, QStringLiteral("Call was answered from %s. Callee: %s"),
                                 {basSingle::CallerDisplayText(call->CallerID(), call->CallerName),
                                  basSingle::CallerDisplayText(call->CalledID(), call->CalledName)}));
    m_roads.tellAnswered(*call, m_roads.host().serverEnabled(), true);
}

void PluginCallEvents::mobjConnectionEventObject_evtCallDisconnected(const QString& strPluginComKey, qint32 CallID)
{
    colCalls& calls = m_roads.host().calls();
    // Resolved before the mapping below is removed, since the lookup needs it.
    const qint32 id = followUpIdentifier(strPluginComKey, CallID);
    m_renamed.remove(QPair<QString, qint32>(strPluginComKey.toLower(), CallID));
    try {
        const auto call = calls.Queued(id);
        if (!call)
            ignoreUnknown(strPluginComKey, CallID,
                          QStringLiteral("%s reported the end of a call it never reported; ignored"));
        else if (call->IsConnected())
            m_roads.endCall(*call);
    } catch (const ErrInfo& e) {
        // Each error kind is turned into an ErrInfo and reported, so the queue clean-up after the
        // try still runs when ending the call fails.
        monitormsg::RaiseError(QString(), e, true);
    } catch (const ComError& e) {
        monitormsg::RaiseError(QString(), ErrInfo{e.description(), static_cast<int>(e.number()), e.source(), 0}, true);
    } catch (const db::DbError& e) {
        monitormsg::RaiseError(QString(), monitormsg::errInfo(e), true);
    } catch (const std::exception& e) {
        monitormsg::RaiseError(QString(), ErrInfo{QString::fromLocal8Bit(e.what()), 0, QStringLiteral("Calindo"), 0},
                               true);
    }
    // An ended call leaves the queue, so that reporters that never reuse identifiers do not fill it.
    calls.Remove(id);
    // The record is removed even when no call was found. Clearing m_lastZeroCall makes later 0
    // follow-ups fall back to m_nextOwnId instead of naming the ended call.
    if (id == m_lastZeroCall)
        m_lastZeroCall = 0;
}

void PluginCallEvents::mobjConnectionEventObject_evtConnected(const QString& strPluginComKey)
{
    m_roads.host().linkUp(strPluginComKey);
}

void PluginCallEvents::mobjConnectionEventObject_evtDisconnected(const QString& strPluginComKey)
{
    // A link lost while the monitor is not active is not passed on.
    if (!m_roads.host().Active())
        return;
    m_roads.host().linkLost(strPluginComKey);
}
