// A Calindo that monitors a line of its own and is also linked to a call server: when the server goes away, the
// link is lost but its own line stays monitored, so a call there is stored and pops up as before; and the same when
// the server is away as the client starts, until the server comes and the link with it.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "plugins/serverlink/tests/TwoCalindo.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace twocalindo;

namespace {

// A call on the client's own line, with the link away: stored, and its popup shown.
void expectOwnLineCallStoredAndShown(Instance& client)
{
    ASSERT_FALSE(client.tapisim({"offer", "--line", "0", "--from", "0309876543", "--to", "5551"}).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(client.dataFile()).callers.contains("0309876543"); }, kWaitMs))
        << client.logText().toStdString();
    const QRegularExpression popup("calindo: popup shown\t[^\n]*0309876543");
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.errorText().contains(popup); }, kWaitMs))
        << client.errorText().toStdString();
}

} // namespace

TEST(LinkAwayEndToEnd, WithTheCallServerAwayACallOnTheClientsOwnLineIsStoredAndPopsUp)
{
    Instance server;
    Instance client;
    client.env.insert("CALINDO_POPUP_TRACE", "1");
    const QString ownLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client, [&] {
        basCalindo::SaveRegSetting("Options\\Devices\\" + ownLine, "Monitor", "1");
        basCalindo::SaveRegSetting("Options", "AutoHide", "0");
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.lineOpen(ownLine); }, kWaitMs))
        << client.tapisim({"lines"}).toStdString();

    server.monitor.kill();
    ASSERT_TRUE(server.monitor.waitForFinished(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Calindo Server was stopped"); }, kWaitMs))
        << client.logText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.logText().contains("Auto-Reconnect timer started. Trying to reconnect to server"); },
        kWaitMs))
        << client.logText().toStdString();
    EXPECT_TRUE(client.tapisim({"lines"}).contains(ownLine + "\topen"))
        << "the own line stays monitored: " << client.tapisim({"lines"}).toStdString();

    ASSERT_NO_FATAL_FAILURE(expectOwnLineCallStoredAndShown(client));
    EXPECT_FALSE(client.logText().contains("Stopping Calindo monitor")) << client.logText().toStdString();
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

TEST(LinkAwayEndToEnd, StartedWhileTheCallServerIsAwayTheClientMonitorsItsOwnLineAndLinksWhenTheServerComes)
{
    Instance server;
    Instance client;
    client.env.insert("CALINDO_POPUP_TRACE", "1");
    const QString ownLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_NO_FATAL_FAILURE(installLinked(server, client, [&] {
        basCalindo::SaveRegSetting("Options\\Devices\\" + ownLine, "Monitor", "1");
        basCalindo::SaveRegSetting("Options", "AutoHide", "0");
    }));

    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.logText().contains("Auto-Reconnect timer started. Trying to reconnect to server"); },
        kWaitMs))
        << client.logText().toStdString();
    // The start went on at once; the link, refused in the background, is away.
    const QString log = client.logText();
    EXPECT_GE(log.indexOf("Monitoring started"), 0) << log.toStdString();
    EXPECT_LT(log.indexOf("Monitoring started"), log.indexOf("was refused")) << log.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.lineOpen(ownLine); }, kWaitMs))
        << client.tapisim({"lines"}).toStdString();

    ASSERT_NO_FATAL_FAILURE(expectOwnLineCallStoredAndShown(client));

    ASSERT_EQ(server.startMonitor(ownLine), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kRelinkWaitMs))
        << client.logText().toStdString();
    EXPECT_EQ(client.logText().count("Starting Calindo monitor"), 1) << client.logText().toStdString();
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}
