/*
 * Turns contact-database failures into user-facing texts and logs missing-column and missing-table
 * warnings only when they change. An error becomes a text by checking disk-full and lock first,
 * then the connection string and the file on disk, and only then the engine's codes. One
 * process-wide record under a mutex is shared by noteMissingColumns, noteMissingColumn and
 * noteUnusableTable. It remembers the last connection, table, column set and problem, so repeating
 * the same state logs nothing. Each note calls log only after releasing the lock.
 */
#include "lookup/ContactDatabaseProblem.h"

#include "lookup/LookupHost.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace lookup {
namespace {

// The engine's code for a file that is no database of its kind, and for one whose pages are damaged.
constexpr long kNotADatabase = 26;
constexpr long kDamaged = 11;

// The lambda holds host by reference, so the Translate it returns must not outlive that host.
Translate translateFor(LookupHost& host)
{
    return [&host](const QString& text, const QStringList& params) { return host.getTranslation(text, params); };
}

// Empty both when the string cannot be parsed and when it names no data source.
QString databaseFile(const QString& connectString)
{
    const auto parsed = db::ConnectionString::parse(connectString);
    return parsed ? parsed->dataSource() : QString();
}

// The chosen columns last said in the log to be gone from a contact table; shared by the lookup and the call windows.
struct SaidMissing
{
    QMutex mutex;
    QString connectString;
    QString table;
    QSet<QString> columns; // case-folded, as the database compares names
    QString unusable;      // what stops callers from being looked up in the table at all, as last said; empty: nothing
};

// A function-local static is built once, with thread-safe initialization, so every caller in the
// process shares the same record.
SaidMissing& saidMissing()
{
    static SaidMissing said;
    return said;
}

// Case folding lets "Fax" and "FAX" count as one name, so a set of {"Fax","FAX"} has one entry.
QSet<QString> folded(const QStringList& names)
{
    QSet<QString> set;
    for (const QString& name : names)
        set.insert(name.toCaseFolded());
    return set;
}

// The wording is chosen by count: {"Fax"} gives 'no column "Fax"', and {"Fax","Mail"} gives 'no
// columns "Fax", "Mail"', followed by the settings hint.
QString missingColumnsLine(const Translate& T, bool listening, const QString& table, const QStringList& missing)
{
    const bool one = missing.size() == 1;
    return T(one ? QStringLiteral("The contact table \"%s\" has no column %s any more: callers are looked up in the "
                                  "columns still there.")
                 : QStringLiteral("The contact table \"%s\" has no columns %s any more: callers are looked up in "
                                  "the columns still there."),
             {table, quotedNames(missing)}) +
           QLatin1Char(' ') +
           inContactSettings(
               T, listening,
               T(one ? QStringLiteral("choose the column again") : QStringLiteral("choose the columns again"), {}));
}

} // namespace

// The checks run from what the user can see to what only the engine knows: an unparsable string,
// no data source, a missing file, a folder, an unreadable file, then engine code 26 or the words
// "not a database", then code 11, and last the engine's own description. A folder path therefore
// gets the folder text whatever the error says.
QString databaseProblemReason(const Translate& T, const QString& connectString, const db::DbError& error)
{
    const auto parsed = db::ConnectionString::parse(connectString);
    const QString file = parsed ? parsed->dataSource() : QString();
    // What the user can see of the file says more than the engine's words.
    if (!parsed)
        return T(QStringLiteral("its connection text cannot be read."), {});
    if (file.isEmpty())
        return T(QStringLiteral("its connection names no database file."), {});
    if (const QFileInfo info(file); !info.exists())
        return T(QStringLiteral("the file does not exist."), {});
    else if (info.isDir())
        return T(QStringLiteral("this is a folder, not a database file."), {});
    else if (!info.isReadable())
        return T(QStringLiteral("the file cannot be read: its permissions do not allow it."), {});
    // Either the engine's code or its words are enough to call the file no database.
    if (error.number() == kNotADatabase || error.description().contains(QLatin1String("not a database")))
        return T(QStringLiteral("the file is not a database."), {});
    if (error.number() == kDamaged)
        return T(QStringLiteral("the file is damaged."), {});
    return T(QStringLiteral("the database says: %s."), {error.description()});
}

QString contactDatabaseProblem(LookupHost& host, const QString& connectString, const db::DbError& error,
                               ProblemPlace place)
{
    return contactDatabaseProblem(translateFor(host), host.listening(), connectString, error, place);
}

// Disk-full and lock errors return before the reason and the place, so their texts carry no
// instruction to change the settings.
QString contactDatabaseProblem(const Translate& T, bool listening, const QString& connectString,
                               const db::DbError& error, ProblemPlace place)
{
    // Nothing wrong with the database or its settings: there is no room to write it.
    if (error.diskFull()) {
        const QString file = databaseFile(connectString);
        return T(QStringLiteral("The disk that holds the contact database \"%s\" is full. Free some space on that "
                                "disk."),
                 {file});
    }
    // Nor when another program holds the file locked for a while: its settings are right.
    if (error.held())
        return T(QStringLiteral("Another program (a backup or a database browser, for example) holds the contact "
                                "database \"%s\" locked. Close that program, or wait until it is done, then try "
                                "again."),
                 {databaseFile(connectString)});
    const QString reason = databaseProblemReason(T, connectString, error);
    QString what;
    // The place decides only the instruction appended after the reason; the reason is the same for
    // every place.
    switch (place) {
    case ProblemPlace::Dialog:
        what = T(QStringLiteral("Choose the contact database's file with Build."), {});
        break;
    case ProblemPlace::DialogOk:
        what = T(QStringLiteral("Nothing was stored: choose the contact database's file with Build, then OK."), {});
        break;
    case ProblemPlace::Call:
        // While the monitor listens the Contacts page is locked ("..." is greyed): Stop comes first.
        what =
            T(listening ? QStringLiteral("It is set as Connection in the contact database's settings (\"...\" on the "
                                         "Contacts page of the main window; setting Data\\ConnectString): press Stop, "
                                         "then choose the contact database's file there with Build.")
                        : QStringLiteral("It is set as Connection in the contact database's settings (\"...\" on the "
                                         "Contacts page of the main window; setting Data\\ConnectString): choose the "
                                         "contact database's file there with Build."),
              {});
        break;
    }
    // The file name appears in the text only when the string parses and names a data source.
    const QString file = databaseFile(connectString);
    if (file.isEmpty())
        return T(QStringLiteral("The contact database cannot be used: %s %s"), {reason, what});
    return T(QStringLiteral("The contact database \"%s\" cannot be used: %s %s"), {file, reason, what});
}

QString inContactSettings(LookupHost& host, const QString& toDo)
{
    return inContactSettings(translateFor(host), host.listening(), toDo);
}

QString inContactSettings(const Translate& T, bool listening, const QString& toDo)
{
    // While the monitor listens the Contacts page is locked ("..." is greyed): Stop comes first.
    return T(listening ? QStringLiteral("Press Stop, then %s in the contact database's settings (\"...\" on the "
                                        "Contacts page of the main window).")
                       : QStringLiteral("In the contact database's settings (\"...\" on the Contacts page of the main "
                                        "window), %s."),
             {toDo});
}

// An empty table name means none was chosen, which gets its own text rather than the "no table any
// more" one.
QString noContactTableText(const Translate& T, bool listening, const QString& connectString, const QString& table)
{
    if (table.isEmpty())
        return T(QStringLiteral("No table of the contact database is chosen."), {}) + QLatin1Char(' ') +
               inContactSettings(T, listening, T(QStringLiteral("choose the table"), {}));
    const QString file = databaseFile(connectString);
    return (file.isEmpty()
                ? T(QStringLiteral("The contact database has no table \"%s\" any more."), {table})
                : T(QStringLiteral("The contact database \"%s\" has no table \"%s\" any more."), {file, table})) +
           QLatin1Char(' ') + inContactSettings(T, listening, T(QStringLiteral("choose the table again"), {}));
}

// An empty list clears the remembered table and columns but not the unusable problem. When the
// connection, the table and the case-folded set all match what was last said, nothing is logged.
// Otherwise the new set is stored and the whole list is logged. For example, after {"Fax"}, a call
// with {"FAX"} is silent, but {"Fax","Mail"} logs both names.
void noteMissingColumns(const Translate& T, bool listening, const LogLine& log, const QString& connectString,
                        const QString& table, const QStringList& missing)
{
    SaidMissing& said = saidMissing();
    {
        const QMutexLocker lock(&said.mutex);
        if (missing.isEmpty()) {
            said.connectString.clear();
            said.table.clear();
            said.columns.clear();
            return;
        }
        const QSet<QString> now = folded(missing);
        if (said.connectString == connectString && said.table == table && said.columns == now)
            return;
        said.connectString = connectString;
        said.table = table;
        said.columns = now;
    }
    // Logging outside the lock means a log callback that itself notes a column does not wait on
    // the non-recursive mutex held here.
    log(missingColumnsLine(T, listening, table, missing));
}

// Reporting a column as back (gone false) removes it from the record for the same table, so losing
// it again is said again. A column already said for the same table is silent. A different
// connection or table starts a new set, and only this one column is logged.
void noteMissingColumn(const Translate& T, bool listening, const LogLine& log, const QString& connectString,
                       const QString& table, const QString& column, bool gone)
{
    SaidMissing& said = saidMissing();
    {
        const QMutexLocker lock(&said.mutex);
        const bool sameTable = said.connectString == connectString && said.table == table;
        if (!gone) {
            if (sameTable)
                said.columns.remove(column.toCaseFolded());
            return;
        }
        if (sameTable && said.columns.contains(column.toCaseFolded()))
            return;
        if (!sameTable) {
            said.connectString = connectString;
            said.table = table;
            said.columns.clear();
        }
        said.columns.insert(column.toCaseFolded());
    }
    log(missingColumnsLine(T, listening, table, {column}));
}

// An empty problem clears only the remembered problem. A repeat of the same connection, table and
// problem is silent. Otherwise the given line is logged as it is.
void noteUnusableTable(const LogLine& log, const QString& connectString, const QString& table, const QString& problem,
                       const QString& line)
{
    SaidMissing& said = saidMissing();
    {
        const QMutexLocker lock(&said.mutex);
        if (problem.isEmpty()) {
            said.unusable.clear();
            return;
        }
        if (said.connectString == connectString && said.table == table && said.unusable == problem)
            return;
        // A table rebuilt after this is a change of its own: the columns it lacks then are said anew.
        said.connectString = connectString;
        said.table = table;
        said.columns.clear();
        said.unusable = problem;
    }
    log(line);
}

QString noContactTableLine(const Translate& T, bool listening, const QString& connectString, const QString& table)
{
    return noContactTableText(T, listening, connectString, table) + QLatin1Char(' ') +
           T(QStringLiteral("Callers are not looked up in it until then."), {});
}

// The fixed problem text "no table" makes a table that stays gone log once. It is said again after
// noteUnusableTable is called with an empty problem, or when the connection or table changes.
void noteTableGone(const Translate& T, bool listening, const LogLine& log, const QString& connectString,
                   const QString& table)
{
    noteUnusableTable(log, connectString, table, QStringLiteral("no table"),
                      noContactTableLine(T, listening, connectString, table));
}

// {"Fax","Mail"} gives "Fax", "Mail" with the quotes included; an empty list gives an empty
// string.
QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

} // namespace lookup
