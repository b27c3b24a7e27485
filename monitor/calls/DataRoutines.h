#pragma once

// BlobToFile and the connection-string prompt live with the contact lookup, their main users.
#include "lookup/BlobToFile.h"
#include "lookup/ConnectionStringDialog.h"

#include <QString>

namespace db {
class Recordset;
}

namespace basDataFuncs {
// The largest key of the column + 1, at least `least`, on the calls-database connection whatever the
// table. The table and column must exist. Errors go to the caller as db::DbError. Run it inside the
// transaction that inserts the row, so no other writer can take the same key.
qint32 GetNextID(const QString& table, const QString& column, qint32 least);
} // namespace basDataFuncs
