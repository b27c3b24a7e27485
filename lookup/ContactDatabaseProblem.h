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
// The same for a window without the lookup's host: `listening` says whether the monitor listens.
QString contactDatabaseProblem(const Translate& T, bool listening, const QString& connectString,
                               const db::DbError& error, ProblemPlace place);

// What to do about the contact table met at a call, as a sentence: `toDo` ("choose the table again") in the contact
// database's settings, which are locked while the monitor listens.
QString inContactSettings(LookupHost& host, const QString& toDo);
QString inContactSettings(const Translate& T, bool listening, const QString& toDo);

// The contact table chosen is not there: none is chosen, or the database has it no more. What happened and what to
// do, in the same words wherever it is met (a call's lookup, a call window opening a contact).
QString noContactTableText(const Translate& T, bool listening, const QString& connectString, const QString& table);

// Chosen columns the contact table no longer has are said in the log once, whoever meets them: the lookup of a call,
// which knows every chosen column, or a call window, which asks by the key column alone. `log` writes one line.
using LogLine = std::function<void(const QString&)>;
// The lookup's note: `missing` are all the chosen columns the table lacks (none: every one is there). The line is
// said when they differ from what was said last.
void noteMissingColumns(const Translate& T, bool listening, const LogLine& log, const QString& connectString,
                        const QString& table, const QStringList& missing);
// A call window's note of the one column it uses: said when it is gone and not said yet; one that is there again is
// said again when it goes again.
void noteMissingColumn(const Translate& T, bool listening, const LogLine& log, const QString& connectString,
                       const QString& table, const QString& column, bool gone);

// A contact table that callers cannot be looked up in at all (gone, or left with no number column) is said in the log
// once, whoever meets it, and again only when what stops it changes: `problem` names what stops it, `line` is what
// the log says. An empty `problem` (the lookup found the table usable) forgets what was said.
void noteUnusableTable(const LogLine& log, const QString& connectString, const QString& table, const QString& problem,
                       const QString& line);
// The contact table gone, in the lookup's words: what happened, what to do, and that callers are not looked up in it.
QString noContactTableLine(const Translate& T, bool listening, const QString& connectString, const QString& table);
// That line in the log, said once as above: by the lookup of a call or by a call window, whichever meets it first.
void noteTableGone(const Translate& T, bool listening, const LogLine& log, const QString& connectString,
                   const QString& table);

// Names as a list in the user's words: "Fax", "Mobile".
QString quotedNames(const QStringList& names);

} // namespace lookup
