#pragma once

#include <QString>
#include <QVariant>
#include <optional>

class CallWindowsHost;

namespace db {
class Connection;
}

namespace callwindows {

// What the contact database answered when a call window asked for the row of a call's contact.
enum class ContactRow
{
    NotAsked, // no key, or no open connection: nothing is known
    Found,
    NotThere,    // the table has no row with the key: the contact was deleted since the call
    NoKeyColumn, // no key column is chosen, or the table has it no more: no contact is named by its key, as the lookup
                 // names none by it, so the contact counts as not found
    Unanswered,  // the table is gone, or the database refused the query: said in a box
};

// The value of the key column that names a contact's row: the key as written when a row holds it so. Only when none
// does, a key that reads as a number finds the row that keeps it as that number (a key column of numbers, or one
// without a type that was given numbers); a text that only reads as the same number is another contact's ("1234" is
// not "01234"). Nothing when no row has the key. Every road that reads, changes or deletes a contact by a key (the call
// windows, their pictures, the contact manager's editor and list) names the row by what this finds. The names are
// checked against the database; a refused query throws db::DbError.
std::optional<QVariant> StoredContactKey(db::Connection& conn, const QString& table, const QString& keyColumn,
                                         const QString& key);

// Asks the open contact connection for the contact's row: the table and key column that section Data names, both
// checked against the database, and the key in each of its forms. What stops the answer is said in the lookup's
// words, with what to do and never the engine's number or advice to restart: a key column that is gone once in the
// log, a table gone or a refused query in a box under the warning sign (and once in the log).
ContactRow AskContactRow(CallWindowsHost& host, db::Connection& conn, const QString& key);

} // namespace callwindows
