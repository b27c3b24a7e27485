#pragma once

#include "lookup/ContactDatabaseProblem.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
class DbError;
} // namespace db

// What the contact manager tells the user when the contact table it reads and writes changed under it (another
// program rebuilt it without a column, or dropped it), in the words the lookup of a call uses, with what to do.
namespace contacttable {

// The program's texts in the user's language.
lookup::Translate translator();

// Whether the table has the column, compared as the database compares names.
bool hasColumn(db::Connection& conn, const QString& table, const QString& column);

// What stops every road over the contact table: no table chosen or the table gone, no key column chosen or the key
// column gone. Empty when both are there. Names are looked at in the schema; DbError when it cannot be read. Without
// names, those of section Data.
QString tableOrKeyProblem(db::Connection& conn, const QString& table, const QString& key);
QString tableOrKeyProblem(db::Connection& conn);

// The column names that the table has no more, in their order; empty names are no choice.
QStringList goneColumns(db::Connection& conn, const QString& table, const QStringList& columns);
// The same for the columns that settings of section Data name, in the contact table they name.
QStringList goneColumns(db::Connection& conn, const QStringList& settings);

// "The contact table "People" has no column "Fax" any more." for one column or several.
QString goneColumnsText(const QString& table, const QStringList& columns);
// What to do about them: choose the column (or columns) again in the contact database's settings.
QString chooseColumnsAgain(int count);

// A query the database refused although the table and its columns are there (locked, damaged, taken away), with
// what to do.
QString refusedText(db::Connection& conn, const db::DbError& error);
// What made a statement on the contact table fail: the table or its key gone meanwhile, else the refusal.
QString failureText(db::Connection& conn, const QString& table, const QString& key, const db::DbError& error);
QString failureText(db::Connection& conn, const db::DbError& error);

// A refusal said under the warning sign: what happened, what to do, and then what became of the user's work.
void warn(const QString& problem, const QString& outcome);

} // namespace contacttable
