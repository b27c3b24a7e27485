// The installed client against a server of the test's own on the loopback interface, with the program's own waits
// (its 30 s pings, its login wait, its 30 s reconnect timer): a server that falls silent in the middle of a message is
// pinged, given up and linked again; a login answer that arrives at 6 KB/s is taken whole; one trickled a byte every
// 4 s is given up, and the program's start goes on as for a server that is away.
#include "common/Settings.h"
#include "pluginhost/MessageReader.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/tests/TwoCalindo.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace twocalindo;

namespace {

struct FakeServerCase
{
    const char* name;
    // How the server answers the first login: with a list of so many missed calls at 6 KB/s, or with an empty list
    // and then half a message and silence.
    int missedCalls;
    // Or, when set, with that list a byte at a time, one every so many milliseconds.
    int byteEveryMs = 0;
};

class LinkFakeServerEndToEnd : public ::testing::TestWithParam<FakeServerCase>
{
};

QByteArray loginAnswer(int calls)
{
    QString list;
    for (int i = 0; i < calls; ++i)
        list += QStringList{QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(i).toString("yyyyMMddHHmmss"),
                            QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(i + 30).toString("yyyyMMddHHmmss"),
                            "Line 1",
                            QString("0301%1").arg(i, 6, 10, QChar('0')),
                            "Ann",
                            "{A}",
                            "5551",
                            "Office",
                            "{B}",
                            "1",
                            "1",
                            "extra A",
                            "extra B"}
                    .join('|') +
                QChar(0xFF);
    return ProtocolMessage("accepted", {list}).encode();
}

TEST_P(LinkFakeServerEndToEnd, TheClientTakesWhatArrivesAndGivesUpASilentServer)
{
    const FakeServerCase c = GetParam();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int logins = 0;
    bool pinged = false;
    QPointer<QTcpSocket> client;
    MessageReader reader;
    QByteArray slow;
    QTimer trickle;
    // 600 bytes every 100 ms: 6 KB/s; or a byte at a time.
    const int chunk = c.byteEveryMs > 0 ? 1 : 600;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (client)
            client->write(slow.left(chunk));
        slow.remove(0, chunk);
        if (slow.isEmpty())
            trickle.stop();
    });
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // What was left of an answer to an earlier connection is not this one's.
            trickle.stop();
            slow.clear();
            client = socket;
            reader = MessageReader();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                for (const ProtocolMessage& m : reader.append(socket->readAll()).messages) {
                    if (m.word() == "ping")
                        pinged = true;
                    if (m.word() != "listen")
                        continue;
                    if (++logins > 1 || c.missedCalls == 0) {
                        socket->write(ProtocolMessage("accepted", {QString()}).encode());
                        if (logins == 1) {
                            const QByteArray call =
                                ProtocolMessage("incomingcall", {"7", "0301234567", "5551", "Office", "Erika", "1", ""})
                                    .encode();
                            socket->write(call.left(call.size() / 2));
                        }
                    } else {
                        slow = loginAnswer(c.missedCalls);
                        trickle.start(c.byteEveryMs > 0 ? c.byteEveryMs : 100);
                    }
                }
            });
            socket->write(ProtocolMessage("connect", {}).encode());
        }
    });

    Instance instance;
    ASSERT_TRUE(instance.home.isValid() && instance.bus.isValid());
    ASSERT_EQ(instance.runToEnd("calindo-install"), "");
    instance.settings([&] {
        const QString link = basCalindoServerConnection::kSettingsSection;
        basCalindo::SaveRegSetting(link, "Enabled", "1");
        basCalindo::SaveRegSetting(link, "Server", "127.0.0.1");
        basCalindo::SaveRegSetting(link, "Port", QString::number(server.serverPort()));
        basCalindo::SaveRegSetting(link, "Password", "pw", true);
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting("", "Log", "1");
    });
    instance.launch();
    ASSERT_TRUE(instance.monitor.waitForStarted());
    if (c.byteEveryMs > 0) {
        // Given up within the bound of the login's wait, with a line that says so; the start goes on, and the
        // reconnect timer's next login, answered at once, links.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QString log = instance.logText();
                return log.contains("answered the login too slowly") && log.contains("Monitoring started");
            },
            150000 + kWaitMs))
            << instance.logText().toStdString();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return instance.logText().contains("Connected to 127.0.0.1"); }, kRelinkWaitMs))
            << instance.logText().toStdString();
        EXPECT_EQ(logins, 2);
    } else if (c.missedCalls > 0) {
        // The answer takes longer than the link's wait for a login; it is taken, and its calls are stored.
        const qsizetype answerSize = loginAnswer(c.missedCalls).size();
        ASSERT_GT(answerSize / 6000, 40);
        EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(instance.dataFile()).rows == c.missedCalls; },
                                    int(answerSize / 6) + kWaitMs))
            << readCalls(instance.dataFile()).rows << "\n"
            << instance.logText().toStdString();
        EXPECT_EQ(logins, 1);
        EXPECT_FALSE(instance.logText().contains("did not answer the login")) << instance.logText().toStdString();
    } else {
        // Pinged after a ping interval with nothing received, given up after the next, linked again by the reconnect
        // timer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return logins >= 2; }, 3 * 30000 + kRelinkWaitMs))
            << instance.logText().toStdString();
        EXPECT_TRUE(pinged);
        EXPECT_TRUE(instance.logText().contains(
            "stopped in the middle of a message and did not answer the link's ping for 30 seconds: the link was "
            "closed"))
            << instance.logText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return instance.logText().count("Connected to 127.0.0.1") == 2; }, kWaitMs))
            << instance.logText().toStdString();
    }
    EXPECT_EQ(instance.monitor.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Server, LinkFakeServerEndToEnd,
                         ::testing::Values(FakeServerCase{"SilentInTheMiddleOfAMessage", 0},
                                           FakeServerCase{"LoginAnswerAt6KBs", 3000},
                                           FakeServerCase{"LoginAnswerAByteEvery4s", 3000, 4000}),
                         [](const ::testing::TestParamInfo<FakeServerCase>& info) { return info.param.name; });

} // namespace
