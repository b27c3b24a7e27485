#include "tools/installer/FirstStart.h"

#include "common/Settings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace firststart {

bool needed()
{
    const QString installDir =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QVariant()).toString();
    if (installDir.trimmed().isEmpty())
        return true;
    // A folder elsewhere (a backup of another home, say) is not this program's to make: the start reports it.
    if (QDir::cleanPath(installDir) != QDir::cleanPath(paths::dataDir()))
        return false;
    return !QFileInfo::exists(paths::dataDir() + QStringLiteral("langdata.mdb"));
}

bool prepareHome(Installer::Context context)
{
    if (!needed())
        return true;
    const bool ok = Installer::run(context);
    QTextStream out(stdout);
    for (const QString& line : std::as_const(context.log))
        out << line << Qt::endl;
    if (ok) {
        out << "Calindo is set up in " << context.home << Qt::endl;
        return true;
    }
    MsgBox::show(QStringLiteral("Calindo cannot set up its folder \"%1\": %2.\n\nMake sure the folder can be "
                                "written to and the program is installed whole, and start again.")
                     .arg(context.home, context.error),
                 msgbox::vbOKOnly | msgbox::vbCritical, QString());
    return false;
}

} // namespace firststart
