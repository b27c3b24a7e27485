#include "testsupport/LockHoldingProcess.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A note is a few short lines.
constexpr int kLongestNote = 4096;

bool writeNote(int fd, const char* note, ssize_t size)
{
    return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, note, size_t(size), 0) == size;
}

void releaseNoteByte(int fd)
{
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

// In the child only what may run after a fork of a process with threads: plain system calls.
[[noreturn]] void holdInChild(const char* path, const QByteArray& note, bool pending, int ready, int notes)
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 2;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        ::_exit(1);
    if (!pending) {
        if (!writeNote(fd, note.constData(), note.size()))
            ::_exit(1);
        releaseNoteByte(fd);
    }
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(1);
    // A pending note, when the test has it finished: in one write, which a pipe passes whole (a child forked later
    // may hold the pipe's other end too, so its end is never waited for).
    char later[kLongestNote];
    ssize_t size;
    do
        size = ::read(notes, later, sizeof later);
    while (size < 0 && errno == EINTR);
    if (pending && size > 0) {
        // Ending closes the pipe: the test learns that the note was not written.
        if (!writeNote(fd, later, size))
            ::_exit(1);
        releaseNoteByte(fd);
        if (::write(ready, &byte, 1) != 1)
            ::_exit(1);
    }
    for (;;)
        ::pause();
}

bool readByte(int fd)
{
    char byte = 0;
    ssize_t got;
    do
        got = ::read(fd, &byte, 1);
    while (got < 0 && errno == EINTR);
    return got == 1;
}

} // namespace

LockHoldingProcess::LockHoldingProcess(const QString& path, const QByteArray& note, Note state)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    int notes[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(notes, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(notes[1]);
        holdInChild(name.constData(), note, state == Note::Pending, ready[1], notes[0]);
    }
    ::close(ready[1]);
    ::close(notes[0]);
    m_fromHolder = ready[0];
    m_toHolder = notes[1];
    // One byte once it holds the lock; nothing, and the pipe's end, when it failed and ended.
    if (m_pid > 0)
        m_holds = readByte(m_fromHolder);
}

LockHoldingProcess::~LockHoldingProcess()
{
    kill();
    for (int fd : {m_toHolder, m_fromHolder}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool LockHoldingProcess::finishNote(const QByteArray& note)
{
    if (!m_holds || m_toHolder < 0 || note.isEmpty() || note.size() > kLongestNote)
        return false;
    const bool sent = ::write(m_toHolder, note.constData(), size_t(note.size())) == note.size();
    return sent && readByte(m_fromHolder);
}

void LockHoldingProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_holds = false;
}

QByteArray lockNote(qint64 pid, const QString& program, const QString& host, const QString& machine)
{
    return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' + host.toUtf8() + '\n' + machine.toUtf8() + '\n';
}
