#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// The lock that keeps the main program and the set-up wizard from running at the same time: a lock file
// named CALINDO_CLIENT_MUTEX in the user's runtime folder. Whoever takes it first holds it until the
// process ends; a lock left behind by a process that died is taken over.
class SingleInstance
{
public:
    static inline const QString kName = QStringLiteral("CALINDO_CLIENT_MUTEX");

    // The lock file's path.
    static QString lockFilePath();

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock; false when another one holds it.
    bool tryAcquire();
    bool isHeld() const;

private:
    std::unique_ptr<QLockFile> m_lock;
};
