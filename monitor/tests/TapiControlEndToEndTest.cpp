// The installed program running offscreen with Debug on, driven through the TAPI simulator's tool and a
// loopback client of its call server: the control's event log shares protocol.log, a client's rejectcall ends
// the offered call and its startcall to the second line's number rings that line.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/ReservedPort.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

class TapiControlEndToEnd : public ::testing::Test
{
protected:
    QString protocolLog() const
    {
        QFile f(home.dataDir() + "protocol.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void send(QTcpSocket& client, const QString& word, const QStringList& fields)
    {
        client.write(ProtocolMessage(word, fields).encode());
        ASSERT_TRUE(client.waitForBytesWritten(5000));
    }

    TempHome home;
    MonitorRun run{home.path()};
};

TEST_F(TapiControlEndToEnd, EventLogRejectAndStartCallOverTheCallServer)
{
    const SimDeviceConfig lines = SimDeviceConfig::defaults();
    QStringList names;
    for (const SimLineConfig& line : lines.lines)
        names << line.name;
    ASSERT_EQ(run.installMonitoring(names), "");
    SaveRegSetting(QString(), "Debug", "1");
    SaveRegSetting(QString(), "Log", "1");
    const ReservedPort serverPort;
    ASSERT_NE(serverPort.port(), 0);
    const quint16 port = serverPort.port();
    run.serveCalls(port, "secret");

    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startProgram(), "");
    const QString first = lines.lines.at(0).name, second = lines.lines.at(1).name;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QString listed = run.tryTapisim({"lines"});
            return listed.contains(first + "\topen") && listed.contains(second + "\topen");
        },
        60000))
        << run.tapisim({"lines"}).toStdString();

    QTcpSocket client;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            client.connectToHost(QHostAddress::LocalHost, port);
            if (client.waitForConnected(1000))
                return true;
            client.abort();
            return false;
        },
        30000));
    send(client, "listen", {"111;222", "secret", "e2e-client", "20240307090500", "1.0.0"});

    // An offered call: the control's event lines share protocol.log with the program's own.
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return protocolLog().contains(";OnCallState;0;"); }, 30000));
    for (const QString& row : protocolLog().split("\r\n")) {
        if (row.contains(";OnCallState;")) {
            EXPECT_EQ(row.count(';'), 37) << row.toStdString();
        }
    }

    // The client rejects it: answered and dropped, nothing the control lacks.
    send(client, "rejectcall", {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A look that failed shows nothing, and so no call either: it counts for nothing.
            QString failure;
            const QString calls = run.tryTapisim({"calls"}, &failure);
            return failure.isEmpty() && !calls.contains("\tin\toffering") && protocolLog().contains("TapiLineDrop");
        },
        30000))
        << run.tapisim({"calls"}).toStdString();
    EXPECT_FALSE(protocolLog().contains("438")) << protocolLog().toStdString();

    // The client starts a call to the second line's number: it rings there, both ends stored.
    send(client, "startcall", {"500", lines.lines.at(1).addresses.at(0)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.tryTapisim({"calls"}).contains("line 1\tin"); }, 30000))
        << run.tapisim({"calls"}).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 3; }, 30000))
        << storedCalls(data).join(", ").toStdString();
    EXPECT_TRUE(storedCalls(data).contains("5551>5552")) << storedCalls(data).join(", ").toStdString();
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace
