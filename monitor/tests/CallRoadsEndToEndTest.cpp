// The installed program running offscreen, driven from outside through the TAPI simulator's tool: an offered
// call that is answered and ends leaves its row in data.mdb.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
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

// Reads data.mdb through a connection of its own, as another program would.
StoredCall readCalls(const QString& file)
{
    StoredCall result;
    const QString name = QStringLiteral("e2e-calls");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT CallerID, CalledID, Answered, CallEnd, CallDuration FROM Calls ORDER BY CallID")) {
                while (q.next()) {
                    ++result.rows;
                    result.callerId = q.value(0).toString();
                    result.calledId = q.value(1).toString();
                    result.answered = q.value(2).toInt() != 0;
                    result.ended = !q.value(3).isNull();
                    result.duration = q.value(4);
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

class CallRoadsEndToEnd : public ::testing::Test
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

    // Runs calindo-tapisim against the program; its standard output.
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

    // Installs into the home and ticks the first line for monitoring at start.
    void install()
    {
        QProcess installer;
        installer.setProcessEnvironment(env);
        installer.start(testpaths::program("calindo-install"), {});
        ASSERT_TRUE(installer.waitForFinished(60000));
        ASSERT_EQ(installer.exitCode(), 0) << installer.readAllStandardError().toStdString();
        firstLine = SimDeviceConfig::defaults().lines.at(0).name;
        SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
        SaveRegSetting("Options", "ConnectOnStart", "1");
        SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    }

    // The control socket of the running program.
    QString controlSocket() const
    {
        return runtime.path() + "/calindo/" +
               QFileInfo(TapiControlServer::socketPathFor(program.processId())).fileName();
    }

    // Starts the program and waits until it monitors the first line.
    void start()
    {
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(testpaths::program("calindo"), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFileInfo::exists(controlSocket()) || program.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(program.state(), QProcess::Running);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tapisim({"lines"}).contains(firstLine + "\topen"); }, 60000))
            << tapisim({"lines"}).toStdString();
    }

    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess program;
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

// A port nobody listens on now: the server's port box takes no 0.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// "ok" when the file passes SQLite's check of its whole structure.
QString integrityCheck(const QString& file)
{
    QString result;
    const QString name = QStringLiteral("e2e-integrity");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("PRAGMA integrity_check") && q.next())
                result = q.value(0).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

TEST_F(CallRoadsEndToEnd, OfferedAnsweredAndEndedCallLeavesItsRowWithItsDuration)
{
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    // The first line is monitored and monitoring starts with the program.
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    // No test asks the maker's update server.
    SaveRegSetting(QString(), "Look4Update", "0");

    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString socket =
        runtime.path() + "/calindo/" + QFileInfo(TapiControlServer::socketPathFor(program.processId())).fileName();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(socket) || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(program.state(), QProcess::Running);
    // Monitoring has opened the first line once the window's load has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tapisim({"lines"}).contains(firstLine + "\topen"); }, 60000))
        << tapisim({"lines"}).toStdString();

    const QString call = tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == 1; }, 30000));
    tapisim({"connect", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).answered; }, 30000));
    tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).ended; }, 30000));

    const StoredCall stored = readCalls(data);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_TRUE(stored.answered);
    EXPECT_FALSE(stored.duration.isNull());
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(CallRoadsEndToEnd, CallHeardByAClientSurvivesTheProgramBeingKilled)
{
    install();
    const quint16 port = freePort();
    SaveRegSetting("Options\\Server", "Enabled", "1");
    SaveRegSetting("Options\\Server", "Port", QString::number(port));
    SaveRegSetting("Options\\Server", "Pass", "secret", true);
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", "").toString();
    start();

    ServerClient client;
    ASSERT_TRUE(client.logIn(port, "secret", version));
    const QString call = tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const auto heard = client.waitFor("incomingcall");
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->field(2), "0301234567");
    // No chance to finish anything: the process ends the moment the client has the call.
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));

    start();
    const QString data = home.dataDir() + "data.mdb";
    const StoredCall stored = readCalls(data);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_EQ(integrityCheck(data), "ok");
}

class QuitSignal : public CallRoadsEndToEnd, public ::testing::WithParamInterface<int>
{
};

TEST_P(QuitSignal, EndsTheProgramCleanlyAndRemovesItsControlSocket)
{
    install();
    start();
    const QString socket = controlSocket();
    ASSERT_TRUE(QFileInfo::exists(socket));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), GetParam()), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
