#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// The lock that keeps the main program and the set-up wizard from running at the same time on one home: the lock
// file CALINDO_CLIENT_MUTEX in the home itself, so that every start on the home finds it and programs on other
// homes are other programs. Whoever takes it first holds it until the process ends; a lock left behind by a process
// that died is taken over. The holder notes its runtime folder in the home, so that every later start looks for its
// sockets there, and listens in it on an owner-only local socket from the moment it holds the lock, so that a second
// start can bring the running program's window forward instead of only saying that it runs.
class SingleInstance
{
public:
    static inline const QString kName = QStringLiteral("CALINDO_CLIENT_MUTEX");
    // How long a later start waits for the holder's answer. A holder answers once its own start is through (the
    // language, the window's load), which takes seconds; this is far beyond it, and only a holder that hangs is
    // waited for so long.
    static constexpr int kAnswerWaitMs = 120000;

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

    // True when this process now holds the lock; false when another one holds it.
    bool tryAcquire();
    bool isHeld() const;

    // While the lock is held: answers every later start that asks for the window. With `show`, runs it and says
    // that the window comes; without one (the set-up wizard, which has no window to bring), says that none comes.
    // False when the socket cannot be set up (the program then simply cannot be asked).
    bool listenForShow(std::function<void()> show);

    enum class Asked
    {
        Shown,    // the holder brings its window forward
        NotShown, // the holder has no window to bring, or did not answer within the time
        Taken,    // the holder had gone: this process holds the lock now
        Stopped,  // `stop` said to stop waiting
    };
    // Asks the holder of the lock to show its window. A holder that is still starting has its socket already and
    // answers once its start is through: this waits for the answer, at most `timeoutMs`, and asks again while the
    // holder lives and its socket is not there yet. This process has no window yet, so the wait holds nothing else;
    // `stop` is looked at every few tenths of a second (a stop from outside that came meanwhile).
    Asked askHolderToShow(int timeoutMs = kAnswerWaitMs, const std::function<bool()>& stop = {});

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_showServer;
};
