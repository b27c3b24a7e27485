#pragma once

#include <QString>
#include <functional>

// Who holds a lock file, as the holder noted it in the file once it held the lock.
struct LockHolder
{
    qint64 pid = 0;
    QString program;
    QString host;
    // The machine's own identity (its machine-id), which tells apart computers of the same name.
    QString machine;
    // The holder holds the note's byte: it took the lock a moment ago and is writing its note, so whatever the file
    // holds is not its own yet. A holder that stays so for long has stalled.
    bool noting = false;

    // False while nothing readable is noted: the holder is still writing its note, or what the file holds names
    // nobody (garbage, or a program that notes nothing).
    bool known() const { return pid > 0 && !host.isEmpty(); }
    // The note names this computer, by its name and, where both have one, its machine identity.
    bool onThisComputer() const;
    // "on the computer "office-7" (calindo, process 123)": for a message.
    QString description() const;
};

// A kernel lock on a file, the stand-in for a named mutex: the system lets it go when its holder ends in any way
// (an exit, a crash, a kill), on this computer or on another one that shares the folder, so a lock left behind never
// blocks a later start. The file stays when the lock goes: removing it would let one process lock the removed file
// while another locks a new one.
//
// The lock is an open-file-description lock (F_OFD_SETLK): it belongs to this open file, never to the process, so a
// second FileLock in the same process is another holder, and reading the file elsewhere in the process never drops
// it. Over NFS the kernel passes it to the server as a POSIX lock. Byte 0 is the lock itself; byte 1 is held besides
// while the holder writes its note, so that a start that finds the lock held never takes a note left by an earlier
// holder for the present one's.
class FileLock
{
public:
    enum class Result
    {
        Taken,  // this object holds the lock now
        Held,   // another holder has it: holder() says who, where it has noted itself already
        Failed, // the file cannot serve as a lock: problem() says why
    };

    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    QString path() const { return m_path; }
    // One attempt, never waiting. The file is made when missing; once the lock is taken, this process's note
    // replaces whatever the file held.
    Result tryLock();
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    // After Held: the holder as it noted itself; unknown while it is still writing its note.
    LockHolder holder() const { return m_holder; }
    // Runs once this object has taken the lock, before it writes its note: what a start at that very moment finds.
    void setBeforeNote(std::function<void()> run) { m_beforeNote = std::move(run); }
    // After Failed: what the path is or what failed, naming the path, as a clause ("\"...\" is a folder, not a lock
    // file; remove it, and start again").
    QString problem() const { return m_problem; }

    enum class Look
    {
        Free,
        Held,
        Failed,
    };
    // Whether the lock at `path` is held, looked at without taking it: a start at this moment never finds it held by
    // the look. `holder` and `problem` as above.
    static Look look(const QString& path, LockHolder* holder = nullptr, QString* problem = nullptr);

private:
    QString m_path;
    int m_fd = -1;
    LockHolder m_holder;
    QString m_problem;
    std::function<void()> m_beforeNote;
};
