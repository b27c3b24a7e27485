#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

// What the call server remembers of wrong passwords: a count for each source, which sets how long after its last
// wrong password the source's next password is not read, and what the log has had of them in the current minute.
//
// A source is one address: an IPv4 address (also when it comes in IPv6 form) or an IPv6 address whole. The hosts of
// a LAN share one IPv6 /64, and a PC with an old password must not keep its neighbours waiting; an address rotated
// within a /64 gains nothing, since the server bounds the passwords it checks from all addresses together.
class WrongPasswords
{
public:
    // The sources whose counts are kept at once. When a new one comes to a full table, the least penalised source
    // goes (the fewest failures, of those the one that failed longest ago; one that failed after logging in lately
    // only when every other did too), and what goes stays counted (see nextCheckMs): a source cannot shed its own
    // count by failing from many others.
    static constexpr int kCapacity = 4096;
    // A source's count is forgotten this long after its last failure.
    static constexpr qint64 kMemoryMs = 15 * 60 * 1000;
    // After a source's first wrong password its next one is not read before this long, twice as long after each
    // further one, never longer than kMaxDelayMs.
    static constexpr int kFirstDelayMs = 1000;
    static constexpr int kMaxDelayMs = 30000;
    // The sources named in the log in a minute; the wrong passwords of the others in that minute share one line.
    static constexpr int kNamedPerMinute = 16;
    static constexpr int kMinuteSeconds = 60;

    explicit WrongPasswords(int capacity = kCapacity);
    // Tests make the table small.
    void setCapacity(int capacity) { m_capacity = std::max(1, capacity); }

    static QString sourceOf(const QHostAddress& address);
    // How long after a source's `failures`-th wrong password its next one is not read: `firstMs`, twice as long for
    // each further one, never longer than `maxMs`.
    static int delayMs(int failures, int firstMs, int maxMs);
    // The delays this table gives (delayMs's `firstMs` and `maxMs`); kFirstDelayMs and kMaxDelayMs unless set.
    void setDelays(int firstMs, int maxMs)
    {
        m_firstDelayMs = firstMs;
        m_maxDelayMs = maxMs;
    }
    // When the source's next password may be read (on the clock of `fail`'s `nowMs`): its last wrong password and
    // the delay that its count sets; nothing for a source without a wrong password remembered.
    //
    // Once the table has pushed a source out, any source it does not hold may be that one: it is read no sooner
    // than the strictest of those pushed out, until they are forgotten. A full table makes every newcomer wait,
    // never a guesser's next password come sooner. A source that logged in lately (`loggedInLately`) is not held to
    // that while none pushed out had failed after logging in: until then the table holds every such source.
    std::optional<qint64> nextCheckMs(const QString& source, bool loggedInLately = false) const;

    struct Failure
    {
        int count = 0;
        // Whether it gets a line of its own in the log: the first of its source in the minute, while the minute
        // has room for another source.
        bool logged = false;
    };
    // Counts a wrong password from `source`; `nowMs` on a steady clock, `now` the time of day the log minute runs on.
    // A source the table does not hold starts from the count of those pushed out, as nextCheckMs reads it.
    Failure fail(const QString& source, qint64 nowMs, const QDateTime& now, bool loggedInLately = false);
    // The count its delay is set by, read as nextCheckMs reads it.
    int failures(const QString& source, bool loggedInLately = false) const;
    int size() const { return int(m_entries.size()); }
    // Forgets the sources that have not failed for kMemoryMs, and those pushed out as long.
    void forgetOld(qint64 nowMs);

    // What the log had not named of a minute that is over (`all`: of the one running too).
    struct Summary
    {
        // Each source named in the minute with its wrong passwords after the first, when it had more.
        QList<QPair<QString, int>> named;
        // The wrong passwords of the sources the minute had no room to name.
        int others = 0;
    };
    std::optional<Summary> endOfMinute(const QDateTime& now, bool all);

private:
    struct Entry
    {
        int count = 0;
        qint64 lastMs = 0;
        // Failed while it had logged in lately: pushed out last.
        bool failedAfterRecentLogin = false;
    };
    // The least penalised first.
    using Rank = std::tuple<bool, int, qint64, QString>;
    static Rank rankOf(const QString& source, const Entry& entry)
    {
        return {entry.failedAfterRecentLogin, entry.count, entry.lastMs, source};
    }
    // What a source the table does not hold counts as.
    const Entry* entryOf(const QString& source, bool loggedInLately) const;

    int m_capacity;
    int m_firstDelayMs = kFirstDelayMs;
    int m_maxDelayMs = kMaxDelayMs;
    QHash<QString, Entry> m_entries;
    std::set<Rank> m_ranks;
    // The strictest of the sources pushed out: their highest count and their latest failure (`failedAfterRecentLogin`:
    // one of them had logged in lately).
    std::optional<Entry> m_pushedOut;

    QDateTime m_minuteStart;
    // The sources named in the minute, each with its wrong passwords since its line.
    QHash<QString, int> m_named;
    int m_others = 0;
};
