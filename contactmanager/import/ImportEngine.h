#pragma once

#include "common/ErrInfo.h"
#include "common/NumberRule.h"
#include "contactmanager/import/ImportSource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace db {
class Connection;
class Recordset;
class Transaction;
} // namespace db

namespace contactimport {

// The contact table and its columns as the Data settings name them.
struct ContactColumns
{
    QString table;
    QString primKey;
    std::array<QString, kColumnCount> columns;
    QString picture;

    static ContactColumns fromSettings();
};

// How an entry is matched against the stored rows.
enum class MatchRule
{
    FirstAndLastName = 0,
    LastName = 1,
    Number = 2,
    Key = 3, // the primary key equals the entry's key (Skype names)
};

// The options of the Import section, shared by the three dialogs.
struct ImportOptions
{
    bool updateExisting = true;
    bool deleteFirst = false;
    MatchRule rule = MatchRule::FirstAndLastName;

    // Import\Update, Import\DelAl and, with `withRule`, Import\UniqueKey; a stored rule outside 0 to 2
    // reads as 0 with a log line.
    static ImportOptions load(bool withRule);
    // UniqueKey (with `withRule`), then Update, then DelAl, as "0"/"1"/"2" texts.
    void save(bool withRule) const;
};

// What a run did with the entries it read; every entry read is counted once, so the counts add up.
struct ImportResult
{
    // Rows written: added + updated.
    qint32 saved = 0;
    qint32 added = 0;
    qint32 updated = 0;
    // Of the updated: rows this run had added itself (several entries of one name, under a name rule).
    qint32 updatedAddedHere = 0;
    // Entries that matched a stored row and left it as it was ("Update existing" off).
    qint32 unchanged = 0;
    // Entries whose import failed (each has its line in the log).
    qint32 errors = 0;
    // The run ended on a failure outside the entries: nothing it did was kept.
    bool failed = false;
    // The user stopped the run: what it had imported is kept, and the counts say how much that is.
    bool stopped = false;
    ErrInfo error;
    // What stopped the run in the user's words, with what to do: the contact table or a column it needs gone, a
    // statement the database refused. Empty for a failure of the source (then `error` alone says it).
    QString problem;
    // The chosen columns the contact table has no more, which the run left out, in the user's words with what to do;
    // empty when every one is there.
    QString leftOut;
    // The photos of written entries that were left out because they cannot be read, by why (each has its line in the
    // log naming the contact).
    std::map<picturereader::Problem, qint32> photosLeftOut;

    qint32 read() const { return added + updated + unchanged + errors; }
    qint32 skipped() const { return unchanged + errors; }
    // One line of what happened: "<read text with the count>, N contacts added, N updated, N skipped (why)", and the
    // photos left out with why.
    // `readText` holds "%s" for the count of entries read ("%s cards read").
    QString summary(const QString& readText) const;
};

// One import run over one source, free of widgets: the dialogs show its progress. The run is one
// transaction on the contact connection, so a run that fails outside the entries leaves the table as it
// was, an emptied table included. Every value reaches SQL as a bound parameter.
class ImportEngine
{
public:
    ImportEngine(db::Connection& connection, ContactColumns columns, ImportOptions options);
    ~ImportEngine();

    // The progress bar: called with the value and the maximum.
    std::function<void(qint64, qint64)> onProgress;
    // Shows an entry's display text and gives back the text shown, the entry's name in error lines.
    std::function<QString(const QString&)> onEntry;
    // The table was emptied (the list refreshes).
    std::function<void()> onTableEmptied;

    // The whole run at once (auto-import tools and tests).
    ImportResult run(ImportSource& source);

    // The same run in slices, so that a window can paint and answer between them: start checks the
    // source, opens the transaction and empties the table when asked; false when the run is over
    // already (it failed). step imports entries for about `sliceMs` and returns true once the run is over.
    // The source must live until then. result() is the run's result once it is over.
    bool start(ImportSource& source);
    bool step(qint64 sliceMs);
    // Ends a run under way between two entries and keeps what it has written (an emptied table stays empty);
    // the run is over then. A failure to keep it is the run's failure. Nothing happens once the run is over.
    void stop();
    const ImportResult& result() const { return m_result; }

private:
    // The rowid of the first stored row the entry matches; 0 when none does.
    qint64 findMatch(const ImportEntry& entry);
    // Each value fitted to the size of its column (a number squeezed rather than cut into another), the names and
    // the number the rules compare too, so that an entry matches the row it was written to.
    void fitToColumns(ImportEntry& entry);
    // Writes the entry into that row, or into a new one for 0; the row written.
    qint64 write(const ImportEntry& entry, qint64 rowid);
    QString column(const QString& name);
    // Rules 0 and 1 compare names the way LIKE without wildcards does (ASCII letters without regard to
    // case): the stored names are read once per run into a table kept up to date by the run's own
    // writes, so a large import does not scan the table once per entry. The index is read whole before the
    // first entry is matched.
    QString nameKey(const QString& first, const QString& last) const;
    // Reads the next stored rows (at most `rowCount`) into the index; true once every row is read.
    bool loadNameIndexPart(int rowCount);
    void noteRow(qint64 rowid);
    // Rule 2 compares the entry's number with the same number column of the stored rows, as a caller's number
    // is compared with stored ones (NumberRule, under the country code): Number1 for an entry that writes one,
    // else the first number column it writes, of a row that holds no number before that column. A row's key is
    // its first number column that is not empty, with that number's form; it is computed once per run, and
    // the rows holding each key are kept up to date by the run's own writes. Read whole before the first
    // entry too.
    bool loadNumberIndexPart(int rowCount);
    // Number1 to Number5 for a SELECT list (NULL for a column the table lacks).
    QString numberColumnList();
    // A number's key in its column; empty when the text is no number.
    QString numberKey(int column, const QString& number) const;
    // The key of a row read with numberColumnList() from the field `first` on.
    QString rowNumberKey(const db::Recordset& row, int first) const;
    void indexNumber(qint64 rowid, const QString& key);
    // Reads a row's numbers again after the run wrote it.
    void noteNumber(qint64 rowid);

    // The failure of the run as a whole: what was done is rolled back, and what the table holds of it is counted.
    void fail(std::exception_ptr failure);
    // What the contact table lacks for this run, in words: the table, its key or a column the rule matches by; the
    // other chosen columns it lacks are left out and said in the result.
    QString checkTable();
    // One entry: its progress step, display text, read, match and write.
    void importEntry();

    ImportSource* m_source = nullptr;
    std::unique_ptr<db::Transaction> m_transaction;
    ImportResult m_result;
    qint64 m_progress = 0;

    QHash<QString, qint64> m_nameIndex;
    QSet<qint64> m_addedRows;
    bool m_nameIndexLoaded = false;
    qint64 m_indexedUpTo = 0; // the last rowid read into the index

    NumberRule m_numberRule;
    QHash<QString, std::set<qint64>> m_numberRows; // a row key: the rows holding it, first row first
    QHash<qint64, QString> m_rowNumber;            // a row: its key
    QStringList m_numberColumns;                   // checked and quoted, or NULL
    bool m_numberIndexLoaded = false;

    db::Connection& m_db;
    ContactColumns m_columns;
    ImportOptions m_options;
    QString m_table;            // checked and quoted
    qint64 m_lastRowBefore = 0; // the last rowid the table held before the run
    bool m_pictureGone = false; // the picture column is chosen but the table has it no more
};

} // namespace contactimport
