// The folder for locks and sockets is used only while it is the user's own: another user who made it beforehand
// could plant the lock and the sockets there, or swap what the programs put in it.
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Made
{
    Nothing,
    OwnFolder0700,
    OwnFolder0755,
    LinkToOwnFolder,
    FolderOfAnotherUser,
    File,
};

struct FolderCase
{
    const char* name;
    Made made;
    const char* problem; // what the refusal says; nullptr: used
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Makes the case's folder at `dir`, a link's target beside it; false when the case cannot be made here.
bool make(Made made, const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    switch (made) {
    case Made::Nothing:
        return true;
    case Made::OwnFolder0700:
    case Made::OwnFolder0755:
        return ::mkdir(path.constData(), 0700) == 0 &&
               ::chmod(path.constData(), made == Made::OwnFolder0700 ? 0700 : 0755) == 0;
    case Made::LinkToOwnFolder:
        return ::mkdir(QFile::encodeName(dir + "-target").constData(), 0700) == 0 && QFile::link(dir + "-target", dir);
    case Made::FolderOfAnotherUser:
        // Only root can give a folder away; 65534 is the usual "nobody".
        return ::mkdir(path.constData(), 0777) == 0 && ::chmod(path.constData(), 0777) == 0 &&
               ::chown(path.constData(), 65534, 65534) == 0;
    case Made::File: {
        QFile file(dir);
        return file.open(QIODevice::WriteOnly);
    }
    }
    return false;
}

class PrivateFolder : public ::testing::TestWithParam<FolderCase>
{
protected:
    QTemporaryDir parent;
};

TEST_P(PrivateFolder, IsUsedOnlyWhenItIsTheUsersOwn)
{
    const FolderCase& c = GetParam();
    if (c.made == Made::FolderOfAnotherUser && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user";
    const QString dir = parent.path() + "/calindo-runtime";
    ASSERT_TRUE(make(c.made, dir));
    const mode_t before = modeOf(dir);

    const QString problem = paths::privateDirProblem(dir);
    if (!c.problem) {
        EXPECT_EQ(problem, QString());
        EXPECT_TRUE(S_ISDIR(modeOf(dir)));
        EXPECT_EQ(modeOf(dir) & 07777, 0700u);
        return;
    }
    EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(dir)) << problem.toStdString();
    // A refused folder is left as it was found.
    EXPECT_EQ(modeOf(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateFolder,
                         ::testing::Values(FolderCase{"Missing", Made::Nothing, nullptr},
                                           FolderCase{"OwnFolder0700", Made::OwnFolder0700, nullptr},
                                           // The user's own, merely too open: closed to others.
                                           FolderCase{"OwnFolder0755", Made::OwnFolder0755, nullptr},
                                           FolderCase{"LinkToOwnFolder", Made::LinkToOwnFolder, "is a link"},
                                           FolderCase{"FolderOfAnotherUser", Made::FolderOfAnotherUser,
                                                      "belongs to another user"},
                                           FolderCase{"File", Made::File, "is not a folder"}),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// Restores an environment variable when the test ends.
class EnvironmentValue
{
public:
    EnvironmentValue(const char* name, const QByteArray& value, bool set) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_previous = qgetenv(name);
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_had = false;
};

// Without XDG_RUNTIME_DIR the folder is calindo-<uid> in the temp folder, where anyone may have made it first. That
// folder is never used; a folder in the user's own home stands in, the same for every program of the home, so that the
// programs still start and still find each other, also once the other user's folder has gone.
struct FallbackCase
{
    const char* name;
    const char* home;  // below the test's folder
    const char* cache; // XDG_CACHE_HOME below the test's folder
    const char* used;  // below the test's folder; nullptr: a folder of the process alone, and a problem
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class RuntimeFallback : public ::testing::TestWithParam<FallbackCase>
{
};

TEST_P(RuntimeFallback, AFolderThatIsNotTheUsersOwnIsNeverUsed)
{
    const FallbackCase& c = GetParam();
    QTemporaryDir temp;
    ASSERT_TRUE(QDir().mkdir(temp.path() + "/tmp"));
    ASSERT_TRUE(QFile(temp.path() + "/a-file").open(QIODevice::WriteOnly));
    const EnvironmentValue tmp("TMPDIR", QFile::encodeName(temp.path() + "/tmp"), true);
    const EnvironmentValue xdg("XDG_RUNTIME_DIR", {}, false);
    const EnvironmentValue home("CALINDO_HOME", QFile::encodeName(temp.path() + '/' + c.home), true);
    const EnvironmentValue cache("XDG_CACHE_HOME", QFile::encodeName(temp.path() + '/' + c.cache), true);
    const QString planted = temp.path() + QStringLiteral("/tmp/calindo-%1").arg(::getuid());
    ASSERT_TRUE(QDir().mkdir(temp.path() + "/elsewhere"));
    ASSERT_TRUE(QFile::link(temp.path() + "/elsewhere", planted));

    const QString used = paths::runtimeDir();
    EXPECT_NE(used, planted);
    EXPECT_FALSE(used.startsWith(planted + '/')) << used.toStdString();
    EXPECT_TRUE(S_ISDIR(modeOf(used))) << used.toStdString();
    EXPECT_EQ(modeOf(used) & 07777, 0700u);
    EXPECT_TRUE(QDir(temp.path() + "/elsewhere").isEmpty());
    const QString problem = paths::runtimeDirProblem();
    const QString lock = paths::programLockFile();
    EXPECT_TRUE(lock.startsWith(paths::home() + '/')) << lock.toStdString();
    if (c.used) {
        EXPECT_EQ(used, temp.path() + '/' + c.used);
        EXPECT_EQ(problem, QString());
        // Every program of the home finds the same folder, and the socket of the home's program lies in it.
        EXPECT_EQ(paths::runtimeDir(), used);
        EXPECT_EQ(paths::programSocketFile(), used + '/' + paths::programSocketName(paths::home()));
        // The program of the home starts there and notes it.
        ASSERT_TRUE(QDir().mkpath(paths::home()));
        ASSERT_TRUE(paths::noteRuntimeDir());
    } else {
        EXPECT_TRUE(problem.contains(planted)) << problem.toStdString();
        EXPECT_TRUE(paths::runtimeDirMessage(problem).contains("XDG_RUNTIME_DIR"));
        // A folder of one process alone is no one else's to look in.
        EXPECT_FALSE(paths::noteRuntimeDir());
    }

    // The other user's folder goes while the program runs: every later start on the home still looks where the
    // program is, and the lock stays where it was.
    ASSERT_TRUE(QFile::remove(planted));
    if (c.used) {
        EXPECT_EQ(paths::runtimeDir(), used);
        EXPECT_EQ(paths::runtimeDirProblem(), QString());
        EXPECT_TRUE(paths::programSocketFile().startsWith(used + '/'));
        EXPECT_EQ(paths::programLockFile(), lock);
        EXPECT_FALSE(QFileInfo::exists(planted));
    }

    // Once the program has ended, the folder of the user's own is the one used.
    paths::dropRuntimeDirNote();
    EXPECT_EQ(paths::runtimeDir(), planted);
    EXPECT_EQ(paths::runtimeDirProblem(), QString());
    EXPECT_TRUE(paths::programSocketFile().startsWith(planted + "/CALINDO_CLIENT_MUTEX-"));
    EXPECT_EQ(paths::programLockFile(), lock);
}

// A path longer than a socket's path allows below it.
const std::string kLongHome = "home-" + std::string(100, 'h');

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFallback,
    ::testing::Values(FallbackCase{"TheHome", "home", "cache", "home/.runtime"},
                      FallbackCase{"TheCacheWhenTheHomesPathIsTooLong", kLongHome.c_str(), "cache",
                                   "cache/calindo-runtime"},
                      FallbackCase{"NeitherWhenNeitherCanBeMade", "a-file/home", "a-file/cache", nullptr}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// One home, one running program; another home, another program: the name of the program's socket in a runtime
// folder that homes share follows the home, however it is written.
TEST(ProgramSocket, IsNamedAfterTheHome)
{
    QTemporaryDir temp;
    ASSERT_TRUE(QDir().mkdir(temp.path() + "/one"));
    ASSERT_TRUE(QDir().mkdir(temp.path() + "/two"));
    ASSERT_TRUE(QFile::link(temp.path() + "/one", temp.path() + "/link"));
    const QString one = paths::programSocketName(temp.path() + "/one");
    EXPECT_TRUE(one.startsWith("CALINDO_CLIENT_MUTEX-"));
    EXPECT_NE(paths::programSocketName(temp.path() + "/two"), one);
    EXPECT_EQ(paths::programSocketName(temp.path() + "/one/"), one);
    EXPECT_EQ(paths::programSocketName(temp.path() + "/link"), one);
}

// What the home's note names is used only while it is a whole note of a folder of the user's own where the sockets
// fit; anything else (left by a program that ended, or not written by one) leaves the usual folder in use.
struct NoteCase
{
    const char* name;
    // The note's bytes; "<dir>" stands for the folder below the test's folder that `made` makes.
    const char* note;
    Made made;
    bool followed;
    const char* folder = "noted";
};

void PrintTo(const NoteCase& c, std::ostream* os)
{
    *os << c.name;
}

class RuntimeNote : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P(RuntimeNote, IsFollowedOnlyToAFolderOfTheUsersOwn)
{
    const NoteCase& c = GetParam();
    if (c.made == Made::FolderOfAnotherUser && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user";
    QTemporaryDir temp;
    const EnvironmentValue xdg("XDG_RUNTIME_DIR", QFile::encodeName(temp.path()), true);
    const EnvironmentValue home("CALINDO_HOME", QFile::encodeName(temp.path() + "/home"), true);
    ASSERT_TRUE(QDir().mkdir(temp.path() + "/home"));
    const QString noted = temp.path() + '/' + c.folder;
    ASSERT_TRUE(make(c.made, noted));
    const mode_t before = modeOf(noted);
    QFile note(temp.path() + "/home/.runtime-folder");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QByteArray(c.note).replace("<dir>", QFile::encodeName(noted)));
    note.close();

    EXPECT_EQ(paths::runtimeDir(), c.followed ? noted : temp.path() + "/calindo");
    EXPECT_EQ(paths::runtimeDirProblem(), QString());
    // Nothing is made or changed where a note that is not followed points.
    if (!c.followed) {
        EXPECT_EQ(modeOf(noted), before);
    }
}

const std::string kLongFolder = "noted-" + std::string(100, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeNote,
    ::testing::Values(NoteCase{"AFolderOfTheUsersOwn", "<dir>\n", Made::OwnFolder0700, true},
                      // Closed to others, as any runtime folder taken.
                      NoteCase{"AFolderOfTheUsersOwnOpenToOthers", "<dir>\n", Made::OwnFolder0755, true},
                      NoteCase{"AFolderThatHasGone", "<dir>\n", Made::Nothing, false},
                      NoteCase{"ALink", "<dir>\n", Made::LinkToOwnFolder, false},
                      NoteCase{"AFolderOfAnotherUser", "<dir>\n", Made::FolderOfAnotherUser, false},
                      NoteCase{"AFile", "<dir>\n", Made::File, false},
                      NoteCase{"ANoteCutShort", "<dir>", Made::OwnFolder0700, false},
                      NoteCase{"ARelativePath", "noted\n", Made::OwnFolder0700, false},
                      NoteCase{"AFolderTooLongForTheSockets", "<dir>\n", Made::OwnFolder0700, false,
                               kLongFolder.c_str()}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

} // namespace
