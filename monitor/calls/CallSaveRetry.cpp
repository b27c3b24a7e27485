#include "monitor/calls/CallSaveRetry.h"

#include "monitor/calls/CCall.h"

#include <algorithm>

CallSaveRetry& CallSaveRetry::instance()
{
    static CallSaveRetry* retry = new CallSaveRetry;
    return *retry;
}

CallSaveRetry::CallSaveRetry()
{
    m_timer.setInterval(kDefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CallSaveRetry::retryNow);
}

void CallSaveRetry::add(CCall& call)
{
    if (isWaiting(call))
        return;
    Waiting waiting;
    waiting.owned = call.weak_from_this().lock();
    waiting.call = &call;
    m_waiting.push_back(std::move(waiting));
    if (!m_timer.isActive())
        m_timer.start();
}

void CallSaveRetry::saved(CCall& call)
{
    // The entry may hold the last share of the call: it goes after the caller is done with it.
    std::vector<Waiting> gone;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->call == &call) {
            gone.push_back(std::move(*it));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    if (m_waiting.empty()) {
        m_outage = false;
        m_timer.stop();
    }
    if (!gone.empty() && gone.front().owned)
        QTimer::singleShot(0, this, [keep = std::move(gone)] {});
}

bool CallSaveRetry::isWaiting(const CCall& call) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.call == &call; });
}

bool CallSaveRetry::beginOutage()
{
    if (m_outage)
        return false;
    m_outage = true;
    return true;
}

void CallSaveRetry::retryNow()
{
    if (m_retrying)
        return;
    m_retrying = true;
    // Each save takes its call off the list when it succeeds: work on a copy.
    const std::vector<Waiting> round = m_waiting;
    for (const Waiting& waiting : round) {
        if (waiting.call)
            waiting.call->SaveCall();
    }
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [](const Waiting& w) { return !w.call; }),
                    m_waiting.end());
    if (m_waiting.empty()) {
        m_outage = false;
        m_timer.stop();
    }
    m_retrying = false;
}

void CallSaveRetry::setInterval(int milliseconds)
{
    m_timer.setInterval(std::max(1, milliseconds));
}

void CallSaveRetry::reset()
{
    m_timer.stop();
    m_waiting.clear();
    m_outage = false;
    m_timer.setInterval(kDefaultIntervalMs);
}
