#pragma once

#include <QVariantList>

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

// The forms a call's contact key may be stored in, in the order they are compared: a numeric key first as the number
// (a column without a type keeps numbers as numbers), then as the text it is (a text key column may hold "01234");
// any other key only as text. Every road that reads a contact by a call's key compares it so.
QVariantList ContactKeyForms(const QString& key);

// Asks the open contact connection for the contact's row: the table and key column that section Data names, both
// checked against the database, and the key in each of its forms. What stops the answer is said in the lookup's
// words, with what to do and never the engine's number or advice to restart: a key column that is gone once in the
// log, a table gone or a refused query in a box under the warning sign (and once in the log).
ContactRow AskContactRow(CallWindowsHost& host, db::Connection& conn, const QString& key);

} // namespace callwindows
