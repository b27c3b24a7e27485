// Two installed programs linked through the call server: what the client stores of the server's calls when
// the names are in any script, when the link comes back, and when many calls waited for it.
#include "common/Settings.h"
#include "platform/ansi/PlainText.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/tests/TwoCalindo.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace twocalindo;
using basCalindoServerConnection::kSettingsSection;

namespace {

QStringList callerNames(const QString& dataFile)
{
    QStringList names;
    for (const QVariantList& row : sqlRows(dataFile, "SELECT CallerName FROM Calls ORDER BY CallID"))
        names << row.value(0).toString();
    return names;
}

TEST(TwoCalindoWire, NamesInEveryScriptReachTheClient)
{
    Instance server;
    Instance client;
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client));

    const QStringList names = {
        QString::fromUtf8("Иван Петров"), QString::fromUtf8("Νίκη Παπαδοπούλου"), QString::fromUtf8("علي حسن"),
        QString::fromUtf8("王小明"),      QString::fromUtf8("Jürgen Müller"),
    };
    for (int i = 0; i < names.size(); ++i) {
        const QString call = offer(server, QStringLiteral("03012345%1").arg(i), names[i]);
        ASSERT_FALSE(call.isEmpty());
        server.tapisim({"idle", "--call", call});
    }
    const QString data = client.dataFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return callerNames(data).size() == names.size(); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_EQ(callerNames(data), names);
    EXPECT_EQ(callerNames(server.dataFile()), names);
}

TEST(TwoCalindoWire, AServerRestartAddsNoRowOnTheClient)
{
    Instance server;
    Instance client;
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client));
    const QString call = offer(server, "0301234567", "Erika");
    ASSERT_FALSE(call.isEmpty());
    server.tapisim({"idle", "--call", call});
    const QString data = client.dataFile();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return readCalls(data).rows == 1 &&
                   client.logText().contains("Disconnected call from " + plaintext::isolated("Erika"));
        },
        kWaitMs))
        << client.logText().toStdString();

    // The replay starts at the second of the client's last call, which the client notes as it stores a call, a
    // moment after the server stored it: a call the server stored in that very second comes again with every new
    // link, and the client holds it under the same second. That is the call the client must not store twice. On a
    // slow run the client stores it a second later than the server (and the server then never sends it again):
    // the server's row is given the client's second while the server is stopped, and the client's last call is
    // set before it, so that the server surely sends it again. The client's own note is written over once it has
    // been written, and no other call comes to the client that would have it noted again.
    QString noted;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            client.settings([&] { noted = basCalindo::GetRegSetting(kSettingsSection, "LastCall", "").toString(); });
            return !noted.isEmpty();
        },
        kWaitMs));
    client.settings([] { basCalindo::SaveRegSetting(kSettingsSection, "LastCall", "20000101000000"); });
    server.monitor.kill();
    ASSERT_TRUE(server.monitor.waitForFinished(kWaitMs));
    const QList<QVariantList> clientsRow = sqlRows(data, "SELECT CallDate FROM Calls");
    ASSERT_EQ(clientsRow.size(), 1);
    QString error;
    sqlRows(server.dataFile(), "UPDATE Calls SET CallDate=? WHERE CallerID=?", &error, "QSQLITE_BUSY_TIMEOUT=2000",
            {clientsRow.first().value(0), "0301234567"});
    ASSERT_EQ(error, QString());
    ASSERT_EQ(sqlRows(server.dataFile(), "SELECT CallDate FROM Calls"), clientsRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Calindo Server was stopped"); }, kWaitMs))
        << client.logText().toStdString();
    ASSERT_EQ(server.startMonitor(SimDeviceConfig::defaults().lines.at(0).name), "");
    // The client links again by itself (its reconnect timer).
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().count("Connected to 127.0.0.1") == 2; }, kRelinkWaitMs))
        << client.logText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Old call already stored"); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_EQ(readCalls(data).rows, 1);
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

TEST(TwoCalindoWire, AClientWithTwentyThousandCallsWaitingLogsInAndHoldsThem)
{
    constexpr int kWaiting = 20000;
    Instance server;
    Instance client;
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client, [&] {
        // The calls the server took while the client was away; the client's last call was before them. Their
        // keys run against their times (calls stored late, by a client of its own): the replay goes by time.
        QString error;
        sqlRows(server.dataFile(),
                QStringLiteral("INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledName, Incoming, "
                               "Answered, \"New\", CallDate, CallEnd) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                    QString::number(kWaiting) +
                    QStringLiteral(") SELECT i, printf('030%07d', i), 'Иван Петров', '5551', 'Office', 1, 1, 1, "
                                   "strftime('%Y-%m-%dT%H:%M:%S', '2024-03-07 08:00:00', printf('-%d seconds', i)), "
                                   "strftime('%Y-%m-%dT%H:%M:%S', '2024-03-07 08:00:30', printf('-%d seconds', i)) "
                                   "FROM n"),
                &error, QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        basCalindo::SaveRegSetting(kSettingsSection, "LastCall", "20240101000000");
    }));
    const QString data = client.dataFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == kWaiting; }, 10 * kWaitMs))
        << readCalls(data).rows;
    const ClientCall stored = readCalls(data);
    EXPECT_EQ(stored.callers.first(), QStringLiteral("030%1").arg(kWaiting, 7, 10, QLatin1Char('0')));
    EXPECT_EQ(stored.callerId, "0300000001");
    EXPECT_EQ(stored.callerName, QString::fromUtf8("Иван Петров"));
    // The client's last call is the newest replayed one, not the time it stored it: had the link broken off
    // meanwhile, the next login would have brought the rest.
    QString lastCall;
    client.settings([&] { lastCall = basCalindo::GetRegSetting(kSettingsSection, "LastCall", "").toString(); });
    EXPECT_EQ(lastCall, "20240307075959");
    // Still linked: a call now comes through.
    const QString call = offer(server, "0309999999", "Erika");
    ASSERT_FALSE(call.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(data).callerId == "0309999999"; }, kWaitMs))
        << client.logText().right(2000).toStdString();
}

} // namespace
