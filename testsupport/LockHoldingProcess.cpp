#include "testsupport/LockHoldingProcess.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child only what may run after a fork of a process with threads: plain system calls.
[[noreturn]] void holdInChild(const char* path, const QByteArray& note, bool pending, int ready)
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
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, note.constData(), size_t(note.size()), 0) != note.size())
            ::_exit(1);
        lock.l_type = F_UNLCK;
        lock.l_start = 1;
        lock.l_len = 1;
        ::fcntl(fd, F_OFD_SETLK, &lock);
    }
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(1);
    for (;;)
        ::pause();
}

} // namespace

LockHoldingProcess::LockHoldingProcess(const QString& path, const QByteArray& note, Note state)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        holdInChild(name.constData(), note, state == Note::Pending, ready[1]);
    }
    ::close(ready[1]);
    if (m_pid > 0) {
        // One byte once it holds the lock; nothing, and the pipe's end, when it failed and ended.
        char byte = 0;
        ssize_t got;
        do
            got = ::read(ready[0], &byte, 1);
        while (got < 0 && errno == EINTR);
        m_holds = got == 1;
    }
    ::close(ready[0]);
}

LockHoldingProcess::~LockHoldingProcess()
{
    kill();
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
