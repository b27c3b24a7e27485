// The set-up wizard and the contact manager stopped from outside (a log-out, a shutdown, Ctrl+C) in their first
// moment, idle, with the start's box open, or (the contact manager) in an unattended import: each ends within about
// a second. Before its event loop runs it has nothing to keep and the signal's default action ends it; from then on
// it ends as a closed window ends, with a clean end's status, keeps what such an end keeps (an import what it
// imported, counted in the log, as Cancel keeps it) and leaves nothing of its run behind in the runtime folder. A
// signal its parent left ignored (nohup, a background job) stays ignored, and SIGTERM still ends it.

#include "common/Settings.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// About a second, as a session gives its programs before it kills them, with room for a machine whose every core
// is busy (an end writes the window's place with a full sync). The waits this guards against held the program
// 10 s and more: the start's boxes close themselves after 10 s, a link waits 3 s for its greeting and 35 s more
// for a held login.
constexpr qint64 kEndBoundMs = 2000;
// The processor time a program takes from its exec until its first lines let a signal through that came at once: the
// system's loading of it and its libraries, a fraction of this.
// Only to end a test whose program hangs; never what the test waits for.
constexpr int kWaitMs = 60000;
// Enough cards that the import is far from its end when the signal comes.
constexpr int kBookCards = 20000;

enum class State
{
    BeforeItsLoop, // sent at its exec and let through by its first lines, long before any event loop
    Starting,      // as soon as it has taken its signals (the first turn of an event loop), whatever it does then
    Idle,          // its window up, nothing under way
    BoxAtStart,    // the start's box that says the language texts cannot be read
    Importing,     // an unattended import of a large vCard file under way (the contact manager)
};

struct ProgramCase
{
    const char* name;
    const char* program;
    State state;
    int signal;
    // Ignored: as nohup or a shell's background job leaves them; `signal` is then sent and must be lost, and SIGTERM
    // ends the program.
    SignalsAtExec atExec = SignalsAtExec::Default;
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
    // A run holds the contact database's write lock: the import's transaction is open.
    bool importUnderWay() const
    {
        QString error;
        sqlRows(contacts(), "BEGIN IMMEDIATE", &error, "QSQLITE_BUSY_TIMEOUT=0");
        return !error.isEmpty();
    }
    // What a second start is answered when it asks the running wizard to show its window; empty when the wizard does
    // not answer.
    QByteArray askToShow() const
    {
        QLocalSocket socket;
        socket.connectToServer(run.env.value("XDG_RUNTIME_DIR") + "/calindo/" + paths::programSocketName(home.path()));
        if (!socket.waitForConnected(kWaitMs))
            return {};
        socket.write("show\n");
        QElapsedTimer waited;
        waited.start();
        while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < kWaitMs)
            socket.waitForReadyRead(1000);
        return socket.readLine();
    }
    QString contacts() const { return home.dataDir() + "contacts.mdb"; }
    int contactCount() const
    {
        const QStringList count = sqlColumn(contacts(), "SELECT COUNT(*) FROM Contacts");
        return count.size() == 1 ? count.first().toInt() : -1;
    }

    TempHome home;
    MonitorRun run{home.path()};
    QString errorOutput;
};

TEST_P(EndingSignalPrograms, EndsWithinASecondAsAClosedWindowEnds)
{
    const ProgramCase& c = GetParam();
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    if (c.state == State::BoxAtStart) {
        // A language database that cannot be read: the start says so in a box.
        QFile language(home.dataDir() + "langdata.mdb");
        ASSERT_TRUE(language.open(QIODevice::WriteOnly | QIODevice::Truncate));
        language.write("no database");
    }
    QStringList arguments;
    int contactsBefore = 0;
    if (c.state == State::Importing) {
        QFile book(home.dataDir() + "addressbook.vcf");
        ASSERT_TRUE(book.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < kBookCards; ++i)
            book.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last" + QByteArray::number(i) +
                       ";First;;;\r\nTEL;TYPE=HOME:030 " + QByteArray::number(i) + "\r\nEND:VCARD\r\n");
        book.close();
        basCalindo::SaveRegSetting(QString(), "Log", "1");
        registry::closeHives();
        arguments = QStringList{"/autoimport=wab"};
        // In the write-ahead log mode the program's first open sets, so that the only write lock it takes is the
        // import's.
        QString error;
        sqlRows(contacts(), "PRAGMA journal_mode=WAL", &error, QString());
        ASSERT_EQ(error, "");
        contactsBefore = contactCount();
        ASSERT_GE(contactsBefore, 0);
    }
    run.env.insert("CALINDO_BOX_TRACE", "1");
    run.monitor.setProcessEnvironment(run.env);
    setSignalsAtExec(run.monitor, c.state == State::BeforeItsLoop ? SignalsAtExec::Blocked : c.atExec);
    run.monitor.start(testpaths::program(c.program), arguments);
    ASSERT_TRUE(run.monitor.waitForStarted());
    const qint64 pid = run.monitor.processId();
    QElapsedTimer sinceSignal;
    if (c.state == State::BeforeItsLoop) {
        ASSERT_NO_FATAL_FAILURE(expectEndedBySignal(run.monitor, c.signal, run.env.value("XDG_RUNTIME_DIR"), kWaitMs));
        return;
    }
    const auto ended = [&] { return run.monitor.state() == QProcess::NotRunning; };
    // From the first turn of an event loop on, SIGTERM is the program's own, whatever its parent left, and so are the
    // others it did not leave ignored. The wait is for the very signal that ends the program: they are taken one
    // after another.
    const int ending = c.atExec == SignalsAtExec::Ignored ? SIGTERM : c.signal;
    ASSERT_TRUE(QTest::qWaitFor([&] { return signalAction(pid, ending) == SignalAction::Caught || ended(); }, kWaitMs));
    switch (c.state) {
    case State::BeforeItsLoop:
    case State::Starting:
        break;
    case State::BoxAtStart:
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
                return errorOutput.contains("calindo: box shown") || ended();
            },
            kWaitMs));
        break;
    case State::Idle:
        if (QString(c.program) == "calindo-setup") {
            // Its socket for a second start is there once it holds the program lock.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !runtimeFiles().isEmpty() || ended(); }, kWaitMs));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return databaseOpen("contacts.mdb") || ended(); }, kWaitMs));
        }
        break;
    case State::Importing:
        ASSERT_TRUE(QTest::qWaitFor([&] { return importUnderWay() || ended(); }, kWaitMs));
        break;
    }
    ASSERT_EQ(run.monitor.state(), QProcess::Running) << run.monitor.readAllStandardError().toStdString();

    sinceSignal.start();
    if (c.atExec == SignalsAtExec::Ignored) {
        // Still ignored with the program's handlers in place: the signal is lost, and SIGTERM ends the program.
        // The kernel drops a signal that is ignored when it is sent: ignored before the kill and after it, it was
        // ignored at it. Had the program taken it, the end it began would leave SIGTERM to its default action, and
        // the SIGTERM below would kill the program instead of ending it cleanly.
        EXPECT_EQ(signalAction(pid, c.signal), SignalAction::Ignored);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.signal), 0);
        // Dropped, not kept waiting for later (blocked): the signal is done with.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !signalPending(pid, c.signal); }, kWaitMs));
        EXPECT_EQ(signalAction(pid, c.signal), SignalAction::Ignored);
        // It runs on after it. The wizard answers a second start from its event loop, which has turned since the
        // signal came; the contact manager, which has nobody to answer, takes the SIGTERM below as the end of a
        // program that still runs.
        EXPECT_TRUE(processRunning(pid)) << run.monitor.readAllStandardError().toStdString();
        if (QString(c.program) == "calindo-setup") {
            EXPECT_EQ(askToShow(), "not shown\n");
            EXPECT_TRUE(processRunning(pid));
        }
        sinceSignal.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    } else {
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.signal), 0);
    }
    ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
    errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
    // A start under way is not cut short: it gets through with every wait in it ended, and the program ends then.
    EXPECT_LE(sinceSignal.elapsed(), kEndBoundMs);
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0) << errorOutput.toStdString();
    EXPECT_EQ(runtimeFiles(), QStringList());
    if (c.state == State::Importing) {
        // Kept as Cancel keeps it, and counted on the error output and in the log.
        static const QRegularExpression stopped(
            "^Auto-import from the vCard file: The import was stopped; what it imported until then is kept: "
            "(\\d+) cards? read, (\\d+) contacts? added, 0 updated, 0 skipped$",
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch told = stopped.match(errorOutput);
        ASSERT_TRUE(told.hasMatch()) << errorOutput.toStdString();
        const int added = told.captured(2).toInt();
        EXPECT_LT(added, kBookCards);
        EXPECT_EQ(contactCount(), contactsBefore + added);
        QFile log(home.dataDir() + "protocol.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(told.captured(0))) << told.captured(0).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, EndingSignalPrograms,
    ::testing::Values(
        ProgramCase{"Wizard_BeforeItsLoop_SIGTERM", "calindo-setup", State::BeforeItsLoop, SIGTERM},
        ProgramCase{"Wizard_BeforeItsLoop_SIGHUP", "calindo-setup", State::BeforeItsLoop, SIGHUP},
        ProgramCase{"Wizard_Starting_SIGINT", "calindo-setup", State::Starting, SIGINT},
        ProgramCase{"Wizard_Starting_SIGHUP", "calindo-setup", State::Starting, SIGHUP},
        ProgramCase{"Wizard_Idle_SIGTERM", "calindo-setup", State::Idle, SIGTERM},
        ProgramCase{"Wizard_BoxAtStart_SIGHUP", "calindo-setup", State::BoxAtStart, SIGHUP},
        ProgramCase{"Wizard_Idle_SIGHUP_IgnoredByItsParent", "calindo-setup", State::Idle, SIGHUP,
                    SignalsAtExec::Ignored},
        ProgramCase{"ContactManager_BeforeItsLoop_SIGHUP", "calindo-contactmanager", State::BeforeItsLoop, SIGHUP},
        ProgramCase{"ContactManager_BeforeItsLoop_SIGINT", "calindo-contactmanager", State::BeforeItsLoop, SIGINT},
        ProgramCase{"ContactManager_Starting_SIGTERM", "calindo-contactmanager", State::Starting, SIGTERM},
        ProgramCase{"ContactManager_Starting_SIGINT", "calindo-contactmanager", State::Starting, SIGINT},
        ProgramCase{"ContactManager_Starting_SIGINT_IgnoredByItsParent", "calindo-contactmanager", State::Starting,
                    SIGINT, SignalsAtExec::Ignored},
        ProgramCase{"ContactManager_Idle_SIGINT", "calindo-contactmanager", State::Idle, SIGINT},
        ProgramCase{"ContactManager_BoxAtStart_SIGTERM", "calindo-contactmanager", State::BoxAtStart, SIGTERM},
        ProgramCase{"ContactManager_Importing_SIGTERM", "calindo-contactmanager", State::Importing, SIGTERM},
        ProgramCase{"ContactManager_Importing_SIGHUP", "calindo-contactmanager", State::Importing, SIGHUP}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
