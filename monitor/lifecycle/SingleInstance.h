#pragma once

#include "platform/mutex/FileLock.h"

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// The lock that keeps the main program and the set-up wizard from running at the same time on one home: a kernel lock
// on the file CALINDO_CLIENT_MUTEX in the home itself, so that every start on the home finds it, on this computer or
// on another one that shares the home, and programs on other homes are other programs. Whoever takes it first holds
// it until the process ends, however it ends: the system lets it go then, so a lock is never left behind. The holder
// names itself and its computer in the file, so that a start that finds the lock held on another computer says so at
// once. It notes its runtime folder in the home, so that every later start on this computer looks for its sockets
// there, and listens in it on an owner-only local socket from the moment it holds the lock, so that a second start
// can bring the running program's window forward instead of only saying that it runs.
class SingleInstance
{
public:
    static inline const QString kName = QStringLiteral("CALINDO_CLIENT_MUTEX");
    // How long a later start waits for the holder's answer. A holder answers once its own start is through (the
    // language, the window's load), which takes seconds; this is far beyond it, and only a holder that hangs is
    // waited for so long.
    static constexpr int kAnswerWaitMs = 120000;
    // How long a later start waits for a holder that is writing its note: writing a few lines takes a moment even on
    // a busy disk or a share. One that writes for longer has stalled, and is named by its lock file.
    static constexpr int kNoteWaitMs = 2000;

    // The lock file's path for this process's home.
    static QString lockFilePath();
    // The holder's socket, in the runtime folder the holder noted.
    static QString showSocketPath();
    // Empty while neither the lock file nor the socket is a link; else the message that names the link and says what
    // to do. A link there is no lock of a program and no program's socket, whatever it points to: it would be read
    // as a running program that never answers.
    static QString linkProblem();

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another one holds it, or when the lock cannot be had at
    // all (problem() then says why).
    bool tryAcquire();
    bool isHeld() const;
    // Lets the lock go and removes the socket now, as the end of this object would: for a program that ends without
    // returning from its event loop (its display gone).
    void release();
    // Empty unless the last try found no usable lock file: a folder or a named pipe there, a read-only home, a full
    // disk. Else the message for a box, naming the file and what to do.
    QString problem() const;
    // Empty unless the last try found the lock held by a program on another computer (or one this computer cannot
    // see), or by one that names itself nowhere (its note cannot be read, or it has stalled writing it); else the
    // message for a box, naming that computer, or the lock file and how to find who holds it.
    QString runningElsewhere() const;

    // While the lock is held: answers every later start that asks for the window. With `show`, runs it and says
    // that the window comes; without one (the set-up wizard, which has no window to bring), says that none comes.
    // False when the socket cannot be set up (the program then simply cannot be asked).
    bool listenForShow(std::function<void()> show);

    enum class Asked
    {
        Shown,     // the holder brings its window forward
        NotShown,  // the holder has no window to bring, or did not answer within the time
        Taken,     // the holder had gone: this process holds the lock now
        Stopped,   // `stop` said to stop waiting
        Elsewhere, // the holder runs on another computer, which no request reaches, or names itself nowhere and did
                   // not answer: runningElsewhere() says so
        Failed,    // the lock file is no usable lock: problem() says why
    };
    // Asks the holder of the lock to show its window. A holder that is still starting has its socket already and
    // answers once its start is through: this waits for the answer, at most `timeoutMs`, and asks again while the
    // holder lives and its socket is not there yet. A holder on another computer is never waited for. This process
    // has no window yet, so the wait holds nothing else; `stop` is looked at every few tenths of a second (a stop
    // from outside that came meanwhile). A holder whose note names nobody is asked once and, when it does not answer,
    // named at once by its lock file; one that is still writing its note is waited for `kNoteWaitMs` at most.
    Asked askHolderToShow(int timeoutMs = kAnswerWaitMs, const std::function<bool()>& stop = {});

private:
    // The message for a holder that has named itself on another computer, or on this one where no such process runs.
    QString namedElsewhere() const;

    std::unique_ptr<FileLock> m_lock;
    // What the last try found, when it did not take the lock.
    LockHolder m_holder;
    // The holder's note names nobody: unreadable, or the holder has been writing it for too long.
    bool m_unnamed = false;
    QString m_problem;
    std::unique_ptr<QLocalServer> m_showServer;
};
