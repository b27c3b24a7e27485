#include "pluginhost/RecentLogins.h"

#include <algorithm>

RecentLogins::RecentLogins(int capacity) : m_capacity(std::max(1, capacity)) {}

void RecentLogins::loggedIn(const QString& source, qint64 nowMs)
{
    if (const auto last = m_lastMs.find(source); last != m_lastMs.end()) {
        m_byAge.erase({*last, source});
        *last = nowMs;
    } else {
        if (m_lastMs.size() >= m_capacity) {
            const auto oldest = m_byAge.begin();
            m_lastMs.remove(oldest->second);
            m_byAge.erase(oldest);
        }
        m_lastMs.insert(source, nowMs);
    }
    m_byAge.insert({nowMs, source});
}

bool RecentLogins::contains(const QString& source, qint64 nowMs) const
{
    const auto last = m_lastMs.constFind(source);
    return last != m_lastMs.cend() && nowMs - *last < kMemoryMs;
}
