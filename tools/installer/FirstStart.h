#pragma once

#include "platform/mutex/FileLock.h"
#include "tools/installer/Installer.h"

#include <QString>
#include <memory>

// A program started on a home that calindo-install never set up sets it up itself, with the installer's own
// steps: they only add what is missing and never overwrite a database, so a half set-up home is completed and a
// working one is left as it is.
namespace firststart {

// How long a start waits for another program's set-up of the same home before it gives up and says so. A set-up
// takes seconds; this is far beyond it.
inline constexpr int kSetUpWaitMs = 120000;

// The lock a home's set-up runs under: a kernel lock on the file ".setup.lock" in the home. Every program that may
// set a home up (calindo, calindo-contactmanager, calindo-setup, calindo-install) takes it first, so that two of them
// started at once never write the same files; the second waits, then finds the home set up. The system lets the lock
// go when its holder ends in any way, on this computer or another one that shares the home, so none is ever left
// behind; a living holder's is waited for, however long it has held it.
class SetUpLock
{
public:
    explicit SetUpLock(const QString& home);
    ~SetUpLock();
    SetUpLock(const SetUpLock&) = delete;
    SetUpLock& operator=(const SetUpLock&) = delete;

    QString filePath() const { return m_path; }
    // Waits at most `timeoutMs` for the lock; true when this process holds it. Else `problem` says why.
    bool acquire(int timeoutMs = kSetUpWaitMs);
    void release();
    bool isHeld() const;
    // Why acquire failed, as a sentence for a box or an error line.
    QString problem() const { return m_problem; }

private:
    QString m_home;
    QString m_path;
    QString m_problem;
    std::unique_ptr<FileLock> m_lock;
};

// True when this home is not set up: no InstallDir setting yet, or InstallDir names this home's own data folder
// and the language database, without which no program starts, is not there.
bool needed();

// Refuses a runtime folder that is not the user's own (paths::runtimeDirProblem), in a box. Then, under the
// home's set-up lock, runs the installer's steps when `needed`, writing what they did to standard
// output. True when the program may go on; else the reason has been shown in a critical box. The lock is held
// until `held` goes (or is released), so that the caller may take its program lock before another set-up or an
// import of settings runs; without `held` it is released on return.
bool prepareHome(Installer::Context context = Installer::defaultContext(), SetUpLock* held = nullptr,
                 int waitMs = kSetUpWaitMs);

// True when the main program or the set-up wizard runs on this home (holds its program lock); `problem` is set
// when that cannot be told. `holder` is the running program as its lock note names it (unknown while it is still
// writing the note).
bool programRunning(QString* problem = nullptr, LockHolder* holder = nullptr);

} // namespace firststart
