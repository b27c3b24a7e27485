// The installed program running offscreen on a bus of the test's own, driven by gdbus as any outside
// program would: a client's call with its events, the stored row it leaves, and a line call's three events.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

struct Row
{
    QString callerId;
    bool answered = false;
    bool ended = false;
};

QList<Row> storedRows(const QString& file)
{
    QList<Row> rows;
    const QString name = QStringLiteral("e2e-automation");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT CallerID, Answered, CallEnd FROM Calls ORDER BY CallID"))
                while (q.next())
                    rows << Row{q.value(0).toString(), q.value(1).toInt() != 0, !q.value(2).isNull()};
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

class AutomationEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(bus.isValid());
        if (QStandardPaths::findExecutable("gdbus").isEmpty())
            GTEST_SKIP() << "gdbus (libglib2.0-bin) is not installed";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }
    void TearDown() override
    {
        for (QProcess* p : {&program, &monitor}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }
    QString run(const QString& tool, const QStringList& arguments, int* exitCode = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(tool, arguments);
        EXPECT_TRUE(process.waitForFinished(20000));
        if (exitCode)
            *exitCode = process.exitCode();
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    }
    // gdbus call of a member of /Application.
    QString api(const QString& member, const QStringList& arguments, int* exitCode = nullptr)
    {
        return run("gdbus",
                   QStringList{"call", "--session", "--dest", "com.veloran.Calindo", "--object-path", "/Application",
                               "--method", "com.veloran.Calindo.Application." + member} +
                       arguments,
                   exitCode);
    }
    QString tapisim(const QStringList& arguments)
    {
        return run(testpaths::program("calindo-tapisim"),
                   QStringList{"--pid", QString::number(program.processId())} + arguments);
    }
    // The member names and arguments of the events gdbus monitor has seen, e.g. "evtIncomingCall (3,)".
    QStringList events()
    {
        seen += QString::fromUtf8(monitor.readAllStandardOutput());
        QStringList found;
        static const QRegularExpression event("com\\.veloran\\.Calindo\\.Application\\.(evt\\w+ \\(.*\\))");
        for (const QString& line : seen.split('\n')) {
            const QRegularExpressionMatch m = event.match(line);
            if (m.hasMatch())
                found << m.captured(1);
        }
        return found;
    }
    QStringList eventsNamed(const QString& name) { return events().filter(QRegularExpression("^" + name + " ")); }

    TempHome home;
    QTemporaryDir runtime;
    PrivateBus bus;
    QProcessEnvironment env;
    QProcess program;
    QProcess monitor;
    QString seen;
};

TEST_F(AutomationEndToEnd, GdbusClientFollowsAndDrivesTheRunningProgram)
{
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const SimDeviceConfig lines = SimDeviceConfig::defaults();
    SaveRegSetting("Options\\Devices\\" + lines.lines.at(0).name, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");

    monitor.setProcessEnvironment(env);
    monitor.start("gdbus", {"monitor", "--session", "--dest", "com.veloran.Calindo"});
    ASSERT_TRUE(monitor.waitForStarted());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    QDBusConnection probe = bus.connect();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return probe.interface()->isServiceRegistered("com.veloran.Calindo").value() ||
                   program.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_EQ(program.state(), QProcess::Running);
    const QString line = lines.lines.at(0).name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tapisim({"lines"}).contains(line + "\topen"); }, 60000))
        << tapisim({"lines"}).toStdString();
    // gdbus monitor follows the name's owner once it has one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events().isEmpty() || seen.contains("owned by"); }, 20000));
    QTest::qWait(500);

    const QString shown = api("ShowIncomingCall", {"Client.Device", "0301234567", "Erika Muster", "5551", "Office"});
    EXPECT_EQ(shown, "(0,)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eventsNamed("evtIncomingCall").isEmpty(); }, 20000))
        << seen.toStdString();
    const QStringList before = events();
    const int incomingAt = before.indexOf(QRegularExpression("^evtIncomingCall .*"));
    ASSERT_GT(incomingAt, 0);
    EXPECT_TRUE(before.at(incomingAt - 1).startsWith("evtLog ")) << before.join('\n').toStdString();
    const QString id = QRegularExpression("\\((-?\\d+),\\)").match(before.at(incomingAt)).captured(1);
    ASSERT_FALSE(id.isEmpty());

    const QString info = api("GetCallByID", {id});
    EXPECT_TRUE(info.contains("'CallerID': <'0301234567'>")) << info.toStdString();
    EXPECT_TRUE(info.contains("'CallerName': <'Erika Muster'>")) << info.toStdString();

    EXPECT_EQ(api("SetCallAnswered", {"0"}), "(true,)");
    EXPECT_EQ(api("SetCallDisconnected", {"0"}), "(true,)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eventsNamed("evtCallDisconnected").isEmpty(); }, 20000));
    EXPECT_EQ(eventsNamed("evtCallAnswered"), QStringList{"evtCallAnswered (" + id + ",)"});
    EXPECT_EQ(eventsNamed("evtCallDisconnected"), QStringList{"evtCallDisconnected (" + id + ",)"});
    const QString data = home.dataDir() + "data.mdb";
    QList<Row> rows = storedRows(data);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).callerId, "0301234567");
    EXPECT_TRUE(rows.at(0).answered);
    EXPECT_TRUE(rows.at(0).ended);

    // A line call: offered, answered and ended, three events with one identifier.
    const QString call = tapisim({"offer", "--line", "0", "--from", "0307654321", "--name", "Max", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsNamed("evtIncomingCall").size() == 2; }, 30000));
    tapisim({"connect", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsNamed("evtCallAnswered").size() == 2; }, 30000));
    tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsNamed("evtCallDisconnected").size() == 2; }, 30000));
    const QString lineId =
        QRegularExpression("\\((-?\\d+),\\)").match(eventsNamed("evtIncomingCall").at(1)).captured(1);
    EXPECT_NE(lineId, id);
    EXPECT_EQ(eventsNamed("evtCallAnswered").at(1), "evtCallAnswered (" + lineId + ",)");
    EXPECT_EQ(eventsNamed("evtCallDisconnected").at(1), "evtCallDisconnected (" + lineId + ",)");

    // No such call: an error, and nothing stored for it.
    int exitCode = 0;
    const QString missing = api("SetCallAnswered", {"999999"}, &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(missing.contains("com.veloran.Calindo.Error.NoSuchCall")) << missing.toStdString();
    rows = storedRows(data);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
