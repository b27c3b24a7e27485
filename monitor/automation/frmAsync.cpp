/*
 * Defers one automation event to the event loop: a Raise... member stores the call id and a kind
 * in the timer's Tag property and starts a 1 ms timer, whose first tick fires the matching
 * Application event and schedules this object's deletion.
 */
#include "monitor/automation/frmAsync.h"

#include "monitor/automation/Application.h"

#include <QTimer>

namespace {
int g_live = 0;
}

frmAsync::frmAsync() : tmrAsyncCall(new QTimer(this))
{
    ++g_live;
    tmrAsyncCall->setObjectName(QStringLiteral("tmrAsyncCall"));
    tmrAsyncCall->setInterval(1);
    connect(tmrAsyncCall, &QTimer::timeout, this, &frmAsync::tmrAsyncCall_Timer);
}

frmAsync::~frmAsync()
{
    --g_live;
}

int frmAsync::liveInstances()
{
    return g_live;
}

void frmAsync::Init(Application* oApp)
{
    m_app = oApp;
}

void frmAsync::arm(const char* kind, qint32 CallID)
{
    tmrAsyncCall->setProperty("Tag", QString::fromLatin1(kind));
    m_callId = CallID;
    tmrAsyncCall->start();
}

void frmAsync::RaiseIncomingCall(qint32 CallID)
{
    arm("1", CallID);
}

void frmAsync::RaiseOutgoingCall(qint32 CallID)
{
    arm("2", CallID);
}

void frmAsync::RaiseCallDisconnected(qint32 CallID)
{
    arm("3", CallID);
}

void frmAsync::RaiseCallAnswered(qint32 CallID)
{
    arm("4", CallID);
}

void frmAsync::tmrAsyncCall_Timer()
{
    tmrAsyncCall->stop();
    // Gone once the event is out, whatever it does.
    deleteLater();
    // Deletion is already scheduled before this check, so an instance whose application has gone
    // still goes away.
    if (!m_app)
        return;
    // Kinds "1" to "4" come from arm; any other text converts to a number no case matches and
    // fires nothing.
    switch (tmrAsyncCall->property("Tag").toString().toInt()) {
    case 1:
        m_app->FireIncomingCall(m_callId);
        break;
    case 2:
        m_app->FireOutgoingCall(m_callId);
        break;
    case 3:
        m_app->FireCallDisconnected(m_callId);
        break;
    case 4:
        m_app->FireCallAnswered(m_callId);
        break;
    default:
        break;
    }
}
