/*
 * Keeps each source's last login time in a hash, mirrored by a set ordered by time so the oldest
 * can be found when the list is full; insert alone changes both and keeps them in step, and
 * fromText rebuilds both from scratch.
 */
#include "pluginhost/RecentLogins.h"

#include "pluginhost/WrongPasswords.h"

#include <QHostAddress>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

// A capacity below one becomes one, so a full list always has an oldest entry in m_byAge to evict.
RecentLogins::RecentLogins(int capacity) : m_capacity(std::max(1, capacity)) {}

bool RecentLogins::loggedInChangesList(const QString& source, qint64 nowMs)
{
    const auto last = m_lastMs.constFind(source);
    // A login within kRenewMs of the noted one changes nothing; a nowMs earlier than the noted
    // time (a clock set back) counts as a change and is noted anew.
    if (last != m_lastMs.cend() && nowMs >= *last && nowMs - *last < kRenewMs)
        return false;
    insert(source, nowMs);
    return true;
}

void RecentLogins::insert(const QString& source, qint64 atMs)
{
    if (const auto last = m_lastMs.find(source); last != m_lastMs.end()) {
        // The old pair has to leave the set before the time is overwritten, or the set would keep
        // a stale entry for this source.
        m_byAge.erase({*last, source});
        *last = atMs;
    } else {
        if (m_lastMs.size() >= m_capacity) {
            const auto oldest = m_byAge.begin();
            m_lastMs.remove(oldest->second);
            m_byAge.erase(oldest);
        }
        m_lastMs.insert(source, atMs);
    }
    m_byAge.insert({atMs, source});
}

bool RecentLogins::contains(const QString& source, qint64 nowMs) const
{
    const auto last = m_lastMs.constFind(source);
    return last != m_lastMs.cend() && nowMs - *last < kMemoryMs;
}

QString RecentLogins::toText() const
{
    QStringList pieces;
    pieces.reserve(qsizetype(m_byAge.size()));
    for (const auto& [atMs, source] : m_byAge)
        pieces << source + QLatin1Char(' ') + QString::number(atMs);
    return pieces.join(QLatin1Char(';'));
}

int RecentLogins::fromText(const QString& text, qint64 nowMs)
{
    QHash<QString, qint64> read;
    int unreadable = 0;
    for (const QString& piece : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = piece.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool isTime = false;
        const qint64 atMs = parts.value(1).toLongLong(&isTime);
        const QHostAddress address(parts.value(0));
        if (parts.size() != 2 || !isTime || address.isNull()) {
            ++unreadable;
            continue;
        }
        // Logins older than kMemoryMs are dropped without being counted as unreadable.
        if (nowMs - atMs >= kMemoryMs)
            continue;
        // Kept as the server names sources, whatever form the text gave the address in.
        qint64& last = read[WrongPasswords::sourceOf(address)];
        last = std::max(last, atMs);
    }
    std::vector<std::pair<qint64, QString>> newestFirst;
    newestFirst.reserve(size_t(read.size()));
    for (auto entry = read.cbegin(); entry != read.cend(); ++entry)
        newestFirst.emplace_back(*entry, entry.key());
    // Sorting the pairs descending puts the newest times first, so the resize keeps the newest
    // m_capacity sources; among equal times the greater source text comes first.
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    newestFirst.resize(std::min(newestFirst.size(), size_t(m_capacity)));
    m_lastMs.clear();
    m_byAge.clear();
    for (const auto& [atMs, source] : newestFirst)
        insert(source, atMs);
    return unreadable;
}
