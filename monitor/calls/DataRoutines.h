#pragma once

// BlobToFile lives with the contact lookup, its main user.
#include "lookup/BlobToFile.h"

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

namespace basSingle {
// Lets the user edit the connection string (or build a new one when it is empty or malformed) in the
// connection dialog; the edited string on OK, the given one on Cancel, the empty text when a new
// string was cancelled. It does not open the connection.
QString EditConnectionString(const QString& connectionString);
} // namespace basSingle
