#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

class CCall;

// Calls whose row could not be written (the calls database locked by another program, read-only, gone)
// wait here and are written again from a timer, so the call road never waits for the database and no
// call is lost. The first failure of an outage is reported in a box; further failures are only logged,
// until a save succeeds again and nothing waits any more.
class CallSaveRetry : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 1000;

    static CallSaveRetry& instance();

    // Keeps the call (its owner's share of it, when it has one) until a save of it succeeds.
    void add(CCall& call);
    // The call was saved: it waits no longer, and the outage ends once nothing waits.
    void saved(CCall& call);
    bool isWaiting(const CCall& call) const;
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

    // Starts an outage; true only for the failure that starts it (that one is shown in a box).
    bool beginOutage();
    bool inOutage() const { return m_outage; }

    // Tries every waiting call once now (the timer does this on its own).
    void retryNow();
    void setInterval(int milliseconds);
    // Forgets everything (a test's clean start; the program's end).
    void reset();

private:
    CallSaveRetry();

    struct Waiting
    {
        std::shared_ptr<CCall> owned;
        QPointer<CCall> call;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_timer;
    bool m_outage = false;
    bool m_retrying = false;
};
