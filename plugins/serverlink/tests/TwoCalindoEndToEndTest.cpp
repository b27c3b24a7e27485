// Two installed programs, each with a home, runtime folder and session bus of its own: one is the call server
// with a simulated line, the other its client through the server link. A call offered on the server's line is
// stored by the client with its number and name, and its answer and end follow; a call that a program on the
// client's desktop starts through the automation API goes out on the server's line.
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/tests/TwoCalindo.h"
#include "testsupport/RequiredTool.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;
using namespace twocalindo;

namespace {

TEST(TwoCalindoEndToEnd, ACallOnTheServersLineReachesTheClient)
{
    Instance server;
    Instance client;
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client));

    const QString call =
        server.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = client.dataFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == 1; }, kWaitMs)) << client.logText().toStdString();
    server.tapisim({"connect", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).answered; }, kWaitMs))
        << client.logText().toStdString() << "\n---\n"
        << server.logText().toStdString();
    server.tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).ended; }, kWaitMs));

    const ClientCall stored = readCalls(data);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.callerName, "Erika");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
    EXPECT_EQ(server.monitor.state(), QProcess::Running);

    // A call the client missed while it was not running comes with its next login, through the main
    // window's calls database and call handling.
    client.monitor.kill();
    ASSERT_TRUE(client.monitor.waitForFinished(kWaitMs));
    // Offered at once: the replay takes the calls from the second of the client's last call on, that second's too.
    const QString missed =
        server.tapisim({"offer", "--line", "0", "--from", "0307654321", "--name", "Max", "--to", "5551"});
    ASSERT_FALSE(missed.isEmpty());
    server.tapisim({"idle", "--call", missed});
    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).callers.contains("0307654321"); }, kWaitMs))
        << client.logText().toStdString();
    // The replayed call is handled (and stored) before its log line is written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Received old call: on"); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

// Calls the client missed come with its next login and are looked up in its contact database, whose contact has a
// picture: nothing shows a replayed call, so no picture file stays behind, however many calls come.
TEST(TwoCalindoEndToEnd, ReplayedCallsOfAContactWithAPictureLeaveNoPictureBehind)
{
    constexpr int kCalls = 3;
    Instance server;
    Instance client;
    ASSERT_NO_FATAL_FAILURE(installLinked(server, client, [] {
        // Everything the server has stored since then is replayed at the first login.
        SaveRegSetting("", "LastCall", "20200101000000");
        SaveRegSetting("Options", "DataSource", "1");
    }));
    // A contact for each caller: calls of one caller in one second would be taken as one.
    for (int i = 0; i < kCalls; ++i) {
        QString error;
        sqlRows(client.home.path() + "/data/contacts.mdb",
                QStringLiteral("INSERT INTO Contacts (ContactGUID, FirstName, LastName, Picture, TelPrivate) "
                               "VALUES ('c%1', 'Max', 'Muster', X'FFD8FFE000104A464946', '030765432%1')")
                    .arg(i),
                &error, "QSQLITE_BUSY_TIMEOUT=2000");
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    ASSERT_EQ(server.startMonitor(SimDeviceConfig::defaults().lines.at(0).name), "");
    for (int i = 0; i < kCalls; ++i)
        server.tapisim({"idle", "--call", offer(server, QStringLiteral("030765432%1").arg(i), "Max")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(server.dataFile()).rows == kCalls; }, kWaitMs));

    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().count("Received old call: on") == kCalls; }, kWaitMs))
        << client.logText().toStdString();
    const ClientCall stored = readCalls(client.dataFile());
    EXPECT_EQ(stored.rows, kCalls);
    EXPECT_EQ(stored.callerName, "Max Muster");

    // The program's private folder for temporary files, in its runtime folder.
    QStringList left;
    const QDir runtime(client.env.value("XDG_RUNTIME_DIR") + "/calindo");
    for (const QString& folder : runtime.entryList({"tmp-*"}, QDir::Dirs))
        left << QDir(runtime.filePath(folder)).entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

// A caller's number with a digit of another script reaches the client with that digit, is stored with it and is
// named after nobody whose number lacks it.
TEST(TwoCalindoEndToEnd, ADigitOfAnotherScriptReachesTheClientAndCounts)
{
    Instance server;
    Instance client;
    client.env.insert("CALINDO_POPUP_TRACE", "1");
    ASSERT_NO_FATAL_FAILURE(installLinked(server, client, [] {
        SaveRegSetting("Options", "DataSource", "1");
        SaveRegSetting("Options", "CountryCode", "49");
    }));
    QString error;
    sqlRows(client.home.path() + "/data/contacts.mdb",
            "INSERT INTO Contacts (ContactGUID, FirstName, LastName, TelPrivate) "
            "VALUES ('e1', 'Erika', 'Mustermann', '030 1234567')",
            &error, "QSQLITE_BUSY_TIMEOUT=2000");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(server.startMonitor(SimDeviceConfig::defaults().lines.at(0).name), "");
    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kWaitMs))
        << client.logText().toStdString();

    // Nobody's number in Arabic-Indic digits; then Erika's with one such digit more.
    const QStringList callers{QString::fromUtf16(u"\u0660\u0664\u0660\u0667\u0666\u0665\u0664\u0663\u0662\u0661"),
                              QString::fromUtf16(u"0301234567\u0660")};
    for (const QString& caller : callers) {
        const qsizetype shown = client.errorText().count("calindo: popup shown\t");
        const QString call = server.tapisim({"offer", "--line", "0", "--from", caller, "--to", "5551"});
        ASSERT_FALSE(call.isEmpty());
        // The popup shows once the client's lookup has had its turn.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return client.errorText().count("calindo: popup shown\t") > shown; }, kWaitMs))
            << client.logText().toStdString();
        server.tapisim({"idle", "--call", call});
    }
    QStringList stored;
    for (const QVariantList& row : sqlRows(client.dataFile(), "SELECT CallerID, CallerName FROM Calls ORDER BY CallID"))
        stored << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString();
    QStringList expected;
    for (const QString& caller : callers)
        expected << caller + QLatin1Char('|');
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

TEST(TwoCalindoEndToEnd, AStartCallOnTheClientsBusDialsOnTheServersLine)
{
    CALINDO_REQUIRE_TOOL("gdbus", "libglib2.0-bin");
    Instance server;
    Instance client;
    // The client places its calls through the server link.
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client, [] {
        basCalindo::SaveRegSetting("Options", "OutgoingDevice", basCalindoServerConnection::kProgId);
    }));
    ASSERT_TRUE(client.waitForAutomation(client.bus)) << client.errorText().toStdString();

    int exitCode = -1;
    EXPECT_EQ(client.automation("StartCall", {"030 / 98 76-5"}, &exitCode), "(true,)");
    EXPECT_EQ(exitCode, 0);
    // The server dials the number as the client reduced it, on its own outgoing device: its first line.
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    const QString dialled = "Starting outgoing call on device 0=" + firstLine + ": 03098765";
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.logText().contains(dialled); }, kWaitMs))
        << server.logText().toStdString() << "\n---\n"
        << client.logText().toStdString();
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
    EXPECT_EQ(server.monitor.state(), QProcess::Running);
}

} // namespace
