// The installed program running offscreen, driven from outside through the TAPI simulator's tool: an offered
// call that is answered and ends leaves its row in data.mdb.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/ReservedPort.h"
#include "testsupport/TempHome.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

struct StoredCall
{
    int rows = 0;
    QString callerId;
    QString calledId;
    bool answered = false;
    bool ended = false;
    QVariant duration;
};

// Reads data.mdb through a connection of its own, as another program would; `error` says why nothing could be read.
StoredCall readCalls(const QString& file, QString* error = nullptr)
{
    StoredCall result;
    for (const QVariantList& row : sqlRows(
             file, "SELECT CallerID, CalledID, Answered, CallEnd, CallDuration FROM Calls ORDER BY CallID", error)) {
        ++result.rows;
        result.callerId = row.value(0).toString();
        result.calledId = row.value(1).toString();
        result.answered = row.value(2).toInt() != 0;
        result.ended = !row.value(3).isNull();
        result.duration = row.value(4);
    }
    return result;
}

class CallRoadsEndToEnd : public ::testing::Test
{
protected:
    // Installs into the home and ticks the first line for monitoring at start.
    void install()
    {
        firstLine = SimDeviceConfig::defaults().lines.at(0).name;
        ASSERT_EQ(run.installMonitoring({firstLine}), "");
    }

    // Starts the program and waits until it monitors the first line.
    void start()
    {
        run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ASSERT_EQ(run.startMonitor(firstLine), "");
    }

    TempHome home;
    MonitorRun run{home.path()};
    QString firstLine;
};

// A call-server client in this process: logs in and collects the messages it receives.
class ServerClient
{
public:
    bool logIn(quint16 port, const QString& password, const QString& version)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000) || !waitFor("connect").has_value())
            return false;
        socket.write(ProtocolMessage("listen", {QString(), password, "desk", QString(), version}).encode());
        return waitFor("accepted").has_value();
    }
    // Waits for a message with the word; the messages before it are dropped.
    std::optional<ProtocolMessage> waitFor(const QString& word)
    {
        std::optional<ProtocolMessage> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const ProtocolMessage& m : reader.append(socket.readAll()).messages)
                    if (!found && m.word() == word)
                        found = m;
                return found.has_value() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000);
        return found;
    }

    QTcpSocket socket;
    MessageReader reader;
};

// "ok" when the file passes SQLite's check of its whole structure; what else it says, or why it could not look.
QString integrityCheck(const QString& file)
{
    QString error;
    QString verdict;
    (void)QTest::qWaitFor(
        [&] {
            verdict = sqlRows(file, "PRAGMA integrity_check", &error, "QSQLITE_BUSY_TIMEOUT=2000")
                          .value(0)
                          .value(0)
                          .toString();
            return error.isEmpty();
        },
        60000);
    return error.isEmpty() ? verdict : error;
}

TEST_F(CallRoadsEndToEnd, OfferedAnsweredAndEndedCallLeavesItsRowWithItsDuration)
{
    // Monitoring starts with the run.monitor. No test asks the maker's update server.
    install();
    SaveRegSetting(QString(), "Look4Update", "0");
    start();

    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == 1; }, 30000));
    run.tapisim({"connect", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).answered; }, 30000));
    run.tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).ended; }, 30000));

    const StoredCall stored = readCalls(data);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_TRUE(stored.answered);
    EXPECT_FALSE(stored.duration.isNull());
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

TEST_F(CallRoadsEndToEnd, CallHeardByAClientSurvivesTheProgramBeingKilled)
{
    install();
    const ReservedPort port;
    ASSERT_NE(port.port(), 0);
    run.serveCalls(port.port(), "secret");
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", "").toString();
    start();

    ServerClient client;
    ASSERT_TRUE(client.logIn(port.port(), "secret", version));
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const auto heard = client.waitFor("incomingcall");
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->field(2), "0301234567");
    // No chance to finish anything: the process ends the moment the client has the call.
    run.monitor.kill();
    ASSERT_TRUE(run.monitor.waitForFinished(10000));

    start();
    const QString data = home.dataDir() + "data.mdb";
    // The program opening the file after the kill may hold it a moment (it rolls the journal forward): each read
    // waits its turn, and the file is read once a read gets through.
    StoredCall stored;
    QString error;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stored = readCalls(data, &error);
            return error.isEmpty();
        },
        60000))
        << error.toStdString();
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_EQ(integrityCheck(data), "ok");
}

// Complete calls back to back at full speed, with popups fading in and out: every popup's fade runs on its
// own timers, so the program neither piles up nested loops (it used to crash after some 1,300 calls) nor
// loses a call.
TEST_F(CallRoadsEndToEnd, BurstOfCompleteCallsWithFadingPopupsIsSurvivedAndStored)
{
    constexpr int kCalls = 1500;
    install();
    SaveRegSetting("Options", "ShowPopup", "1");
    SaveRegSetting("Options", "Transparency", "30");
    SaveRegSetting(QString(), "Look4Update", "0");
    ASSERT_NO_FATAL_FAILURE(start());

    // One connection to the control socket carries every request, one line each.
    QLocalSocket control;
    control.connectToServer(run.controlSocket());
    ASSERT_TRUE(control.waitForConnected(10000));
    const auto ask = [&](const QJsonObject& request) {
        control.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        while (!control.canReadLine()) {
            if (!control.waitForReadyRead(30000))
                return QJsonObject{};
        }
        return QJsonDocument::fromJson(control.readLine()).object();
    };
    for (int i = 0; i < kCalls; ++i) {
        const QJsonObject offered = ask({{"cmd", "offer"},
                                         {"line", 0},
                                         {"from", QStringLiteral("030%1").arg(i)},
                                         {"name", "Erika"},
                                         {"to", "5551"}});
        ASSERT_TRUE(offered.value("ok").toBool()) << i << ": " << offered.value("error").toString().toStdString();
        const QJsonObject ended = ask({{"cmd", "idle"}, {"call", offered.value("call")}});
        ASSERT_TRUE(ended.value("ok").toBool()) << i << ": " << ended.value("error").toString().toStdString();
    }
    const QString data = home.dataDir() + "data.mdb";
    EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == kCalls; }, 120000)) << readCalls(data).rows;
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

class QuitSignal : public CallRoadsEndToEnd, public ::testing::WithParamInterface<int>
{
};

TEST_P(QuitSignal, EndsTheProgramCleanlyAndRemovesItsControlSocket)
{
    install();
    start();
    const QString socket = run.controlSocket();
    ASSERT_TRUE(QFileInfo::exists(socket));
    ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), GetParam()), 0);
    ASSERT_TRUE(run.monitor.waitForFinished(30000));
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
