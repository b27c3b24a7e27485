/*
 * Finds the calls database file from the stored install folder. When that file is gone, it builds
 * the file again from the schema script in the share folder and reports the outcome as one log
 * line.
 */
#include "monitor/desktop/StandardDatabase.h"

#include "common/Settings.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace standarddatabase {

QString path()
{
    // Without a stored InstallDir, the program's own folder with a trailing slash is used.
    const QString installDir =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), paths::programDir() + '/').toString();
    return paths::inFolder(installDir, QStringLiteral("data.mdb"));
}

QString recreateIfMissing()
{
    const QString file = path();
    // Only the file's existence is checked; an existing file is left as it is.
    if (QFileInfo::exists(file))
        return QString();
    QFile schema(paths::shareDir() + QStringLiteral("/schema/data.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return QStringLiteral("The calls database %1 is missing and its schema %2 cannot be read")
            .arg(file, schema.fileName());
    QString error;
    if (!db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), &error))
        return QStringLiteral("The calls database %1 is missing and could not be created: %2").arg(file, error);
    return QStringLiteral("The calls database %1 was missing and has been created anew").arg(file);
}

} // namespace standarddatabase
