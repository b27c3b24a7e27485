/*
 * Builds the program's version line from the version macro supplied by the build.
 */
#include "monitor/mainform/Version.h"

#include "calindo_version.h"

namespace monitorinfo {

QString versionLine()
{
    return QStringLiteral("Calindo %1").arg(QStringLiteral(CALINDO_VERSION));
}

} // namespace monitorinfo
