#pragma once

#include <QString>

class LookupHost;

namespace db {
class DbError;
}

namespace lookup {

// What stops the contact database from opening, in a user's words: the file the connection names, what is wrong
// with it, and where it is set (the contact database's settings on the main window's Contacts page, setting
// Data\ConnectString). `error` is what the opening threw.
QString contactDatabaseProblem(LookupHost& host, const QString& connectString, const db::DbError& error);

} // namespace lookup
