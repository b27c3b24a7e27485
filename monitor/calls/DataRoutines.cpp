/*
 * Computes the next integer key of a column in the calls database: one above its current maximum,
 * but never below the given floor. It needs gCallsConn open, checks table and column through the
 * connection before putting them into the query, and throws DbError when closed or when the result
 * leaves qint32.
 */
#include "monitor/calls/DataRoutines.h"

#include "monitor/calls/CallsDatabase.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <QFile>
#include <limits>

namespace basDataFuncs {

qint32 GetNextID(const QString& table, const QString& column, qint32 least)
{
    if (!gCallsConn || !gCallsConn->isOpen())
        throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
    db::Connection& conn = *gCallsConn;
    const QString quotedTable = conn.checkedTable(table);
    const QString quotedColumn = conn.checkedColumn(table, column);
    const db::Recordset rs =
        conn.execute(QStringLiteral("SELECT MAX(%1) + 1 AS maxid FROM %2").arg(quotedColumn, quotedTable));
    const QVariant maxid = rs.value(QStringLiteral("maxid"));
    // An empty table makes MAX null, so the floor is returned.
    if (maxid.isNull())
        return least;
    bool ok = false;
    const qint64 next = maxid.toLongLong(&ok);
    if (!ok || next > std::numeric_limits<qint32>::max() || next < std::numeric_limits<qint32>::min())
        throw db::DbError(QStringLiteral("Overflow"), 6);
    // E.g. a maximum of 41 gives 42; with least 100 it gives 100.
    return next < least ? least : qint32(next);
}

} // namespace basDataFuncs
