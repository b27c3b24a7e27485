#include "callwindows/CallWindowsHost.h"
#include "callwindows/frmNotification.h"
#include "common/ErrorReport.h"
#include "common/LogFile.h"
#include "common/OutlookHelpers.h"
#include "common/ProgramHelp.h"
#include "common/X11Link.h"
#include "monitor/automation/MainFormAutomation.h"
#include "monitor/calls/MainCallsDatabase.h"
#include "monitor/callwindows/MainFormCallWindows.h"
#include "monitor/callwindows/MainMenuWindows.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/devices/MainFormMonitor.h"
#include "monitor/lifecycle/DisplayLoss.h"
#include "monitor/lifecycle/ProgramStart.h"
#include "monitor/lifecycle/QuitSignals.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormLanguage.h"
#include "monitor/mainform/MainFormPages.h"
#include "monitor/mainform/MainFormPlugins.h"
#include "monitor/mainform/MainFormTelwick.h"
#include "monitor/mainform/Version.h"
#include "monitor/standby/MainFormStandby.h"
#include "monitor/update/MainFormUpdate.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "pluginhost/OpenFilesLimit.h"
#include "tools/installer/FirstStart.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <functional>

namespace {

const char* const kHelp = R"(Usage: calindo [/autostart] [-ignoreoutlook]
Calindo, the caller-identification monitor: shows who is calling on the lines it listens to, and keeps the calls.
A second start on the same home brings the running program's window forward.

  /autostart       wait Options\SleepOnStartup seconds (10 unless set) before the lines are opened, as at log-on
  -ignoreoutlook   do not offer the address book (vCard folder) as a contact source at this start
  --version        print the version and end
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
    displayloss::watchStart("calindo");
    // Every client of the call server holds a file descriptor.
    raiseOpenFilesLimit();
    QApplication app(argc, argv);
    // Started beside a window manager that is still starting (a session's autostart), its first window is not lost.
    x11link::showWindowsToAWindowManagerThatComes();
    // A stop from outside (log-out, shutdown, service manager, Ctrl+C) ends the program as File, Exit does, with
    // its lines closed and its sockets removed, whatever windows are open. The signals are taken with the first
    // turn of an event loop: one that comes while the start is under way (a box, a link waiting for its server)
    // waits until the start is done and then ends it the same way, instead of killing it with its control socket
    // left behind.
    MainForm* window = nullptr;
    bool started = false;
    bool quitAtStart = false;
    const std::function<void()> quit = [&window] {
        QuitSignals::leaveBoxes();
        if (window) {
            // As File, Exit without its question: the settings are kept, then the window unloads (storing the
            // calls in progress).
            window->SaveSettings();
            window->gCloseApplication();
        }
        // Every loop ends, a box's too; a window that would refuse to close (a popup) does not hold the end.
        QCoreApplication::exit(0);
    };
    QuitSignals quitSignals([&] {
        // A loop inside a step of the start (a box, a link waiting for its server): the step is not cut short in the
        // middle, but every wait in it ends now and none that comes later waits, so the step is done in a moment and
        // the program ends then. In the pause at log-on nothing is half done: it ends at once.
        if (!started || (window && window->loadRunning())) {
            quitAtStart = true;
            QuitSignals::endWaits();
            return;
        }
        quit();
    });
    QuitSignals::boundEnds();
    const auto quitIfAsked = [&] {
        if (quitAtStart && started && !(window && window->loadRunning())) {
            quitAtStart = false;
            QTimer::singleShot(0, &quitSignals, [&quit] { quit(); });
        }
    };
    // Whatever way the run ends, the settings file is closed whole: no write-ahead log stays beside it.
    struct CloseHives
    {
        ~CloseHives() { registry::closeHives(); }
    } closeHives;
    QCoreApplication::setOrganizationName("Veloran");
    QCoreApplication::setApplicationName("Calindo");
    QApplication::setWindowIcon(programicon::icon());
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains("--version")) {
        QTextStream(stdout) << monitorinfo::versionLine() << Qt::endl;
        return 0;
    }
    // Closing the main window only hides it; the program ends through File, Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    // An unattended error report must not block the program for good.
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::SelfClosing);
    basCalindo::LogAddressBookNotes();

    SingleInstance lock;
    MainFormLinks links;
    links.database = std::make_shared<MainCallsDatabase>();
    links.pages = std::make_shared<MainFormPages>(std::make_shared<MainMenuWindows>());
    links.plugins = std::make_shared<MainFormPlugins>();
    links.language = std::make_shared<MainFormLanguage>();
    links.telwick = std::make_shared<MainFormTelwick>();
    links.monitor = std::make_shared<MainFormMonitor>();
    links.contacts = std::make_shared<MainFormContacts>();
    links.update = std::make_shared<MainFormUpdate>();
    links.automation = std::make_shared<MainFormAutomation>(QDBusConnection::sessionBus());
    links.standby = std::make_shared<MainFormStandby>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    links.commandLine = arguments.mid(1).join(' ');

    basSingle::StartContext start;
    start.language = links.language;
    start.lock = &lock;
    start.commandLine = links.commandLine;
    // Started before calindo-install ever ran: the program sets its home up itself. The home's set-up lock stays
    // held until this start has tried the program lock, so that a second start at the same moment waits for this
    // one's set-up and then finds it running, and no import of settings slips in between.
    firststart::SetUpLock setUpLock(paths::home());
    start.prepareHome = [&setUpLock] { return firststart::prepareHome(Installer::defaultContext(), &setUpLock); };
    start.lockTried = [&setUpLock] { setUpLock.release(); };
    // A second start nobody watches (at log-on, say) must not stay behind with its box open.
    start.alreadyRunningBoxTimeoutMs = 10000;
    // A stop that comes while a second start waits for the running program's answer ends it at once.
    start.stopAsked = &QuitSignals::pending;
    std::unique_ptr<MainFormCallWindows> callWindows;
    start.loadMainWindow = [&links, &window, &callWindows, &quitSignals, &quitIfAsked] {
        window = new MainForm(links);
        // The rest of the load ran after the pause at log-on: a stop that came during it ends the program now.
        QObject::connect(window, &MainForm::loadEnded, &quitSignals, quitIfAsked);
        callWindows = std::make_unique<MainFormCallWindows>(*window);
        callwindows::setHost(callWindows.get());
        // Before any line is open, so that no call's popup waits for the window manager.
        frmNotification::LearnFrame();
        window->Form_Load();
        return window;
    };
    // The display going away (a log-out that ends the X server first, a crashed X server) ends the program as a stop
    // from outside does, the log saying why, from inside the event loop where it is found. A window still loading
    // closes its lines without storing its half-read settings.
    displayloss::install([&] {
        // In the log of the running program only (a second start's log is the running program's), also when the
        // window has not got as far as naming it.
        if (lock.isHeld()) {
            const QString said = QStringLiteral("The display went away (the desktop session ended or its X server "
                                                "stopped): Calindo ends as at a log-out. Start it again in the new "
                                                "desktop session.");
            if (links.telwick->LogFileName().isEmpty())
                links.telwick->setLogFileName(basFuncs::LogFilePath());
            if (window)
                window->DoLogStr(said);
            else
                basFuncs::LogToFile(said);
        }
        if (window) {
            const bool loaded = started && !window->loadRunning();
            if (loaded) {
                quit();
            } else {
                QuitSignals::leaveBoxes();
                window->gCloseApplication();
            }
            callwindows::setHost(nullptr);
            // A window still loading has its load on the stack below: it is left to the process's end.
            if (loaded) {
                delete window;
                window = nullptr;
            }
        }
        lock.release();
        registry::closeHives();
        return 0;
    });
    if (!basSingle::Main(start)) {
        callwindows::setHost(nullptr);
        delete window;
        // Stopped from outside while the start was on its way (its box open, say): a stop, not a failed start.
        return quitAtStart ? 0 : start.exitCode;
    }
    started = true;
    quitIfAsked();
    int result = QApplication::exec();
    callwindows::setHost(nullptr);
    if (result == 0 && window && window->startFailed())
        result = 1;
    delete window;
    return result;
}
