#include "platform/paths/HomePaths.h"

#include <QDir>
#include <QFileInfo>

namespace paths {

namespace {

// Whether `path` is the folder `folder` or lies in it (whole names only: "/a/home2" is not in "/a/home").
bool within(const QString& path, const QString& folder)
{
    if (folder.isEmpty() || !path.startsWith(folder))
        return false;
    return path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/');
}

// `path` with the folder `from` at its start replaced by `to`; empty when `path` does not lie in `from`. The rest,
// a trailing '/' included, is kept.
QString moved(const QString& path, const QString& from, const QString& to)
{
    if (to.isEmpty() || !within(path, from))
        return QString();
    return to + path.mid(from.size());
}

// The home that InstallDir names as "<H>/data/", H not this home; empty for any other value.
QString homeOfInstallDir(const QString& installDir, const QString& ownHome)
{
    const QString folder = installDir.trimmed();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    const QFileInfo info(QDir::cleanPath(folder));
    if (info.fileName() != QLatin1String("data"))
        return QString();
    const QString theirs = info.path();
    if (theirs == QLatin1String("/") || theirs == ownHome)
        return QString();
    return theirs;
}

} // namespace

bool isRecord(const QString& setUpHome, const QString& home)
{
    const QString recorded = setUpHome.trimmed();
    if (recorded.isEmpty() || !QDir::isAbsolutePath(recorded))
        return false;
    const QString theirs = QDir::cleanPath(recorded);
    if (theirs == QLatin1String("/"))
        return false;
    // A folder around this home is its original only where this home is a copy made inside it: that one holds a
    // home's settings. Any other ("/home", written by hand) would read a path of the user's own below it, which
    // lies outside this home, as a place in this home.
    const QString ownHome = QDir::cleanPath(home);
    if (within(ownHome, theirs) && theirs != ownHome)
        return QFileInfo::exists(theirs + QStringLiteral("/registry.db"));
    return true;
}

QString formerHome(const StoredHome& stored, const QString& home)
{
    const QString ownHome = QDir::cleanPath(home);
    if (isRecord(stored.setUpHome, home)) {
        const QString theirs = QDir::cleanPath(stored.setUpHome.trimmed());
        return theirs == ownHome ? QString() : theirs;
    }
    // Set up before it kept the record: its original is known while its settings are there beside the data folder.
    const QString theirs = homeOfInstallDir(stored.installDir, ownHome);
    if (!theirs.isEmpty() && QFileInfo::exists(theirs + QStringLiteral("/registry.db")))
        return theirs;
    return QString();
}

QString setUpHomeToRecord(const StoredHome& stored, const QString& home)
{
    if (const QString theirs = formerHome(stored, home); !theirs.isEmpty())
        return theirs;
    if (!untoldFormerHome(stored, home).isEmpty())
        return QString();
    return QDir::cleanPath(home);
}

QString untoldFormerHome(const StoredHome& stored, const QString& home)
{
    if (isRecord(stored.setUpHome, home) || !formerHome(stored, home).isEmpty())
        return QString();
    const QString theirs = homeOfInstallDir(stored.installDir, QDir::cleanPath(home));
    if (theirs.isEmpty() || QFileInfo::exists(theirs + QStringLiteral("/data")))
        return QString();
    return theirs;
}

QString fromStored(const QString& path, const StoredHome& stored, const QString& home)
{
    const QString theirs = formerHome(stored, home);
    if (theirs.isEmpty())
        return path;
    const QString ownHome = QDir::cleanPath(home);
    // A place already in this home (written in its own form) is this home's; where one home lies inside the other,
    // the nearer of the two holds the place.
    if (within(path, ownHome) && ownHome.size() > theirs.size())
        return path;
    const QString here = moved(path, theirs, ownHome);
    return here.isEmpty() ? path : here;
}

QString toStored(const QString& path, const StoredHome& stored, const QString& home)
{
    const QString theirs = formerHome(stored, home);
    if (theirs.isEmpty())
        return path;
    const QString ownHome = QDir::cleanPath(home);
    // A place in the former home that lies inside this one is no place of this home's to write in its frame.
    if (within(path, theirs) && theirs.size() > ownHome.size())
        return path;
    const QString stored_ = moved(path, ownHome, theirs);
    return stored_.isEmpty() ? path : stored_;
}

QString inFolder(const QString& folder, const QString& name)
{
    if (name.isEmpty() || folder.isEmpty())
        return folder + name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace paths
