#pragma once

#include "common/NumberRule.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class QThreadPool;

namespace db {
class Connection;
}

// An in-memory index of a table's number columns that answers "the first row, in the table's own order,
// where one of these columns holds the caller's number" without a scan of the database.
//
// Reading a table of many contacts into the index takes a while, so it is never done on the call's road:
// it is read on a worker thread, started by prepare() when monitoring starts, and whenever another
// connection has committed a change since the last read (SQLite's data_version) or the country code the
// numbers are read under has changed, so that an edit of the contact manager or of the settings is seen.
// Until the index of the table as it stands is ready, the index answers that it cannot, and the caller
// runs its query.
//
// The worker turns every stored number into the form numbers are compared in (NumberRule's key), once per
// read; a call's number is then one look into a hash of those keys.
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

    // `table` and `columns` are names already checked against the schema and quoted; the numbers are
    // compared under `rule`. True when the index of the table as it stands is ready; otherwise its reading
    // is under way (or failed for this state of the table, which is then not tried again until the table
    // changes).
    bool prepare(const QString& connectionString, const QString& table, const QStringList& columns,
                 const NumberRule& rule);
    // Answers from the index when prepare() finds it ready: the first row with a value that is the number
    // `wanted` is the form of under `rule`.
    Answer firstMatch(const QString& connectionString, const QString& table, const QStringList& columns,
                      const NumberRule& rule, const NumberRule::Form& wanted);
    // How many times the table was read into the index.
    int loads() const { return m_loads; }

    // One state of one table: the database, the quoted names, SQLite's data_version then and the country
    // code the numbers are compared under.
    struct Source
    {
        qint64 dataVersion = -1;
        QString connectionString;
        QString table;
        QStringList columns;
        int countryCode = 0;

        bool operator==(const Source&) const = default;
    };

    // The index of one state of one table; built on the worker, then only read.
    struct Snapshot
    {
        Source source;
        bool failed = false;                                // the table could not be read
        std::unordered_map<std::string, qint64> firstByKey; // a number's key: the first row holding it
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
