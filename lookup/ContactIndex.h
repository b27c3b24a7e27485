#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace db {
class Connection;
}

// An in-memory index of a table's number columns that answers "the first row, in the table's own order,
// where one of these columns is LIKE the pattern" without a scan of the database. It reads the table
// again whenever another connection has committed a change since (SQLite's data_version), so an edit
// of the contact manager is seen by the next lookup.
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

private:
    bool refresh(const QString& connectionString, const QString& table, const QStringList& columns);
    void build(std::vector<std::pair<qint64, std::string>> values);

    struct Entry
    {
        Traits traits;
        qint64 rowid;
        std::uint32_t offset; // into m_text
    };
    std::shared_ptr<db::Connection> m_conn;
    QString m_connectionString;
    QString m_table;
    QStringList m_columns;
    qint64 m_dataVersion = -1;
    bool m_loaded = false;
    std::string m_text;                                    // every stored number, one after the other
    std::array<std::vector<Entry>, 2048> m_groups;         // by Traits::classes, each in row order
    std::vector<std::uint16_t> m_usedGroups;               // the groups that hold numbers
    std::unordered_map<std::string, qint64> m_firstByText; // ASCII lower-case text: its first row
    int m_loads = 0;
};
