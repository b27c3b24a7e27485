#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class LocGuru;

namespace db {
class Connection;
}

// Start-up of the contact manager and its program-wide state.
namespace basContactManager {

// Auto-import mode: decided by Main before the list window first loads, never cleared.
extern bool bAutoImport;
// The two diagnostic flags, read once at start.
extern bool Debug;
extern bool Log;
// The one connection to the contact database; the list window's load opens it, the editor and the
// import dialogs use it.
extern std::shared_ptr<db::Connection> gContactConn;

LocGuru& objLocGuru();

// The program's start: language, auto-import mode, the list window (which dispatches "/command="), and
// the unattended imports. The arguments are the program's without its path. False when the program
// should end at once; otherwise it runs until its last window closes.
bool Main(const QStringList& arguments);

// The text without the NUL characters at its end.
QString TrimNulls(const QString& text);

} // namespace basContactManager
