#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QThreadPool;

namespace db {
class Connection;
}

// An in-memory index of a table's number columns that answers "the first row, in the table's own order,
// where one of these columns is LIKE the pattern" (and passes a finer test of the caller's) without a scan
// of the database.
//
// Reading a table of many contacts into the index takes a while, so it is never done on the call's road:
// it is read on a worker thread, started by prepare() when monitoring starts, and whenever another
// connection has committed a change since the last read (SQLite's data_version), so that an edit of the
// contact manager is seen. Until the index of the table as it stands is ready, the index answers that it
// cannot, and the caller runs its query.
//
// A pattern without wildcards is answered from a hash of the stored texts. Otherwise the stored numbers
// are grouped by which characters they hold (each digit, and "anything else"); only the groups holding
// every character of the pattern are visited, and each number there is first tested on cheap facts a
// match needs (its length, how often each character occurs, which character comes before which) before
// the pattern itself is matched. The facts only ever rule numbers out that cannot match, so the answer
// is the query's own.
class ContactIndex
{
public:
    struct Snapshot;
    // Runs read() somewhere off the caller's thread and later hands its result to apply() on the caller's
    // thread. Tests give one that runs both at once, or when the test says.
    using Runner = std::function<void(std::function<std::shared_ptr<Snapshot>()> read,
                                      std::function<void(std::shared_ptr<Snapshot>)> apply)>;

    // By default the table is read on a thread of the index's own.
    explicit ContactIndex(Runner runner = {});
    ~ContactIndex();
    ContactIndex(const ContactIndex&) = delete;
    ContactIndex& operator=(const ContactIndex&) = delete;

    struct Answer
    {
        bool usable = false;         // false: the index cannot answer; run the query instead
        std::optional<qint64> rowid; // the first matching row, or none
    };

    // `table` and `columns` are names already checked against the schema and quoted. True when the index
    // of the table as it stands is ready; otherwise its reading is under way (or failed for this state of
    // the table, which is then not tried again until the table changes).
    bool prepare(const QString& connectionString, const QString& table, const QStringList& columns);
    // What decides, among the values LIKE the pattern, whether a value matches; every such value does
    // when it is empty.
    using Accept = std::function<bool(const QString& value)>;
    // Answers from the index when prepare() finds it ready: the first row with a value that is LIKE the
    // pattern and that `accept` takes.
    Answer firstMatch(const QString& connectionString, const QString& table, const QStringList& columns,
                      const QString& likePattern, const Accept& accept = {});
    // How many times the table was read into the index.
    int loads() const { return m_loads; }

    // What a text holds, as far as the index tests it. Digits are classes 0-9, every other byte class 10;
    // ASCII letters differ only in case, so one class for them keeps the tests free of case.
    struct Traits
    {
        std::uint16_t classes = 0;            // bit c: the class occurs
        std::uint64_t counts = 0;             // 4 bits per class: occurrences, at most 7
        std::array<std::uint64_t, 2> order{}; // bit a*11+b: class a occurs before class b
        std::uint32_t length = 0;             // bytes (for a pattern: the bytes it must consume at least)
    };
    static Traits traitsOf(const char* text, std::size_t size, bool pattern);
    // Whether a text with `text` may match a pattern with `pattern` (never false for a match).
    static bool mayMatch(const Traits& text, const Traits& pattern, bool patternHasRun);

    // One state of one table: the database, the quoted names and SQLite's data_version then.
    struct Source
    {
        qint64 dataVersion = -1;
        QString connectionString;
        QString table;
        QStringList columns;

        bool operator==(const Source&) const = default;
    };

    // The index of one state of one table; built on the worker, then only read.
    struct Snapshot
    {
        struct Entry
        {
            Traits traits;
            qint64 rowid;
            std::uint32_t offset; // into text
        };
        Source source;
        bool failed = false;                                 // the table could not be read
        std::string text;                                    // every stored number, one after the other
        std::array<std::vector<Entry>, 2048> groups;         // by Traits::classes, each in row order
        std::vector<std::uint16_t> usedGroups;               // the groups that hold numbers
        std::unordered_map<std::string, qint64> firstByText; // ASCII lower-case text: its first row
    };

private:
    static std::shared_ptr<Snapshot> read(const Source& source);

    std::unique_ptr<QThreadPool> m_pool; // the default runner's thread
    Runner m_runner;
    // Gone with the index, so that a result that comes later is dropped.
    std::shared_ptr<int> m_alive;
    // For data_version only: it tells whether the table changed since the snapshot was read.
    std::shared_ptr<db::Connection> m_conn;
    QString m_connectionString;
    std::shared_ptr<const Snapshot> m_snapshot;
    std::optional<Source> m_reading; // what is being read
    int m_loads = 0;
};
