#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class LookupHost;

namespace db {
class DbError;
}

namespace lookup {

// The program's texts in the chosen language, each "%s" replaced in turn by the next parameter.
using Translate = std::function<QString(const QString&, const QStringList&)>;

// What stops the database a connection names from being used, in a user's words ("the file does not exist."):
// the file is looked at first, the engine's words come last. `error` is what the opening threw.
QString databaseProblemReason(const Translate& T, const QString& connectString, const db::DbError& error);

// Where the user meets a contact database that does not open, which decides what they are told to do.
enum class ProblemPlace
{
    Dialog,   // in the contact database's dialog, with Build at hand
    DialogOk, // the dialog's OK refused it: nothing was stored
    Call,     // a call's lookup: the dialog is reached from the main window's Contacts page
};

// What stops the contact database from opening, in a user's words: the file the connection names, what is wrong
// with it, and what to do where the user is.
QString contactDatabaseProblem(LookupHost& host, const QString& connectString, const db::DbError& error,
                               ProblemPlace place);

} // namespace lookup
