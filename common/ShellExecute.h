#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

// Handing documents, web addresses and programs to the desktop, and starting programs and hearing when
// they end. Programs always start from an argument vector, never from a shell command line.
namespace mShellExecute {

// Show commands as the callers pass them.
enum ShowCommand : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
};

// What the desktop is asked to do.
struct ShellRequest
{
    QString verb;          // "open" or empty
    QString file;          // document, program or address
    QStringList arguments; // empty: a document or address is opened
    QString folder;        // working folder of a started program
    int show = SW_SHOWNORMAL;
};

// Carries a request out; answers like the Windows shell: above 32 success, 0 to 32 the failure's code
// (2 file not found, 3 path not found, 5 access denied, 31 no application for it, ...).
using ShellLauncher = std::function<int(const ShellRequest&)>;
// Replaces the launcher (tests); an empty function puts the desktop's back.
void SetShellLauncher(ShellLauncher launcher);
// The desktop's launcher: QDesktopServices for documents and addresses, QProcess for programs.
int DesktopLaunch(const ShellRequest& request);

// The fixed text shown for a shell failure code.
QString ShellErrorText(int code);

// Opens the file, program or address. A program named ".exe"/".EXE" runs hidden when it gets arguments
// or a folder; without either the request always asks for a normal window. On failure shows
// "Fehler beim Öffnen von ..." in a critical box and answers false.
bool OpenDocument(const QString& file, int show, const QStringList& parameters, const QString& folder,
                  const QString& verb, QWidget* parent = nullptr);

// What runs once a program started by ShellAndContinueWhenEnded has ended.
using ProgramEnded = std::function<void()>;

// Starts the program (a path, or a name searched on PATH) with its arguments and returns at once: false when it
// could not be started. Nothing waits for it: once it has ended, `ended` runs from the calling thread's event
// loop, never within this call, and only while `context` still exists (a window closed meanwhile is left
// alone; a null context runs it in any case). The program runs in a session of its own and holds none of
// Calindo's files: it goes on when Calindo ends, so an edit the user has open there is not lost.
bool ShellAndContinueWhenEnded(const QString& program, const QStringList& arguments, QObject* context,
                               ProgramEnded ended);

// Tests: watches the end of started programs by polling, as on a kernel that has no process descriptors.
void SetProgramEndPolling(bool polling);

} // namespace mShellExecute
