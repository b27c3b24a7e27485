// The installed program running offscreen with Debug on, driven through the TAPI simulator's tool and a
// loopback client of its call server: the control's event log shares protocol.log, a client's rejectcall ends
// the offered call and its startcall to the second line's number rings that line.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

// The calls in data.mdb as "CallerID>CalledID", read through a connection of its own.
QStringList storedCalls(const QString& file)
{
    QStringList rows;
    const QString name = QStringLiteral("e2e-tapicontrol");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT CallerID, CalledID FROM Calls ORDER BY CallID"))
                while (q.next())
                    rows << q.value(0).toString() + ">" + q.value(1).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class TapiControlEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
    QString tapisim(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(testpaths::program("calindo-tapisim"),
                   QStringList{"--pid", QString::number(program.processId())} + arguments);
        EXPECT_TRUE(tool.waitForFinished(20000));
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                      << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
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
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess program;
};

TEST_F(TapiControlEndToEnd, EventLogRejectAndStartCallOverTheCallServer)
{
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const SimDeviceConfig lines = SimDeviceConfig::defaults();
    for (const SimLineConfig& line : lines.lines)
        SaveRegSetting("Options\\Devices\\" + line.name, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    SaveRegSetting(QString(), "Debug", "1");
    SaveRegSetting(QString(), "Log", "1");
    const quint16 port = freePort();
    SaveRegSetting("Options\\Server", "Port", QString::number(port));
    SaveRegSetting("Options\\Server", "Enabled", "1");

    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString socket =
        runtime.path() + "/calindo/" + QFileInfo(TapiControlServer::socketPathFor(program.processId())).fileName();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(socket) || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(program.state(), QProcess::Running);
    const QString first = lines.lines.at(0).name, second = lines.lines.at(1).name;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QString listed = tapisim({"lines"});
            return listed.contains(first + "\topen") && listed.contains(second + "\topen");
        },
        60000))
        << tapisim({"lines"}).toStdString();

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
    send(client, "listen", {"111;222", "", "e2e-client", "20240307090500", "1.0.0"});

    // An offered call: the control's event lines share protocol.log with the program's own.
    const QString call = tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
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
        [&] { return !tapisim({"calls"}).contains("\tin\toffering") && protocolLog().contains("TapiLineDrop"); },
        30000))
        << tapisim({"calls"}).toStdString();
    EXPECT_FALSE(protocolLog().contains("438")) << protocolLog().toStdString();

    // The client starts a call to the second line's number: it rings there, both ends stored.
    send(client, "startcall", {"500", lines.lines.at(1).addresses.at(0)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tapisim({"calls"}).contains("line 1\tin"); }, 30000))
        << tapisim({"calls"}).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 3; }, 30000))
        << storedCalls(data).join(", ").toStdString();
    EXPECT_TRUE(storedCalls(data).contains("5551>5552")) << storedCalls(data).join(", ").toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
