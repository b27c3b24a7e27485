#pragma once

class QString;

namespace db {

class Connection;

// Adds calindo_like(value, pattern) to an open connection: LIKE with "%" and "_" as wildcards and no
// escape character, where case is ignored for every letter (SQLite's own LIKE ignores it only for
// ASCII, so "müller" would not find "Müller"). A Null value or pattern gives Null, as LIKE does.
// Registering again on the same open connection is harmless. DbError when the connection is closed.
void registerTextFunctions(Connection& connection);

// The matching rule itself, for callers outside SQL.
bool likeFolded(const QString& value, const QString& pattern);

} // namespace db
