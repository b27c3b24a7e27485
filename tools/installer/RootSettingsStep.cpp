#include "calindo_version.h"
#include "common/SettingPaths.h"
#include "common/Settings.h"
#include "platform/paths/Paths.h"
#include "tools/installer/Installer.h"

#include <QDir>
#include <QFile>

namespace {

// Writes a root value only when it is not there yet, so a second run changes nothing.
void writeIfMissing(Installer::Context& c, const QString& name, const QString& value)
{
    if (!basCalindo::GetRegSetting(QString(), name, QVariant()).isNull())
        return;
    basCalindo::SaveRegSetting(QString(), name, value);
    c.log.append(QStringLiteral("Set %1 = %2").arg(name, value));
}

const InstallerStepRegistration folders(0, "folders", [](Installer::Context& c) {
    if (!paths::ensureDir(c.dataDir)) {
        c.error = QStringLiteral("Cannot create the data folder \"%1\"").arg(c.dataDir);
        return false;
    }
    // It holds the call history and the log (callers' numbers and names): the user's alone, like the
    // settings.
    QFile::setPermissions(c.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
});

const InstallerStepRegistration rootSettings(10, "root settings", [](Installer::Context& c) {
    writeIfMissing(c, "InstallDir", c.dataDir);
    // Where the home is set up: a copy of it, made later, tells by this that paths under this folder are its
    // original's, whatever folder names the settings hold.
    settingpaths::recordSetUpHome(c.home);
    writeIfMissing(c, "InterfaceVersion", "1");
    writeIfMissing(c, "InstalledVersion", CALINDO_VERSION);
    return true;
});

} // namespace
