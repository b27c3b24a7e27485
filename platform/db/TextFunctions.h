#pragma once

class QString;
struct sqlite3_context;
struct sqlite3_value;

namespace db {

class Connection;

// Adds calindo_like(value, pattern) to an open connection: LIKE with "%" and "_" as wildcards and no
// escape character, where case is ignored for every letter (SQLite's own LIKE ignores it only for
// ASCII, so "müller" would not find "Müller"). A Null value or pattern gives Null, as LIKE does.
// Also calindo_begins(value, prefix): 1 when the value's text begins with the prefix, case ignored for every letter
// (no wildcards), else 0; a Null value gives 0.
// Registering again on the same open connection is harmless. DbError when the connection is closed.
void registerTextFunctions(Connection& connection);

// The matching rule itself, for callers outside SQL.
bool likeFolded(const QString& value, const QString& pattern);

// Adds the collation calindo_locale to an open connection: text in the order of the user's language (QCollator of
// the default locale, as it is when this is called; Unicode's order for the C locale), so "noname" comes before "Zoë"
// and small letters do not follow every capital. Registering again replaces it. DbError when the connection is closed
// or the collation cannot be added.
void registerLocaleCollation(Connection& connection);
inline constexpr const char* kLocaleCollation = "calindo_locale";

// An SQL function as SQLite calls it.
using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// Adds a function a higher layer defines to an open connection, under `name` with `arguments` arguments, as a
// deterministic function of text in UTF-8. Registering again on the same open connection is harmless. DbError when
// the connection is closed or the function cannot be added.
void registerFunction(Connection& connection, const char* name, int arguments, SqlFunction function);

} // namespace db
