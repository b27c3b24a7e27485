#include "platform/tapi/SimDeviceConfig.h"
#include "tools/installer/Installer.h"

#include <QFileInfo>

namespace {

// The simulated TAPI devices: two voice lines, written only when the user has no device file yet.
const InstallerStepRegistration tapiLines(40, "TAPI lines", [](Installer::Context& c) {
    const QString path = c.home + "/tapi-lines.json";
    if (QFileInfo::exists(path))
        return true;
    QString error;
    if (!SimDeviceConfig::defaults().save(path, &error)) {
        c.error = error;
        return false;
    }
    c.log.append(QStringLiteral("Created %1").arg(path));
    return true;
});

} // namespace
