#include "common/InstallDirCheck.h"

#include "common/HomeCheck.h"
#include "common/SettingPaths.h"
#include "common/Settings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace installdircheck {

namespace {

// What the installer puts in every data folder; looked up by name, so that a folder on a slow share is asked a
// few questions and never walked.
const char* const kInstalledFiles[] = {"langdata.mdb", "data.mdb", "cdsystem.mdb", "contacts.mdb"};

struct Finding
{
    // Empty when the start may go on.
    QString message;
    // Set where the message asks whether this home was moved from that folder.
    QString former;
};

QString installDirSetting()
{
    return basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
}

// What follows the cause in every box about a folder of the user's own: the setting that names it and what to do.
QString advice()
{
    return QStringLiteral("The setting InstallDir in HKEY_CURRENT_USER\\%1 names it. If it lies on a removable disk or "
                          "a network share, connect that, and start again. Else set InstallDir to this home's data "
                          "folder \"%2\" (a settings backup from another computer or user may have brought the "
                          "other one), for example with calindo-install --import and a .reg file holding that value, "
                          "and start again.")
        .arg(basCalindo::kProductKey, paths::dataDir());
}

Finding find()
{
    const QString installDir = installDirSetting();
    if (installDir.trimmed().isEmpty())
        return {};
    const bool own = QDir::cleanPath(installDir) == QDir::cleanPath(paths::dataDir());
    if (QFileInfo(installDir).isDir()) {
        // This home's own folder is filled by the set-up of the first start; any other that holds none of the
        // installer's files is a mount point whose disk is away, or a new folder: nothing there is Calindo's.
        if (own || holdsCalindoFiles(installDir))
            return {};
        return {homecheck::cannotStart(QStringLiteral("its install folder \"%1\" holds none of Calindo's files "
                                                      "(is the disk connected?).\n\n%2")
                                           .arg(installDir, advice())),
                QString()};
    }
    // This home's own folder has gone: the installer makes it again.
    if (own)
        return {homecheck::cannotStart(QStringLiteral("its data folder \"%1\" does not exist.\n\nRun calindo-install "
                                                      "to set it up again, and start again.")
                                           .arg(installDir)),
                QString()};
    // A home set up before it recorded where, whose install folder "<H>/data/" has gone with H's settings: moved or
    // copied from H, or H lies on a disk that is away. Asked only where this home's own data folder holds Calindo's
    // files to go on with.
    const QString former = paths::untoldFormerHome(settingpaths::stored(), paths::home());
    if (!former.isEmpty() && holdsCalindoFiles(paths::dataDir()))
        return {QStringLiteral("%1 cannot find its install folder \"%2\".\n\nThis home \"%3\" may have been moved "
                               "or copied from \"%4\", or that folder lies on a removable disk or a network share "
                               "that is not connected.\n\nIf this home was moved or copied, use its own data folder "
                               "\"%5\": every place the settings name in \"%4\" is then read in this home. If the "
                               "disk or share is away, quit, connect it, and start again.")
                    .arg(homecheck::programName(), installDir, paths::home(), former, paths::dataDir()),
                former};
    // A folder of the user's own, on a disk or share that is away, or one a settings backup brought from elsewhere.
    return {homecheck::cannotStart(
                QStringLiteral("its install folder \"%1\" does not exist.\n\n%2").arg(installDir, advice())),
            QString()};
}

// True when the user says this home was moved or copied from `former`.
bool movedFrom(const Finding& finding)
{
    MsgBoxRequest box;
    box.prompt = finding.message;
    // Quit unless chosen: the other answer changes how every stored place is read from then on.
    box.style = msgbox::vbYesNo | msgbox::vbQuestion | msgbox::vbDefaultButton2;
    box.captions = {QStringLiteral("&Use this home's data folder"), QStringLiteral("&Quit")};
    return MsgBox::show(box).result == msgbox::vbYes;
}

} // namespace

bool holdsCalindoFiles(const QString& folder)
{
    for (const char* name : kInstalledFiles)
        if (QFileInfo::exists(paths::inFolder(folder, QLatin1String(name))))
            return true;
    return false;
}

QString problem()
{
    return find().message;
}

bool passesAtStart()
{
    Finding found = find();
    if (found.message.isEmpty())
        return true;
    if (!found.former.isEmpty()) {
        if (!movedFrom(found))
            return false;
        settingpaths::takeAsFormerHome(found.former, paths::home());
        found = find();
        if (found.message.isEmpty())
            return true;
        // Asked once: a second question would not come from anything the user could change meanwhile. What is
        // still wrong is said all the same, as below: a start never ends without a word.
    }
    MsgBox::show(found.message, msgbox::vbOKOnly | msgbox::vbCritical, QString());
    return false;
}

} // namespace installdircheck
