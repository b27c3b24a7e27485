#pragma once

#include <QHash>
#include <QString>
#include <set>
#include <utility>

// The sources (see WrongPasswords::sourceOf) that logged in with the server's password lately. Their logins are read
// at once, outside the server's bound on the passwords it checks: a PC that has logged in before is in at once however
// many addresses guess. Only the password puts a source here, so no guesser can fill it or push a client out of it;
// when it is full the source that logged in longest ago makes room.
class RecentLogins
{
public:
    // More than a full house of clients, so that addresses that change now and then (a laptop's two networks, an
    // address handed out anew) keep their place.
    static constexpr int kCapacity = 1024;
    // How long a login counts as lately.
    static constexpr qint64 kMemoryMs = qint64(30) * 24 * 60 * 60 * 1000;

    explicit RecentLogins(int capacity = kCapacity);

    // The source logged in with the right password at `nowMs` (on a steady clock).
    void loggedIn(const QString& source, qint64 nowMs);
    bool contains(const QString& source, qint64 nowMs) const;
    int size() const { return int(m_lastMs.size()); }

private:
    const int m_capacity;
    QHash<QString, qint64> m_lastMs;
    // The sources by their last login, the oldest first.
    std::set<std::pair<qint64, QString>> m_byAge;
};
