#include "platform/registry/Registry.h"
#include "tools/installer/Installer.h"
#include "tools/installer/SettingsImport.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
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

    if (args.size() == 2 && args.at(0) == "--import") {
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
        err << "usage: calindo-install [--import FILE.reg]" << Qt::endl;
        return 2;
    }

    Installer::Context context = Installer::defaultContext();
    const bool ok = Installer::run(context);
    for (const QString& line : context.log)
        out << line << Qt::endl;
    if (!ok) {
        err << "calindo-install: " << context.error << Qt::endl;
        return 1;
    }
    out << "Calindo is set up in " << context.home << Qt::endl;
    return 0;
}
