#include "platform/paths/HomePaths.h"

#include <QDir>
#include <QFileInfo>

namespace paths {

namespace {

// `path` with the folder `from` at its start replaced by `to`; empty when `path` does not lie in `from` (whole
// names only: "/a/home2" is not in "/a/home"). The rest, a trailing '/' included, is kept.
QString moved(const QString& path, const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty() || !path.startsWith(from))
        return QString();
    if (path.size() == from.size())
        return to;
    if (path.at(from.size()) != QLatin1Char('/'))
        return QString();
    return to + path.mid(from.size());
}

} // namespace

QString formerHome(const QString& storedInstallDir, const QString& home)
{
    const QString folder = storedInstallDir.trimmed();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    const QString clean = QDir::cleanPath(folder);
    const QString ownHome = QDir::cleanPath(home);
    if (clean == ownHome + QStringLiteral("/data"))
        return QString();
    const QFileInfo info(clean);
    if (info.fileName() != QLatin1String("data"))
        return QString();
    const QString theirs = info.path();
    if (theirs == QLatin1String("/") || theirs == ownHome)
        return QString();
    // Beside its settings it is a home's data folder, whether the original is still there or not; a folder that has
    // gone with its home leaves the copy the only place its files are.
    if (QFileInfo::exists(theirs + QStringLiteral("/registry.db")) || !info.exists())
        return theirs;
    return QString();
}

QString fromStored(const QString& path, const QString& storedInstallDir, const QString& home)
{
    const QString theirs = formerHome(storedInstallDir, home);
    if (theirs.isEmpty())
        return path;
    const QString here = moved(path, theirs, QDir::cleanPath(home));
    return here.isEmpty() ? path : here;
}

QString toStored(const QString& path, const QString& storedInstallDir, const QString& home)
{
    const QString theirs = formerHome(storedInstallDir, home);
    if (theirs.isEmpty())
        return path;
    const QString stored = moved(path, QDir::cleanPath(home), theirs);
    return stored.isEmpty() ? path : stored;
}

} // namespace paths
