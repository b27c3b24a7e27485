#pragma once

#include <QString>

namespace db {

// Creates a database file from an SQL script (a schema of data/schema). The file is built under a
// temporary name and moved into place only when the whole script ran, so a failure never leaves a
// half-made database; an existing file is never touched (false, with the reason). The file is private
// to the user.
bool createDatabaseFromScript(const QString& file, const QString& script, QString* error = nullptr);

} // namespace db
