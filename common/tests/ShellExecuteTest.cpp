#include "common/ShellExecute.h"

#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mShellExecute;

namespace {

// Records what the desktop was asked and answers with a fixed shell result.
class ShellExecuteTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        SetShellLauncher([this](const ShellRequest& r) {
            requests.append(r);
            return result;
        });
        boxes.answer(msgbox::vbOK);
    }
    void TearDown() override { SetShellLauncher(nullptr); }

    QList<ShellRequest> requests;
    int result = 42;
    MsgBoxSeam boxes;
};

QString failurePrompt(const QString& file, const QString& text)
{
    return QStringLiteral("Fehler beim Öffnen von \r\n") + file + ":\r\n\r\n" + text;
}

} // namespace

TEST_F(ShellExecuteTest, ShowCommandFollowsWhatIsHandedOver)
{
    struct Case
    {
        const char* name;
        QString file;
        int show;
        QStringList parameters;
        QString folder;
        int expectedShow;
    };
    const Case cases[] = {
        {"address without parameters opens normally whatever is asked",
         "https://www.example.org/",
         SW_HIDE,
         {},
         "",
         SW_SHOWNORMAL},
        {"document without parameters", "/tmp/readme.txt", 3, {}, "", SW_SHOWNORMAL},
        {"a .exe with parameters runs hidden", "regedit.exe", SW_SHOWNORMAL, {"/e", "backup.reg"}, "", SW_HIDE},
        {"upper-case .EXE with a folder only", "TOOL.EXE", 3, {}, "/tmp", SW_HIDE},
        {"other program with parameters keeps its show command", "/usr/bin/editor", 3, {"file"}, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        EXPECT_TRUE(OpenDocument(c.file, c.show, c.parameters, c.folder, "open"));
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].show, c.expectedShow);
        EXPECT_EQ(requests[0].file, c.file);
        EXPECT_EQ(requests[0].verb, "open");
        // Without parameters and folder none are passed on, whatever the caller had.
        EXPECT_EQ(requests[0].arguments, c.parameters);
        EXPECT_EQ(requests[0].folder, c.folder);
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(ShellExecuteTest, FailureShowsTheFixedTextInACriticalBox)
{
    const std::pair<int, QString> cases[] = {
        {0, "Nicht genügend Speicher"},
        {2, "Datei nicht gefunden"},
        {3, "Pfad nicht gefunden"},
        {5, "Pfad/Datei-Zugriff nicht erlaubt"},
        {8, "Nicht genügend Speicher."},
        {11, "Ungültige Datei oder Datei defekt"},
        {26, "Datei ist zur Zeit gesperrt."},
        {27, "Keine gültige Verknüpfung"},
        {28, "Die Datei konnte wegen einem Timeout nicht geöffnet werden. Bitte versuchen Sie es noch einmal."},
        {29, "Die Datei konnte nicht geöffnet werden, da die DDE-Transaktion gescheitert ist. Bitte versuchen Sie es "
             "noch einmal."},
        {30, "Die Datei konnte nicht geöffnet werden, da die Zielanwendung derzeit blockiert ist. Bitte versuchen "
             "Sie es noch einmal."},
        {31, "Mit diesem Dateityp ist keine Anwendung verbunden."},
        {32, "Die angegebene Dll wurde nicht gefunden."},
        {1, "Ein Fehler ist beim Öffnen oder Drucken der Datei aufgetreten."},
        {12, "Ein Fehler ist beim Öffnen oder Drucken der Datei aufgetreten."},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        result = code;
        const int before = int(boxes.shown().size());
        EXPECT_FALSE(OpenDocument("/data/file.pdf", 1, {}, "", "open"));
        ASSERT_EQ(boxes.shown().size(), before + 1);
        const MsgBoxRequest& r = boxes.shown().last().request;
        EXPECT_EQ(r.prompt, failurePrompt("/data/file.pdf", text));
        EXPECT_EQ(r.style, msgbox::vbCritical);
        EXPECT_EQ(r.title, MsgBox::productName());
    }
    result = 33;
    EXPECT_TRUE(OpenDocument("/data/file.pdf", 1, {}, "", "open"));
}

TEST_F(ShellExecuteTest, DesktopReportsMissingFilesAndFoldersWithoutStartingAnything)
{
    SetShellLauncher(nullptr);
    const QString missing = home.file("no-such-document.pdf");
    EXPECT_FALSE(OpenDocument(missing, 1, {}, "", "open"));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().request.prompt, failurePrompt(missing, "Datei nicht gefunden"));

    struct Case
    {
        const char* name;
        ShellRequest request;
        int expected;
    };
    const Case cases[] = {
        {"missing document", {"open", missing, {}, "", 1}, 2},
        {"missing folder of a document", {"open", home.file("nope/doc.pdf"), {}, "", 1}, 3},
        {"program not on the path", {"open", "calindo-no-such-program", {"x"}, "", 1}, 2},
        {"working folder missing", {"open", "/bin/true", {"x"}, home.file("nope"), 1}, 3},
        {"a verb the desktop has not", {"print", missing, {}, "", 1}, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopLaunch(c.request), c.expected);
    }
}

TEST_F(ShellExecuteTest, DesktopStartsProgramsFromAnArgumentVector)
{
    const QString sh = QStandardPaths::findExecutable("sh");
    ASSERT_FALSE(sh.isEmpty());
    const QString marker = home.file("a name; with $(blanks) & marks");
    // The argument reaches the program as one word: nothing in it is read by a shell.
    ShellRequest request{"open", sh, {"-c", "touch \"$0\"", marker}, home.path(), SW_HIDE};
    EXPECT_GT(DesktopLaunch(request), 32);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 30000));
}

namespace {

// A program started through ShellAndContinueWhenEnded that writes its arguments, one a line, then its process id, and
// runs until its release file appears (or its folder has gone with the test).
class StartedProgram
{
public:
    explicit StartedProgram(const TempHome& home, const QString& name)
        : m_pidFile(home.file(name + ".pid")), m_release(home.file(name + ".release")), m_folder(home.path())
    {
    }

    QStringList arguments(const QStringList& extra = {}) const
    {
        return QStringList{"-c",
                           "d=$1; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"; "
                           "echo $$ > \"$0.pid.part\"; mv \"$0.pid.part\" \"$0.pid\"; "
                           "while [ -d \"$d\" ] && [ ! -e \"$0.release\" ]; do sleep 0.01; done",
                           m_pidFile.chopped(4), m_folder} +
               extra;
    }

    // The running program's id, once it has said it.
    pid_t pid() const
    {
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(m_pidFile); }, 30000))
            return -1;
        QFile file(m_pidFile);
        file.open(QIODevice::ReadOnly);
        return static_cast<pid_t>(file.readAll().trimmed().toInt());
    }

    QStringList argumentsSeen() const
    {
        QFile file(m_pidFile.chopped(4) + ".args");
        file.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    void release() const { QFile(m_release).open(QIODevice::WriteOnly); }

private:
    QString m_pidFile;
    QString m_release;
    QString m_folder;
};

// Whether the process exists, a zombie not reaped yet included.
bool processExists(pid_t pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

// With process descriptors and, as on older kernels, without them.
class ShellAndContinueWhenEndedTest : public ShellExecuteTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ShellExecuteTest::SetUp();
        SetProgramEndPolling(GetParam());
    }
    void TearDown() override
    {
        SetProgramEndPolling(false);
        ShellExecuteTest::TearDown();
    }
};

TEST_P(ShellAndContinueWhenEndedTest, ReturnsAtOnceAndGoesOnFromTheEventLoopWhenTheProgramHasEnded)
{
    const StartedProgram program(home, "manager");
    // A file the program must not see open: the program may outlive Calindo and must hold none of its files.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    int ends = 0;
    int loopLevelAtEnd = -1;
    QObject window;
    const int loopLevel = QThread::currentThread()->loopLevel();
    ASSERT_TRUE(
        ShellAndContinueWhenEnded("/bin/sh", program.arguments({"/name=\"x\" /command=open", "$(id)"}), &window, [&] {
            ++ends;
            loopLevelAtEnd = QThread::currentThread()->loopLevel();
        }));
    ::close(inherited);
    // Back while the program runs: nothing waited for it.
    const pid_t pid = program.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processExists(pid));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(program.argumentsSeen(), QStringList({"/name=\"x\" /command=open", "$(id)"}));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(inherited)));
    // A session of its own: a hang-up of Calindo's terminal does not reach it.
    EXPECT_EQ(::getsid(pid), pid);

    program.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 30000));
    EXPECT_EQ(ends, 1);
    // From the loop the test runs, not from one of its own.
    EXPECT_EQ(loopLevelAtEnd, loopLevel);
    // Reaped: no zombie is left behind.
    EXPECT_FALSE(processExists(pid));
}

TEST_P(ShellAndContinueWhenEndedTest, AProgramThatEndsAtOnceStillGoesOnLaterAndOnlyWhileTheContextLives)
{
    int ends = 0;
    ASSERT_TRUE(ShellAndContinueWhenEnded("/bin/sh", {"-c", "exit 0"}, nullptr, [&] { ++ends; }));
    EXPECT_EQ(ends, 0) << "never within the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 30000));

    // The window that asked has gone when the program ends: it is left alone, and the program is reaped all the
    // same.
    const StartedProgram program(home, "gone");
    auto* window = new QObject;
    bool ran = false;
    ASSERT_TRUE(ShellAndContinueWhenEnded("/bin/sh", program.arguments(), window, [&] { ran = true; }));
    const pid_t pid = program.pid();
    ASSERT_GT(pid, 0);
    delete window;
    program.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(pid); }, 30000));
    EXPECT_FALSE(ran);
}

TEST_P(ShellAndContinueWhenEndedTest, AProgramThatCannotStartIsReportedAndNothingFollows)
{
    bool ran = false;
    for (const QString& missing : {home.file("no-such-program"), QString("calindo-no-such-program"), QString()}) {
        SCOPED_TRACE(missing.toStdString());
        EXPECT_FALSE(ShellAndContinueWhenEnded(missing, {}, nullptr, [&] { ran = true; }));
    }
    // A file that is no program.
    QFile plain(home.file("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(ShellAndContinueWhenEnded(plain.fileName(), {}, nullptr, [&] { ran = true; }));
    // A marker program started after them ends before anything of theirs could run.
    bool marker = false;
    ASSERT_TRUE(ShellAndContinueWhenEnded("/bin/sh", {"-c", "exit 0"}, nullptr, [&] { marker = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker; }, 30000));
    EXPECT_FALSE(ran);
}

INSTANTIATE_TEST_SUITE_P(EndHeardBy, ShellAndContinueWhenEndedTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polling" : "ProcessDescriptor"; });

// Calindo ending while the contact manager is open ends nothing but Calindo: a helper program starts a program as
// Calindo does and quits at once; the program goes on.
TEST_F(ShellExecuteTest, AStartedProgramOutlivesTheProgramThatStartedIt)
{
    const QString pidFile = home.file("sleeper.pid");
    QProcess starter;
    starter.start(testpaths::program("shell_start_helper"),
                  {"/bin/sh", "-c", "echo $$ > \"$0.part\"; mv \"$0.part\" \"$0\"; exec sleep 30", pidFile});
    ASSERT_TRUE(starter.waitForFinished(30000)) << starter.errorString().toStdString();
    EXPECT_EQ(starter.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(starter.exitCode(), 0) << starter.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pidFile); }, 30000));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = static_cast<pid_t>(file.readAll().trimmed().toInt());
    ASSERT_GT(pid, 0);
    // Still running, past its start, not a zombie: the starter has gone, and the program went on.
    const auto stat = [pid] {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stat().startsWith(QByteArray::number(pid) + " (sleep) "); }, 30000))
        << "the program ended with the program that started it: " << stat().toStdString();
    const QByteArray fields = stat();
    EXPECT_NE(fields.mid(fields.lastIndexOf(')') + 2, 1), "Z");
    ::kill(pid, SIGKILL);
}
