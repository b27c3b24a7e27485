#pragma once

#include <QString>

// The contact database as an installation leaves it, for tests and benchmarks of the contact manager:
// contacts.mdb of the shipped schema in the data folder of the current home, the install folder and the
// Data settings that name its table and columns. Its connection string, or empty with the reason in `error`.
QString createContactsTable(QString* error);

namespace db {
class Connection;
}

// Another program rebuilds the table without the column, as a tool that edits a table's layout does: the rows are
// copied with the other columns and the table keeps its name.
void rebuildTableWithout(db::Connection& conn, const QString& table, const QString& column);
