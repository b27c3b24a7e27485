#include "platform/mutex/FileLock.h"

#include "testsupport/LockHoldingProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// What a plain file holds; nothing read from anything else (a named pipe would hold the test for good).
QByteArray readFile(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A note left by a program on a computer that went down, and another's that runs now.
const QString kOtherHost = QStringLiteral("office-pc-7");

} // namespace

// Whatever is at the lock's path, a start learns at once what it is: free (taken, whatever note was left there), held
// (by whom, where the holder has noted itself), or no lock file at all (said as what it is, never as a holder).
// Looking never takes the lock nor makes the file.
TEST(FileLock, EveryKindOfPathIsToldAtOnceForWhatItIs)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString& path, std::optional<LockHoldingProcess>& other)> make;
        FileLock::Result result;
        FileLock::Look look;
        const char* problem = nullptr; // in problem(), besides the path
        const char* holderHost = nullptr;
        bool noting = false; // the holder is seen writing its note
    };
    const QString thisHost = QSysInfo::machineHostName();
    const QByteArray thisHostNote = thisHost.toUtf8();
    const Case cases[] = {
        {"nothing there", [](const QString&, auto&) { return true; }, FileLock::Result::Taken, FileLock::Look::Free},
        // A home on a share whose last holder's computer went down, or a home restored from a backup.
        {"left by a program on another computer that went down",
         [](const QString& path, auto&) { return writeFile(path, lockNote(4242, "calindo", kOtherHost, "ab12")); },
         FileLock::Result::Taken, FileLock::Look::Free},
        {"left by an older program", [](const QString& path, auto&) { return writeFile(path, "17\nCalindo\n\n"); },
         FileLock::Result::Taken, FileLock::Look::Free},
        {"held by another process here",
         [&](const QString& path, auto& other) {
             other.emplace(path, lockNote(::getpid() + 1, "calindo", thisHost, QSysInfo::machineUniqueId()));
             return other->holds();
         },
         FileLock::Result::Held, FileLock::Look::Held, nullptr, thisHostNote.constData()},
        {"held by a program on another computer",
         [](const QString& path, auto& other) {
             other.emplace(path, lockNote(4242, "calindo-setup", kOtherHost, "ab12"));
             return other->holds();
         },
         FileLock::Result::Held, FileLock::Look::Held, nullptr, "office-pc-7"},
        // The file still holds the note of a holder on another computer that went down; the new holder has not
        // written its own yet. That old note names nobody.
        {"held by a holder still writing its note",
         [](const QString& path, auto& other) {
             if (!writeFile(path, lockNote(4242, "calindo", kOtherHost, "ab12")))
                 return false;
             other.emplace(path, QByteArray(), LockHoldingProcess::Note::Pending);
             return other->holds();
         },
         FileLock::Result::Held, FileLock::Look::Held, nullptr, "", true},
        // Garbage, or a program that notes nothing: held by a holder that names itself nowhere, and has written all
        // it will.
        {"held by a holder whose note names nobody",
         [](const QString& path, auto& other) {
             other.emplace(path, QByteArray("not a note\n"));
             return other->holds();
         },
         FileLock::Result::Held, FileLock::Look::Held, nullptr, ""},
        // Opened as a lock, a named pipe would hang the start for good.
        {"a named pipe", [](const QString& path, auto&) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; },
         FileLock::Result::Failed, FileLock::Look::Failed, "is a named pipe (FIFO), not a lock file"},
        {"a folder", [](const QString& path, auto&) { return QDir().mkdir(path); }, FileLock::Result::Failed,
         FileLock::Look::Failed, "is a folder, not a lock file"},
        {"a socket",
         [](const QString& path, auto&) { return ::mknod(QFile::encodeName(path), S_IFSOCK | 0600, 0) == 0; },
         FileLock::Result::Failed, FileLock::Look::Failed, "is a socket, not a lock file"},
        {"a link to a file that is not there",
         [](const QString& path, auto&) { return QFile::link(path + ".gone", path); }, FileLock::Result::Failed,
         FileLock::Look::Failed, "is a link, not a lock file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString path = home.filePath(".lock");
        std::optional<LockHoldingProcess> other;
        ASSERT_TRUE(c.make(path, other));
        const QByteArray before = readFile(path);
        struct stat info;
        const auto present = [&] { return ::lstat(QFile::encodeName(path).constData(), &info) == 0; };
        const bool existed = present();

        LockHolder seen;
        QString lookProblem;
        EXPECT_EQ(FileLock::look(path, &seen, &lookProblem), c.look);
        EXPECT_EQ(present(), existed);
        EXPECT_EQ(readFile(path), before);

        FileLock lock(path);
        EXPECT_EQ(lock.tryLock(), c.result);
        EXPECT_EQ(lock.isLocked(), c.result == FileLock::Result::Taken);
        if (c.problem) {
            for (const QString& problem : {lock.problem(), lookProblem}) {
                EXPECT_TRUE(problem.contains('"' + path + "\" " + c.problem)) << problem.toStdString();
                EXPECT_TRUE(problem.contains("remove it")) << problem.toStdString();
            }
            // Nothing was made where a link points.
            EXPECT_FALSE(QFileInfo::exists(path + ".gone"));
        } else {
            EXPECT_EQ(lock.problem(), QString());
            EXPECT_EQ(lookProblem, QString());
        }
        if (c.holderHost) {
            for (const LockHolder& holder : {lock.holder(), seen}) {
                EXPECT_EQ(holder.host, QString::fromUtf8(c.holderHost));
                EXPECT_EQ(holder.known(), *c.holderHost != '\0');
                EXPECT_EQ(holder.noting, c.noting);
                if (holder.known()) {
                    EXPECT_EQ(holder.onThisComputer(), holder.host == thisHost);
                    EXPECT_TRUE(holder.description().startsWith("on the computer \"" + holder.host + '"'))
                        << holder.description().toStdString();
                }
            }
            EXPECT_EQ(readFile(path), before);
        }
        if (c.result == FileLock::Result::Taken) {
            // Taken, the file names this process on this computer, for every later start to read.
            LockHolder holder;
            EXPECT_EQ(FileLock::look(path, &holder), FileLock::Look::Held);
            EXPECT_EQ(holder.pid, ::getpid());
            EXPECT_TRUE(holder.onThisComputer());
            if (!existed) {
                EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
            }
        }
    }
}

// A lock its holder never gave back (killed outright, its computer switched off) is free the moment it has gone.
TEST(FileLock, TheLockGoesWithItsHolderHoweverItEnds)
{
    QTemporaryDir home;
    const QString path = home.filePath(".lock");
    LockHoldingProcess other(path, lockNote(4242, "calindo", QSysInfo::machineHostName()));
    ASSERT_TRUE(other.holds());
    FileLock lock(path);
    ASSERT_EQ(lock.tryLock(), FileLock::Result::Held);
    other.kill();
    EXPECT_EQ(lock.tryLock(), FileLock::Result::Taken);

    // And one holder at a time, in one process too; the next takes it once the first has let it go.
    FileLock second(path);
    EXPECT_EQ(second.tryLock(), FileLock::Result::Held);
    EXPECT_EQ(second.holder().pid, ::getpid());
    lock.unlock();
    EXPECT_EQ(second.tryLock(), FileLock::Result::Taken);
}

// A folder where no lock can be made: said as what it is.
TEST(FileLock, ALockThatCannotBeMadeIsSaidAsWhatItIs)
{
    // The superuser writes anywhere, so only others can see this case.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into a read-only folder";
    QTemporaryDir home;
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    FileLock lock(home.filePath(".lock"));
    EXPECT_EQ(lock.tryLock(), FileLock::Result::Failed);
    EXPECT_EQ(lock.problem(), "the lock file \"" + home.filePath(".lock") +
                                  "\" cannot be made: permission denied; make the folder writable for your user, and "
                                  "start again");
    QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A start at the very moment another takes the lock finds it held while the holder has not written its note yet:
// what the file holds then is the note of a holder before it (on a computer that went down), which names nobody now.
// Once written, the note names the holder.
TEST(FileLock, AStartWhileTheHolderWritesItsNoteNeverNamesAnEarlierHolder)
{
    QTemporaryDir home;
    const QString path = home.filePath(".lock");
    ASSERT_TRUE(writeFile(path, lockNote(4242, "calindo", kOtherHost, "ab12")));
    FileLock holder(path);
    int starts = 0;
    holder.setBeforeNote([&] {
        ++starts;
        LockHolder seen;
        EXPECT_EQ(FileLock::look(path, &seen), FileLock::Look::Held);
        // Another open file, as another process's start is.
        FileLock start(path);
        EXPECT_EQ(start.tryLock(), FileLock::Result::Held);
        for (const LockHolder& found : {seen, start.holder()}) {
            EXPECT_TRUE(found.noting);
            EXPECT_FALSE(found.known());
            EXPECT_EQ(found.host.toStdString(), "");
        }
    });
    ASSERT_EQ(holder.tryLock(), FileLock::Result::Taken);
    EXPECT_EQ(starts, 1);
    LockHolder seen;
    EXPECT_EQ(FileLock::look(path, &seen), FileLock::Look::Held);
    EXPECT_EQ(seen.pid, ::getpid());
    EXPECT_FALSE(seen.noting);
}

// Where no lock file can be made, for the superuser too: said as what failed, naming the file.
TEST(FileLock, ALockThatCannotBeMadeByAnyoneIsSaidAsWhatFailed)
{
    struct Case
    {
        const char* path;
        QStringList reasons; // the one this system gives
    };
    const Case cases[] = {
        // The kernel's own file system makes no files; mounted read-only in some containers.
        {"/sys/calindo.lock",
         {"permission denied; make the folder writable for your user, and start again",
          "the file system is read-only; mount it writable, and start again"}},
        {"/dev/null/.lock", {"its folder does not exist; start again once that is mended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileLock lock(QString::fromLatin1(c.path));
        EXPECT_EQ(lock.tryLock(), FileLock::Result::Failed);
        EXPECT_FALSE(lock.isLocked());
        const QString prefix = QStringLiteral("the lock file \"%1\" cannot be made: ").arg(c.path);
        EXPECT_TRUE(lock.problem().startsWith(prefix) && c.reasons.contains(lock.problem().mid(prefix.size())))
            << lock.problem().toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
}
