#pragma once

class QString;

namespace db {

class Connection;

// Adds calindo_like(value, pattern) to an open connection: LIKE with "%" and "_" as wildcards and no
// escape character, where case is ignored for every letter (SQLite's own LIKE ignores it only for
// ASCII, so "müller" would not find "Müller"). A Null value or pattern gives Null, as LIKE does.
// And calindo_digits_hold(value, digits): 1 when the value's decimal digits, read in order with everything
// between them left out, hold `digits` (0-9) as one run: "0171 3333333" and "0171-333 33 33" hold "01713333333".
// A decimal digit of any script is that digit. A Null value or Null or empty digits give Null.
// Registering again on the same open connection is harmless. DbError when the connection is closed.
void registerTextFunctions(Connection& connection);

// The matching rules themselves, for callers outside SQL.
bool likeFolded(const QString& value, const QString& pattern);
bool digitsHold(const QString& value, const QString& digits);

} // namespace db
