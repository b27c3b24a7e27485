/*
 * Keeps a count of wrong passwords per source in m_entries, with m_ranks holding one rank tuple
 * per entry so that its first element is the source to evict next. Any change to an entry's count,
 * lastMs or flag removes its old rank first and inserts the new one afterwards, so the two always
 * match. Evicted entries merge into m_pushedOut, which entryOf hands out for sources the table no
 * longer holds. Separately, fail fills the current log minute's named sources and the others
 * count, and endOfMinute reads them out and clears them.
 */
#include "pluginhost/WrongPasswords.h"

#include "pluginhost/CConnection.h"

#include <algorithm>

WrongPasswords::WrongPasswords(int capacity) : m_capacity(std::max(1, capacity)) {}

QString WrongPasswords::sourceOf(const QHostAddress& address)
{
    // One address, named as the log and the grid name the peer.
    return CConnection::addressText(address);
}

int WrongPasswords::delayMs(int failures, int firstMs, int maxMs)
{
    // Worked example with firstMs 1000 and maxMs 30000: failures 3 doubles twice, 1000 to 4000.
    // Failures 0 or 1 gives 1000. The loop stops once maxMs is reached, so the qint64 stays far
    // from overflow before the clamp.
    qint64 delay = std::max(0, firstMs);
    for (int n = 1; n < failures && delay < maxMs; ++n)
        delay *= 2;
    return static_cast<int>(std::clamp<qint64>(delay, 0, std::max(0, maxMs)));
}

const WrongPasswords::Entry* WrongPasswords::entryOf(const QString& source, bool loggedInLately) const
{
    if (const auto entry = m_entries.constFind(source); entry != m_entries.cend())
        return &*entry;
    if (!m_pushedOut)
        return nullptr;
    // A source that failed after logging in is pushed out only when every other one is such a source too: until
    // then one the table does not hold has not failed since it logged in.
    if (loggedInLately && !m_pushedOut->failedAfterRecentLogin)
        return nullptr;
    return &*m_pushedOut;
}

WrongPasswords::Failure WrongPasswords::fail(const QString& source, qint64 nowMs, const QDateTime& now,
                                             bool loggedInLately)
{
    auto entry = m_entries.find(source);
    if (entry == m_entries.end()) {
        // A newcomer inherits the pushed-out count when entryOf applies it. With a pushed-out
        // count of 4, its first failure here makes 5.
        const Entry* counted = entryOf(source, loggedInLately);
        const int count = counted ? counted->count : 0;
        // Evicting before inserting keeps the table at most m_capacity entries.
        if (m_entries.size() >= m_capacity) {
            const auto least = m_ranks.begin();
            // The fourth element of a rank is the source key.
            const Entry pushed = m_entries.take(std::get<3>(*least));
            m_ranks.erase(least);
            if (!m_pushedOut)
                m_pushedOut = Entry{};
            // Merging by maximum keeps the strictest count and latest failure of all the entries
            // evicted so far.
            m_pushedOut->count = std::max(m_pushedOut->count, pushed.count);
            m_pushedOut->lastMs = std::max(m_pushedOut->lastMs, pushed.lastMs);
            m_pushedOut->failedAfterRecentLogin = m_pushedOut->failedAfterRecentLogin || pushed.failedAfterRecentLogin;
        }
        entry = m_entries.insert(source, Entry{count, 0, loggedInLately});
    } else {
        // The rank must go before the entry changes, since the set is ordered by those fields and
        // would not find the altered tuple.
        m_ranks.erase(rankOf(source, *entry));
        entry->failedAfterRecentLogin = entry->failedAfterRecentLogin || loggedInLately;
    }
    ++entry->count;
    entry->lastMs = nowMs;
    m_ranks.insert(rankOf(source, *entry));

    Failure failure{entry->count, false};
    // A new minute starts with the first failure after endOfMinute emptied the log state.
    if (m_named.isEmpty() && m_others == 0)
        m_minuteStart = now;
    // A source already named counts only its repeats; a new source gets a line while fewer than
    // kNamedPerMinute are named, otherwise it joins the shared count.
    if (const auto named = m_named.find(source); named != m_named.end()) {
        ++*named;
    } else if (m_named.size() < kNamedPerMinute) {
        m_named.insert(source, 0);
        failure.logged = true;
    } else {
        ++m_others;
    }
    return failure;
}

int WrongPasswords::failures(const QString& source, bool loggedInLately) const
{
    const Entry* entry = entryOf(source, loggedInLately);
    return entry ? entry->count : 0;
}

std::optional<qint64> WrongPasswords::nextCheckMs(const QString& source, bool loggedInLately) const
{
    const Entry* entry = entryOf(source, loggedInLately);
    if (!entry || entry->count == 0)
        return std::nullopt;
    return entry->lastMs + delayMs(entry->count, m_firstDelayMs, m_maxDelayMs);
}

void WrongPasswords::forgetOld(qint64 nowMs)
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (nowMs - entry->lastMs >= kMemoryMs) {
            // The rank is erased while the entry still exists, because rankOf reads it.
            m_ranks.erase(rankOf(entry.key(), *entry));
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
    if (m_pushedOut && nowMs - m_pushedOut->lastMs >= kMemoryMs)
        m_pushedOut.reset();
}

std::optional<WrongPasswords::Summary> WrongPasswords::endOfMinute(const QDateTime& now, bool all)
{
    // With nothing counted, no summary is produced and the next fail restarts the minute.
    if (m_named.isEmpty() && m_others == 0)
        return std::nullopt;
    if (!all && m_minuteStart.secsTo(now) < kMinuteSeconds)
        return std::nullopt;
    Summary summary;
    for (auto named = m_named.cbegin(); named != m_named.cend(); ++named)
        if (*named > 0)
            summary.named << qMakePair(named.key(), *named);
    // The pairs sort by source, then by count.
    std::sort(summary.named.begin(), summary.named.end());
    summary.others = m_others;
    m_named.clear();
    m_others = 0;
    return summary;
}
