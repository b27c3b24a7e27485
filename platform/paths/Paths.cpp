#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/un.h>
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

namespace {

QString runtimeCandidate()
{
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return QDir::tempPath() + QString("/calindo-%1").arg(getuid());
    return dir + "/calindo";
}

// The folder in use and why the candidate was refused; checked again at every call, since the folder may go
// (a log-out empties the runtime folder) or be replaced.
struct RuntimeChoice
{
    QString dir;
    QString problem;
};

// The longest path a local socket takes: sun_path holds 108 bytes with the terminating NUL, and QLocalServer refuses
// a path of 107 bytes already.
constexpr qsizetype kSocketPathBytes = sizeof(sockaddr_un::sun_path) - 2;
// The longest name of a socket the programs put in the folder: the one of the program lock's holder,
// "CALINDO_CLIENT_MUTEX-<16 digits>.show".
constexpr qsizetype kLongestSocketName = 42;

// Empty when every socket of the programs fits below `dir`; else why not.
QString socketsFitProblem(const QString& dir)
{
    // The folder, "/" and the name.
    if (QFile::encodeName(dir).size() + 1 + kLongestSocketName <= kSocketPathBytes)
        return {};
    return QString("the path of the folder \"%1\" is too long for the sockets in it").arg(dir);
}

// Where the runtime folder goes when the usual one is refused: inside the user's own home, where nobody else can
// make it first or take it, and where every program of the home finds it. The home first, whatever path leads to
// it; the cache folder when the home's path is too long for a socket below it.
QStringList homeFallbacks()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache))
        cache = QDir::homePath() + "/.cache";
    return {home() + "/.runtime", QDir::cleanPath(cache) + "/calindo-runtime"};
}

// Where the holder of the home's program lock notes its runtime folder.
QString runtimeNoteFile()
{
    return home() + QStringLiteral("/.runtime-folder");
}

// The longest note read: a path and its line end.
constexpr qint64 kNoteBytes = 4096;

// The folder the home's program noted, while it is still a folder of this user's own that holds the sockets; else
// empty. A folder that has gone is not made again: its note was left by a program that ended.
QString notedRuntimeDir()
{
    QFile note(runtimeNoteFile());
    if (!note.open(QIODevice::ReadOnly))
        return {};
    QByteArray path = note.read(kNoteBytes + 1);
    // Only a whole note counts: one cut short, or another file, names no folder.
    if (path.size() > kNoteBytes || !path.endsWith('\n'))
        return {};
    path.chop(1);
    const QString dir = QFile::decodeName(path);
    if (path.isEmpty() || path.contains('\0') || QDir::isRelativePath(dir) || QDir::cleanPath(dir) != dir)
        return {};
    struct stat info;
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    if (!socketsFitProblem(dir).isEmpty() || !privateDirProblem(dir).isEmpty())
        return {};
    return dir;
}

RuntimeChoice chooseRuntimeDir()
{
    // The program of the home runs with its sockets there, wherever this process would have put them: since it chose,
    // XDG_RUNTIME_DIR may differ here, or the folder that kept it from /tmp may have gone.
    if (const QString noted = notedRuntimeDir(); !noted.isEmpty())
        return {noted, {}};
    const QString candidate = runtimeCandidate();
    QString problem = socketsFitProblem(candidate);
    if (problem.isEmpty())
        problem = privateDirProblem(candidate);
    if (problem.isEmpty())
        return {candidate, {}};
    // Refused, by another user who made it first, say: that must not keep this user's programs from starting.
    for (const QString& fallback : homeFallbacks()) {
        if (!socketsFitProblem(fallback).isEmpty() || !ensureDir(QFileInfo(fallback).absolutePath()))
            continue;
        if (privateDirProblem(fallback).isEmpty())
            return {fallback, {}};
    }
    // Never the refused folder: a fresh one of this process alone, made where no one can have put it.
    static std::mutex lock;
    static std::unique_ptr<QTemporaryDir> fallback;
    std::lock_guard guard(lock);
    if (!fallback || !fallback->isValid())
        fallback = std::make_unique<QTemporaryDir>(QDir::tempPath() + QString("/calindo-%1-XXXXXX").arg(getuid()));
    return {fallback->path(), problem};
}

} // namespace

QString privateDirProblem(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    // Made here with mode 0700, or there already: either way it is checked below, never trusted.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString("the folder \"%1\" cannot be made (%2)").arg(dir, QString::fromLocal8Bit(strerror(errno)));
    // Opened without following a link, so that what is checked is what is changed and used.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        struct stat link;
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QString("\"%1\" is a link, not a folder of your own").arg(dir);
        if (openError == ENOTDIR)
            return QString("\"%1\" is not a folder").arg(dir);
        return QString("the folder \"%1\" cannot be opened (%2)").arg(dir, QString::fromLocal8Bit(strerror(openError)));
    }
    struct stat info;
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = QString("the folder \"%1\" cannot be read (%2)").arg(dir, QString::fromLocal8Bit(strerror(errno)));
    else if (!S_ISDIR(info.st_mode))
        problem = QString("\"%1\" is not a folder").arg(dir);
    else if (info.st_uid != ::geteuid())
        problem = QString("the folder \"%1\" belongs to another user (uid %2)").arg(dir).arg(info.st_uid);
    else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        problem = QString("the folder \"%1\" is open to other users and cannot be closed to them (%2)")
                      .arg(dir, QString::fromLocal8Bit(strerror(errno)));
    ::close(fd);
    return problem;
}

QString runtimeDir()
{
    return chooseRuntimeDir().dir;
}

QString runtimeDirProblem()
{
    return chooseRuntimeDir().problem;
}

QString runtimeDirMessage(const QString& problem)
{
    return QString("Calindo cannot use its folder for sockets and temporary files: %1.\n\nRemove it, or set "
                   "XDG_RUNTIME_DIR "
                   "to a folder of your own, and start again.")
        .arg(problem);
}

QString programLockFile()
{
    return home() + QStringLiteral("/.CALINDO_CLIENT_MUTEX.lock");
}

QString programSocketName(const QString& home)
{
    // The same folder reached by another path (a link, a trailing "/") is the same home.
    const QFileInfo info(home);
    const QString canonical = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("CALINDO_CLIENT_MUTEX-") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".show");
}

QString programSocketFile()
{
    return runtimeDir() + '/' + programSocketName(home());
}

bool noteRuntimeDir()
{
    const RuntimeChoice choice = chooseRuntimeDir();
    // A folder of this process alone is of no use to another.
    if (!choice.problem.isEmpty())
        return false;
    // Written whole or not at all: a start reading it meanwhile finds the old note or the new one.
    QSaveFile note(runtimeNoteFile());
    if (!note.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = QFile::encodeName(choice.dir) + '\n';
    return note.write(line) == line.size() && note.commit() && makePrivate(runtimeNoteFile());
}

void dropRuntimeDirNote()
{
    QFile::remove(runtimeNoteFile());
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
