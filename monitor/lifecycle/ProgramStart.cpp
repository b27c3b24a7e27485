#include "monitor/lifecycle/ProgramStart.h"

#include "calindo_version.h"
#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/HomeCheck.h"
#include "common/InstallDirCheck.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormSettings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/HomePaths.h"

#include <QCoreApplication>
#include <QPointer>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

namespace basSingle {

namespace {

bool rootFlag(const QString& name)
{
    return MainFormSettings::wholeNumber(basCalindo::GetRegSetting(QString(), name, 0)) == 1;
}

QString exceptionText(const QString& description, int step)
{
    return QStringLiteral("Exception in Main: ") + description + QStringLiteral(" (line %1)").arg(step);
}

// The start ends without a box; the log is written only with its switch on: what ended it is said on standard error
// too, so that no start ends with status 1 and no word.
void logStartFault(const QString& description, int step)
{
    const QString line = exceptionText(description, step);
    basFuncs::LogToFile(line);
    sayStartFailed(line);
}

// The requests of later starts for the window, from the moment the lock is held.
struct ShowRequests
{
    QPointer<MainForm> window;
    // Asked for while there was no window yet.
    bool asked = false;
};

void listenForShow(SingleInstance& lock, const std::shared_ptr<ShowRequests>& requests)
{
    lock.listenForShow([requests] {
        if (requests->window)
            requests->window->bringForward();
        else
            requests->asked = true;
    });
}

} // namespace

void sayStartFailed(const QString& what)
{
    std::fprintf(stderr, "%s: the start failed: %s. Start Calindo again; if it fails again, reinstall it.\n",
                 qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(what));
    std::fflush(stderr);
}

MainForm* Main(StartContext& context)
{
    int step = 1;
    context.exitCode = 1;
    // Without a usable home nothing else can work; one clear message instead of what would follow.
    if (const homecheck::Problem problem = homecheck::problem(); !problem.isEmpty()) {
        MsgBoxRequest box;
        box.prompt = homecheck::message(problem);
        box.style = msgbox::vbOKOnly | msgbox::vbCritical;
        MsgBox::show(box);
        return nullptr;
    }
    if (context.prepareHome && !context.prepareHome())
        return nullptr;
    if (!installdircheck::problem().isEmpty()) {
        // Its box may stay open long: other programs must not wait for this start meanwhile.
        if (context.lockTried)
            context.lockTried();
        // The user may say that this home was moved, and the start goes on with its own data folder.
        if (!installdircheck::passesAtStart())
            return nullptr;
    }
    try {
        // The switches are set once, before anything is logged.
        step = 3;
        basFuncs::logFlags().debug = rootFlag(QStringLiteral("Debug"));
        basFuncs::logFlags().log = rootFlag(QStringLiteral("Log"));

        // The lock comes before the log file: a second start must not delete the running program's log.
        step = 9;
        if (const QString problem = context.lock ? SingleInstance::linkProblem() : QString(); !problem.isEmpty()) {
            if (context.lockTried)
                context.lockTried();
            MsgBox::show(problem, msgbox::vbOKOnly | msgbox::vbCritical, QString());
            return nullptr;
        }
        bool firstInstance = context.lock && context.lock->tryAcquire();
        // Asked for from the moment the lock is held: a second start at the same moment (a double click) finds the
        // socket, and its request waits for the answer until this start is through.
        const auto requests = std::make_shared<ShowRequests>();
        if (firstInstance)
            listenForShow(*context.lock, requests);
        if (context.lockTried)
            context.lockTried();
        // A lock file that is none (a folder, a named pipe) or cannot be made (a read-only home, a full disk) is no
        // sign of a running program: said as what it is.
        const auto lockFailed = [&context] {
            MsgBox::show(context.lock->problem(), msgbox::vbOKOnly | msgbox::vbCritical, QString());
            return nullptr;
        };
        if (!firstInstance && context.lock && !context.lock->problem().isEmpty())
            return lockFailed();
        // The program that runs brings its window forward and this start has nothing more to do; the set-up wizard
        // says it has no window to bring, and then the box below says who runs, as does a program on another
        // computer, at once.
        QString runningElsewhere;
        if (!firstInstance && context.lock) {
            switch (context.lock->askHolderToShow(context.showAnswerWaitMs, context.stopAsked)) {
            case SingleInstance::Asked::Shown:
            case SingleInstance::Asked::Stopped:
                context.exitCode = 0;
                return nullptr;
            case SingleInstance::Asked::Taken:
                firstInstance = true;
                listenForShow(*context.lock, requests);
                break;
            case SingleInstance::Asked::Failed:
                return lockFailed();
            case SingleInstance::Asked::Elsewhere:
                runningElsewhere = context.lock->runningElsewhere();
                break;
            case SingleInstance::Asked::NotShown:
                break;
            }
        }

        if (firstInstance) {
            step = 4;
            const QString logFile = basFuncs::LogFilePath();
            if (m_FileSystem::FileExists(logFile))
                m_FileSystem::DeleteFileForced(logFile);

            step = 5;
            const QDateTime now = context.now();
            basFuncs::LogToFile(QStringLiteral("Program started: ") + basFuncs::GeneralDate(now));
            basFuncs::LogToFile(QStringLiteral("Command: ") + QCoreApplication::applicationFilePath() +
                                context.commandLine);
            basFuncs::LogToFile(QStringLiteral("Version: %1.%2.%3")
                                    .arg(CALINDO_VERSION_MAJOR)
                                    .arg(CALINDO_VERSION_MINOR)
                                    .arg(CALINDO_VERSION_PATCH));
            basFuncs::LogToFile(QStringLiteral("Debug-Mode: ") +
                                (basFuncs::logFlags().debug ? QStringLiteral("ON") : QStringLiteral("OFF")));
        }

        step = 6;
        LocGuru& loc = ProgramLocGuru();
        loc.setSLanguageTableName(QStringLiteral("resstrings"));
        loc.setSDBPassword(QString());

        step = 7;
        if (!context.language->SetupDefaultLanguage(loc)) {
            basFuncs::RaiseError(QStringLiteral("Unable to init default language"), std::nullopt, true);
            return nullptr;
        }
        step = 8;
        const QString installDir = basCalindo::GetRegSetting(QString(), "InstallDir", QString()).toString();
        const QString column = basCalindo::GetRegSetting(QString(), "LanguageColumn", "Native").toString();
        if (!context.language->SetupLanguage(paths::inFolder(installDir, QStringLiteral("langdata.mdb")), column,
                                             loc)) {
            basFuncs::RaiseError(QStringLiteral("Unable to init language"), std::nullopt, true);
            return nullptr;
        }

        step = 9;
        if (!firstInstance) {
            MsgBoxRequest box;
            box.prompt =
                !runningElsewhere.isEmpty()
                    ? runningElsewhere
                    : loc.getTranslation(QStringLiteral("Calindo or Calindo Setup Wizard already running. "
                                                        "Please close both before starting this application."));
            box.style = msgbox::vbOKOnly;
            box.timeoutMs = context.alreadyRunningBoxTimeoutMs;
            MsgBox::show(box);
            context.exitCode = 0;
            return nullptr;
        }

        step = 10;
        MainForm* window = context.loadMainWindow ? context.loadMainWindow() : nullptr;
        if (window) {
            context.exitCode = 0;
            requests->window = window;
            // Asked for before the window was there: it comes forward once its load has shown it.
            if (std::exchange(requests->asked, false))
                window->bringForward();
        }
        return window;
    } catch (const ErrInfo& err) {
        logStartFault(err.description, step);
    } catch (const std::exception& err) {
        logStartFault(QString::fromLocal8Bit(err.what()), step);
    } catch (...) {
        logStartFault(QStringLiteral("unknown error"), step);
    }
    return nullptr;
}

} // namespace basSingle
