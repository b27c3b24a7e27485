#include "plugins/serverlink/tests/TwoCalindo.h"

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "testsupport/TestPaths.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace twocalindo {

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

Instance::Instance(const QString& platform)
{
    env = QProcessEnvironment::systemEnvironment();
    env.insert("CALINDO_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", platform);
    // Both programs take the automation API's name: each on a bus of its own.
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
}

Instance::~Instance()
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(10000);
    }
}

void Instance::settings(const std::function<void()>& write)
{
    const QByteArray previous = qgetenv("CALINDO_HOME");
    qputenv("CALINDO_HOME", home.path().toLocal8Bit());
    write();
    qputenv("CALINDO_HOME", previous);
}

bool Instance::install()
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(testpaths::program("calindo-install"), {});
    return p.waitForFinished(kWaitMs) && p.exitCode() == 0;
}

void Instance::start()
{
    program.setProcessEnvironment(env);
    program.start(testpaths::program("calindo"), {});
}

QString Instance::logText() const
{
    QFile f(home.path() + "/data/protocol.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Instance::errorText()
{
    errors += QString::fromUtf8(program.readAllStandardError());
    return errors;
}

QString Instance::tapisim(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(testpaths::program("calindo-tapisim"),
               QStringList{"--pid", QString::number(program.processId())} + arguments);
    EXPECT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString();
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

bool Instance::waitForAutomation()
{
    QDBusConnection probe = bus.connect();
    return QTest::qWaitFor(
               [&] {
                   return program.state() == QProcess::NotRunning ||
                          probe.interface()->isServiceRegistered(QStringLiteral("com.veloran.Calindo")).value();
               },
               kWaitMs) &&
           program.state() == QProcess::Running;
}

QString Instance::automation(const QString& member, const QStringList& arguments, int* exitCode)
{
    QProcess gdbus;
    gdbus.setProcessEnvironment(env);
    gdbus.start(QStringLiteral("gdbus"),
                QStringList{"call", "--session", "--dest", "com.veloran.Calindo", "--object-path", "/Application",
                            "--method", "com.veloran.Calindo.Application." + member} +
                    arguments);
    EXPECT_TRUE(gdbus.waitForFinished(20000)) << member.toStdString();
    if (exitCode)
        *exitCode = gdbus.exitCode();
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
}

namespace {

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

void startLinked(Instance& server, Instance& client, const std::function<void()>& clientSettings)
{
    ASSERT_TRUE(server.home.isValid() && client.home.isValid());
    ASSERT_TRUE(server.bus.isValid() && client.bus.isValid());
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
        if (clientSettings)
            clientSettings();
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
        kWaitMs))
        << server.errorText().toStdString();
    ASSERT_EQ(server.program.state(), QProcess::Running) << server.errorText().toStdString();

    client.start();
    ASSERT_TRUE(client.program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kWaitMs))
        << client.logText().toStdString() << "\n---\n"
        << client.errorText().toStdString();
}

} // namespace twocalindo
