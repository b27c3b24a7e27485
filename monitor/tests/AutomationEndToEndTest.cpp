// The installed program running offscreen on a bus of the test's own, driven by gdbus as any outside
// program would: a client's call with its events, the stored row it leaves, and a line call's three events.

#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/RequiredTool.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One stored call as these checks see it: its caller id, whether it was answered and whether it
// has ended.
struct Row
{
    QString callerId;
    bool answered = false;
    bool ended = false;
};

// Reads every row of the Calls table in CallID order, so index 0 is the first call stored; a
// nonzero Answered counts as answered and any non-null CallEnd as ended.
QList<Row> storedRows(const QString& file)
{
    QList<Row> rows;
    for (const QVariantList& row : sqlRows(file, "SELECT CallerID, Answered, CallEnd FROM Calls ORDER BY CallID"))
        rows << Row{row.value(0).toString(), row.value(1).toInt() != 0, !row.value(2).isNull()};
    return rows;
}

class AutomationEndToEnd : public ::testing::Test
{
protected:
    // Every check runs before the program's environment is pointed at the private bus, so neither
    // the program nor gdbus can reach a session bus other than the test's own.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(run.env.value("XDG_RUNTIME_DIR")).isDir());
        ASSERT_TRUE(bus.isValid());
        CALINDO_REQUIRE_TOOL("gdbus", "libglib2.0-bin");
        run.env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }
    // gdbus monitor never exits by itself, so it is killed here and given up to ten seconds to
    // finish.
    void TearDown() override
    {
        if (watcher.state() != QProcess::NotRunning) {
            watcher.kill();
            watcher.waitForFinished(10000);
        }
    }
    // The member names and arguments of the events gdbus monitor has seen, e.g. "evtIncomingCall (3,)".
    QStringList events()
    {
        // Output is appended to `seen` and the whole of it is parsed again, so each call returns
        // every event seen since the watcher started, in order, not only the new ones.
        seen += QString::fromUtf8(watcher.readAllStandardOutput());
        QStringList found;
        // Captures the member name and its argument tuple that follow the interface name, e.g.
        // "evtCallAnswered (7,)".
        static const QRegularExpression event("com\\.veloran\\.Calindo\\.Application\\.(evt\\w+ \\(.*\\))");
        for (const QString& line : seen.split('\n')) {
            const QRegularExpressionMatch m = event.match(line);
            if (m.hasMatch())
                found << m.captured(1);
        }
        return found;
    }
    // The space after the name keeps a short name from matching longer ones: "^evtCall " does not
    // match "evtCallAnswered (7,)".
    QStringList eventsNamed(const QString& name) { return events().filter(QRegularExpression("^" + name + " ")); }

    TempHome home;
    PrivateBus bus;
    MonitorRun run{home.path()};
    // gdbus monitor, following the program's events.
    QProcess watcher;
    QString seen;
};

TEST_F(AutomationEndToEnd, GdbusClientFollowsAndDrivesTheRunningProgram)
{
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");

    watcher.setProcessEnvironment(run.env);
    // Started before the program, so the watcher is already running when the program's first
    // events go out.
    watcher.start("gdbus", {"monitor", "--session", "--dest", "com.veloran.Calindo"});
    ASSERT_TRUE(watcher.waitForStarted());
    // The program's stderr goes to the test's own output, while its stdout stays readable through
    // the process.
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_TRUE(run.waitForAutomation(bus));
    // gdbus monitor follows the program's events once it has subscribed to them, which it does in its own time:
    // a line the program logs comes as an event once it has, so lines are logged until one comes.
    int probes = 0;
    // Each probe carries its own number, so the log lines are never identical; the wait ends once
    // any of them has come back as an evtLog event.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!eventsNamed("evtLog").filter("watcher ready").isEmpty())
                return true;
            int exitCode = 0;
            run.automation("Log", {QStringLiteral("watcher ready %1").arg(++probes)}, &exitCode);
            return false;
        },
        20000))
        << seen.toStdString();

    const QString shown =
        run.automation("ShowIncomingCall", {"Client.Device", "0301234567", "Erika Muster", "5551", "Office"});
    // gdbus prints the method's reply as a tuple, here the single value 0.
    EXPECT_EQ(shown, "(0,)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eventsNamed("evtIncomingCall").isEmpty(); }, 20000))
        << seen.toStdString();
    const QStringList before = events();
    const int incomingAt = before.indexOf(QRegularExpression("^evtIncomingCall .*"));
    // Greater than zero, not just found, so that the line before it can be read; the probes' own
    // log lines always come earlier.
    ASSERT_GT(incomingAt, 0);
    // The call's own log line comes right before its event.
    EXPECT_TRUE(before.at(incomingAt - 1).startsWith("evtLog ") && !before.at(incomingAt - 1).contains("watcher ready"))
        << before.join('\n').toStdString();
    // Takes the number out of a reply like "(42,)" or "(-3,)"; this is the identifier the later
    // events must carry.
    const QString id = QRegularExpression("\\((-?\\d+),\\)").match(before.at(incomingAt)).captured(1);
    ASSERT_FALSE(id.isEmpty());

    const QString info = run.automation("GetCallByID", {id});
    EXPECT_TRUE(info.contains("'CallerID': <'0301234567'>")) << info.toStdString();
    EXPECT_TRUE(info.contains("'CallerName': <'Erika Muster'>")) << info.toStdString();

    EXPECT_EQ(run.automation("SetCallAnswered", {"0"}), "(true,)");
    EXPECT_EQ(run.automation("SetCallDisconnected", {"0"}), "(true,)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eventsNamed("evtCallDisconnected").isEmpty(); }, 20000));
    // The events name the call by the identifier its incoming event carried, not by the argument
    // passed to the method.
    EXPECT_EQ(eventsNamed("evtCallAnswered"), QStringList{"evtCallAnswered (" + id + ",)"});
    EXPECT_EQ(eventsNamed("evtCallDisconnected"), QStringList{"evtCallDisconnected (" + id + ",)"});
    const QString data = home.dataDir() + "data.mdb";
    QList<Row> rows = storedRows(data);
    // Only the client's call has been stored so far.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).callerId, "0301234567");
    EXPECT_TRUE(rows.at(0).answered);
    EXPECT_TRUE(rows.at(0).ended);

    // A line call: offered, answered and ended, three events with one identifier.
    const QString call = run.tapisim({"offer", "--line", "0", "--from", "0307654321", "--name", "Max", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    // The second incoming event is the line call's; the client's call was the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsNamed("evtIncomingCall").size() == 2; }, 30000));
    run.tapisim({"connect", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsNamed("evtCallAnswered").size() == 2; }, 30000));
    run.tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventsNamed("evtCallDisconnected").size() == 2; }, 30000));
    // The line call's identifier must differ from the client call's, and its answer and end events
    // must both carry it.
    const QString lineId =
        QRegularExpression("\\((-?\\d+),\\)").match(eventsNamed("evtIncomingCall").at(1)).captured(1);
    EXPECT_NE(lineId, id);
    EXPECT_EQ(eventsNamed("evtCallAnswered").at(1), "evtCallAnswered (" + lineId + ",)");
    EXPECT_EQ(eventsNamed("evtCallDisconnected").at(1), "evtCallDisconnected (" + lineId + ",)");

    // No such call: an error, and nothing stored for it.
    int exitCode = 0;
    // The error comes back through gdbus as a nonzero exit code, with the error's name in the
    // output.
    const QString missing = run.automation("SetCallAnswered", {"999999"}, &exitCode);
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(missing.contains("com.veloran.Calindo.Error.NoSuchCall")) << missing.toStdString();
    rows = storedRows(data);
    // Still two rows, the client's call and the line call: the failed call stored nothing.
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

TEST_F(AutomationEndToEnd, ABusThatGoesAwayIsSaidInTheLogAndTheProgramRunsOn)
{
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");
    // Update checks are switched off and logging on, so that protocol.log is written; the hives
    // are then closed before the program starts.
    basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    registry::closeHives();
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_TRUE(run.waitForAutomation(bus));

    // Takes the session bus away while the program is running; the program must say so in its log
    // and keep on running.
    bus.stop();
    const auto log = [&] {
        QFile f(home.dataDir() + "protocol.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log().contains("Automation API not available any more: the session bus has gone."); }, 30000))
        << log().toStdString();
    // The lines are still monitored.
    run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    // A new offered call still being stored shows that the line is monitored after the bus has
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedCalls(home.dataDir() + "data.mdb").size() == 1; }, 30000));
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace
