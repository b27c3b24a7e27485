#include "monitor/lifecycle/ProgramStart.h"

#include "calindo_version.h"
#include "common/ErrInfo.h"
#include "common/HomeCheck.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/lifecycle/QuitSignals.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/tests/MainFormFakes.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/paths/Paths.h"
#include "testsupport/LockHoldingProcess.h"
#include "testsupport/NullLinks.h"
#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using basCalindo::SaveRegSetting;

namespace {

class RecordingLanguage : public NullLanguageLink
{
public:
    bool SetupDefaultLanguage(LocGuru&) override { return defaultOk; }
    bool SetupLanguage(const QString& database, const QString& column, LocGuru&) override
    {
        calls << database + '|' + column;
        return languageOk;
    }
    bool defaultOk = true;
    bool languageOk = true;
    QStringList calls;
};

// Another program on the same home that holds the lock, in a thread of its own: it answers from that thread's event
// loop, as another process would, while the start under test waits on this thread.
class OtherProgram
{
public:
    enum class Kind
    {
        MainProgram,  // brings its window forward when asked
        SetUpWizard,  // has no window to bring
        NeverAnswers, // hangs, or never opened its socket
        EndsWhenAsked // ends as the request comes, without an answer
    };

    explicit OtherProgram(Kind kind)
    {
        m_thread.reset(QThread::create([this, kind] {
            SingleInstance lock;
            held = lock.tryAcquire();
            QEventLoop loop;
            QLocalServer ending;
            if (kind == Kind::MainProgram)
                lock.listenForShow([this] { ++shown; });
            else if (kind == Kind::SetUpWizard)
                lock.listenForShow({});
            else if (kind == Kind::EndsWhenAsked) {
                QLocalServer::removeServer(SingleInstance::showSocketPath());
                ending.listen(SingleInstance::showSocketPath());
                QObject::connect(&ending, &QLocalServer::newConnection, &loop, &QEventLoop::quit);
            }
            {
                const QMutexLocker locker(&m_mutex);
                m_loop = &loop;
            }
            m_ready.release();
            loop.exec();
            const QMutexLocker locker(&m_mutex);
            m_loop = nullptr;
        }));
        m_thread->start();
        m_ready.acquire();
    }
    ~OtherProgram()
    {
        {
            const QMutexLocker locker(&m_mutex);
            if (m_loop)
                QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        m_thread->wait();
    }

    bool held = false;
    std::atomic<int> shown{0};

private:
    std::unique_ptr<QThread> m_thread;
    QMutex m_mutex;
    QEventLoop* m_loop = nullptr;
    QSemaphore m_ready;
};

class ProgramStartTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        SaveRegSetting(QString(), "InstallDir", home.dataDir());
        seam.answer(msgbox::vbOK);
        start.language = language;
        start.lock = &lock;
        // A running program that never answers is waited for only briefly here.
        start.showAnswerWaitMs = 300;
        start.commandLine = " -x";
        start.loadMainWindow = [this] {
            ++loads;
            return nullptr;
        };
    }
    void TearDown() override { basFuncs::logFlags() = {}; }

    QStringList logLines() const
    {
        QFile file(basFuncs::LogFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    void writeOldLog()
    {
        QFile file(basFuncs::LogFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old line\r\n");
    }
    QStringList prompts() const
    {
        QStringList list;
        for (const auto& r : seam.shown())
            list << r.request.prompt;
        return list;
    }

    MsgBoxSeam seam;
    std::shared_ptr<RecordingLanguage> language = std::make_shared<RecordingLanguage>();
    SingleInstance lock;
    basSingle::StartContext start;
    int loads = 0;
};

} // namespace

TEST_F(ProgramStartTest, HeaderLinesFollowTheLogSwitches)
{
    struct Case
    {
        const char* debug;
        const char* log;
        bool fileExpected;
        const char* mode;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, ""}, {"0", "0", false, ""},   {"0", "1", true, "OFF"},
        {"1", "0", true, "ON"},        {"2", "1", true, "OFF"}, // only the number 1 switches on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.debug ? c.debug : "-") + "/" + (c.log ? c.log : "-"));
        if (c.debug)
            SaveRegSetting(QString(), "Debug", c.debug);
        if (c.log)
            SaveRegSetting(QString(), "Log", c.log);
        writeOldLog();
        SingleInstance own;
        start.lock = &own;
        basSingle::Main(start);
        const QStringList lines = logLines();
        EXPECT_EQ(QFile::exists(basFuncs::LogFilePath()), c.fileExpected);
        if (c.fileExpected) {
            ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
            EXPECT_TRUE(lines[0].contains(": Program started: "));
            EXPECT_TRUE(lines[1].endsWith(": Command: " + QCoreApplication::applicationFilePath() + " -x"));
            EXPECT_TRUE(lines[2].endsWith(QStringLiteral(": Version: %1.%2.%3")
                                              .arg(CALINDO_VERSION_MAJOR)
                                              .arg(CALINDO_VERSION_MINOR)
                                              .arg(CALINDO_VERSION_PATCH)));
            EXPECT_TRUE(lines[3].endsWith(QStringLiteral(": Debug-Mode: ") + c.mode));
        }
    }
    EXPECT_EQ(loads, int(std::size(cases)));
}

TEST_F(ProgramStartTest, LanguageIsSetUpFromTheSettingsBeforeTheWindow)
{
    SaveRegSetting(QString(), "LanguageColumn", "German");
    basSingle::Main(start);
    EXPECT_EQ(ProgramLocGuru().sLanguageTableName(), "resstrings");
    EXPECT_EQ(ProgramLocGuru().sDBPassword(), "");
    EXPECT_EQ(language->calls, QStringList({home.dataDir() + "langdata.mdb|German"}));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(lock.isHeld());
}

TEST_F(ProgramStartTest, LanguageFailuresEndTheStart)
{
    struct Case
    {
        bool defaultOk;
        bool languageOk;
        const char* message;
    };
    const Case cases[] = {
        {false, true, "Unable to init default language"},
        {true, false, "Unable to init language"},
    };
    for (const Case& c : cases) {
        language->defaultOk = c.defaultOk;
        language->languageOk = c.languageOk;
        SingleInstance own;
        start.lock = &own;
        const int shownBefore = int(seam.shown().size());
        EXPECT_EQ(basSingle::Main(start), nullptr);
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        EXPECT_TRUE(seam.shown().last().request.prompt.startsWith(c.message))
            << seam.shown().last().request.prompt.toStdString();
        EXPECT_EQ(start.exitCode, 1);
    }
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(language->calls, QStringList({home.dataDir() + "langdata.mdb|Native"}));
}

TEST_F(ProgramStartTest, SecondInstanceKeepsTheRunningLogAndEnds)
{
    SaveRegSetting(QString(), "Log", "1");
    SingleInstance running;
    ASSERT_TRUE(running.tryAcquire());
    writeOldLog();

    EXPECT_EQ(basSingle::Main(start), nullptr);
    EXPECT_EQ(prompts(), QStringList({"Calindo or Calindo Setup Wizard already running. Please close both before "
                                      "starting this application."}));
    EXPECT_EQ(seam.shown().first().request.style, msgbox::vbOKOnly);
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(logLines(), QStringList({"old line"}));
    EXPECT_EQ(start.exitCode, 0);
}

// A second start asks the program that holds the lock for its window: the main program brings it and the start ends
// without a box; the set-up wizard has none to bring, and a program that does not answer is no help either, so the
// box says who runs; a stop from outside ends the wait without one; a program that ends while it is asked leaves the
// start to go on as the first.
TEST_F(ProgramStartTest, SecondStartAsksTheRunningProgramAndShowsTheBoxOnlyWhenNoWindowComes)
{
    struct Case
    {
        const char* name;
        OtherProgram::Kind other;
        bool box;
        int shown;
        int loads;
        int exitCode;
        bool heldHere;
        bool stopComes = false;
    };
    const Case cases[] = {
        {"main program", OtherProgram::Kind::MainProgram, false, 1, 0, 0, false},
        {"set-up wizard", OtherProgram::Kind::SetUpWizard, true, 0, 0, 0, false},
        {"no answer", OtherProgram::Kind::NeverAnswers, true, 0, 0, 0, false},
        // A log-out while it waits: the start ends at once, without the box.
        {"stop while waiting", OtherProgram::Kind::NeverAnswers, false, 0, 0, 0, false, true},
        // Started as the first: the window is this start's to load (none here, so the start reports a failure).
        {"ends when asked", OtherProgram::Kind::EndsWhenAsked, false, 0, 1, 1, true},
    };
    const QString alreadyRunning =
        "Calindo or Calindo Setup Wizard already running. Please close both before starting this application.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loads = 0;
        const qsizetype shownBefore = seam.shown().size();
        {
            OtherProgram other(c.other);
            ASSERT_TRUE(other.held);
            SingleInstance own;
            start.lock = &own;
            // Only the program that never answers holds the start until the time is up.
            start.showAnswerWaitMs = c.other == OtherProgram::Kind::NeverAnswers && !c.stopComes ? 300 : 20000;
            start.stopAsked = [&c] { return c.stopComes; };
            EXPECT_EQ(basSingle::Main(start), nullptr);
            EXPECT_EQ(other.shown, c.shown);
            EXPECT_EQ(own.isHeld(), c.heldHere);
        }
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(start.exitCode, c.exitCode);
        EXPECT_EQ(prompts().mid(shownBefore), c.box ? QStringList{alreadyRunning} : QStringList{});
    }
}

// Whatever stands where the lock file or the socket goes, other than a lock or a socket, is named at once for what it
// is, and the start ends: it is no running program to wait for (a named pipe would even hold the start for good).
TEST_F(ProgramStartTest, ALockFileOrSocketThatIsNoneIsNamedAndEndsTheStart)
{
    struct Case
    {
        QString path;
        std::function<bool(const QString&)> make;
        const char* named;
    };
    const auto link = [this](const QString& path) { return QFile::link(home.file("gone"), path); };
    const Case cases[] = {
        {SingleInstance::lockFilePath(), link, "\" is a link"},
        {SingleInstance::showSocketPath(), link, "\" is a link"},
        {SingleInstance::lockFilePath(), [](const QString& path) { return QDir().mkdir(path); },
         "\" is a folder, not a lock file; remove it, and start again."},
        {SingleInstance::lockFilePath(),
         [](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; },
         "\" is a named pipe (FIFO), not a lock file; remove it, and start again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        ASSERT_TRUE(c.make(c.path));
        const qsizetype shownBefore = seam.shown().size();
        SingleInstance own;
        start.lock = &own;
        EXPECT_EQ(basSingle::Main(start), nullptr);
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_FALSE(own.isHeld());
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        const MsgBoxRequest box = seam.shown().last().request;
        EXPECT_TRUE(box.prompt.startsWith("Calindo cannot start: ")) << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.contains('"' + c.path + c.named)) << box.prompt.toStdString();
        EXPECT_TRUE(box.style & msgbox::vbCritical);
        ASSERT_TRUE(QFile::remove(c.path) || QDir().rmdir(c.path));
    }
    EXPECT_EQ(loads, 0);
}

// A program that holds the lock on another computer sharing the home (or on one of this computer's name that no
// process here is) gets no request and is not waited for: the box names it at once.
TEST_F(ProgramStartTest, AProgramOnAnotherComputerIsNamedAtOnce)
{
    // A process number that no process has any more.
    QProcess ended;
    ended.start("/bin/sh", {"-c", "exit 0"});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    struct Case
    {
        QString host;
        qint64 pid;
    };
    const Case cases[] = {{"office-pc-7", 4242}, {QSysInfo::machineHostName(), endedPid}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        LockHoldingProcess other(SingleInstance::lockFilePath(), lockNote(c.pid, "calindo", c.host));
        ASSERT_TRUE(other.holds());
        const qsizetype shownBefore = seam.shown().size();
        SingleInstance own;
        start.lock = &own;
        // Waited for so long, it would be the already-running box after the wait.
        start.showAnswerWaitMs = 60000;
        EXPECT_EQ(basSingle::Main(start), nullptr);
        EXPECT_EQ(start.exitCode, 0);
        EXPECT_FALSE(own.isHeld());
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        const MsgBoxRequest box = seam.shown().last().request;
        EXPECT_EQ(box.prompt, QStringLiteral("Calindo or Calindo Setup Wizard already running with the folder \"%1\" "
                                             "on the computer \"%2\" (calindo, process %3). Please close it there "
                                             "before starting this application.")
                                  .arg(home.path(), c.host)
                                  .arg(c.pid));
        EXPECT_EQ(box.style, msgbox::vbOKOnly);
    }
    EXPECT_EQ(loads, 0);
}

// A holder whose note names nobody (garbage there, an older program that notes nothing, a holder that stalled while
// writing its note) answers no request: the box says at once that another program holds the home and how to find it,
// never naming the holder whose note the file held before. Only a holder still writing its note is waited for, and
// that briefly.
TEST_F(ProgramStartTest, AHolderThatNamesItselfNowhereIsToldByItsLockFileAtOnce)
{
    struct Case
    {
        const char* name;
        QByteArray note;
        LockHoldingProcess::Note state;
        bool waitsForTheNote;
    };
    const Case cases[] = {
        {"garbage", "not a note\n", LockHoldingProcess::Note::Written, false},
        {"an older program that notes nothing", "", LockHoldingProcess::Note::Written, false},
        {"a holder that stalled writing its note", "", LockHoldingProcess::Note::Pending, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The note of a holder before, on a computer that went down.
        QFile earlier(SingleInstance::lockFilePath());
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        earlier.write(lockNote(4242, "calindo", "office-pc-1", "ab12"));
        earlier.close();
        LockHoldingProcess other(SingleInstance::lockFilePath(), c.note, c.state);
        ASSERT_TRUE(other.holds());
        const qsizetype shownBefore = seam.shown().size();
        SingleInstance own;
        start.lock = &own;
        // Waited for so long, it would be the already-running box after the wait.
        start.showAnswerWaitMs = 60000;
        // Looked at once a try to reach the holder has come to nothing and the start waits on.
        int waits = 0;
        start.stopAsked = [&waits] {
            ++waits;
            return false;
        };
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(basSingle::Main(start), nullptr);
        EXPECT_EQ(start.exitCode, 0);
        EXPECT_FALSE(own.isHeld());
        if (c.waitsForTheNote) {
            EXPECT_GT(waits, 0);
            EXPECT_GE(took.elapsed(), SingleInstance::kNoteWaitMs);
        } else {
            EXPECT_EQ(waits, 0);
        }
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        const MsgBoxRequest box = seam.shown().last().request;
        const QString file = SingleInstance::lockFilePath();
        EXPECT_EQ(box.prompt, QStringLiteral("Calindo or Calindo Setup Wizard already running with the folder \"%1\": "
                                             "another program holds its lock file \"%2\" and has not named itself "
                                             "there. Please close it before starting this application (on the "
                                             "computer it runs on, fuser -v '%2' lists it).")
                                  .arg(home.path(), file));
        EXPECT_EQ(box.style, msgbox::vbOKOnly);
    }
    EXPECT_EQ(loads, 0);
}

// A lock file left by a program on a computer that went down (a home on a share, restored from a backup, a renamed
// computer) is nobody's: the start takes it at once and goes on.
TEST_F(ProgramStartTest, ALockLeftByAComputerThatWentDownHoldsNoStart)
{
    QFile left(SingleInstance::lockFilePath());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(lockNote(4242, "calindo", "office-pc-7", "ab12"));
    left.close();
    start.showAnswerWaitMs = 60000;
    basSingle::Main(start);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_TRUE(seam.shown().isEmpty());
}

TEST_F(ProgramStartTest, UnexpectedErrorIsLoggedAndEndsTheStart)
{
    SaveRegSetting(QString(), "Log", "1");
    start.loadMainWindow = []() -> MainForm* { throw ErrInfo{"boom", 5, "test", 0}; };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(basSingle::Main(start), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logLines().last().endsWith(": Exception in Main: boom (line 10)"));
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_EQ(start.exitCode, 1);
    // Said where whoever started it sees it, as the log is written only with its switch on: no start ends with status 1
    // and no word.
    EXPECT_NE(said.find("the start failed: Exception in Main: boom (line 10). Start Calindo again"), std::string::npos)
        << said;
}

TEST_F(ProgramStartTest, UnusableHomeGivesOneMessageAndAFailedStart)
{
    struct Case
    {
        const char* name;
        std::function<QString()> make; // the unusable home; empty: case not possible here
        const char* advice;
    };
    const QString file = home.file("a-file");
    QFile(file).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {"home is a file", [&] { return file; }, "A file stands where the folder should be"},
        {"home inside a file", [&] { return file + "/calindo"; }, "A file stands where the folder should be"},
        {"read-only folder",
         [&]() -> QString {
             // The superuser writes anywhere, so only others can see this case.
             if (geteuid() == 0)
                 return QString();
             const QString dir = home.file("locked");
             QDir().mkpath(dir);
             QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return dir;
         },
         "Make the folder writable for your user"},
    };
    const QByteArray previous = qgetenv("CALINDO_HOME");
    for (const Case& c : cases) {
        const QString bad = c.make();
        if (bad.isEmpty())
            continue;
        qputenv("CALINDO_HOME", bad.toLocal8Bit());
        const int shownBefore = int(seam.shown().size());
        EXPECT_EQ(basSingle::Main(start), nullptr) << c.name;
        EXPECT_EQ(start.exitCode, 1) << c.name;
        ASSERT_EQ(seam.shown().size(), shownBefore + 1) << c.name;
        const MsgBoxRequest box = seam.shown().last().request;
        EXPECT_TRUE(box.prompt.contains(bad)) << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.contains("CALINDO_HOME")) << box.prompt.toStdString();
        EXPECT_TRUE(box.prompt.contains(c.advice)) << box.prompt.toStdString();
        EXPECT_TRUE(box.style & msgbox::vbCritical);
        EXPECT_FALSE(lock.isHeld()) << c.name;
    }
    qputenv("CALINDO_HOME", previous);
    QFile::setPermissions(home.file("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(loads, 0);
}

// What to do about a home that cannot be written depends on why: a full disk wants space, a read-only file system
// another mount, a folder of someone else's its permissions; each box names the system's reason as it said it.
TEST(HomeCheckMessage, AdvisesByTheCause)
{
    struct Case
    {
        int error;
        const char* advice;
    };
    const Case cases[] = {
        {ENOSPC, "Its disk is full. Free some space on it"},
        {EDQUOT, "Your disk quota there is used up"},
        {EROFS, "The folder lies on a read-only file system"},
        {EACCES, "Make the folder writable for your user"},
        {EPERM, "Make the folder writable for your user"},
        {ENOTDIR, "A file stands where the folder should be"},
        {EIO, "Mend that, or set CALINDO_HOME"},
    };
    for (const Case& c : cases) {
        const QString reason = QString::fromLocal8Bit(std::strerror(c.error));
        SCOPED_TRACE(reason.toStdString());
        const QString text =
            homecheck::message({QStringLiteral("the folder \"/h\" cannot be written to (%1)").arg(reason), c.error});
        EXPECT_TRUE(text.startsWith("Calindo cannot start: the folder \"/h\" cannot be written to (" + reason + ")."))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.advice)) << text.toStdString();
        EXPECT_TRUE(text.contains("CALINDO_HOME")) << text.toStdString();
        // Only a folder that refuses the user is his to make writable.
        EXPECT_EQ(text.contains("writable for your user"), c.error == EACCES || c.error == EPERM) << text.toStdString();
    }
}

// The install folder the settings name has gone (a folder of the user's own, not a home's), or this home's data
// folder has, or it holds none of Calindo's files (a mount point whose disk is away): one box names the folder and
// what to do, and nothing is started or read from the folder. (A former home's data folder is read as this home's: a
// copied home starts without its original.)
TEST_F(ProgramStartTest, MissingInstallFolderIsNamedWithWhatToDo)
{
    struct Case
    {
        const char* name;
        QString installDir;
        QStringList named;
    };
    ASSERT_TRUE(QDir().mkpath(home.file("media/stick")));
    const Case cases[] = {
        {"an empty mount point",
         home.file("media/stick/"),
         {"its install folder \"" + home.file("media/stick/") +
              "\" holds none of Calindo's files (is the disk connected?).",
          "InstallDir", "removable disk or a network share"}},
        {"a folder of the user's own",
         home.file("moved-away/"),
         {home.file("moved-away/"), "InstallDir", home.dataDir()}},
        {"this home's folder, gone", home.dataDir(), {home.dataDir(), "calindo-install"}},
        // A data folder of the user's own on a disk or share that is away is no former home's: named, not replaced
        // by this home's.
        {"a data folder of the user's own, away",
         home.file("stick/data/"),
         {"its install folder \"" + home.file("stick/data/") + "\"", "removable disk or a network share"}},
    };
    ASSERT_TRUE(QDir(home.dataDir()).removeRecursively());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRegSetting(QString(), "InstallDir", c.installDir);
        const int shownBefore = int(seam.shown().size());
        EXPECT_EQ(basSingle::Main(start), nullptr);
        EXPECT_EQ(start.exitCode, 1);
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        const MsgBoxRequest box = seam.shown().last().request;
        for (const QString& text : c.named)
            EXPECT_TRUE(box.prompt.contains(text)) << text.toStdString() << " in " << box.prompt.toStdString();
        EXPECT_TRUE(box.style & msgbox::vbCritical);
    }
    EXPECT_TRUE(language->calls.isEmpty());
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(QDir(home.file("media/stick")).isEmpty());
}

// A home set up before it recorded where, moved with its original gone: the start asks, and once the user says to use
// this home's own data folder it goes on there, in the same start, with the other programs let go while the box was
// open. Quitting ends the start as one that failed.
TEST_F(ProgramStartTest, AMovedOlderHomeStartsOnItsOwnDataFolderAfterOneAnswer)
{
    QTemporaryDir outside;
    const QString former = outside.path() + "/old-home";
    {
        QFile langdata(home.dataDir() + "langdata.mdb");
        ASSERT_TRUE(langdata.open(QIODevice::WriteOnly));
    }
    int letGo = 0;
    start.lockTried = [&letGo] { ++letGo; };
    for (const int answer : {int(msgbox::vbNo), int(msgbox::vbYes)}) {
        SCOPED_TRACE(answer);
        const bool moved = answer == msgbox::vbYes;
        SaveRegSetting(QString(), "InstallDir", former + "/data/");
        seam.answer(answer);
        const qsizetype shownBefore = seam.shown().size();
        EXPECT_EQ(basSingle::Main(start), nullptr);
        ASSERT_EQ(seam.shown().size(), shownBefore + 1);
        EXPECT_TRUE(seam.shown().last().request.prompt.contains("may have been moved or copied from \"" + former))
            << seam.shown().last().request.prompt.toStdString();
        EXPECT_GE(letGo, 1);
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_EQ(loads, moved ? 1 : 0);
        EXPECT_EQ(language->calls, moved ? QStringList{home.dataDir() + "langdata.mdb|Native"} : QStringList{});
        EXPECT_EQ(lock.isHeld(), moved);
    }
}

TEST(SingleInstanceLock, OnlyOneHolderAtATime)
{
    SingleInstance first;
    SingleInstance second;
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_FALSE(second.tryAcquire());
    // In the home itself: every start on the home finds it, whatever runtime folder it chose.
    EXPECT_EQ(QFileInfo(SingleInstance::lockFilePath()).absolutePath(), paths::home());
}

// The holder chose its runtime folder under another XDG_RUNTIME_DIR (another session's, or none, where another user
// had taken the temp folder's): a later start looks for its socket where the holder is, not where it would have put
// its own, and brings the window.
TEST(SingleInstanceLock, ALaterStartFindsTheHolderInTheRuntimeFolderTheHolderChose)
{
    TempHome home;
    QTemporaryDir first;
    QTemporaryDir second;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&previous] { qputenv("XDG_RUNTIME_DIR", previous); });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(first.path()));
    SingleInstance holder;
    ASSERT_TRUE(holder.tryAcquire());
    int shown = 0;
    ASSERT_TRUE(holder.listenForShow([&] { ++shown; }));
    const QString socket = SingleInstance::showSocketPath();
    ASSERT_TRUE(socket.startsWith(first.path() + "/calindo/"));

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(second.path()));
    EXPECT_EQ(SingleInstance::showSocketPath(), socket);
    SingleInstance later;
    std::future<SingleInstance::Asked> asked =
        std::async(std::launch::async, [&later] { return later.askHolderToShow(10000); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(asked.get(), SingleInstance::Asked::Shown);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(later.isHeld());
}

// A start that comes while the holder writes its note (a double click, the two starts a moment apart) waits for the
// note and names the holder by it, never by the note of a holder before it that the file still held.
TEST(SingleInstanceLock, AStartWaitsForTheNoteTheHolderWritesAndNamesItByIt)
{
    TempHome home;
    QFile earlier(SingleInstance::lockFilePath());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(lockNote(4242, "calindo", "office-pc-1", "ab12"));
    earlier.close();
    LockHoldingProcess other(SingleInstance::lockFilePath(), QByteArray(), LockHoldingProcess::Note::Pending);
    ASSERT_TRUE(other.holds());
    SingleInstance later;
    QString whileNoting = QStringLiteral("not looked at");
    // Looked at once the first try has come to nothing: the holder writes its note then.
    const auto noteWritten = [&] {
        if (whileNoting == "not looked at") {
            whileNoting = later.runningElsewhere();
            EXPECT_TRUE(other.finishNote(lockNote(4343, "calindo-setup", "office-pc-7", "cd34")));
        }
        return false;
    };
    EXPECT_EQ(later.askHolderToShow(60000, noteWritten), SingleInstance::Asked::Elsewhere);
    EXPECT_EQ(whileNoting, QString());
    EXPECT_EQ(later.runningElsewhere(),
              QStringLiteral("Calindo or Calindo Setup Wizard already running with the folder \"%1\" on the computer "
                             "\"office-pc-7\" (calindo-setup, process 4343). Please close it there before starting "
                             "this application.")
                  .arg(home.path()));
    EXPECT_FALSE(later.isHeld());
}

TEST(SingleInstanceLock, LaterStartAsksTheHolderToShowItsWindow)
{
    SingleInstance holder;
    ASSERT_TRUE(holder.tryAcquire());
    // Nobody listens: the later start hears nothing within its time and says so.
    SingleInstance later;
    EXPECT_EQ(later.askHolderToShow(300), SingleInstance::Asked::NotShown);
    EXPECT_FALSE(later.isHeld());

    // The later start is another process; here a thread, while this one serves the socket. Asked before the holder
    // listens, it keeps asking until it does.
    std::future<SingleInstance::Asked> asked =
        std::async(std::launch::async, [&later] { return later.askHolderToShow(10000); });
    int shown = 0;
    ASSERT_TRUE(holder.listenForShow([&] { ++shown; }));
    EXPECT_EQ(QFile::permissions(SingleInstance::showSocketPath()) & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(asked.get(), SingleInstance::Asked::Shown);
    EXPECT_EQ(shown, 1);
}

// The runtime folder is taken only where the socket beside the lock fits into a socket's path; in the longest folder
// taken, a later start still reaches the holder.
TEST(SingleInstanceLock, TheLongestRuntimeFolderTakenStillHoldsTheSocket)
{
    TempHome home;
    QTemporaryDir temp;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&previous] { qputenv("XDG_RUNTIME_DIR", previous); });
    // The folder used is XDG_RUNTIME_DIR + "/calindo"; a local socket's path holds 106 bytes.
    const int longest = 106 - int(SingleInstance::showSocketPath().section('/', -1).size()) - 1;
    for (const int length : {longest, longest + 1}) {
        SCOPED_TRACE(length);
        const QString runtime = temp.path() + '/' + QString(length - int(temp.path().size()) - 9, 'r');
        ASSERT_TRUE(QDir().mkpath(runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        if (length > longest) {
            EXPECT_NE(paths::runtimeDir(), runtime + "/calindo");
            continue;
        }
        ASSERT_EQ(paths::runtimeDir(), runtime + "/calindo");
        ASSERT_EQ(QFile::encodeName(SingleInstance::showSocketPath()).size(), 106);
        SingleInstance holder;
        ASSERT_TRUE(holder.tryAcquire());
        ASSERT_TRUE(holder.listenForShow([] {}));
        SingleInstance later;
        std::future<SingleInstance::Asked> asked =
            std::async(std::launch::async, [&later] { return later.askHolderToShow(10000); });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
        EXPECT_EQ(asked.get(), SingleInstance::Asked::Shown);
    }
}

// A second start waiting for the running program's answer runs no event loop meanwhile: it looks for a stop from
// outside itself, and the loop takes the stop as usual later. SIGTERM, which is taken whatever the test's own parent
// left (a run under nohup ignores SIGHUP).
TEST(QuitSignalsPending, AStopIsSeenBeforeTheLoopTakesItAndNotAfter)
{
    int quits = 0;
    QuitSignals quitSignals([&] { ++quits; });
    // Taken with the first turn of an event loop, not before.
    EXPECT_FALSE(quitSignals.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitSignals.isActive(); }, 10000));
    EXPECT_FALSE(QuitSignals::pending());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(QuitSignals::pending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 10000));
    EXPECT_FALSE(QuitSignals::pending());
}

// A second start that comes while the first one starts (a double click on a launcher) asks before the first has a
// window: the first's socket is there from the moment it holds the lock, and its window comes forward once loaded,
// whether the request is served while the start still runs (a box's loop before the window) or after it.
class EarlyRequest : public MainFormTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EarlyRequest, BringsTheWindowForwardOnceItHasLoaded)
{
    const bool servedBeforeTheWindow = GetParam();
    makeCallsDatabase();
    SingleInstance lock;
    basSingle::StartContext start;
    start.language = std::make_shared<RecordingLanguage>();
    start.lock = &lock;
    SingleInstance later;
    std::future<SingleInstance::Asked> asked;
    const auto answered = [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    start.loadMainWindow = [&]() -> MainForm* {
        asked = std::async(std::launch::async, [&later] { return later.askHolderToShow(20000); });
        if (servedBeforeTheWindow && !QTest::qWaitFor(answered, 30000))
            return nullptr;
        MainForm& f = makeForm();
        f.Form_Load();
        return &f;
    };
    MainForm* window = basSingle::Main(start);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(answered, 30000));
    EXPECT_EQ(asked.get(), SingleInstance::Asked::Shown);
    // A first start minimises its window; brought forward, it is up.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(later.isHeld());
}

INSTANTIATE_TEST_SUITE_P(Served, EarlyRequest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BeforeTheWindow" : "AfterTheStart");
                         });
