#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// The lock that keeps the main program and the set-up wizard from running at the same time on one home: a lock
// file in the user's runtime folder named CALINDO_CLIENT_MUTEX and a key of the home's path, so that programs on
// other homes are other programs. Whoever takes it first holds it until the
// process ends; a lock left behind by a process that died is taken over. Beside it the holder may listen
// on an owner-only local socket, so that a second start can bring the running program's window forward
// instead of only saying that it runs.
class SingleInstance
{
public:
    static inline const QString kName = QStringLiteral("CALINDO_CLIENT_MUTEX");

    // The lock file's name for a home: kName, "-" and a digest of the home's canonical path.
    static QString lockFileName(const QString& home);
    // The lock file's path for this process's home.
    static QString lockFilePath();

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another one holds it.
    bool tryAcquire();
    bool isHeld() const;

    // The socket beside the lock file.
    static QString showSocketPath();
    // While the lock is held: runs `show` whenever a later start asks for the window. False when the socket
    // cannot be set up (the program then simply cannot be asked).
    bool listenForShow(std::function<void()> show);
    // Asks the holder of the lock to show its window; true when it said it did within the time.
    static bool askRunningToShow(int timeoutMs = 2000);

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_showServer;
};
