// Two installed programs, each with a home and runtime folder of its own: one is the call server with a
// simulated line, the other its client through the server link. A call offered on the server's line is
// stored by the client with its number and name, and its answer and end follow.
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

constexpr int kWaitMs = 60000;

struct ClientCall
{
    int rows = 0;
    QStringList callers;
    QString callerId, callerName, calledId;
    bool answered = false;
    bool ended = false;
};

ClientCall readCalls(const QString& file)
{
    ClientCall result;
    const QString name = QStringLiteral("e2e-client-calls");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT CallerID, CallerName, CalledID, Answered, CallEnd FROM Calls ORDER BY CallID")) {
                while (q.next()) {
                    ++result.rows;
                    result.callerId = q.value(0).toString();
                    result.callers << result.callerId;
                    result.callerName = q.value(1).toString();
                    result.calledId = q.value(2).toString();
                    result.answered = q.value(3).toInt() != 0;
                    result.ended = !q.value(4).isNull();
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// One installed program: its home, runtime folder and process.
struct Instance
{
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess program;

    Instance()
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    ~Instance()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
    // Runs `write` with the settings store pointed at this home.
    void settings(const std::function<void()>& write)
    {
        const QByteArray previous = qgetenv("CALINDO_HOME");
        qputenv("CALINDO_HOME", home.path().toLocal8Bit());
        write();
        qputenv("CALINDO_HOME", previous);
    }
    bool install()
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(testpaths::program("calindo-install"), {});
        return p.waitForFinished(kWaitMs) && p.exitCode() == 0;
    }
    void start()
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(testpaths::program("calindo"), {});
    }
    QString logText() const
    {
        QFile f(home.path() + "/data/protocol.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString tapisim(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(testpaths::program("calindo-tapisim"),
                   QStringList{"--pid", QString::number(program.processId())} + arguments);
        EXPECT_TRUE(tool.waitForFinished(20000));
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
};

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

TEST(TwoCalindoEndToEnd, ACallOnTheServersLineReachesTheClient)
{
    Instance server;
    Instance client;
    ASSERT_TRUE(server.home.isValid() && client.home.isValid());
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(server.install());
    ASSERT_TRUE(client.install());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    server.settings([&] {
        SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
        SaveRegSetting("Options", "ConnectOnStart", "1");
        SaveRegSetting("Options\\Server", "Enabled", "1");
        SaveRegSetting("Options\\Server", "Port", QString::number(port));
        SaveRegSetting("Options\\Server", "Pass", "pw", true);
        SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        SaveRegSetting("", "Log", "1");
    });
    client.settings([&] {
        const QString link = basCalindoServerConnection::kSettingsSection;
        SaveRegSetting(link, "Enabled", "1");
        SaveRegSetting(link, "Server", "127.0.0.1");
        SaveRegSetting(link, "Port", QString::number(port));
        SaveRegSetting(link, "Password", "pw", true);
        SaveRegSetting("Options", "ConnectOnStart", "1");
        SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        SaveRegSetting("", "Log", "1");
    });

    server.start();
    ASSERT_TRUE(server.program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return server.program.state() == QProcess::NotRunning ||
                   (QFileInfo::exists(
                        server.runtime.path() + "/calindo/" +
                        QFileInfo(TapiControlServer::socketPathFor(server.program.processId())).fileName()) &&
                    server.tapisim({"lines"}).contains(firstLine + "\topen"));
        },
        kWaitMs));
    ASSERT_EQ(server.program.state(), QProcess::Running);

    client.start();
    ASSERT_TRUE(client.program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kWaitMs))
        << client.logText().toStdString();

    const QString call =
        server.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = client.home.path() + "/data/data.mdb";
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
    EXPECT_EQ(client.program.state(), QProcess::Running);
    EXPECT_EQ(server.program.state(), QProcess::Running);

    // A call the client missed while it was not running comes with its next login, through the main
    // window's calls database and call handling.
    client.program.kill();
    ASSERT_TRUE(client.program.waitForFinished(kWaitMs));
    QTest::qWait(1100); // the replay starts at the client's last call, to the second
    const QString missed =
        server.tapisim({"offer", "--line", "0", "--from", "0307654321", "--name", "Max", "--to", "5551"});
    ASSERT_FALSE(missed.isEmpty());
    server.tapisim({"idle", "--call", missed});
    client.start();
    ASSERT_TRUE(client.program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).callers.contains("0307654321"); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_TRUE(client.logText().contains("Received old call: on"));
    EXPECT_EQ(client.program.state(), QProcess::Running);
}

} // namespace
