#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class LocGuru;
class UpdateLink;

namespace db {
class Connection;
}

// Start-up of the contact manager and its program-wide state.
namespace basContactManager {

// Auto-import mode: decided before anything of the start can show a box, never cleared.
extern bool bAutoImport;
// The two diagnostic flags, read once at start.
extern bool Debug;
extern bool Log;
// The one connection to the contact database; the list window's load opens it, the editor and the
// import dialogs use it.
extern std::shared_ptr<db::Connection> gContactConn;

// A message of an unattended run: to the log and to the error output.
void TellUnattended(const QString& message);
// Contacts added or updated by the unattended imports of this run.
extern qint64 AutoImportedContacts;
// The exit status of an unattended run: 1 when it added or updated no contact, else 0 (0 outside one).
int AutoImportStatus();

// Decides auto-import mode from the arguments (the program's without its path): in it no box is shown, each goes
// to the log and the error output. Main decides it again; the program's start decides it before the home is set
// up, which may fail with a box.
void DecideAutoImport(const QStringList& arguments);

LocGuru& objLocGuru();

// The program's start: auto-import mode (in which no box is shown: each goes to the log and the error
// output), language, the list window (which dispatches "/command="), and the unattended imports. The
// arguments are the program's without its path. False when the program
// should end at once; otherwise it runs until its last window closes. The list's Help menu reaches the
// update check and the about box through the link (none: they do nothing).
bool Main(const QStringList& arguments, std::shared_ptr<UpdateLink> update = nullptr);
// True when the last Main could not start the program (its install folder or its language is missing): the
// program then ends with a status that says so.
bool StartFailed();

// The text without the NUL characters at its end.
QString TrimNulls(const QString& text);

// A value of the settings section "Data" (the contact table, its key and its columns); empty when missing.
QString DataSetting(const QString& name);

// Deletes the contact with this key from the contact table: the row that holds the key as written, or only when none
// does, the row that keeps it as a number (callwindows::StoredContactKey), so any text (an apostrophe too) deletes
// exactly its row and never another contact whose key reads as the same number. What stopped it in the user's words,
// with what to do (a table or key column gone, a statement the database refused); empty when nothing stopped it.
QString DeleteContact(const QString& key);

} // namespace basContactManager
