#pragma once

#include <QString>

namespace db {
class Recordset;
}

namespace basApis {
// Writes the field of the current row to the file (replacing it) in pieces of 10000 bytes; true when
// at least one byte was written. Never fails: an empty or missing field leaves an empty file.
bool BlobToFile(db::Recordset& record, const QString& column, const QString& path);
} // namespace basApis
