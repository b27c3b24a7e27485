#pragma once

#include <QHash>
#include <QString>
#include <set>
#include <utility>

// The sources (see WrongPasswords::sourceOf) that logged in with the server's password lately. Their logins are read
// at once, outside the server's bound on the passwords it checks: a PC that has logged in before is in at once however
// many addresses guess, also after the server started again. Only the password puts a source here, so no guesser can
// fill it or push a client out of it; when it is full the source that logged in longest ago makes room.
class RecentLogins
{
public:
    // More than a full house of clients, so that addresses that change now and then (a laptop's two networks, an
    // address handed out anew) keep their place.
    static constexpr int kCapacity = 1024;
    // How long a login counts as lately.
    static constexpr qint64 kMemoryMs = qint64(30) * 24 * 60 * 60 * 1000;
    // A source's login is noted again for the next start once its last noted one is this old.
    static constexpr qint64 kRenewMs = qint64(24) * 60 * 60 * 1000;

    explicit RecentLogins(int capacity = kCapacity);

    // Notes that the source logged in with the right password at `nowMs` (milliseconds since the epoch). True when
    // what the next start is to read back has changed: a new source, or one whose login was last noted kRenewMs ago.
    bool loggedInChangesList(const QString& source, qint64 nowMs);
    bool contains(const QString& source, qint64 nowMs) const;
    int size() const { return int(m_lastMs.size()); }

    // What the next start reads back: "address milliseconds" for each source, separated by ";".
    QString toText() const;
    // Takes what toText wrote, the newest kCapacity sources of those that logged in within kMemoryMs; a piece that
    // does not read as an address and a time is left out. Returns the number of pieces left out so.
    int fromText(const QString& text, qint64 nowMs);

private:
    void insert(const QString& source, qint64 atMs);

    const int m_capacity;
    QHash<QString, qint64> m_lastMs;
    // The sources by their last login, the oldest first.
    std::set<std::pair<qint64, QString>> m_byAge;
};
