// A program started on a home that calindo-install never set up sets it up itself and starts; what a home holds
// already is kept.
#include "tools/installer/FirstStart.h"

#include "common/HomeCheck.h"
#include "common/Settings.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/mutex/FileLock.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "testsupport/LockHoldingProcess.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The settings file and what SQLite keeps beside it.
void removeSettings(const TempHome& home)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(home.file(QStringLiteral("registry.db") + QLatin1String(suffix)));
}

// Every file the installer makes that no program starts without, and the root setting that names them.
void expectSetUp(const TempHome& home)
{
    for (const char* file : {"langdata.mdb", "data.mdb", "cdsystem.mdb", "contacts.mdb"})
        EXPECT_TRUE(QFileInfo::exists(home.dataDir() + QLatin1String(file))) << file;
    EXPECT_TRUE(QFileInfo::exists(home.file("tapi-lines.json")));
    EXPECT_EQ(basCalindo::GetRegSetting(QString(), "InstallDir", QString()).toString(), home.dataDir());
    registry::closeHives();
}

class FirstStart : public TempHomeTest
{
protected:
    MonitorRun run{home.path()};
};

TEST_F(FirstStart, TheMainProgramSetsUpAnEmptyHomeAndStarts)
{
    ASSERT_TRUE(QDir(home.path()).removeRecursively());
    // The line control is offered once the main window has loaded, past the language it could not find before.
    ASSERT_EQ(run.startProgram(), "");
    expectSetUp(home);
}

TEST_F(FirstStart, TheWizardSetsUpAnEmptyHomeAndShowsItsWindow)
{
    ASSERT_TRUE(QDir(home.path()).removeRecursively());
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.start(testpaths::program("calindo-setup"), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    // The wizard takes the program lock once its language is set up, right before its window loads.
    const QString lock = paths::programLockFile();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(lock) || run.monitor.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(run.monitor.state(), QProcess::Running) << run.monitor.readAllStandardError().toStdString();
    expectSetUp(home);
}

// Settings gone, data kept: the set-up completes the home around the calls and contacts it holds.
TEST_F(FirstStart, TheContactManagerSetsUpAHomeWithoutSettingsAndKeepsItsDatabases)
{
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    const QString data = home.dataDir() + "data.mdb";
    QString error;
    sqlRows(data, "INSERT INTO Calls (CallerID, CalledID) VALUES ('0301234567', '5551')", &error,
            "QSQLITE_BUSY_TIMEOUT=2000");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    removeSettings(home);
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Erika Mustermann\r\nN:Mustermann;Erika;;;\r\n"
                          "TEL;TYPE=HOME:030 1234567\r\nEND:VCARD\r\n"));

    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=wab"}), "");
    EXPECT_EQ(storedCalls(data), QStringList{"0301234567>5551"});
    EXPECT_EQ(sqlColumn(home.dataDir() + "contacts.mdb", "SELECT LastName FROM Contacts"), QStringList{"Mustermann"});
    expectSetUp(home);
}

// The names of every value below the product key, and of every file in the data folder, of the home that
// CALINDO_HOME names now.
QStringList contents(const QString& home)
{
    QStringList names;
    const std::function<void(const QString&)> walk = [&](const QString& path) {
        for (const registry::Value& value : registry::values(registry::HKEY_CURRENT_USER, path))
            names << "value " + path + "\\" + value.name;
        for (const QString& key : registry::subKeys(registry::HKEY_CURRENT_USER, path))
            walk(path + "\\" + key);
    };
    walk(basCalindo::kProductKey);
    registry::closeHives();
    QDirIterator files(home + "/data", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        names << "file " + QDir(home).relativeFilePath(files.next());
    names.sort();
    return names;
}

QStringList missingFrom(const QStringList& whole, const QStringList& found)
{
    QStringList missing;
    for (const QString& name : whole)
        if (!found.contains(name))
            missing << name;
    return missing;
}

// Two programs started at the same moment on a home that is not set up (a double click on a launcher): the second
// waits for the first one's set-up, then finds it starting and asks it for its window, and ends without a box; the
// home is as whole as one set-up alone makes it. A few rounds, as a round that goes wrong does not always.
TEST(FirstStartPair, TwoStartsAtOnceLeaveAWholeHomeAndOneRunningProgram)
{
    QStringList whole;
    {
        TempHome reference;
        MonitorRun install(reference.path());
        ASSERT_EQ(install.runToEnd("calindo-install"), "");
        whole = contents(reference.path());
        // The settings, databases, sounds and pictures; only the program's own additions may come on top of it.
        ASSERT_GT(whole.size(), 20);
    }
    // A round is a set-up and a start, seconds each; the rounds together stay well within the test's time-out.
    constexpr int kRoundLimitMs = 60000;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        TempHome home;
        ASSERT_TRUE(QDir(home.path()).removeRecursively());
        MonitorRun first(home.path());
        MonitorRun second(home.path());
        first.env.insert("CALINDO_BOX_TRACE", "1");
        second.env = first.env; // one runtime folder: one user's session
        first.launch();
        second.launch();
        ASSERT_TRUE(first.monitor.waitForStarted() && second.monitor.waitForStarted());
        const auto ended = [](const MonitorRun& run) { return run.monitor.state() == QProcess::NotRunning; };
        const auto offering = [&](const MonitorRun& run) { return QFileInfo::exists(run.controlSocket()); };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (ended(first) && ended(second)) || (ended(first) && offering(second)) ||
                       (ended(second) && offering(first));
            },
            kRoundLimitMs));
        MonitorRun& running = ended(first) ? second : first;
        MonitorRun& handedOver = ended(first) ? first : second;
        ASSERT_FALSE(ended(running)) << running.monitor.readAllStandardError().toStdString();
        const QString errors = QString::fromUtf8(handedOver.monitor.readAllStandardError());
        EXPECT_EQ(handedOver.monitor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handedOver.monitor.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains("calindo: box shown")) << errors.toStdString();
        EXPECT_EQ(missingFrom(whole, contents(home.path())).join('\n').toStdString(), "");
    }
}

// What a program that has ended leaves in its lock file: its process number, its name and the computer's.
QByteArray endedProgramsLock()
{
    QProcess ended;
    ended.start("/bin/sh", {"-c", "exit 0"});
    const qint64 pid = ended.waitForStarted() ? ended.processId() : 0;
    ended.waitForFinished();
    return lockNote(pid, "calindo", QSysInfo::machineHostName());
}

// The import asks whether a program runs on the home by looking at the program lock, never by taking it: a program
// starting at that moment must not find it held by the look.
TEST(ProgramRunning, IsToldFromTheLockWithoutTakingIt)
{
    TempHome home;
    const QString lockFile = paths::programLockFile();
    struct Case
    {
        const char* name;
        std::function<bool()> make; // false: the case could not be made
        bool running;
        const char* problem; // nullptr: none
    };
    FileLock holder(lockFile);
    std::optional<LockHoldingProcess> other;
    const Case cases[] = {
        {"nothing there", [] { return true; }, false, nullptr},
        {"held by a running program", [&] { return holder.tryLock() == FileLock::Result::Taken; }, true, nullptr},
        // A program that died leaves the file, naming a process that is gone.
        {"left by a program that died", [&] { return writeFile(lockFile, endedProgramsLock()); }, false, nullptr},
        // A program on another computer that shares the home; and one on a computer that went down.
        {"held on another computer",
         [&] {
             other.emplace(lockFile, lockNote(4242, "calindo", "office-pc-7"));
             return other->holds();
         },
         true, nullptr},
        {"left on another computer", [&] { return writeFile(lockFile, lockNote(4242, "calindo", "office-pc-7")); },
         false, nullptr},
        {"a link", [&] { return QFile::link(home.file("gone"), lockFile); }, false, "is a link"},
        {"a named pipe", [&] { return ::mkfifo(QFile::encodeName(lockFile), 0600) == 0; }, false,
         "is a named pipe (FIFO)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        QString problem;
        EXPECT_EQ(firststart::programRunning(&problem), c.running);
        if (c.problem) {
            EXPECT_TRUE(problem.contains(c.problem)) << problem.toStdString();
            EXPECT_TRUE(problem.contains(lockFile)) << problem.toStdString();
        } else {
            EXPECT_EQ(problem, QString());
        }
        // Whatever was there is as it was: held by its holder, or taken by nobody.
        if (other) {
            EXPECT_EQ(FileLock(lockFile).tryLock(), FileLock::Result::Held);
        } else if (!c.problem) {
            EXPECT_EQ(holder.isLocked(), c.running);
        }
        holder.unlock();
        other.reset();
        QFile::remove(lockFile);
    }
}

// One home, one running program; another home is another program, though both run in one session.
TEST(FirstStartHomes, ProgramsOnTwoHomesBothRun)
{
    TempHome one;
    TempHome two;
    MonitorRun first(one.path());
    MonitorRun second(two.path());
    second.env.insert("XDG_RUNTIME_DIR", first.env.value("XDG_RUNTIME_DIR"));
    ASSERT_EQ(first.startProgram(), "");
    ASSERT_EQ(second.startProgram(), "");
    EXPECT_EQ(first.monitor.state(), QProcess::Running);
    EXPECT_EQ(second.monitor.state(), QProcess::Running);
}

struct NeededCase
{
    const char* name;
    bool installed;
    const char* removed;    // a file of the data folder removed after the installation; nullptr: none
    const char* installDir; // InstallDir written after the installation; nullptr: as installed
    bool needed;
};

void PrintTo(const NeededCase& c, std::ostream* os)
{
    *os << c.name;
}

class WhenNeeded : public TempHomeTest, public ::testing::WithParamInterface<NeededCase>
{
protected:
    void TearDown() override { registry::closeHives(); }
};

TEST_P(WhenNeeded, TheSetUpRunsOnlyOnAHomeThatIsNotSetUp)
{
    const NeededCase& c = GetParam();
    if (c.installed) {
        Installer::Context context = Installer::defaultContext();
        ASSERT_TRUE(Installer::run(context)) << context.error.toStdString();
    }
    if (c.removed) {
        ASSERT_TRUE(QFile::remove(home.dataDir() + QLatin1String(c.removed)));
    }
    if (c.installDir)
        basCalindo::SaveRegSetting(QString(), "InstallDir", home.file(QLatin1String(c.installDir)));
    EXPECT_EQ(firststart::needed(), c.needed);
    MsgBoxSeam boxes;
    ASSERT_TRUE(firststart::prepareHome());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(firststart::needed());
}

INSTANTIATE_TEST_SUITE_P(Homes, WhenNeeded,
                         ::testing::Values(NeededCase{"Empty", false, nullptr, nullptr, true},
                                           NeededCase{"Installed", true, nullptr, nullptr, false},
                                           NeededCase{"LanguageDatabaseGone", true, "langdata.mdb", nullptr, true},
                                           // Another folder is the start's to report, not this program's to make.
                                           NeededCase{"InstallDirElsewhere", true, nullptr, "elsewhere/", false}),
                         [](const ::testing::TestParamInfo<NeededCase>& info) { return std::string(info.param.name); });

// A set-up that never ends (its program hangs) holds a later start only so long, and the start says what holds it.
TEST(FirstStartFailure, AStartWaitsForAnotherSetUpOnlySoLongAndSaysWhy)
{
    TempHome home;
    firststart::SetUpLock other(home.path());
    ASSERT_TRUE(other.acquire(0));
    MsgBoxSeam boxes;
    EXPECT_FALSE(firststart::prepareHome(Installer::defaultContext(), nullptr, 50));
    ASSERT_EQ(boxes.shown().size(), 1);
    const QString prompt = boxes.shown().first().request.prompt;
    EXPECT_TRUE(prompt.contains("another Calindo program on the computer \"" + QSysInfo::machineHostName() + '"'))
        << prompt.toStdString();
    EXPECT_TRUE(prompt.contains("has been setting up the folder \"" + home.path())) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(other.filePath())) << prompt.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.dataDir() + "langdata.mdb"));

    // Once it has ended, the start sets the home up.
    other.release();
    EXPECT_TRUE(firststart::prepareHome());
    EXPECT_TRUE(QFileInfo::exists(home.dataDir() + "langdata.mdb"));
    registry::closeHives();
}

// A set-up lock left behind by a program on a computer that went down (a home on a share, or restored from a backup)
// holds no start: only a living holder is waited for.
TEST(FirstStartFailure, ASetUpLockLeftOnAnotherComputerHoldsNoStart)
{
    TempHome home;
    ASSERT_TRUE(writeFile(home.file(".setup.lock"), lockNote(4242, "calindo", "office-pc-7", "ab12")));
    MsgBoxSeam boxes;
    EXPECT_TRUE(firststart::prepareHome());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.dataDir() + "langdata.mdb"));
    registry::closeHives();
}

// A set-up lock that is no file is said as what it is, at once.
TEST(FirstStartFailure, ASetUpLockThatIsNoFileIsNamed)
{
    TempHome home;
    ASSERT_TRUE(::mkfifo(QFile::encodeName(home.file(".setup.lock")), 0600) == 0);
    MsgBoxSeam boxes;
    EXPECT_FALSE(firststart::prepareHome());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().request.prompt, "Calindo cannot start: \"" + home.file(".setup.lock") +
                                                        "\" is a named pipe (FIFO), not a lock file; remove it, and "
                                                        "start again.");
}

// A home that cannot be written is said as what it is, with the system's reason and what to do, under the name of
// the program that starts, before its set-up lock or its settings fail on it.
TEST(FirstStartFailure, AHomeThatCannotBeWrittenIsNamedWithItsCauseByTheProgramThatStarts)
{
    QTemporaryDir place;
    ASSERT_TRUE(writeFile(place.filePath("a-file"), "x"));
    struct Case
    {
        const char* name;
        QString home;
    };
    const Case homes[] = {
        {"a file in the home's place", place.filePath("a-file")},
        {"a home below a file", place.filePath("a-file/calindo")},
    };
    const QByteArray previous = qgetenv("CALINDO_HOME");
    const auto restore = qScopeGuard([&previous] {
        qputenv("CALINDO_HOME", previous);
        homecheck::setProgramName(QStringLiteral("Calindo"));
    });
    for (const char* program : {"Calindo", "Calindo Setup Wizard", "Calindo ContactManager"}) {
        for (const Case& c : homes) {
            SCOPED_TRACE(std::string(program) + ", " + c.name);
            homecheck::setProgramName(QString::fromUtf8(program));
            qputenv("CALINDO_HOME", QFile::encodeName(c.home));
            MsgBoxSeam boxes;
            EXPECT_FALSE(firststart::prepareHome());
            ASSERT_EQ(boxes.shown().size(), 1);
            const MsgBoxRequest box = boxes.shown().first().request;
            const QString opening =
                QStringLiteral("%1 cannot start: the folder \"%2\" does not exist and cannot be made (")
                    .arg(QString::fromUtf8(program), c.home);
            EXPECT_TRUE(box.prompt.startsWith(opening)) << box.prompt.toStdString();
            // The system's reason follows, then what to do about it.
            EXPECT_FALSE(box.prompt.startsWith(opening + ')')) << box.prompt.toStdString();
            EXPECT_TRUE(box.prompt.contains("A file stands where the folder should be")) << box.prompt.toStdString();
            EXPECT_TRUE(box.prompt.endsWith(QStringLiteral("and start %1 again.").arg(QString::fromUtf8(program))))
                << box.prompt.toStdString();
            EXPECT_TRUE(box.style & msgbox::vbCritical);
            registry::closeHives();
        }
    }
    EXPECT_FALSE(QFileInfo(place.filePath("a-file")).isDir());
}

// The contact manager's start says the same in its own name, and ends with a status that says it could not start.
TEST(FirstStartFailure, TheContactManagerOnAHomeThatCannotBeWrittenSaysWhyAndEndsWithAFailure)
{
    QTemporaryDir place;
    ASSERT_TRUE(writeFile(place.filePath("a-file"), "x"));
    const MonitorRun run(place.filePath("a-file"));
    QProcess program;
    program.setProcessEnvironment(run.env);
    // Unattended: its box goes to the error output.
    program.start(testpaths::program("calindo-contactmanager"), {"/autoimport=wab"});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString said = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("Calindo ContactManager cannot start: the folder \"" + place.filePath("a-file") +
                              "\" does not exist and cannot be made ("))
        << said.toStdString();
    EXPECT_TRUE(said.contains("A file stands where the folder should be")) << said.toStdString();
}

TEST(FirstStartFailure, ASetUpThatCannotFinishSaysWhyAndStopsTheStart)
{
    TempHome home;
    Installer::Context context = Installer::defaultContext();
    context.shareDir = home.file("no-share");
    MsgBoxSeam boxes;
    EXPECT_FALSE(firststart::prepareHome(context));
    ASSERT_EQ(boxes.shown().size(), 1);
    const QString prompt = boxes.shown().first().request.prompt;
    EXPECT_TRUE(prompt.startsWith("Calindo cannot set up its folder \"" + home.path() + "\"")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(home.file("no-share"))) << prompt.toStdString();
    registry::closeHives();
}

} // namespace
