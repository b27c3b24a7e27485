#include "pluginhost/LoginGate.h"

#include <algorithm>

void LoginGate::connected(const QString& keyRef, const QString& source, qint64 wallMs)
{
    const QString key = keyRef;
    forget(key);
    const Peer peer{source, m_order++, m_recent.contains(source, wallMs), false};
    m_peers.insert(key, peer);
    (peer.known ? m_idleKnown : m_idle).emplace(peer.order, key);
}

std::optional<QString> LoginGate::crowdedOut()
{
    for (const std::map<quint64, QString>* crowd : {&m_idle, &m_idleKnown})
        if (int(crowd->size()) > std::max(1, m_maxIdle))
            return crowd->begin()->second;
    return std::nullopt;
}

bool LoginGate::isIdle(const QString& key) const
{
    const auto peer = m_peers.constFind(key);
    return peer != m_peers.cend() && !peer->held;
}

void LoginGate::leaveIdle(const Peer& peer)
{
    (peer.known ? m_idleKnown : m_idle).erase(peer.order);
}

void LoginGate::leaveHeld(const QString& key, const Peer& peer)
{
    const auto held = m_held.find(peer.source);
    if (held == m_held.end())
        return;
    const auto it = std::find_if(held->begin(), held->end(), [&](const Held& h) { return h.key == key; });
    if (it == held->end())
        return;
    held->erase(it);
    --m_heldCount;
    if (held->isEmpty())
        m_held.erase(held);
}

void LoginGate::forget(const QString& key)
{
    const auto peer = m_peers.constFind(key);
    if (peer == m_peers.cend())
        return;
    if (peer->held)
        leaveHeld(key, *peer);
    else
        leaveIdle(*peer);
    m_peers.erase(peer);
}

void LoginGate::forgetConnections()
{
    m_peers.clear();
    m_idle.clear();
    m_idleKnown.clear();
    m_held.clear();
    m_heldCount = 0;
}

bool LoginGate::waits(const QString& key) const
{
    const auto peer = m_peers.constFind(key);
    return peer != m_peers.cend() && peer->held;
}

LoginGate::Arrival LoginGate::loginArrived(const QString& keyRef, const QString& sourceRef, qint64 nowMs, qint64 wallMs)
{
    const QString key = keyRef;
    Arrival arrival;
    auto found = m_peers.find(key);
    if (found == m_peers.end()) {
        // Its login was decided once and it did not log in (the decision failed): the next one pays like any. It is
        // in no crowd, which leaveIdle below finds so.
        found = m_peers.insert(key, Peer{sourceRef, m_order++, false, false});
    }
    if (found->held) {
        arrival.turn = Turn::Waits;
        return arrival;
    }
    leaveIdle(*found);
    const QString source = found->source;
    // Decided now only when no other login of its source waits before it, its delay is over and, unless it logged
    // in lately, the whole server's bound on checks allows one more.
    if (!m_held.contains(source)) {
        const bool lately = m_recent.contains(source, wallMs);
        const std::optional<qint64> readable = m_wrong.nextCheckMs(source, lately);
        if ((!readable || nowMs >= *readable) && (lately || takeCheck(nowMs))) {
            m_peers.erase(found);
            return arrival;
        }
    }
    const qsizetype own = m_held.value(source).size();
    QString closed;
    if (own >= kHeldPerSource) {
        closed = key;
    } else if (m_heldCount >= m_maxHeld) {
        // The source with the most logins waiting gives one up, its newest: one guesser with many connections does
        // not crowd out a mistyped password from elsewhere. This one goes when its own source has as many.
        QString crowded;
        qsizetype most = 0;
        for (auto held = m_held.cbegin(); held != m_held.cend(); ++held) {
            if (held->size() > most) {
                most = held->size();
                crowded = held.key();
            }
        }
        closed = most == 0 || own + 1 >= most ? key : m_held[crowded].last().key;
    }
    if (closed == key) {
        m_peers.remove(key);
        arrival.turn = Turn::Closed;
        return arrival;
    }
    if (!closed.isEmpty()) {
        forget(closed);
        arrival.closed << closed;
    }
    Peer& peer = m_peers[key];
    peer.held = true;
    m_held[source] << Held{m_order++, key};
    ++m_heldCount;
    arrival.turn = Turn::Waits;
    return arrival;
}

bool LoginGate::takeCheck(qint64 nowMs)
{
    if (m_checksPerSecond <= 0)
        return true;
    if (nowMs < checkFreeMs())
        return false;
    m_checkClockMs = std::max(m_checkClockMs, nowMs) + std::max(1, 1000 / m_checksPerSecond);
    return true;
}

qint64 LoginGate::checkFreeMs() const
{
    if (m_checksPerSecond <= 0 || m_checkClockMs == std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    // Each check moved the clock on by its share; a burst's worth ahead of now, less the one being asked for, is room.
    const qint64 roomMs = qint64(std::max(1, m_checkBurst) - 1) * std::max(1, 1000 / m_checksPerSecond);
    return m_checkClockMs - roomMs;
}

LoginGate::Next LoginGate::next(qint64 nowMs, qint64 wallMs) const
{
    Next turn;
    // Ranked by when the source's delay ended (one without failures first), then by the order the logins came.
    std::optional<std::pair<qint64, quint64>> best;
    const qint64 checkFree = checkFreeMs();
    for (auto held = m_held.cbegin(); held != m_held.cend(); ++held) {
        if (held->isEmpty())
            continue;
        const bool lately = m_recent.contains(held.key(), wallMs);
        const qint64 readableMs = m_wrong.nextCheckMs(held.key(), lately).value_or(std::numeric_limits<qint64>::min());
        const qint64 atMs = lately ? readableMs : std::max(readableMs, checkFree);
        if (atMs > nowMs) {
            turn.atMs = std::min(turn.atMs.value_or(atMs), atMs);
            continue;
        }
        const std::pair<qint64, quint64> rank{readableMs, held->first().order};
        if (!best || rank < *best) {
            best = rank;
            turn.source = held.key();
        }
    }
    if (!turn.source.isEmpty())
        turn.atMs = nowMs;
    return turn;
}

std::optional<QString> LoginGate::takeTurn(qint64 nowMs, qint64 wallMs)
{
    const Next turn = next(nowMs, wallMs);
    if (turn.source.isEmpty())
        return std::nullopt;
    const auto held = m_held.find(turn.source);
    const QString key = held->takeFirst().key;
    --m_heldCount;
    if (held->isEmpty())
        m_held.erase(held);
    m_peers.remove(key);
    if (!m_recent.contains(turn.source, wallMs))
        takeCheck(nowMs);
    return key;
}

std::optional<qint64> LoginGate::nextTurnMs(qint64 nowMs, qint64 wallMs) const
{
    return next(nowMs, wallMs).atMs;
}

WrongPasswords::Failure LoginGate::wrongPassword(const QString& source, qint64 nowMs, const QDateTime& now,
                                                 qint64 wallMs)
{
    return m_wrong.fail(source, nowMs, now, m_recent.contains(source, wallMs));
}

bool LoginGate::rightPassword(const QString& source, qint64 wallMs)
{
    return m_recent.loggedInChangesList(source, wallMs);
}

int LoginGate::failures(const QString& source, qint64 wallMs) const
{
    return m_wrong.failures(source, m_recent.contains(source, wallMs));
}
