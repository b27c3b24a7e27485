#include "common/ErrorReport.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "setupwizard/basWizard.h"
#include "tools/installer/FirstStart.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // However the run ends, the settings file is closed whole.
    struct CloseHives
    {
        ~CloseHives() { registry::closeHives(); }
    } closeHives;
    QCoreApplication::setOrganizationName("Veloran");
    QCoreApplication::setApplicationName("Calindo Setup Wizard");
    QApplication::setWindowIcon(programicon::icon());
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Plain);
    // Started before calindo-install ever ran: the program sets its home up itself. The home's set-up lock stays held
    // until this start has tried the program lock, so that no import of settings or another program's set-up slips
    // in between.
    firststart::SetUpLock setUpLock(paths::home());
    if (!firststart::prepareHome(Installer::defaultContext(), &setUpLock))
        return 1;

    SingleInstance lock;
    basWizard::StartContext start;
    start.lock = &lock;
    start.lockTried = [&setUpLock] { setUpLock.release(); };
    start.links.arguments = QCoreApplication::arguments().mid(1);
    std::unique_ptr<setupwizard::MainForm> window = basWizard::Main(start);
    if (!window)
        return start.exitCode;
    if (window->isUnloaded())
        return 1;
    QObject::connect(window.get(), &setupwizard::MainForm::unloaded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
