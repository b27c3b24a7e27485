#include "platform/mutex/FileLock.h"

#include <QFile>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock itself, and the byte held besides while the holder writes its note.
constexpr off_t kLockByte = 0;
constexpr off_t kNoteByte = 1;
// A note is a few short lines; anything longer is no note.
constexpr qsizetype kLongestNote = 4096;

bool setLock(int fd, short type, off_t start, off_t length)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

enum class ByteState
{
    Free,
    Held,
    Unknown, // the look failed: errno says why
};

// Whether another open file holds the byte; never takes it.
ByteState byteState(int fd, off_t byte)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return ByteState::Unknown;
    return lock.l_type == F_UNLCK ? ByteState::Free : ByteState::Held;
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// What a file that is no plain file is, for a message.
QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("no plain file");
}

QString notAFile(const QString& path, mode_t mode)
{
    return QStringLiteral("%1 is %2, not a lock file; remove it, and start again").arg(quoted(path), kindOf(mode));
}

QString reasonOf(int error)
{
    switch (error) {
    case EROFS:
        return QStringLiteral("the file system is read-only");
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("its folder does not exist");
    case ENOLCK:
        return QStringLiteral("the file system keeps no locks");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString adviceFor(int error)
{
    switch (error) {
    case EROFS:
        return QStringLiteral("mount it writable, and start again");
    case EACCES:
    case EPERM:
        return QStringLiteral("make the folder writable for your user, and start again");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("free some space there, and start again");
    default:
        return QStringLiteral("start again once that is mended");
    }
}

// "the lock file "…" cannot be made: the disk is full; free some space there, and start again"
QString cannot(const QString& path, const char* what, int error)
{
    return QStringLiteral("the lock file %1 cannot be %2: %3; %4")
        .arg(quoted(path), QLatin1String(what), reasonOf(error), adviceFor(error));
}

QByteArray ownNote()
{
    QByteArray program = QByteArray(program_invocation_short_name);
    program.replace('\n', ' ');
    return QByteArray::number(qint64(::getpid())) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() +
           '\n' + QSysInfo::machineUniqueId() + '\n';
}

// The note as the holder wrote it: its process number, its program, its computer's name and machine identity, one
// a line. A lock file that an older program left holds the same first three lines.
LockHolder parseNote(const QByteArray& note)
{
    if (note.size() > kLongestNote || !note.endsWith('\n'))
        return {};
    const QList<QByteArray> lines = note.left(note.size() - 1).split('\n');
    if (lines.size() < 3)
        return {};
    bool ok = false;
    LockHolder holder;
    holder.pid = lines[0].toLongLong(&ok);
    if (!ok || holder.pid <= 0)
        return {};
    holder.program = QString::fromUtf8(lines[1]);
    holder.host = QString::fromUtf8(lines[2]);
    if (lines.size() > 3)
        holder.machine = QString::fromUtf8(lines[3]);
    return holder;
}

// The note of the present holder; unknown while it writes it (`noting` says so), or when what is there names nobody.
LockHolder readHolder(int fd)
{
    LockHolder noting;
    noting.noting = true;
    switch (byteState(fd, kNoteByte)) {
    case ByteState::Free:
        break;
    case ByteState::Held:
        return noting;
    case ByteState::Unknown:
        return {};
    }
    QByteArray note(kLongestNote + 1, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, note.data(), size_t(note.size()), 0);
    if (got < 0)
        return {};
    note.truncate(got);
    // A holder that came meanwhile may have been writing while this read.
    switch (byteState(fd, kNoteByte)) {
    case ByteState::Free:
        return parseNote(note);
    case ByteState::Held:
        return noting;
    case ByteState::Unknown:
        break;
    }
    return {};
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

bool LockHolder::onThisComputer() const
{
    if (host != QSysInfo::machineHostName())
        return false;
    const QString ours = QString::fromLatin1(QSysInfo::machineUniqueId());
    return machine.isEmpty() || ours.isEmpty() || machine == ours;
}

QString LockHolder::description() const
{
    const QString process = program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                              : QStringLiteral("%1, process %2").arg(program).arg(pid);
    return QStringLiteral("on the computer \"%1\" (%2)").arg(host, process);
}

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock()
{
    unlock();
}

FileLock::Result FileLock::tryLock()
{
    if (isLocked())
        return Result::Taken;
    m_holder = {};
    m_problem.clear();
    const QByteArray name = QFile::encodeName(m_path);
    // Something else there is never opened: opening a device may do what that device does.
    struct stat info;
    const bool existed = ::lstat(name.constData(), &info) == 0;
    if (existed && !S_ISREG(info.st_mode)) {
        m_problem = notAFile(m_path, info.st_mode);
        return Result::Failed;
    }
    // Without following a link or waiting for a pipe's other end, should one have come since the look.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            m_problem = notAFile(m_path, S_IFLNK);
        else if (error == EISDIR)
            m_problem = notAFile(m_path, S_IFDIR);
        else
            m_problem = cannot(m_path, existed ? "opened" : "made", error);
        return Result::Failed;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_problem = notAFile(m_path, info.st_mode);
        ::close(fd);
        return Result::Failed;
    }
    // The lock and the note's byte at once: from the first moment, a later start knows the note is not yet this
    // holder's.
    if (!setLock(fd, F_WRLCK, kLockByte, 2)) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            m_holder = readHolder(fd);
            ::close(fd);
            return Result::Held;
        }
        m_problem = cannot(m_path, "locked", error);
        ::close(fd);
        return Result::Failed;
    }
    if (m_beforeNote)
        m_beforeNote();
    const QByteArray note = ownNote();
    if (::ftruncate(fd, 0) != 0 || !writeAll(fd, note) || ::fsync(fd) != 0) {
        m_problem = cannot(m_path, "written", errno);
        // Closing lets the lock go.
        ::close(fd);
        return Result::Failed;
    }
    setLock(fd, F_UNLCK, kNoteByte, 1);
    m_fd = fd;
    return Result::Taken;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

FileLock::Look FileLock::look(const QString& path, LockHolder* holder, QString* problem)
{
    const auto failed = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return Look::Failed;
    };
    if (holder)
        *holder = {};
    if (problem)
        problem->clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        if (errno == ENOENT)
            return Look::Free;
        return failed(cannot(path, "read", errno));
    }
    if (!S_ISREG(info.st_mode))
        return failed(notAFile(path, info.st_mode));
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(errno == ELOOP ? notAFile(path, S_IFLNK) : cannot(path, "read", errno));
    Look result = Look::Free;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result = failed(notAFile(path, info.st_mode));
    } else {
        switch (byteState(fd, kLockByte)) {
        case ByteState::Free:
            break;
        case ByteState::Held:
            result = Look::Held;
            if (holder)
                *holder = readHolder(fd);
            break;
        case ByteState::Unknown:
            result = failed(cannot(path, "looked at", errno));
            break;
        }
    }
    ::close(fd);
    return result;
}
