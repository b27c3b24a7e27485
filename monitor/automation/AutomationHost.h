#pragma once

#include <QString>
#include <optional>

// What the automation object needs of the main window: its log, its outgoing call, the connection plug-ins'
// call handlers, the queue of calls in progress and the contact pictures. The main window implements it;
// tests may give their own.
class AutomationHost
{
public:
    virtual ~AutomationHost() = default;

    // LogStr: the text becomes the line as it was logged.
    virtual void LogStr(QString& text) = 0;
    virtual bool StartCall(const QString& number) = 0;
    // The connection plug-ins' incoming and outgoing call handlers with the plug-in key and identifier 0.
    virtual void incomingCall(const QString& device, const QString& callerId, const QString& callerName,
                              const QString& calledId, const QString& calledName) = 0;
    virtual void outgoingCall(const QString& device, const QString& callerId, const QString& callerName,
                              const QString& calledId, const QString& calledName) = 0;
    // The queue identifier of the latest call reported with identifier 0, while it is in progress.
    virtual std::optional<qint32> latestReportedCall() = 0;
    // The queue identifier of the call in progress with that queue identifier, else with that row key.
    virtual std::optional<qint32> callInProgress(qint32 id) = 0;
    // The connection plug-ins' answered and disconnected handlers with an empty plug-in key.
    virtual void callAnswered(qint32 queueId) = 0;
    virtual void callDisconnected(qint32 queueId) = 0;
    // A picture file of the contact with that key from the chosen contact source; empty when there is none.
    virtual QString contactPictureFile(const QString& guid) = 0;
};
