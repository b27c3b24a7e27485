#include "tools/installer/Installer.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The pictures of the call details window: the local user and an unknown party, copied into the data
// folder only when missing, so a picture the user put there stays.
const InstallerStepRegistration pictures(50, "pictures", [](Installer::Context& c) {
    for (const char* name : {"user.bmp", "unknown.bmp"}) {
        const QString target = c.dataDir + QLatin1String(name);
        if (QFileInfo::exists(target))
            continue;
        const QString source = c.shareDir + QStringLiteral("/pictures/") + QLatin1String(name);
        if (!QFile::copy(source, target)) {
            c.error = QStringLiteral("Cannot copy \"%1\" to \"%2\"").arg(source, target);
            return false;
        }
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        c.log.append(QStringLiteral("Created %1").arg(target));
    }
    return true;
});

} // namespace
