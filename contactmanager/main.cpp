#include "common/HomeCheck.h"
#include "common/OutlookHelpers.h"
#include "common/ProgramHelp.h"
#include "common/X11Link.h"
#include "contactmanager/MainForm.h"
#include "contactmanager/basContactManager.h"
#include "monitor/lifecycle/DisplayLoss.h"
#include "monitor/lifecycle/QuitSignals.h"
#include "monitor/update/MainFormUpdate.h"
#include "platform/db/Connection.h"
#include "tools/installer/FirstStart.h"

#include <QApplication>
#include <QWidget>

namespace {

const char* const kHelp = R"(Usage: calindo-contactmanager [SWITCH ...]
The Calindo contact manager: lists, edits and imports the contacts of the contact database.

  /autoimport=outlook   import the address book (vCard folder) unattended, then end
  /autoimport=skype     import the Skype friend list unattended, then end
  /autoimport=wab       import the vCard file (addressbook.vcf in the data folder) unattended, then end
  /autoimport=all       the three imports, in this order, unattended, then end
  /command=open /guid=KEY
                        open only the editor, on the contact with that key
  /command=new /number="NUMBER" /name="NAME" /extra="TEXT"
                        open only the editor, on a new contact with these values (each in double quotes)
  -h, --help            print this help and end

Each switch is one argument. An unattended import shows no box: its messages go to the error output (and to the log
when Log is on), and it ends with status 1 when it added or updated no contact.
The home is $CALINDO_HOME, else $XDG_DATA_HOME/calindo (~/.local/share/calindo); a home that is not set up yet is
set up at the start.
)";

} // namespace

int main(int argc, char** argv)
{
    // Until the event loop runs there is nothing to keep: a stop from outside ends the program at once, also while
    // it waits for a display that does not answer.
    QuitSignals::atProgramStart();
    if (programhelp::asked(argc, argv))
        return programhelp::print(kHelp);
    displayloss::watchStart("calindo-contactmanager");
    QApplication app(argc, argv);
    // Started beside a window manager that is still starting (a session's autostart), its first window is not lost.
    x11link::showWindowsToAWindowManagerThatComes();
    // A start that cannot go on says which program it is, in its text and in its box's title.
    homecheck::setProgramName(QStringLiteral("Calindo ContactManager"));
    QCoreApplication::setApplicationName(contactmanager::MainForm::kCaption);
    // A stop from outside (log-out, shutdown, Ctrl+C) ends the program as closing its windows does: its boxes close
    // and each window keeps what it keeps when the user closes it (the main window its place). The signals are taken
    // with the first turn of an event loop: one that comes while the start is under way ends every wait of the start,
    // and the program ends once the start is through.
    bool stopAsked = false;
    const auto closeWindows = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->close();
    };
    QuitSignals quitSignals([&stopAsked, &closeWindows] {
        stopAsked = true;
        QuitSignals::endWaits();
        closeWindows();
    });
    QuitSignals::boundEnds();
    // The display going away ends the program as a stop from outside does, from inside the event loop where it is
    // found: each window keeps what it keeps when closed, and the contact database closes whole.
    displayloss::install([&closeWindows] {
        QuitSignals::leaveBoxes();
        closeWindows();
        basContactManager::gContactConn.reset();
        return 0;
    });
    // A set-up that fails says why in a box, which an unattended run must not wait on.
    basContactManager::DecideAutoImport(QCoreApplication::arguments().mid(1));
    // Started before calindo-install ever ran: the program sets its home up itself.
    if (!firststart::prepareHome())
        return stopAsked ? 0 : 1;
    basCalindo::LogAddressBookNotes();
    const bool started =
        basContactManager::Main(QCoreApplication::arguments().mid(1), std::make_shared<MainFormUpdate>());
    if (started && stopAsked)
        closeWindows();
    const int result = started && !stopAsked ? QApplication::exec() : 0;
    // The shared connection must close while the SQL drivers are still there: left to the static
    // destructors it ran after them and the program crashed on its way out.
    basContactManager::gContactConn.reset();
    // A stop from outside ends as a clean end does, also while the start's box says why it could not go on, and
    // while an unattended import runs: that ends as Cancel ends it, keeping what it imported.
    if (stopAsked)
        return 0;
    if (basContactManager::StartFailed())
        return 1;
    // An unattended import that imported nothing says so to whoever scheduled it.
    return result != 0 ? result : basContactManager::AutoImportStatus();
}
