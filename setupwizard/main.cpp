#include "common/ErrorReport.h"
#include "common/HomeCheck.h"
#include "common/ProgramHelp.h"
#include "common/X11Link.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/lifecycle/DisplayLoss.h"
#include "monitor/lifecycle/QuitSignals.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "setupwizard/basWizard.h"
#include "tools/installer/FirstStart.h"

#include <QApplication>

namespace {

const char* const kHelp = R"(Usage: calindo-setup [--first-run] [-ignoreoutlook]
The Calindo set-up wizard: chooses how this PC takes part in call monitoring (single machine, server, client or a
connection plug-in), its lines, plug-ins, contact source and reverse lookup, and writes the settings Calindo reads
at its next start. It does not run while Calindo runs on the same home.

  --first-run      end at once where the wizard has finished once on this home (root value WizardFinished)
  -ignoreoutlook   do not offer the address book (vCard folder) on the Contacts page
  -h, --help       print this help and end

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
    displayloss::watchStart("calindo-setup");
    QApplication app(argc, argv);
    // Started beside a window manager that is still starting (a session's autostart), its first window is not lost.
    x11link::showWindowsToAWindowManagerThatComes();
    // A stop from outside (log-out, shutdown, Ctrl+C) ends the wizard as a closed wizard ends, without its question:
    // its boxes close, its line control stops and its socket goes. The signals are taken with the first turn of an
    // event loop: one that comes while the start is under way ends every wait of the start, and the wizard ends once
    // the start is through.
    bool stopAsked = false;
    setupwizard::MainForm* shown = nullptr;
    QuitSignals quitSignals([&stopAsked, &shown] {
        stopAsked = true;
        QuitSignals::endWaits();
        if (shown)
            shown->unload();
    });
    QuitSignals::boundEnds();
    // However the run ends, the settings file is closed whole.
    struct CloseHives
    {
        ~CloseHives() { registry::closeHives(); }
    } closeHives;
    QCoreApplication::setOrganizationName("Veloran");
    QCoreApplication::setApplicationName("Calindo Setup Wizard");
    // A start that cannot go on says which program it is.
    homecheck::setProgramName(QCoreApplication::applicationName());
    QApplication::setWindowIcon(programicon::icon());
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Plain);
    // Started before calindo-install ever ran: the program sets its home up itself. The home's set-up lock stays held
    // until this start has tried the program lock, so that no import of settings or another program's set-up slips
    // in between.
    firststart::SetUpLock setUpLock(paths::home());
    if (!firststart::prepareHome(Installer::defaultContext(), &setUpLock))
        return stopAsked ? 0 : 1;

    SingleInstance lock;
    basWizard::StartContext start;
    start.lock = &lock;
    start.lockTried = [&setUpLock] { setUpLock.release(); };
    start.links.arguments = QCoreApplication::arguments().mid(1);
    // The display going away ends the wizard as a stop from outside does, from inside the event loop where it is found:
    // its line control stops and its socket and lock go.
    displayloss::install([&] {
        QuitSignals::leaveBoxes();
        if (shown)
            shown->unload();
        lock.release();
        registry::closeHives();
        return 0;
    });
    std::unique_ptr<setupwizard::MainForm> window = basWizard::Main(start);
    if (!window)
        return stopAsked ? 0 : start.exitCode;
    // Asked to stop while the wizard started: it ends now that the start is through.
    if (stopAsked) {
        window->unload();
        return 0;
    }
    // Closed during its start (the user's close, answered in its box): an end the user chose, not a failure. A start
    // that failed has said why and ended above.
    if (window->isUnloaded())
        return 0;
    shown = window.get();
    QObject::connect(window.get(), &setupwizard::MainForm::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
