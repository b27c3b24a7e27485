#include "common/InstallDirCheck.h"

#include "common/Settings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace installdircheck {

QString problem()
{
    const QString installDir = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    if (installDir.trimmed().isEmpty() || QFileInfo(installDir).isDir())
        return QString();
    // This home's own folder has gone: the installer makes it again.
    if (QDir::cleanPath(installDir) == QDir::cleanPath(paths::dataDir()))
        return QStringLiteral("Calindo cannot start: its data folder \"%1\" does not exist.\n\nRun calindo-install to "
                              "set it up again, and start again.")
            .arg(installDir);
    return QStringLiteral("Calindo cannot start: its install folder \"%1\" does not exist.\n\nThe setting InstallDir "
                          "in HKEY_CURRENT_USER\\%2 names it (a settings backup from another computer or user may "
                          "have brought it). Set InstallDir to this home's data folder \"%3\", for example with "
                          "calindo-install --import and a .reg file holding that value, and start again.")
        .arg(installDir, basCalindo::kProductKey, paths::dataDir());
}

bool passesAtStart()
{
    const QString message = problem();
    if (message.isEmpty())
        return true;
    MsgBox::show(message, msgbox::vbOKOnly | msgbox::vbCritical, QString());
    return false;
}

} // namespace installdircheck
