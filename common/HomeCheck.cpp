#include "common/HomeCheck.h"

#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace homecheck {

namespace {

QString& nameHeld()
{
    static QString name = QStringLiteral("Calindo");
    return name;
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder made with its parents; on failure, why the first one that could not be made was refused.
Problem makeFolder(const QString& folder)
{
    if (paths::ensureDir(folder))
        return {};
    QString missing = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(QFileInfo(missing).absolutePath()))
        missing = QFileInfo(missing).absolutePath();
    int error = EIO;
    if (::mkdir(QFile::encodeName(missing).constData(), 0700) != 0)
        error = errno;
    return {QStringLiteral("the folder \"%1\" does not exist and cannot be made (%2)").arg(folder, reasonOf(error)),
            error};
}

// A file made and removed again shows what the folder allows; the permission bits alone do not (the folder
// may lie on a read-only mount, or belong to someone else), and only a write shows a full disk.
Problem writeProblem(const QString& folder)
{
    const QByteArray probe =
        QFile::encodeName(folder + QStringLiteral("/.calindo-write-check-%1").arg(QCoreApplication::applicationPid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::write(fd, "x", 1) != 1)
            error = errno != 0 ? errno : ENOSPC;
        // A file system on the network may say no only when the file is closed.
        if (::close(fd) != 0 && error == 0)
            error = errno;
        ::unlink(probe.constData());
    }
    if (error == 0)
        return {};
    return {QStringLiteral("the folder \"%1\" cannot be written to (%2)").arg(folder, reasonOf(error)), error};
}

QString adviceFor(int error)
{
    const QString again = QStringLiteral("and start %1 again.").arg(programName());
    switch (error) {
    case ENOSPC:
        return QStringLiteral("Its disk is full. Free some space on it, or set CALINDO_HOME to a folder on a disk "
                              "with room, ") +
               again;
    case EDQUOT:
        return QStringLiteral("Your disk quota there is used up. Delete some of your files there, or set "
                              "CALINDO_HOME to a folder on a disk with room, ") +
               again;
    case EROFS:
        return QStringLiteral("The folder lies on a read-only file system. Mount it writable, or set CALINDO_HOME "
                              "to a folder you can write to, ") +
               again;
    case EACCES:
    case EPERM:
        return QStringLiteral("Make the folder writable for your user, or set CALINDO_HOME to a folder you can "
                              "write to, ") +
               again;
    case EEXIST:
    case ENOTDIR:
        return QStringLiteral("A file stands where the folder should be. Move it away, or set CALINDO_HOME to a "
                              "folder you can write to, ") +
               again;
    default:
        return QStringLiteral("Mend that, or set CALINDO_HOME to a folder you can write to, ") + again;
    }
}

} // namespace

Problem problem()
{
    const QString home = paths::home();
    if (Problem made = makeFolder(home); !made.isEmpty())
        return made;
    if (Problem found = writeProblem(home); !found.isEmpty())
        return found;
    // The data folder is the installer's to make; where it exists, the program writes into it.
    const QString data = QDir::cleanPath(paths::dataDir());
    if (QFileInfo(data).isDir())
        return writeProblem(data);
    return {};
}

QString programName()
{
    return nameHeld();
}

void setProgramName(const QString& name)
{
    nameHeld() = name;
}

QString cannotStart(const QString& what)
{
    return QStringLiteral("%1 cannot start: %2").arg(programName(), what);
}

QString message(const Problem& problem)
{
    return cannotStart(QStringLiteral("%1.\n\nCalindo keeps its settings, calls and log there. %2")
                           .arg(problem.what, adviceFor(problem.error)));
}

bool passesAtStart()
{
    const Problem found = problem();
    if (found.isEmpty())
        return true;
    MsgBox::show(message(found), msgbox::vbOKOnly | msgbox::vbCritical, QString());
    return false;
}

} // namespace homecheck
