// Each of the three programs started on a display it cannot use. A display that does not answer (a frozen session,
// a stale DISPLAY naming a machine that accepts and says nothing) holds the program before its event loop: a stop
// from outside ends it at once, as the signal's default action ends any program. A display that cannot be reached or
// goes away while the program connects is said in words on the error output, with status 1, not by Qt's abort with a
// core.

#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// What the user gives a program before its session kills it.
constexpr qint64 kEndBoundMs = 5000;
// Only to end a test whose program hangs; never what the test waits for.
constexpr int kWaitMs = 60000;

enum class Display
{
    Frozen,       // takes the connection and never answers
    Refused,      // nothing listens
    ClosedAtOnce, // takes the connection and closes it: the display went away while the program connected
};

struct DisplayCase
{
    const char* name;
    const char* program;
    Display display;
    int signal = 0; // for the frozen display
};

// An X display on the loopback's TCP ports (display N is port 6000 + N), played by a listening socket.
class FakeDisplay
{
public:
    explicit FakeDisplay(Display kind)
    {
        for (quint16 number = 300; number < 700 && !m_server.isListening(); ++number)
            if (m_server.listen(QHostAddress::LocalHost, quint16(6000 + number)))
                m_number = number;
        if (kind == Display::Refused)
            m_server.close();
        if (kind == Display::ClosedAtOnce)
            QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
                while (QTcpSocket* client = m_server.nextPendingConnection()) {
                    client->abort();
                    client->deleteLater();
                }
            });
    }
    bool ready() const { return m_number != 0; }
    QString name() const { return QStringLiteral("127.0.0.1:%1").arg(m_number); }
    // A program has connected and waits for the server's greeting.
    bool connected() const { return m_server.hasPendingConnections(); }

private:
    QTcpServer m_server;
    quint16 m_number = 0;
};

class UnusableDisplay : public ::testing::TestWithParam<DisplayCase>
{
protected:
    TempHome home;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
};

TEST_P(UnusableDisplay, EndsAtOnceOrSaysWhy)
{
    const DisplayCase& c = GetParam();
    FakeDisplay display(c.display);
    ASSERT_TRUE(display.ready());
    run.env.insert("DISPLAY", display.name());
    run.env.remove("WAYLAND_DISPLAY");
    run.monitor.setProcessEnvironment(run.env);
    setSignalsAtExec(run.monitor, SignalsAtExec::Default);
    run.monitor.start(testpaths::program(c.program), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    const auto ended = [&] { return run.monitor.state() == QProcess::NotRunning; };

    if (c.display == Display::Frozen) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return display.connected() || ended(); }, kWaitMs));
        ASSERT_FALSE(ended()) << run.monitor.readAllStandardError().toStdString();
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), c.signal), 0);
        ASSERT_TRUE(QTest::qWaitFor(ended, kWaitMs));
        EXPECT_LE(sinceSignal.elapsed(), kEndBoundMs);
        // Nothing to keep before the event loop: the signal's own end.
        EXPECT_EQ(run.monitor.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(run.monitor.exitCode(), c.signal);
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor(ended, kWaitMs));
    const QString said = QString::fromUtf8(run.monitor.readAllStandardError());
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(run.monitor.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("%1: found no display to show its windows on (DISPLAY is \"%2\")")
                                  .arg(c.program, display.name())))
        << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UnusableDisplay,
    ::testing::Values(DisplayCase{"Monitor_Frozen_SIGTERM", "calindo", Display::Frozen, SIGTERM},
                      DisplayCase{"Monitor_Frozen_SIGINT", "calindo", Display::Frozen, SIGINT},
                      DisplayCase{"Wizard_Frozen_SIGTERM", "calindo-setup", Display::Frozen, SIGTERM},
                      DisplayCase{"Wizard_Frozen_SIGINT", "calindo-setup", Display::Frozen, SIGINT},
                      DisplayCase{"ContactManager_Frozen_SIGTERM", "calindo-contactmanager", Display::Frozen, SIGTERM},
                      DisplayCase{"ContactManager_Frozen_SIGINT", "calindo-contactmanager", Display::Frozen, SIGINT},
                      DisplayCase{"Monitor_Refused", "calindo", Display::Refused},
                      DisplayCase{"Wizard_Refused", "calindo-setup", Display::Refused},
                      DisplayCase{"ContactManager_Refused", "calindo-contactmanager", Display::Refused},
                      DisplayCase{"Monitor_ClosedAtOnce", "calindo", Display::ClosedAtOnce},
                      DisplayCase{"Wizard_ClosedAtOnce", "calindo-setup", Display::ClosedAtOnce},
                      DisplayCase{"ContactManager_ClosedAtOnce", "calindo-contactmanager", Display::ClosedAtOnce}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
