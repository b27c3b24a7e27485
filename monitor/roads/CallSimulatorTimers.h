#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class CallRoads;
class PluginCallEvents;

// The two timers that play the rest of a simulated call: answered 3 s after the road ran, ended 10 s
// after the answer. tmrCloseSimulCall's Tag holds the simulated call's identifier.
class CallSimulatorTimers : public QObject
{
    Q_OBJECT
public:
    // The timers belong to the main window; their intervals are theirs.
    CallSimulatorTimers(CallRoads& roads, PluginCallEvents& pluginEvents, QTimer* tmrAnswerSimulCall,
                        QTimer* tmrCloseSimulCall, QObject* parent = nullptr);

    // What the simulator dialog does after a road returned True: the identifier into the tag, the answer
    // timer started.
    void startSimulatedCall(const QString& CallID);

    void tmrAnswerSimulCall_Timer();
    void tmrCloseSimulCall_Timer();

    QTimer* tmrAnswerSimulCall() const { return m_answer; }
    QTimer* tmrCloseSimulCall() const { return m_close; }

private:
    qint32 taggedCall() const;

    CallRoads& m_roads;
    PluginCallEvents& m_pluginEvents;
    QPointer<QTimer> m_answer;
    QPointer<QTimer> m_close;
};
