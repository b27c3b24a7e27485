#include "common/InstallDirCheck.h"

#include "common/HomeCheck.h"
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
        return homecheck::cannotStart(QStringLiteral("its data folder \"%1\" does not exist.\n\nRun calindo-install to "
                                                     "set it up again, and start again.")
                                          .arg(installDir));
    // A folder of the user's own, on a disk or share that is away, or one a settings backup brought from elsewhere.
    return homecheck::cannotStart(
        QStringLiteral("its install folder \"%1\" does not exist.\n\nThe setting InstallDir in HKEY_CURRENT_USER\\%2 "
                       "names it. If it lies on a removable disk or a network share, connect that, and start again. "
                       "Else set InstallDir to this home's data folder \"%3\" (a settings backup from another "
                       "computer or user may have brought the other one), for example with calindo-install --import "
                       "and a .reg file holding that value, and start again.")
            .arg(installDir, basCalindo::kProductKey, paths::dataDir()));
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
