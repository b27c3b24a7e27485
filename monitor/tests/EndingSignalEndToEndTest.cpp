// The installed program stopped from outside (a log-out, a shutdown, a service manager's stop, Ctrl+C) in its first
// moment and in each of the states a user leaves it in: it ends within about a second, as a session gives its
// programs. Before its event loop runs it has nothing to keep and the signal's default action ends it; from then on
// it ends with a clean end's status (a start under way first gets through) and keeps what any end keeps. A signal
// its parent left ignored (nohup, a background job) stays ignored, and SIGTERM still ends it.

#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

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

enum class State
{
    BeforeItsLoop,     // sent at its exec and let through by its first lines, long before any event loop
    Starting,          // as soon as it has taken its signals (the first turn of an event loop), whatever it does then
    LinkWaitsForLogin, // linked at start to a server that greets and never answers the login
    BoxAtStart,        // the start's boxes that say the language texts cannot be read
    IdleLine,          // monitoring a line on which nothing happens
    RingingCall,       // a call rings on the monitored line
};

struct EndCase
{
    const char* name;
    State state;
    int signal;
    // Ignored: as nohup or a shell's background job leaves them; `signal` is then sent and must be lost, and SIGTERM
    // ends the program.
    SignalsAtExec atExec = SignalsAtExec::Default;
};

// A call server that greets every client and then reads, and answers nothing: a server that holds the login.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, [this, client] { m_received += client->readAll(); });
                client->write(ProtocolMessage(QStringLiteral("connect"), {}).encode());
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // The client's login has come (and stays unanswered).
    bool loginReceived() const { return m_received.contains("listen\r\n"); }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

class EndingSignalEndToEnd : public ::testing::TestWithParam<EndCase>
{
protected:
    // What the program has said on its error output so far holds `text`.
    bool traced(const QString& text)
    {
        errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
        return errorOutput.contains(text);
    }

    TempHome home;
    MonitorRun run{home.path()};
    QString errorOutput;
};

TEST_P(EndingSignalEndToEnd, EndsWithinASecondAndKeepsWhatAnEndKeeps)
{
    const EndCase& c = GetParam();
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "AutoHide", "0");
    SilentServer server;
    if (c.state == State::LinkWaitsForLogin) {
        ASSERT_NE(server.port(), 0);
        // The installed server link's own settings.
        const QString link = QStringLiteral("ConnectionPlugins\\ClxConnectionTapiServer.Connection");
        SaveRegSetting(link, "Enabled", "1");
        SaveRegSetting(link, "Server", "127.0.0.1");
        SaveRegSetting(link, "Port", QString::number(server.port()));
        SaveRegSetting(link, "Password", "pw", true);
        SaveRegSetting(QString(), "Log", "1");
    }
    if (c.state == State::BoxAtStart) {
        // A language database that cannot be read: its box, then the start's report that the texts are missing.
        QFile language(home.dataDir() + "langdata.mdb");
        ASSERT_TRUE(language.open(QIODevice::WriteOnly | QIODevice::Truncate));
        language.write("no database");
    }
    registry::closeHives();
    run.env.insert("CALINDO_BOX_TRACE", "1");
    setSignalsAtExec(run.monitor, c.state == State::BeforeItsLoop ? SignalsAtExec::Blocked : c.atExec);
    run.launch();
    ASSERT_TRUE(run.monitor.waitForStarted());
    const qint64 pid = run.monitor.processId();
    QElapsedTimer sinceSignal;
    if (c.state == State::BeforeItsLoop) {
        ASSERT_NO_FATAL_FAILURE(expectEndedBySignal(run.monitor, c.signal, run.env.value("XDG_RUNTIME_DIR"), kWaitMs));
        return;
    }
    // From the first turn of an event loop on, SIGTERM is the program's own, whatever its parent left, and so are the
    // others it did not leave ignored. The wait is for the very signal that ends the program: they are taken one
    // after another.
    const int ending = c.atExec == SignalsAtExec::Ignored ? SIGTERM : c.signal;
    const auto taken = [&] { return signalAction(pid, ending) == SignalAction::Caught; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken() || run.monitor.state() == QProcess::NotRunning; }, kWaitMs));

    const QString data = home.dataDir() + "data.mdb";
    switch (c.state) {
    case State::BeforeItsLoop:
    case State::Starting:
        break;
    case State::LinkWaitsForLogin:
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.loginReceived() || run.monitor.state() == QProcess::NotRunning; }, kWaitMs));
        break;
    case State::BoxAtStart:
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return traced("calindo: box shown") || run.monitor.state() == QProcess::NotRunning; }, kWaitMs))
            << errorOutput.toStdString();
        break;
    case State::IdleLine:
    case State::RingingCall:
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.lineOpen(line) || run.monitor.state() == QProcess::NotRunning; },
                                    kWaitMs));
        break;
    }
    if (c.state == State::RingingCall) {
        ASSERT_FALSE(run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"}).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, kWaitMs));
    }
    ASSERT_EQ(run.monitor.state(), QProcess::Running) << run.monitor.readAllStandardError().toStdString();
    const QString socket = run.controlSocket();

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
        // It runs on after it: it goes on with its start, or keeps its line, and answers the line simulator's tool
        // from its event loop, which has turned since the signal came.
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.lineOpen(line) || !processRunning(pid); }, kWaitMs));
        EXPECT_TRUE(processRunning(pid)) << run.monitor.readAllStandardError().toStdString();
        EXPECT_TRUE(run.lineOpen(line));
        sinceSignal.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    } else {
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.signal), 0);
    }
    ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
    // A start under way is not cut short: it gets through with every wait in it ended, and the program ends then.
    EXPECT_LE(sinceSignal.elapsed(), kEndBoundMs);
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0) << (errorOutput + run.monitor.readAllStandardError()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(socket));
    if (c.state == State::RingingCall) {
        EXPECT_EQ(storedCalls(data), QStringList{"0301234567>5551"});
    }
    if (c.state == State::LinkWaitsForLogin) {
        // The start did not wait for the link. The attempt says it was stopped, and nothing is started or tried again
        // after it.
        QFile log(home.dataDir() + "protocol.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        const QString stopped = "Stopped connecting to Calindo Server on 127.0.0.1:" + QString::number(server.port()) +
                                ": monitoring was stopped or Calindo is ending";
        EXPECT_TRUE(logged.contains(stopped)) << logged.toStdString();
        EXPECT_LT(logged.indexOf("Monitoring started"), logged.indexOf(stopped)) << logged.toStdString();
        EXPECT_GE(logged.indexOf("Monitoring started"), 0) << logged.toStdString();
        for (const char* line : {"did not answer the login", "closed the connection before",
                                 "Auto-Reconnect timer started", "Trying to reconnect"})
            EXPECT_FALSE(logged.contains(line)) << line << "\n" << logged.toStdString();
        EXPECT_EQ(logged.count("Monitoring started"), 1) << logged.toStdString();
    }
    if (c.state != State::BoxAtStart) {
        // The settings the end writes: the window's place, stored as any end stores it.
        EXPECT_FALSE(basCalindo::GetRegSetting("MainForm", "WindowState", QVariant()).isNull());
        registry::closeHives();
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, EndingSignalEndToEnd,
    ::testing::Values(EndCase{"BeforeItsLoop_SIGTERM", State::BeforeItsLoop, SIGTERM},
                      EndCase{"BeforeItsLoop_SIGINT", State::BeforeItsLoop, SIGINT},
                      EndCase{"BeforeItsLoop_SIGHUP", State::BeforeItsLoop, SIGHUP},
                      EndCase{"Starting_SIGTERM", State::Starting, SIGTERM},
                      EndCase{"Starting_SIGHUP", State::Starting, SIGHUP},
                      EndCase{"Starting_SIGHUP_IgnoredByItsParent", State::Starting, SIGHUP, SignalsAtExec::Ignored},
                      EndCase{"LinkWaitingForItsLogin_SIGTERM", State::LinkWaitsForLogin, SIGTERM},
                      EndCase{"LinkWaitingForItsLogin_SIGHUP", State::LinkWaitsForLogin, SIGHUP},
                      EndCase{"BoxAtStart_SIGTERM", State::BoxAtStart, SIGTERM},
                      EndCase{"BoxAtStart_SIGINT", State::BoxAtStart, SIGINT},
                      EndCase{"IdleLine_SIGTERM", State::IdleLine, SIGTERM},
                      EndCase{"IdleLine_SIGHUP", State::IdleLine, SIGHUP},
                      EndCase{"IdleLine_SIGINT_IgnoredByItsParent", State::IdleLine, SIGINT, SignalsAtExec::Ignored},
                      EndCase{"IdleLine_SIGHUP_IgnoredByItsParent", State::IdleLine, SIGHUP, SignalsAtExec::Ignored},
                      EndCase{"RingingCall_SIGINT", State::RingingCall, SIGINT}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
