#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <memory>

class CCall;
class CallRoads;

// The main window's handlers of the connection event object: calls that connection plug-ins and
// automation clients report take the roads of TAPI calls, and a plug-in's link going up or down
// starts or stops the monitor.
class PluginCallEvents
{
public:
    explicit PluginCallEvents(CallRoads& roads);

    void mobjConnectionEventObject_evtIncomingCall(const QString& strPluginComKey, qint32 CallID,
                                                   const QString& strCallerID, const QString& strCallerName,
                                                   const QString& strCallerExtra, const QString& strCallerImageFile,
                                                   const QString& strCalledID, const QString& strCalledName);
    void mobjConnectionEventObject_evtOutgoingCall(const QString& strPluginComKey, qint32 CallID,
                                                   const QString& strCallerID, const QString& strCallerName,
                                                   const QString& strCallerExtra, const QString& strCalledID,
                                                   const QString& strCalledName, const QString& strCalledExtra,
                                                   const QString& strCalledImageFile);
    void mobjConnectionEventObject_evtCallAnswered(const QString& strPluginComKey, qint32 CallID);
    // Ends the call and takes it out of the queue.
    void mobjConnectionEventObject_evtCallDisconnected(const QString& strPluginComKey, qint32 CallID);
    void mobjConnectionEventObject_evtConnected(const QString& strPluginComKey);
    void mobjConnectionEventObject_evtDisconnected(const QString& strPluginComKey);

    // The identifier a new call reported with 0 is queued under: one of its own, never a queued one.
    qint32 ownIdentifierForZero();
    // The queue identifier of the latest call reported with 0 while it is in progress; 0 when none.
    qint32 latestZeroCall() const { return m_lastZeroCall; }
    // An identifier of our own that no queued call holds, for calls the program makes up itself.
    qint32 ownIdentifier() { return freshOwnIdentifier(); }

private:
    std::shared_ptr<CCall> queueAfresh(qint32 CallID);
    // The reporter's own device name for a call on no known device; empty for a connection plug-in's.
    static QString reporterDevice(qint32 deviceId, const QString& strPluginComKey);
    // 0 in an answer or an end names the latest call that was reported with 0.
    qint32 followUpIdentifier(qint32 CallID) const;
    // The same, for a call that the plug-in reported under an identifier held by another device.
    qint32 followUpIdentifier(const QString& strPluginComKey, qint32 CallID) const;
    bool isQueued(qint32 CallID) const;
    // Logs a follow-up for a call the reporter never reported; `text` names the reporter with its "%s".
    void ignoreUnknown(const QString& strPluginComKey, qint32 CallID, const QString& text);
    qint32 freshOwnIdentifier();
    // The identifier a new call of the plug-in is queued under. A call in progress on another device
    // (a line of this PC, another plug-in) keeps its identifier; the new one gets one of its own.
    qint32 queueIdentifier(const QString& strPluginComKey, qint32 CallID);

    CallRoads& m_roads;
    qint32 m_nextOwnId = -1;
    qint32 m_lastZeroCall = 0;
    // The plug-in (its ProgID in lower case) and its identifier -> the identifier in the queue.
    QHash<QPair<QString, qint32>, qint32> m_renamed;
};
