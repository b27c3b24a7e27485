/*
 * Builds the texts the contact manager shows when its contact table is missing, lacks its key
 * column, has lost chosen columns, or a statement on it was refused. Table and key names come from
 * the caller or from the Data section of the settings, and schema names are compared
 * case-insensitively. failureText looks for a missing table or key first and falls back to the
 * refusal text only when both are there. All texts go through ProgramLocGuru, and warn joins a
 * problem and its outcome into one warning.
 */
#include "contactmanager/ContactTableProblem.h"

#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <algorithm>

namespace contacttable {

namespace {

// A missing setting reads as an empty name, which the checks below treat as not chosen.
QString dataSetting(const QString& name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), name, QString()).toString();
}

QString T(const QString& text, const QStringList& params = {})
{
    return translator()(text, params);
}

// The contact manager cannot tell whether the monitor listens: the settings are named as they are reached while it
// does not, as the contact manager's users meet them.
constexpr bool kListening = false;

} // namespace

lookup::Translate translator()
{
    // Each parameter becomes a QVariant, so {"People"} is passed to getTranslation as a
    // one-element QVariantList.
    return [](const QString& text, const QStringList& params) {
        QVariantList values;
        for (const QString& param : params)
            values << param;
        return ProgramLocGuru().getTranslation(text, values);
    };
}

// Reads the table's whole column list on every call, so goneColumns reads the schema once per
// column it checks.
bool hasColumn(db::Connection& conn, const QString& table, const QString& column)
{
    const QList<db::ColumnInfo> columns = conn.columns(table);
    return std::any_of(columns.begin(), columns.end(),
                       [&](const db::ColumnInfo& info) { return info.name.compare(column, Qt::CaseInsensitive) == 0; });
}

// Checks run in order (table, key chosen, key present) and the first one that fails gives the
// text.
QString tableOrKeyProblem(db::Connection& conn, const QString& table, const QString& key)
{
    // The contact manager keeps its connection open: another program may have changed the table since.
    conn.recheckSchema();
    const QStringList tables = conn.tables();
    // An empty table name gets the same text as a table that was dropped.
    if (table.isEmpty() || std::none_of(tables.begin(), tables.end(), [&](const QString& name) {
            return name.compare(table, Qt::CaseInsensitive) == 0;
        }))
        return lookup::noContactTableText(translator(), kListening, conn.connectionString(), table);
    if (key.isEmpty())
        return T(QStringLiteral("No key column of the contact table \"%s\" is chosen."), {table}) + QLatin1Char(' ') +
               lookup::inContactSettings(translator(), kListening, T(QStringLiteral("choose the key column")));
    // Example: key "GUID" missing from "People" gives goneColumnsText("People", {"GUID"}) followed
    // by chooseColumnsAgain(1).
    if (!hasColumn(conn, table, key))
        return goneColumnsText(table, {key}) + QLatin1Char(' ') + chooseColumnsAgain(1);
    // An empty string means the table and its key are both there.
    return QString();
}

QString tableOrKeyProblem(db::Connection& conn)
{
    return tableOrKeyProblem(conn, dataSetting(QStringLiteral("DBTable")), dataSetting(QStringLiteral("PrimKey")));
}

// Case-insensitive duplicates keep their first spelling: {"Fax", "fax", ""} with no Fax column
// gives {"Fax"}.
QStringList goneColumns(db::Connection& conn, const QString& table, const QStringList& columns)
{
    QStringList gone;
    for (const QString& column : columns) {
        if (!column.isEmpty() && !hasColumn(conn, table, column) && !gone.contains(column, Qt::CaseInsensitive))
            gone << column;
    }
    return gone;
}

// Settings map to column names in the same order, and empty ones are skipped by the overload.
QStringList goneColumns(db::Connection& conn, const QStringList& settings)
{
    QStringList columns;
    for (const QString& setting : settings)
        columns << dataSetting(setting);
    return goneColumns(conn, dataSetting(QStringLiteral("DBTable")), columns);
}

QString goneColumnsText(const QString& table, const QStringList& columns)
{
    // One column takes the singular sentence; any other count, zero included, takes the plural.
    return T(columns.size() == 1 ? QStringLiteral("The contact table \"%s\" has no column %s any more.")
                                 : QStringLiteral("The contact table \"%s\" has no columns %s any more."),
             {table, lookup::quotedNames(columns)});
}

QString chooseColumnsAgain(int count)
{
    // A count of 1 takes the singular; every other count takes the plural.
    return lookup::inContactSettings(
        translator(), kListening,
        T(count == 1 ? QStringLiteral("choose the column again") : QStringLiteral("choose the columns again")));
}

QString refusedText(db::Connection& conn, const db::DbError& error)
{
    return lookup::contactDatabaseProblem(translator(), kListening, conn.connectionString(), error,
                                          lookup::ProblemPlace::Call);
}

QString failureText(db::Connection& conn, const QString& table, const QString& key, const db::DbError& error)
{
    // The schema is checked first, so a table or key dropped meanwhile explains the failure
    // instead of the database's raw error.
    try {
        if (const QString problem = tableOrKeyProblem(conn, table, key); !problem.isEmpty())
            return problem;
    } catch (const db::DbError&) {
        // The names cannot be read either: the refusal says what the database said.
    }
    // Reached when the table and key are both present or the schema could not be read.
    return refusedText(conn, error);
}

QString failureText(db::Connection& conn, const db::DbError& error)
{
    return failureText(conn, dataSetting(QStringLiteral("DBTable")), dataSetting(QStringLiteral("PrimKey")), error);
}

void warn(const QString& problem, const QString& outcome)
{
    // An empty outcome leaves the problem alone; otherwise the two are joined by one space.
    basFuncs::RaiseWarning(outcome.isEmpty() ? problem : problem + QLatin1Char(' ') + outcome);
}

} // namespace contacttable
