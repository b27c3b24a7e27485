// The installed client program and the dates of the calls a server replays to it: only real dates are stored, the
// client's last call never passes the present, so a call the server stored with its clock ahead does not keep the
// calls after it from ever being replayed, and replayed calls are stored under the link's name as live ones are.
#include "ServerLinkTestSupport.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/tests/TwoCalindo.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace twocalindo;

namespace {

QString clientLastCall(Instance& client)
{
    QString lastCall;
    client.settings([&] {
        lastCall = basCalindo::GetRegSetting(basCalindoServerConnection::kSettingsSection, "LastCall", "").toString();
    });
    return lastCall;
}

// The client's last call as a moment; invalid when it is none.
QDateTime lastCallMoment(Instance& client)
{
    return QDateTime::fromString(clientLastCall(client), QStringLiteral("yyyyMMddHHmmss"));
}

// Each stored call's caller with the device it is stored under.
QStringList callersAndDevices(const QString& dataFile)
{
    QStringList out;
    for (const QVariantList& row : sqlRows(dataFile, "SELECT CallerID, CalledDevice FROM Calls ORDER BY CallID"))
        out << row.value(0).toString() + QLatin1Char('@') + row.value(1).toString();
    return out;
}

TEST(TwoCalindoLastCall, ACallStoredAheadOfTheServersClockDoesNotKeepTheNextMissedCallAway)
{
    Instance server;
    Instance client;
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client, [&] {
        // The server stored one call while its clock was years ahead; the client's last call was before it.
        QString error;
        sqlRows(server.dataFile(),
                "INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledName, Incoming, Answered, \"New\", "
                "CallDate, CallEnd, CalledDevice) VALUES (1, '0301111111', 'Ahead', '5551', 'Office', 1, 1, 1, "
                "'2034-06-11T10:00:00', '2034-06-11T10:01:00', 'ISDN Line 1')",
                &error, QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "LastCall", "20240101000000");
    }));
    const QString data = client.dataFile();
    // The name the installer gives the link, which the client stores the server's live calls under.
    const QString link = "Calindo Server-Connection";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).callers.contains("0301111111"); }, kWaitMs))
        << client.logText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Received old call: on"); }, kWaitMs));
    EXPECT_LE(lastCallMoment(client), QDateTime::currentDateTime()) << clientLastCall(client).toStdString();
    EXPECT_TRUE(lastCallMoment(client).isValid()) << clientLastCall(client).toStdString();

    // A live call of the server, stored under the same device as the replayed one.
    const QString live = offer(server, "0302222222", "Live");
    ASSERT_FALSE(live.isEmpty());
    server.tapisim({"idle", "--call", live});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).callers.contains("0302222222"); }, kWaitMs))
        << client.logText().toStdString();

    // A call the client misses while it is not running comes at its next login.
    client.monitor.kill();
    ASSERT_TRUE(client.monitor.waitForFinished(kWaitMs));
    const QString missed = offer(server, "0303333333", "Missed");
    ASSERT_FALSE(missed.isEmpty());
    server.tapisim({"idle", "--call", missed});
    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).callers.contains("0303333333"); }, kWaitMs))
        << client.logText().toStdString();
    // The program's log starts again with the program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_EQ(callersAndDevices(data), QStringList({"0301111111@" + link, "0302222222@" + link, "0303333333@" + link}));
    EXPECT_LE(lastCallMoment(client), QDateTime::currentDateTime()) << clientLastCall(client).toStdString();
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

TEST(TwoCalindoLastCall, TheClientStoresOnlyRealDatesOfAServersList)
{
    ScriptedServer server;
    QStringList lastCalls;
    const QChar end(0xFF);
    const auto record = [&](const QString& start, const QString& caller) {
        return QStringList{start, QString(), "Line 1", caller, "Ann", "", "5551", "Office", "", "1", "1"}.join('|') +
               end;
    };
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() != QLatin1String("listen"))
            return;
        lastCalls << m.field(4);
        server.sendMessage("accepted",
                           {record("20261399256161", "0301111111") + record("20260230000000", "0302222222") +
                            record("20269999999999", "0303333333") + record("20240301120000", "0304444444")});
    };
    Instance client;
    ASSERT_TRUE(client.home.isValid() && client.bus.isValid());
    ASSERT_EQ(client.runToEnd("calindo-install"), "");
    client.settings([&] {
        const QString section = basCalindoServerConnection::kSettingsSection;
        basCalindo::SaveRegSetting(section, "Enabled", "1");
        basCalindo::SaveRegSetting(section, "Server", "127.0.0.1");
        basCalindo::SaveRegSetting(section, "Port", QString::number(server.port()));
        basCalindo::SaveRegSetting(section, "Password", "pw", true);
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting("", "Log", "1");
        // A client of an earlier version: the host's last call is the link's, at the first login.
        basCalindo::SaveRegSetting("", "LastCall", "20240101000000");
    });
    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kWaitMs))
        << client.logText().toStdString() << "\n---\n"
        << client.errorText().toStdString();
    EXPECT_EQ(lastCalls, QStringList({"20240101000000"}));
    EXPECT_EQ(readCalls(client.dataFile()).callers, QStringList({"0304444444"}));
    for (const QString date : {"20261399256161", "20260230000000", "20269999999999"})
        EXPECT_TRUE(client.logText().contains("Skipped an old call that cannot be read (no call date): " + date + "|"))
            << date.toStdString();
    EXPECT_EQ(clientLastCall(client), "20240301120000");
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

} // namespace
