#pragma once

#include "pluginhost/RecentLogins.h"
#include "pluginhost/WrongPasswords.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <limits>
#include <map>
#include <optional>

// Who of the connections that have not logged in may be heard, when and at what cost: the call server asks it and
// does what it says; it touches no socket. Every rule on peers without the password reads here, with what happens
// when each of its tables is full:
//
// - A connection still to send its whole login is idle. Idle connections are bounded by kMaxIdle; beyond, the oldest
//   is closed. Those from sources that logged in lately (RecentLogins) are a crowd of their own, bounded alike: a
//   crowd of others never closes a PC that has logged in before, and only the password lets a peer into that crowd.
// - A whole login is decided (its password checked) only when its source's delay after a wrong password is over and,
//   unless the source logged in lately, the whole server's bound on checks allows one more: kChecksPerSecond after a
//   first burst of kCheckBurst. Bytes that are no whole login cost no check.
// - A whole login that may not be decided yet waits for its source's turn, in one of kMaxHeld places, at most
//   kHeldPerSource of one source. Beyond, the newest of the source with the most waiting is closed unanswered.
class LoginGate
{
public:
    static constexpr int kMaxIdle = 256;
    static constexpr int kChecksPerSecond = 10;
    static constexpr int kCheckBurst = 30;
    static constexpr int kHeldPerSource = 4;
    static constexpr int kMaxHeld = 64;

    // The checks in a second from sources that have not logged in lately (0: no bound), after a first burst of
    // `burst`, and the places for logins that wait for their turn; tests change them.
    void setCheckBounds(int perSecond, int burst, int maxHeld)
    {
        m_checksPerSecond = perSecond;
        m_checkBurst = burst;
        m_maxHeld = maxHeld;
    }
    void setMaxIdle(int maxIdle) { m_maxIdle = maxIdle; }
    int maxIdle() const { return m_maxIdle; }
    int maxHeld() const { return m_maxHeld; }

    // A connection `key` from `source` came at `wallMs` (milliseconds since the epoch); it is idle until its whole
    // login comes.
    void connected(const QString& key, const QString& source, qint64 wallMs);
    // The idle connection that must go so that those idle stay bounded: the oldest of a crowd beyond its bound;
    // nothing while both are within bounds. It stays idle until the
    // server has closed it (forget) or its login came (loginArrived).
    std::optional<QString> crowdedOut();

    enum class Turn
    {
        Now,    // decide it now: its check is taken
        Waits,  // it waits for its turn (takeTurn)
        Closed, // no place is left for it: close it unanswered
    };
    struct Arrival
    {
        Turn turn = Turn::Now;
        // Connections waiting for their turn that give up their place: close them unanswered (never `key` itself;
        // that one's turn says Closed).
        QStringList closed;
    };
    // A whole login came on the connection from `source`; `nowMs` on the steady clock of the delays. A connection
    // the gate has let go (its login decided once without it logging in) is taken as a new one.
    Arrival loginArrived(const QString& key, const QString& source, qint64 nowMs, qint64 wallMs);
    // The connection is gone or has logged in.
    void forget(const QString& key);
    // Every connection is gone (the server stopped).
    void forgetConnections();
    bool waits(const QString& key) const;
    bool isIdle(const QString& key) const;
    int waiting() const { return m_heldCount; }
    int idle() const { return int(m_idle.size() + m_idleKnown.size()); }

    // The waiting connection whose turn has come, its check taken, if any may go now; the one whose source's delay
    // ended first (one without failures before all), then the one that came first.
    std::optional<QString> takeTurn(qint64 nowMs, qint64 wallMs);
    // When the next waiting connection's turn comes: now or later; nothing when none waits.
    std::optional<qint64> nextTurnMs(qint64 nowMs, qint64 wallMs) const;

    // The password of the login was wrong: counted for its source (see WrongPasswords::fail).
    WrongPasswords::Failure wrongPassword(const QString& source, qint64 nowMs, const QDateTime& now, qint64 wallMs);
    // The password was right. True when the list of sources that logged in lately changed, so that it is to be saved.
    bool rightPassword(const QString& source, qint64 wallMs);
    // The wrong passwords counted for the source, as its delay reads them.
    int failures(const QString& source, qint64 wallMs) const;

    WrongPasswords& wrongPasswords() { return m_wrong; }
    RecentLogins& recentLogins() { return m_recent; }

private:
    struct Peer
    {
        QString source;
        quint64 order = 0;
        bool known = false;
        bool held = false;
    };
    // A check may be made now: the bound allows one more, which is taken.
    bool takeCheck(qint64 nowMs);
    // When the bound allows the next check.
    qint64 checkFreeMs() const;
    void leaveIdle(const Peer& peer);
    void leaveHeld(const QString& key, const Peer& peer);
    // Of the sources with logins waiting: the one whose turn has come, if any; otherwise when the next one's comes.
    struct Next
    {
        QString source;
        std::optional<qint64> atMs;
    };
    Next next(qint64 nowMs, qint64 wallMs) const;

    WrongPasswords m_wrong;
    RecentLogins m_recent;
    int m_checksPerSecond = kChecksPerSecond;
    int m_checkBurst = kCheckBurst;
    int m_maxHeld = kMaxHeld;
    int m_maxIdle = kMaxIdle;
    // The bound on checks as a clock of its own: each check moves it on by one check's share of a second, from now
    // at the earliest; a check may be made while it runs no more than a burst, less that check, ahead of now.
    qint64 m_checkClockMs = std::numeric_limits<qint64>::min();

    quint64 m_order = 0;
    QHash<QString, Peer> m_peers;
    // The idle connections of sources that have not logged in lately, and of those that have, by the order they came.
    std::map<quint64, QString> m_idle;
    std::map<quint64, QString> m_idleKnown;
    struct Held
    {
        quint64 order = 0;
        QString key;
    };
    // The logins waiting for their turn, by source, in the order they came.
    QHash<QString, QList<Held>> m_held;
    int m_heldCount = 0;
};
