/*
 * Plays the rest of a simulated call: startSimulatedCall puts the call's identifier into the close
 * timer's Tag and starts the answer timer, whose timeout answers the queued call, tells of it and
 * starts the close timer, whose timeout reports the disconnect and removes the call from the
 * queue. Each timer is held through a QPointer, so a step skips a timer that has gone.
 */
#include "monitor/roads/CallSimulatorTimers.h"

#include "monitor/calls/colCalls.h"
#include "monitor/roads/CallRoads.h"
#include "monitor/roads/CallRoadsHost.h"
#include "monitor/roads/PluginCallEvents.h"

CallSimulatorTimers::CallSimulatorTimers(CallRoads& roads, PluginCallEvents& pluginEvents, QTimer* tmrAnswerSimulCall,
                                         QTimer* tmrCloseSimulCall, QObject* parent)
    : QObject(parent), m_roads(roads), m_pluginEvents(pluginEvents), m_answer(tmrAnswerSimulCall),
      m_close(tmrCloseSimulCall)
{
    connect(m_answer, &QTimer::timeout, this, &CallSimulatorTimers::tmrAnswerSimulCall_Timer);
    connect(m_close, &QTimer::timeout, this, &CallSimulatorTimers::tmrCloseSimulCall_Timer);
}

qint32 CallSimulatorTimers::taggedCall() const
{
    // 0 when the close timer has gone or its Tag is not a number.
    return m_close ? m_close->property("Tag").toString().toInt() : 0;
}

void CallSimulatorTimers::startSimulatedCall(const QString& CallID)
{
    // A simulated call still waiting for its end is ended first, before the tag is overwritten.
    if (m_close && m_close->isActive())
        tmrCloseSimulCall_Timer();
    if (m_close)
        m_close->setProperty("Tag", CallID);
    if (m_answer)
        m_answer->start();
}

void CallSimulatorTimers::tmrAnswerSimulCall_Timer()
{
    if (m_answer)
        m_answer->stop();
    const auto call = m_roads.host().calls().Item(taggedCall());
    call->AnswerCall();
    // With the call server on the clients hear of the answer, otherwise the notification plug-ins do.
    const bool server = m_roads.host().serverEnabled();
    m_roads.tellAnswered(*call, server, !server);
    if (m_close)
        m_close->start();
}

void CallSimulatorTimers::tmrCloseSimulCall_Timer()
{
    if (m_close)
        m_close->stop();
    const qint32 id = taggedCall();
    m_pluginEvents.mobjConnectionEventObject_evtCallDisconnected(QStringLiteral("Calindo.Main"), id);
    // The call is removed only after the disconnect event has run for it.
    m_roads.host().calls().Remove(id);
}
