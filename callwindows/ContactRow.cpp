#include "callwindows/ContactRow.h"

#include "callwindows/CallWindowsHost.h"
#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "lookup/ContactDatabaseProblem.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <algorithm>
#include <cmath>

namespace callwindows {

namespace {

QString dataSetting(const char* name)
{
    return basCalindo::GetRegSetting(QStringLiteral("Data"), QLatin1String(name), QString()).toString();
}

QString translated(const QString& text, const QStringList& params)
{
    QVariantList values;
    for (const QString& param : params)
        values << param;
    return ProgramLocGuru().getTranslation(text, values);
}

} // namespace

std::optional<QVariant> StoredContactKey(db::Connection& conn, const QString& table, const QString& keyColumn,
                                         const QString& key)
{
    const QString column = conn.checkedColumn(table, keyColumn);
    const QString select =
        QStringLiteral("SELECT 1 FROM ") + conn.checkedTable(table) + QStringLiteral(" WHERE ") + column;
    if (!conn.execute(select + QStringLiteral(" = ? LIMIT 1"), {key}).eof())
        return QVariant(key);
    bool numeric = false;
    const double number = key.trimmed().toDouble(&numeric);
    if (!numeric || !std::isfinite(number))
        return std::nullopt;
    const QVariant asNumber = number == std::trunc(number) && std::abs(number) < 9.0e15
                                  ? QVariant(static_cast<qlonglong>(number))
                                  : QVariant(number);
    // A text column would compare the number as its text: only a row that keeps a number is the key's.
    if (!conn.execute(select + QStringLiteral(" = ? AND typeof(") + column +
                          QStringLiteral(") IN ('integer', 'real') LIMIT 1"),
                      {asNumber})
             .eof())
        return asNumber;
    return std::nullopt;
}

ContactRow AskContactRow(CallWindowsHost& host, db::Connection& conn, const QString& key)
{
    const lookup::Translate T = translated;
    // While the monitor listens the contact settings are locked: what to do starts with Stop.
    const bool listening = host.Active();
    const QString table = dataSetting("DBTable");
    const QString keyColumn = dataSetting("PrimKey");
    try {
        // Another program may have rebuilt the table since the settings were made: its names are looked at first.
        const QStringList tables = conn.tables();
        if (std::none_of(tables.begin(), tables.end(),
                         [&](const QString& name) { return name.compare(table, Qt::CaseInsensitive) == 0; })) {
            // Said in the log as the lookup of a call says it, once for both: calls are not named meanwhile.
            lookup::noteTableGone(
                T, listening, [&host](const QString& line) { host.LogStr(line); }, conn.connectionString(), table);
            basFuncs::RaiseWarning(lookup::noContactTableText(T, listening, conn.connectionString(), table));
            return ContactRow::Unanswered;
        }
        // Without a key column no row is named by a key: the lookup gives a call none then.
        if (keyColumn.isEmpty())
            return ContactRow::NoKeyColumn;
        const QList<db::ColumnInfo> columns = conn.columns(table);
        const bool gone = std::none_of(columns.begin(), columns.end(), [&](const db::ColumnInfo& column) {
            return column.name.compare(keyColumn, Qt::CaseInsensitive) == 0;
        });
        lookup::noteMissingColumn(
            T, listening, [&host](const QString& line) { host.LogStr(line); }, conn.connectionString(), table,
            keyColumn, gone);
        if (gone)
            return ContactRow::NoKeyColumn;
        return StoredContactKey(conn, table, keyColumn, key) ? ContactRow::Found : ContactRow::NotThere;
    } catch (const db::DbError& error) {
        // The names are checked: what is left is the database itself (locked, damaged, a view whose table is gone).
        basFuncs::RaiseWarning(
            lookup::contactDatabaseProblem(T, listening, conn.connectionString(), error, lookup::ProblemPlace::Call));
        return ContactRow::Unanswered;
    }
}

} // namespace callwindows
