#include "pluginhost/WrongPasswords.h"

#include <algorithm>

WrongPasswords::WrongPasswords(int capacity) : m_capacity(std::max(1, capacity)) {}

QString WrongPasswords::sourceOf(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR prefix = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        prefix[i] = 0;
    return QHostAddress(prefix).toString() + QStringLiteral("/64");
}

int WrongPasswords::delayMs(int failures, int firstMs, int maxMs)
{
    qint64 delay = std::max(0, firstMs);
    for (int n = 1; n < failures && delay < maxMs; ++n)
        delay *= 2;
    return static_cast<int>(std::clamp<qint64>(delay, 0, std::max(0, maxMs)));
}

WrongPasswords::Failure WrongPasswords::fail(const QString& source, qint64 nowMs, const QDateTime& now)
{
    auto entry = m_entries.find(source);
    if (entry == m_entries.end()) {
        if (m_entries.size() >= m_capacity) {
            const auto least = m_ranks.begin();
            m_entries.remove(std::get<2>(*least));
            m_ranks.erase(least);
        }
        entry = m_entries.insert(source, Entry{});
    } else {
        m_ranks.erase(rankOf(source, *entry));
    }
    ++entry->count;
    entry->lastMs = nowMs;
    m_ranks.insert(rankOf(source, *entry));

    Failure failure{entry->count, false};
    if (m_named.isEmpty() && m_others == 0)
        m_minuteStart = now;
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

int WrongPasswords::failures(const QString& source) const
{
    return m_entries.value(source).count;
}

std::optional<qint64> WrongPasswords::nextCheckMs(const QString& source) const
{
    const auto entry = m_entries.constFind(source);
    if (entry == m_entries.cend() || entry->count == 0)
        return std::nullopt;
    return entry->lastMs + delayMs(entry->count, m_firstDelayMs, m_maxDelayMs);
}

void WrongPasswords::forgetOld(qint64 nowMs)
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (nowMs - entry->lastMs >= kMemoryMs) {
            m_ranks.erase(rankOf(entry.key(), *entry));
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::optional<WrongPasswords::Summary> WrongPasswords::endOfMinute(const QDateTime& now, bool all)
{
    if (m_named.isEmpty() && m_others == 0)
        return std::nullopt;
    if (!all && m_minuteStart.secsTo(now) < kMinuteSeconds)
        return std::nullopt;
    Summary summary;
    for (auto named = m_named.cbegin(); named != m_named.cend(); ++named)
        if (*named > 0)
            summary.named << qMakePair(named.key(), *named);
    std::sort(summary.named.begin(), summary.named.end());
    summary.others = m_others;
    m_named.clear();
    m_others = 0;
    return summary;
}
