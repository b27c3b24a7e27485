#include "setupwizard/basWizard.h"

#include "common/ErrorReport.h"
#include "common/InstallDirCheck.h"
#include "common/LanguageStartup.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "platform/com/ComError.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/HomePaths.h"

#include <exception>
#include <utility>

namespace basWizard {

namespace {

bool rootSwitch(const QString& name)
{
    return basCalindo::GetRegSetting(QString(), name, false).toBool();
}

ErrInfo errorOf(const QString& description, int number = 0, const QString& source = QString())
{
    ErrInfo info;
    info.description = description;
    info.number = number;
    info.source = source;
    return info;
}

void letOthersGo(StartContext& context)
{
    if (context.lockTried)
        std::exchange(context.lockTried, {})();
}

} // namespace

bool SetUpFinished()
{
    return !basCalindo::GetRegSetting(QString(), QLatin1String(setupwizard::MainForm::kFinishedValue), QVariant())
                .isNull();
}

std::unique_ptr<setupwizard::MainForm> Main(StartContext& context)
{
    context.exitCode = 1;
    if (context.links.arguments.contains(QLatin1String(kFirstRunSwitch)) && SetUpFinished()) {
        context.exitCode = 0;
        return nullptr;
    }
    try {
        basFuncs::logFlags().debug = rootSwitch(QStringLiteral("Debug"));
        basFuncs::logFlags().log = rootSwitch(QStringLiteral("Log"));

        LocGuru& loc = ProgramLocGuru();
        loc.setSLanguageTableName(QStringLiteral("resstrings"));
        loc.setSDBPassword(QString());
        // The wizard's text boxes hold texts of their own that are translated too.
        loc.setSProperties(QStringLiteral("Caption,ToolTipText,Text"));

        // The lock is tried before anything that may show a box: another program's set-up or an import waits for
        // this start only until then, and none slips in between the set-up and the lock.
        if (const QString problem = context.lock ? SingleInstance::linkProblem() : QString(); !problem.isEmpty()) {
            letOthersGo(context);
            MsgBox::show(problem, msgbox::vbOKOnly | msgbox::vbCritical, QString());
            return nullptr;
        }
        const bool firstInstance = context.lock && context.lock->tryAcquire();
        // A later start of the main program is told at once that this window is not its own to bring forward.
        if (firstInstance)
            context.lock->listenForShow({});
        letOthersGo(context);
        // A lock file that is none, or cannot be made, is no sign of a running program: said as what it is.
        if (!firstInstance && context.lock && !context.lock->problem().isEmpty()) {
            MsgBox::show(context.lock->problem(), msgbox::vbOKOnly | msgbox::vbCritical, QString());
            return nullptr;
        }

        if (!installdircheck::passesAtStart())
            return nullptr;
        if (!LocGuruP_BAS::SetupDefaultLanguage(&loc)) {
            basFuncs::RaiseError(QStringLiteral("Unable to init default language"), std::nullopt, true);
            return nullptr;
        }
        const QString installDir = basCalindo::GetRegSetting(QString(), "InstallDir", QString()).toString();
        const QString column = basCalindo::GetRegSetting(QString(), "LanguageColumn", "Native").toString();
        if (!LocGuruP_BAS::SetupLanguage(paths::inFolder(installDir, QStringLiteral("langdata.mdb")), column, &loc)) {
            basFuncs::RaiseError(QStringLiteral("Unable to init language"), std::nullopt, true);
            return nullptr;
        }

        // Now each switch is on only when it holds the number 1.
        basFuncs::LoadLogFlags();

        if (!firstInstance) {
            MsgBoxRequest box;
            // A program on another computer that shares the home is named.
            const QString elsewhere = context.lock ? context.lock->runningElsewhere() : QString();
            box.prompt =
                !elsewhere.isEmpty()
                    ? elsewhere
                    : loc.getTranslation(QStringLiteral("Calindo or Calindo Setup Wizard already running. "
                                                        "Please close both before starting this application."));
            box.style = msgbox::vbOKOnly;
            MsgBox::show(box);
            context.exitCode = 0;
            return nullptr;
        }

        auto window = std::make_unique<setupwizard::MainForm>(context.links);
        // A load that fails has said why in its box: the start ends as one that failed, without a window.
        if (!window->Form_Load())
            return nullptr;
        window->show();
        context.exitCode = 0;
        return window;
    } catch (const ComError& e) {
        letOthersGo(context);
        basFuncs::RaiseError(QString(), errorOf(e.description(), int(e.number()), e.source()), true);
    } catch (const std::exception& e) {
        letOthersGo(context);
        basFuncs::RaiseError(QString(), errorOf(QString::fromLocal8Bit(e.what())), true);
    } catch (...) {
        letOthersGo(context);
        basFuncs::RaiseError(QString(), errorOf(QStringLiteral("Unknown error")), true);
    }
    return nullptr;
}

} // namespace basWizard
