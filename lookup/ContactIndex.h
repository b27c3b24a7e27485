#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace db {
class Connection;
}

// An in-memory copy of a table's number columns that answers "the first row, in the table's own order,
// where one of these columns is LIKE the pattern" without a scan of the database. It reads the table
// again whenever another connection has committed a change since (SQLite's data_version), so an edit
// of the contact manager is seen by the next lookup.
class ContactIndex
{
public:
    ContactIndex();
    ~ContactIndex();

    struct Answer
    {
        bool usable = false;         // false: the index cannot answer; run the query instead
        std::optional<qint64> rowid; // the first matching row, or none
    };

    // `table` and `columns` are names already checked against the schema and quoted.
    Answer firstMatch(const QString& connectionString, const QString& table, const QStringList& columns,
                      const QString& likePattern);
    // How many times the table was read (for the benchmark's report).
    int loads() const { return m_loads; }

private:
    bool refresh(const QString& connectionString, const QString& table, const QStringList& columns);

    struct Row
    {
        qint64 rowid;
        std::vector<std::optional<std::string>> values;
    };
    std::shared_ptr<db::Connection> m_conn;
    QString m_connectionString;
    QString m_table;
    QStringList m_columns;
    qint64 m_dataVersion = -1;
    bool m_loaded = false;
    std::vector<Row> m_rows;
    int m_loads = 0;
};
