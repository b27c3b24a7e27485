#pragma once

#include <QObject>
#include <QPointer>

class Application;
class QTimer;

// Raises one automation event from the event loop, after the call handler that asked for it has returned:
// armed by one Raise... member, it fires on its timer's first tick and is gone afterwards.
class frmAsync : public QObject
{
    Q_OBJECT
public:
    frmAsync();
    ~frmAsync() override;

    void Init(Application* oApp);
    void RaiseIncomingCall(qint32 CallID);
    void RaiseOutgoingCall(qint32 CallID);
    void RaiseCallDisconnected(qint32 CallID);
    void RaiseCallAnswered(qint32 CallID);

    // Instances armed and not yet gone.
    static int liveInstances();

private:
    void arm(const char* kind, qint32 CallID);
    void tmrAsyncCall_Timer();

    QPointer<Application> m_app;
    qint32 m_callId = 0;
    QTimer* tmrAsyncCall = nullptr;
};
