#include "common/ProgramHelp.h"
#include "platform/registry/Registry.h"
#include "tools/installer/FirstStart.h"
#include "tools/installer/Installer.h"
#include "tools/installer/SettingsImport.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

const char* const kUsage = "Usage: calindo-install [--import FILE.reg]\n";

const char* const kHelp = R"(Usage: calindo-install [--import FILE.reg]
Sets up the Calindo home: the settings, the databases, the simulated lines, sounds and pictures. It adds only what
is missing and never overwrites a database; the programs run the same steps themselves on a home not set up yet.

  --import FILE.reg   merge a .reg settings file (a settings backup, say), all or nothing; refused while Calindo or
                      the set-up wizard runs on the home
  -h, --help          print this help and end

The home is $CALINDO_HOME, else $XDG_DATA_HOME/calindo (~/.local/share/calindo).
)";

} // namespace

int main(int argc, char** argv)
{
    if (programhelp::asked(argc, argv))
        return programhelp::print(kHelp);
    QCoreApplication app(argc, argv);
    // Whatever way the run ends, the settings file is closed whole: no write-ahead log stays beside it.
    struct CloseHives
    {
        ~CloseHives() { registry::closeHives(); }
    } closeHives;
    QCoreApplication::setApplicationName("calindo-install");
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments().mid(1);

    // Two programs setting up one home at once would write the same files: the set-up, and an import, run under the
    // home's set-up lock, which every program that may set a home up takes first.
    Installer::Context context = Installer::defaultContext();
    firststart::SetUpLock lock(context.home);
    const auto setUp = [&] {
        if (!lock.acquire()) {
            err << "calindo-install: " << lock.problem() << Qt::endl;
            return false;
        }
        return true;
    };
    const auto install = [&] {
        const bool ok = Installer::run(context);
        for (const QString& line : std::as_const(context.log))
            out << line << Qt::endl;
        if (!ok)
            err << "calindo-install: " << context.error << Qt::endl;
        return ok;
    };

    if (args.size() == 2 && args.at(0) == "--import") {
        if (!setUp())
            return 1;
        // A running program keeps the values its window shows and would never take the restored ones: the import
        // waits until it has ended. Under the set-up lock no program can start meanwhile.
        QString problem;
        LockHolder holder;
        if (firststart::programRunning(&problem, &holder)) {
            // Named as the programs' own box names it: on a home shared by several computers, the one to go to.
            const QString where = holder.known() ? QLatin1Char(' ') + holder.description() : QString();
            err << "calindo-install: Calindo or the Calindo Setup Wizard is running on " << context.home << where
                << ". End it first (Calindo with File, Exit or Exit in its tray icon's menu; the set-up wizard with "
                   "Exit on its last page or its window's close button), then import again; nothing was imported."
                << Qt::endl;
            return 1;
        }
        if (!problem.isEmpty()) {
            err << "calindo-install: cannot tell whether Calindo runs on " << context.home << ": " << problem
                << "; nothing was imported." << Qt::endl;
            return 1;
        }
        // The files a backup's settings name (the ring sound, the pictures, the databases) are there before the
        // import looks for them, as after a first start.
        if (firststart::needed() && !install())
            return 1;
        // A file that reaches past the keys an import may change (another program's settings, a whole root, a
        // deletion of everything) is refused as a whole.
        const settingsimport::Outcome outcome = settingsimport::importFile(args.at(1));
        const registry::ImportResult& r = outcome.result;
        if (!r.ok) {
            const QString result = r.partlyWritten ? QStringLiteral("; some settings were imported before it.")
                                                   : QStringLiteral("; nothing was imported.");
            if (r.errorLine > 0)
                err << args.at(1) << ":" << r.errorLine << ": " << r.error << result << Qt::endl;
            else
                err << r.error << result << Qt::endl;
            return 1;
        }
        for (const QString& line : outcome.changed)
            out << line << Qt::endl;
        out << "Imported " << args.at(1) << Qt::endl;
        return 0;
    }
    if (!args.isEmpty()) {
        err << kUsage;
        return 2;
    }

    if (!setUp() || !install())
        return 1;
    out << "Calindo is set up in " << context.home << Qt::endl;
    return 0;
}
