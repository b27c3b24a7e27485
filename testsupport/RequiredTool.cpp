/*
 * Looks a program up on the PATH and reads CI: any non-empty value except 0 or false, in any case,
 * counts as set.
 */
#include "testsupport/RequiredTool.h"

#include <QStandardPaths>

namespace testtools {

QString missingTool(const QString& program, const QString& package)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return {};
    return program + QStringLiteral(" (") + package + QStringLiteral(") is not installed");
}

bool underCi()
{
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

} // namespace testtools
