// The installed client against a server of the test's own on the loopback interface, with the program's own waits
// (its 30 s pings, its login wait, its 30 s reconnect timer): a server that falls silent in the middle of a message is
// pinged, given up and linked again; a login answer that arrives at 6 KB/s is taken whole; one trickled a byte every
// 4 s is given up, and the program's start goes on as for a server that is away. A PC with a line of its own starts
// monitoring within the login's usual wait whatever the server sends: messages that are no answer and an
// answer that never ends are given up and tried again, a slow answer is taken in the background, and one slower than
// the link waits for is kept across tries until all of it is in. (The answers are smaller than a slow link's over a
// day's missed calls, so that a row takes a few minutes at most; the rates are the real ones.)
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/MessageReader.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/tests/TwoCalindo.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace twocalindo;

namespace {

enum class Sends
{
    Calls,    // the missed calls after the login's last call
    NoAnswer, // whole messages of no known kind, for ever
    Endless   // an answer that never ends
};

struct FakeServerCase
{
    const char* name;
    // How the server answers the first login: with a list of so many missed calls at 6 KB/s, or with an empty list
    // and then half a message and silence.
    int missedCalls;
    // Or, when set, with that list a byte at a time, one every so many milliseconds.
    int byteEveryMs = 0;
    // Or, when set, what it sends at so many bytes a second to a PC with a line of its own; every
    // login until the calls are all in is answered so.
    Sends sends = Sends::Calls;
    int bytesPerSecond = 0;
    // Its calls are padded to about so many bytes each.
    int callBytes = 0;
    // When set, all the calls are stored within so many milliseconds of the start.
    int allWithinMs = 0;
    // Or, when set, the first answer to a PC with a line of its own goes away halfway, and that line takes a call
    // before the next try.
    bool cutFirstAnswer = false;
};

class LinkFakeServerEndToEnd : public ::testing::TestWithParam<FakeServerCase>
{
};

QByteArray loginAnswer(int calls, const QString& lastCall = QString(), int callBytes = 0)
{
    QString list;
    for (int i = 0; i < calls; ++i) {
        const QString date = QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(i).toString("yyyyMMddHHmmss");
        // The calls since the login's last call, as a server sends them: the last call kept comes again.
        if (date < lastCall)
            continue;
        const QString ended = QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(i + 30).toString("yyyyMMddHHmmss");
        const QString extra = "extra A" + QString(std::max(0, callBytes - 100), 'a');
        const QStringList fields{date,     ended, "Line 1", QString("0301%1").arg(i, 6, 10, QChar('0')),
                                 "Ann",    "{A}", "5551",   "Office",
                                 "{B}",    "1",   "1",      extra,
                                 "extra B"};
        list += fields.join('|') + QChar(0xFF);
    }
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
    // 600 bytes every 100 ms: 6 KB/s; or a byte at a time; or the row's rate.
    const int chunk = c.byteEveryMs > 0 ? 1 : c.bytesPerSecond > 0 ? c.bytesPerSecond / 10 : 600;
    const QByteArray noAnswer = ProtocolMessage("gibberish", {QString(1000, 'x')}).encode();
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        if (c.sends != Sends::Calls && slow.size() < chunk)
            slow += c.sends == Sends::NoAnswer ? noAnswer : QByteArray(chunk, 'x');
        if (client)
            client->write(slow.left(chunk));
        slow.remove(0, chunk);
        if (slow.isEmpty())
            trickle.stop();
    });
    qint64 firstLoginAt = -1;
    QStringList asked;
    QElapsedTimer since;
    since.start();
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
                    if (++logins == 1)
                        firstLoginAt = since.elapsed();
                    asked << m.field(4);
                    if (c.cutFirstAnswer) {
                        const QByteArray answer = loginAnswer(c.missedCalls, m.field(4));
                        socket->write(logins == 1 ? answer.left(answer.size() / 2) : answer);
                        if (logins == 1)
                            socket->disconnectFromHost();
                        continue;
                    }
                    if (c.bytesPerSecond > 0 && (logins == 1 || c.sends == Sends::Calls)) {
                        slow = c.sends == Sends::Calls     ? loginAnswer(c.missedCalls, m.field(4), c.callBytes)
                               : c.sends == Sends::Endless ? QByteArray("accepted\r\n")
                                                           : QByteArray();
                        trickle.start(100);
                    } else if (logins > 1 || c.missedCalls == 0) {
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
    // A PC with a line of its own, for the rows that say how fast the server sends.
    const bool ownLine = c.bytesPerSecond > 0 || c.cutFirstAnswer;
    if (ownLine) {
        std::string installed;
        instance.settings(
            [&] { installed = instance.installMonitoring({SimDeviceConfig::defaults().lines.at(0).name}); });
        ASSERT_EQ(installed, "");
    } else {
        ASSERT_EQ(instance.runToEnd("calindo-install"), "");
    }
    instance.settings([&] {
        const QString link = basCalindoServerConnection::kSettingsSection;
        basCalindo::SaveRegSetting(link, "Enabled", "1");
        basCalindo::SaveRegSetting(link, "Server", "127.0.0.1");
        basCalindo::SaveRegSetting(link, "Port", QString::number(server.serverPort()));
        basCalindo::SaveRegSetting(link, "Password", "pw", true);
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting("", "Log", "1");
        // The PC has missed the server's calls since before the first of them.
        if (c.sends == Sends::Calls && (c.bytesPerSecond > 0 || c.cutFirstAnswer))
            basCalindo::SaveRegSetting("", "LastCall", "20240307000000");
    });
    instance.launch();
    ASSERT_TRUE(instance.monitor.waitForStarted());
    if (ownLine) {
        // Within 90 s of the login, whatever the server sends, monitoring has started: this PC's line is watched (its
        // call server, which starts with it, cannot be on beside a link to a server on the loopback interface, which
        // would be this PC).
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstLoginAt >= 0; }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return instance.logText().contains("Monitoring started"); }, 90000))
            << instance.logText().toStdString();
        EXPECT_LE(since.elapsed() - firstLoginAt, 90000);
        if (c.cutFirstAnswer) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return instance.logText().contains("calls that came whole of the answer are stored"); }, kWaitMs))
                << instance.logText().toStdString();
            // A call on this PC's own line moves its last call to now.
            const QString own = instance.tapisim({"offer", "--line", "0", "--from", "0309999999", "--to", "5551"});
            ASSERT_FALSE(own.isEmpty());
            instance.tapisim({"idle", "--call", own});
            const auto hostLastCall = [&] {
                QString value;
                instance.settings([&] { value = basCalindo::GetRegSetting("", "LastCall", "").toString(); });
                return value;
            };
            ASSERT_TRUE(QTest::qWaitFor([&] { return hostLastCall() > "2025"; }, kWaitMs))
                << instance.logText().toStdString();
            // Every call of the server comes, beside the own line's, over the reconnect timer's next try.
            EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(instance.dataFile()).rows == c.missedCalls + 1; },
                                        c.allWithinMs - int(since.elapsed())))
                << readCalls(instance.dataFile()).rows << "\n"
                << instance.logText().toStdString();
            EXPECT_EQ(logins, 2);
            EXPECT_EQ(asked.value(0), "20240307000000");
            EXPECT_GT(asked.value(1), asked.value(0));
            EXPECT_LT(asked.value(1), "2025");
        } else if (c.sends == Sends::Calls) {
            // All the calls are stored in the end, over as many tries as it takes.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return readCalls(instance.dataFile()).rows == c.missedCalls; },
                c.allWithinMs > 0 ? int(c.allWithinMs - since.elapsed())
                                  : int(loginAnswer(c.missedCalls, {}, c.callBytes).size() * 1000 / c.bytesPerSecond) +
                                        3 * kRelinkWaitMs))
                << readCalls(instance.dataFile()).rows << "\n"
                << instance.logText().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return instance.logText().contains("Connected to 127.0.0.1"); }, kWaitMs))
                << instance.logText().toStdString();
        } else {
            // Given up within its bound, said in the log, and tried again: the next login, answered at once, links.
            const char* why = c.sends == Sends::NoAnswer ? "but no answer to the login"
                                                         : "sent an answer to the login longer than 1048576 bytes";
            EXPECT_TRUE(QTest::qWaitFor([&] { return instance.logText().contains(why); },
                                        int(MessageReader::kDefaultLimit * 1000 / c.bytesPerSecond) + kWaitMs))
                << instance.logText().toStdString();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return instance.logText().contains("Connected to 127.0.0.1"); }, kRelinkWaitMs))
                << instance.logText().toStdString();
            EXPECT_EQ(logins, 2);
        }
    } else if (c.byteEveryMs > 0) {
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

INSTANTIATE_TEST_SUITE_P(
    Server, LinkFakeServerEndToEnd,
    ::testing::Values(
        FakeServerCase{"SilentInTheMiddleOfAMessage", 0}, FakeServerCase{"LoginAnswerAt6KBs", 3000},
        FakeServerCase{"LoginAnswerAByteEvery4s", 3000, 4000},
        FakeServerCase{"MessagesThatAreNoAnswer", 0, 0, Sends::NoAnswer, 2048},
        FakeServerCase{"AnAnswerThatNeverEnds", 0, 0, Sends::Endless, 16 * 1024},
        FakeServerCase{"AGoodAnswerAt1100Bs", 60, 0, Sends::Calls, 1100, 1000},
        FakeServerCase{"AGoodAnswerAt300BsOverTries", 24, 0, Sends::Calls, 300, 1000},
        // Longer than a message may be: each try keeps the whole calls before the bound.
        FakeServerCase{"SixteenThousandCallsInOneAnswerAt100KBs", 16000, 0, Sends::Calls, 100 * 1024, 0, 4 * 60 * 1000},
        FakeServerCase{"AFirstAnswerCutHalfwayThenACallOnTheOwnLine", 600, 0, Sends::Calls, 0, 0, 4 * 60 * 1000, true}),
    [](const ::testing::TestParamInfo<FakeServerCase>& info) { return info.param.name; });

} // namespace
