#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Another process that holds the kernel lock on a lock file (as FileLock takes it) until it is ended, so that tests
// see a holder that is truly another process, and see the lock go when that process is killed.
class LockHoldingProcess
{
public:
    enum class Note
    {
        Written, // the holder has written `note` and holds the lock alone
        Pending, // the holder still writes its note: it holds the note's byte too, and the file is as it was
    };

    // Returns once the other process holds the lock, or has failed to take it (holds() then says false).
    LockHoldingProcess(const QString& path, const QByteArray& note, Note state = Note::Written);
    // Kills the process, if it still runs.
    ~LockHoldingProcess();
    LockHoldingProcess(const LockHoldingProcess&) = delete;
    LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

    bool holds() const { return m_holds; }
    // Of a holder still writing its note: writes `note` as its own and lets the note's byte go, as a holder does once
    // its note is written; returns once it has. False when the holder did not.
    bool finishNote(const QByteArray& note);
    pid_t pid() const { return m_pid; }
    // Ends the process at once, as a crash or a power cut would, and waits until it is gone.
    void kill();

private:
    pid_t m_pid = -1;
    bool m_holds = false;
    // To the holder: the note it is to write; from it: one byte once it has.
    int m_toHolder = -1;
    int m_fromHolder = -1;
};

// A note as a holder on the computer `host` writes it.
QByteArray lockNote(qint64 pid, const QString& program, const QString& host, const QString& machine = QString());
