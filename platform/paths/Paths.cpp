#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace paths {

QString home()
{
    const QString explicitHome = qEnvironmentVariable("CALINDO_HOME");
    if (!explicitHome.isEmpty())
        return QDir::cleanPath(explicitHome);
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + "/.local/share";
    return QDir::cleanPath(xdg + "/calindo");
}

QString dataDir()
{
    return home() + "/data/";
}

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

QString shareDir()
{
    return QDir::cleanPath(programDir() + "/../share/calindo");
}

QString pluginDir()
{
    return QDir::cleanPath(programDir() + "/../lib/calindo/plugins");
}

QString runtimeDir()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath() + QString("/calindo-%1").arg(getuid());
    else
        dir += "/calindo";
    if (ensureDir(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString privateTempDir()
{
    // QTemporaryDir creates its folder with mode 0700 and removes it when the static goes away.
    static std::unique_ptr<QTemporaryDir> dir;
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!dir || !dir->isValid() || !QFileInfo(dir->path()).isDir())
        dir = std::make_unique<QTemporaryDir>(runtimeDir() + "/tmp-XXXXXX");
    return dir->path();
}

bool ensureDir(const QString& path)
{
    return QDir().mkpath(path);
}

bool makePrivate(const QString& file)
{
    return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace paths
