// Each of the three programs started on a display it cannot use. A display that does not answer (a frozen session,
// a stale DISPLAY naming a machine that accepts and says nothing) holds the program before its event loop: a stop
// from outside ends it at once, as the signal's default action ends any program, SIGTERM also when the program's parent
// left it ignored (a service manager, a script that ignores it). A display that cannot be reached or
// goes away while the program connects is said in words on the error output, with status 1, not by Qt's abort with a
// core.

#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What a session gives a program before it kills it.
constexpr qint64 kEndBoundMs = 5000;
// Only to end a test whose program hangs; never what the test waits for.
constexpr int kWaitMs = 60000;

enum class Display
{
    Frozen,       // takes the connection and never answers
    Refused,      // nothing listens
    ClosedAtOnce, // takes the connection and closes it: the display went away while the program connected
    // greets the program as a display with one screen and closes the connection at its first request: the server
    // ended or reset while the program's connection was being opened
    ClosedAfterGreeting,
};

struct DisplayCase
{
    const char* name;
    const char* program;
    Display display;
    int signal = 0; // for the frozen display
    // How the program finds the ending signals at its start: left ignored by a service manager or a script, SIGTERM
    // still ends it from its first moment.
    SignalsAtExec atExec = SignalsAtExec::Default;
};

// An X display on the loopback's TCP ports (display N is port 6000 + N), played by a socket the test holds for its
// whole run, so that no other test or program can take the port between the test's choice and the program's connect.
class FakeDisplay
{
public:
    explicit FakeDisplay(Display kind)
    {
        if (kind == Display::Refused) {
            // Bound and never listening: a connect is refused, and without SO_REUSEADDR nobody else binds the port.
            m_refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            for (quint16 number = 300; number < 700 && m_refusing >= 0 && m_number == 0; ++number) {
                sockaddr_in address = {};
                address.sin_family = AF_INET;
                address.sin_port = htons(quint16(6000 + number));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::bind(m_refusing, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    m_number = number;
            }
            return;
        }
        for (quint16 number = 300; number < 700 && !m_server.isListening(); ++number)
            if (m_server.listen(QHostAddress::LocalHost, quint16(6000 + number)))
                m_number = number;
        if (kind == Display::ClosedAfterGreeting)
            QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
                while (QTcpSocket* client = m_server.nextPendingConnection()) {
                    QObject::connect(client, &QTcpSocket::readyRead, client, [client, greeted = false]() mutable {
                        client->readAll();
                        if (std::exchange(greeted, true))
                            client->disconnectFromHost();
                        else
                            client->write(greeting());
                    });
                    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                }
            });
        if (kind == Display::ClosedAtOnce)
            QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
                while (QTcpSocket* client = m_server.nextPendingConnection()) {
                    client->abort();
                    client->deleteLater();
                }
            });
    }
    ~FakeDisplay()
    {
        if (m_refusing >= 0)
            ::close(m_refusing);
    }
    FakeDisplay(const FakeDisplay&) = delete;
    FakeDisplay& operator=(const FakeDisplay&) = delete;
    bool ready() const { return m_number != 0; }
    QString name() const { return QStringLiteral("127.0.0.1:%1").arg(m_number); }
    // A program has connected and waits for the server's greeting.
    bool connected() const { return m_server.hasPendingConnections(); }

private:
    // The X server's answer to a connection that it accepts, in the byte order of this machine's clients: one
    // 24-bit screen with one visual.
    static QByteArray greeting()
    {
        QByteArray body;
        const auto put = [&body](quint64 value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                body.append(char((value >> (8 * i)) & 0xff));
        };
        const QByteArray vendor("Test");
        put(1, 4);                                     // release
        put(0x00200000, 4);                            // resource id base
        put(0x001fffff, 4);                            // resource id mask
        put(256, 4);                                   // motion buffer size
        put(quint64(vendor.size()), 2);                // vendor length
        put(0xffff, 2);                                // maximum request length
        put(1, 1);                                     // screens
        put(1, 1);                                     // pixmap formats
        put(0, 1), put(0, 1), put(32, 1), put(32, 1);  // byte orders, scanline unit and pad
        put(8, 1), put(255, 1), put(0, 4);             // keycodes, unused
        body.append(vendor);                           // 4 bytes: no padding
        put(24, 1), put(32, 1), put(32, 1), put(0, 5); // format: depth, bits per pixel, scanline pad
        put(0x100, 4), put(0x20, 4), put(0xffffff, 4), put(0, 4), put(0, 4); // root, colormap, white, black, masks
        put(1024, 2), put(768, 2), put(270, 2), put(203, 2), put(1, 2), put(1, 2); // sizes, installed maps
        put(0x21, 4), put(0, 1), put(0, 1), put(24, 1), put(1, 1); // root visual, backing, save-unders, depth, depths
        put(24, 1), put(0, 1), put(1, 2), put(0, 4);               // depth 24 with one visual
        put(0x21, 4), put(4, 1), put(8, 1), put(256, 2);           // TrueColor
        put(0xff0000, 4), put(0x00ff00, 4), put(0x0000ff, 4), put(0, 4);
        QByteArray reply;
        reply.append(char(1)).append(char(0));
        const auto putHeader = [&reply](quint64 value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                reply.append(char((value >> (8 * i)) & 0xff));
        };
        putHeader(11, 2);
        putHeader(0, 2);
        putHeader(quint64(body.size() / 4), 2);
        return reply + body;
    }

    QTcpServer m_server;
    int m_refusing = -1;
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
    setSignalsAtExec(run.monitor, c.atExec);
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
                      DisplayCase{"Monitor_Frozen_SIGTERM_IgnoredByItsParent", "calindo", Display::Frozen, SIGTERM,
                                  SignalsAtExec::Ignored},
                      DisplayCase{"Wizard_Frozen_SIGTERM_IgnoredByItsParent", "calindo-setup", Display::Frozen, SIGTERM,
                                  SignalsAtExec::Ignored},
                      DisplayCase{"ContactManager_Frozen_SIGTERM_IgnoredByItsParent", "calindo-contactmanager",
                                  Display::Frozen, SIGTERM, SignalsAtExec::Ignored},
                      DisplayCase{"Monitor_Refused", "calindo", Display::Refused},
                      DisplayCase{"Wizard_Refused", "calindo-setup", Display::Refused},
                      DisplayCase{"ContactManager_Refused", "calindo-contactmanager", Display::Refused},
                      DisplayCase{"Monitor_ClosedAtOnce", "calindo", Display::ClosedAtOnce},
                      DisplayCase{"Wizard_ClosedAtOnce", "calindo-setup", Display::ClosedAtOnce},
                      DisplayCase{"ContactManager_ClosedAtOnce", "calindo-contactmanager", Display::ClosedAtOnce},
                      DisplayCase{"Monitor_ClosedAfterGreeting", "calindo", Display::ClosedAfterGreeting},
                      DisplayCase{"Wizard_ClosedAfterGreeting", "calindo-setup", Display::ClosedAfterGreeting},
                      DisplayCase{"ContactManager_ClosedAfterGreeting", "calindo-contactmanager",
                                  Display::ClosedAfterGreeting}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
