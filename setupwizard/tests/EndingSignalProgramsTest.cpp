// The set-up wizard and the contact manager stopped from outside (a log-out, a shutdown, Ctrl+C), idle or with the
// start's box open: each ends within about a second as a closed window ends, with a clean end's status, and leaves
// nothing of its run behind in the runtime folder.

#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// About a second, as a session gives its programs before it kills them, with room for a machine whose every core
// is busy (an end writes the window's place with a full sync). The waits this guards against held the program
// 10 s and more: the start's boxes close themselves after 10 s, a link waits 3 s for its greeting and 35 s more
// for a held login.
constexpr qint64 kEndBoundMs = 2000;
// Only to end a test whose program hangs; never what the test waits for.
constexpr int kWaitMs = 60000;

struct ProgramCase
{
    const char* name;
    const char* program;
    bool boxAtStart; // else idle
    int signal;
};

class EndingSignalPrograms : public ::testing::TestWithParam<ProgramCase>
{
protected:
    // The program's files in its runtime folder (the socket by which a second start finds it).
    QStringList runtimeFiles() const
    {
        return QDir(run.env.value("XDG_RUNTIME_DIR") + "/calindo").entryList(QDir::Files | QDir::System);
    }
    // The program has a database of the home open: its start has got that far.
    bool databaseOpen(const QString& file) const
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(run.monitor.processId()));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == home.dataDir() + file)
                return true;
        return false;
    }

    TempHome home;
    MonitorRun run{home.path()};
    QString errorOutput;
};

TEST_P(EndingSignalPrograms, EndsWithinASecondAsAClosedWindowEnds)
{
    const ProgramCase& c = GetParam();
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    if (c.boxAtStart) {
        // A language database that cannot be read: the start says so in a box.
        QFile language(home.dataDir() + "langdata.mdb");
        ASSERT_TRUE(language.open(QIODevice::WriteOnly | QIODevice::Truncate));
        language.write("no database");
    }
    run.env.insert("CALINDO_BOX_TRACE", "1");
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.start(testpaths::program(c.program), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    const auto ended = [&] { return run.monitor.state() == QProcess::NotRunning; };
    if (c.boxAtStart) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
                return errorOutput.contains("calindo: box shown") || ended();
            },
            kWaitMs));
    } else if (QString(c.program) == "calindo-setup") {
        // Its socket for a second start is there once it holds the program lock.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !runtimeFiles().isEmpty() || ended(); }, kWaitMs));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return databaseOpen("contacts.mdb") || ended(); }, kWaitMs));
    }
    ASSERT_EQ(run.monitor.state(), QProcess::Running) << run.monitor.readAllStandardError().toStdString();

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), c.signal), 0);
    ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
    EXPECT_LE(sinceSignal.elapsed(), kEndBoundMs);
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0);
    EXPECT_EQ(runtimeFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, EndingSignalPrograms,
    ::testing::Values(ProgramCase{"Wizard_Idle_SIGTERM", "calindo-setup", false, SIGTERM},
                      ProgramCase{"Wizard_BoxAtStart_SIGHUP", "calindo-setup", true, SIGHUP},
                      ProgramCase{"ContactManager_Idle_SIGINT", "calindo-contactmanager", false, SIGINT},
                      ProgramCase{"ContactManager_BoxAtStart_SIGTERM", "calindo-contactmanager", true, SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
