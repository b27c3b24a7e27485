// Standby and wake-up on the real main window, with a logind of the test's own: the monitor stops before the
// PC sleeps and starts again after the wake-up, the sleep lock is held only while monitoring runs, and a
// notice that does not come from logind changes nothing.

#include "monitor/links/PagesLink.h"
#include "monitor/standby/MainFormStandby.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "monitor/tests/StandbyTestSupport.h"
#include "testsupport/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <functional>

using basCalindo::SaveRegSetting;

namespace {

// The tray icon's removals and additions.
class TrayRecorder : public NullPagesLink
{
public:
    void ShowHideTrayIcon(MainForm&, bool show) override { calls << (show ? "show" : "hide"); }
    QStringList calls;
};

class StandbyTest : public CallRoadsScenarioTest
{
protected:
    void SetUp() override
    {
        CallRoadsScenarioTest::SetUp();
        ASSERT_TRUE(system.isValid());
        ASSERT_TRUE(session.isValid());
        logind = std::make_unique<FakeLogind>(system.connect());
        ASSERT_TRUE(logind->registered());
        standby = std::make_shared<MainFormStandby>(system.connect(), session.connect());
        links.standby = standby;
        links.pages = tray;
    }
    void TearDown() override
    {
        CallRoadsScenarioTest::TearDown();
        links.standby = std::make_shared<NullStandbyLink>();
        standby.reset();
        logind.reset();
    }

    bool lockHeld()
    {
        return pumpUntil([this] { return logind->inhibitorHeld(); });
    }
    bool lockFree()
    {
        return pumpUntil([this] { return !logind->inhibitorHeld(); });
    }
    int linesWith(const QString& text) const { return logWith(text).size(); }

    PrivateBus system;
    PrivateBus session;
    std::unique_ptr<FakeLogind> logind;
    std::shared_ptr<MainFormStandby> standby;
    std::shared_ptr<TrayRecorder> tray = std::make_shared<TrayRecorder>();
};

TEST_F(StandbyTest, SleepAndWakeStopAndRestartTheMonitorAndTheNextCallIsStored)
{
    SaveRegSetting("Options", "SleepOnStartup", "0");
    MainForm& f = monitoring();
    ASSERT_TRUE(lockHeld());
    EXPECT_EQ(logind->requests.value(0), "sleep Calindo Stops the call monitor before the PC sleeps delay");

    const int before = logEntries().size();
    logind->announce(true);
    ASSERT_TRUE(pumpUntil([&] { return !f.Active(); }));
    EXPECT_TRUE(standby->bStoppedForStandby);
    // Stopped, the program lets the PC sleep.
    EXPECT_TRUE(lockFree());

    logind->announce(false);
    ASSERT_TRUE(pumpUntil([&] { return f.Active(); }));
    EXPECT_FALSE(standby->bStoppedForStandby);
    EXPECT_FALSE(standby->tmrWakeUp->isActive());
    EXPECT_TRUE(lockHeld());

    const QStringList lines = logEntries().mid(before);
    const int sleeping = lines.indexOf(QRegularExpression(".*PC going to standby$"));
    const int waking = lines.indexOf(QRegularExpression(".*PC waking up from standby$"));
    ASSERT_GE(sleeping, 0) << lines.join('\n').toStdString();
    ASSERT_GT(waking, sleeping + 1) << "the stop's lines come between";
    EXPECT_LT(waking + 1, lines.size()) << "the start's lines follow";

    offer(0, "0301234567", "Erika Muster", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
}

TEST_F(StandbyTest, NoticeFromAnotherSenderChangesNothing)
{
    MainForm& f = monitoring();
    QDBusConnection stranger = system.connect();
    FakeLogind::announceFrom(stranger, true);
    // The bus answers the stranger's call only after it has passed on what the stranger sent before; logind's
    // own notice, sent after that, arrives after the stranger's.
    ASSERT_TRUE(stranger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());
    logind->announce(false);
    ASSERT_TRUE(pumpUntil([&] { return linesWith("PC waking up from standby") == 1; }));
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(linesWith("PC going to standby"), 0);
    EXPECT_FALSE(standby->bStoppedForStandby);
}

TEST_F(StandbyTest, StandbyWhileStoppedOnlyLogsAndTheWakeUpStartsNothing)
{
    MainForm& f = loadedForm();
    ASSERT_FALSE(f.Active());
    logind->announce(true);
    ASSERT_TRUE(pumpUntil([&] { return linesWith("PC going to standby") == 1; }));
    logind->announce(false);
    ASSERT_TRUE(pumpUntil([&] { return linesWith("PC waking up from standby") == 1; }));
    EXPECT_FALSE(f.Active());
    EXPECT_FALSE(standby->tmrWakeUp->isActive());
    EXPECT_TRUE(logind->requests.isEmpty());
}

TEST_F(StandbyTest, LaterWakeUpNoticesOfOneWakeUpOnlyLog)
{
    SaveRegSetting("Options", "SleepOnStartup", "0");
    MainForm& f = monitoring();
    standby->powerBroadcast(MainFormStandby::PBT_APMSTANDBY);
    ASSERT_FALSE(f.Active());
    standby->powerBroadcast(MainFormStandby::PBT_APMRESUMECRITICAL);
    ASSERT_TRUE(f.Active());
    standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESUSPEND);
    standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESTANDBY);
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(linesWith("Monitoring started"), 2);
    EXPECT_EQ(linesWith("PC waking up from standby"), 3);
    // Query notices and the rest do nothing.
    const int lines = logEntries().size();
    for (int other : {0, 1, 2, 3, 9, 10, 18})
        standby->powerBroadcast(other);
    EXPECT_EQ(logEntries().size(), lines);
}

struct PauseCase
{
    const char* name;
    const char* stored;
    int expectedMs;
};

class StandbyPause : public StandbyTest, public ::testing::WithParamInterface<PauseCase>
{
};

// The pause after the wake-up is a timer of the stored length: the window answers meanwhile, and the monitor starts
// again when it ends.
TEST_P(StandbyPause, WakeUpWaitsAsTheStartDoes)
{
    SaveRegSetting("Options", "SleepOnStartup", GetParam().stored);
    MainForm& f = monitoring();
    standby->powerBroadcast(MainFormStandby::PBT_APMSUSPEND);
    standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESUSPEND);
    if (GetParam().expectedMs == 0) {
        EXPECT_TRUE(f.Active());
        EXPECT_FALSE(standby->tmrWakeUp->isActive());
        return;
    }
    EXPECT_FALSE(f.Active());
    ASSERT_TRUE(standby->tmrWakeUp->isActive());
    EXPECT_EQ(standby->tmrWakeUp->interval(), GetParam().expectedMs);
    // A short pause stands in for the stored one.
    standby->tmrWakeUp->start(1);
    ASSERT_TRUE(pumpUntil([&] { return f.Active(); }));
    EXPECT_EQ(linesWith("Monitoring started"), 2);
}

INSTANTIATE_TEST_SUITE_P(Settings, StandbyPause,
                         ::testing::Values(PauseCase{"TenSeconds", "10", 10000}, PauseCase{"Zero", "0", 0},
                                           PauseCase{"Fraction", "1.5", 1500}, PauseCase{"Negative", "-3", 0},
                                           PauseCase{"NotANumber", "soon", 0},
                                           PauseCase{"BeyondADay", "999999", 86400000}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// What may come during the pause after a wake-up: the PC sleeps again (the monitor then starts after the next
// wake-up, not before), or the user starts the monitor. Either way it is started once, never twice.
TEST_F(StandbyTest, AStandbyOrAStartInTheWakeUpPauseStartsTheMonitorOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(MainForm&)> meanwhile;
    };
    const Case cases[] = {
        {"asleep again",
         [this](MainForm& f) {
             standby->powerBroadcast(MainFormStandby::PBT_APMSUSPEND);
             EXPECT_FALSE(standby->tmrWakeUp->isActive());
             EXPECT_TRUE(standby->bStoppedForStandby);
             EXPECT_FALSE(f.Active());
             standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESUSPEND);
             EXPECT_TRUE(standby->tmrWakeUp->isActive());
             EXPECT_FALSE(f.Active());
         }},
        {"started by the user", [](MainForm& f) { f.links().monitor->btnStartStop_Click(f); }},
    };
    SaveRegSetting("Options", "SleepOnStartup", "10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm& f = monitoring();
        const int started = linesWith("Monitoring started");
        standby->powerBroadcast(MainFormStandby::PBT_APMSUSPEND);
        standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESUSPEND);
        ASSERT_TRUE(standby->tmrWakeUp->isActive());
        c.meanwhile(f);
        // Later notices of the same wake-up only log.
        standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESTANDBY);
        standby->tmrWakeUp->start(1);
        ASSERT_TRUE(pumpUntil([&] { return !standby->tmrWakeUp->isActive(); }));
        EXPECT_TRUE(f.Active());
        EXPECT_FALSE(standby->bStoppedForStandby);
        EXPECT_EQ(linesWith("Monitoring started"), started + 1);
        // The window's end lets the next case's window subscribe.
        f.gCloseApplication();
        form.reset();
    }
}

// The window ends during the pause after a wake-up (File, Exit, or a stop from outside): nothing starts after it.
TEST_F(StandbyTest, AnEndInTheWakeUpPauseStartsNothing)
{
    SaveRegSetting("Options", "SleepOnStartup", "10");
    MainForm& f = monitoring();
    standby->powerBroadcast(MainFormStandby::PBT_APMSUSPEND);
    standby->powerBroadcast(MainFormStandby::PBT_APMRESUMESUSPEND);
    ASSERT_TRUE(standby->tmrWakeUp->isActive());
    const int started = linesWith("Monitoring started");
    f.gCloseApplication();
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_FALSE(standby->tmrWakeUp->isActive());
    // A pause that had already ended and waits in the event loop finds the window gone.
    standby->tmrWakeUp_Timer();
    EXPECT_FALSE(f.Active());
    EXPECT_EQ(linesWith("Monitoring started"), started);
    form.reset();
    standby->tmrWakeUp_Timer();
    EXPECT_EQ(programEnds, 1);
}

TEST_F(StandbyTest, NewTrayHostGetsTheIconBack)
{
    loadedForm();
    tray->calls.clear();
    QDBusConnection host = session.connect();
    ASSERT_TRUE(host.registerService("org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(pumpUntil([&] { return tray->calls.size() == 2; }));
    EXPECT_EQ(tray->calls, (QStringList{"hide", "show"}));
}

TEST(StandbyWithoutBus, NoSystemBusSubscribesNothingAndTakesNoLock)
{
    MainFormStandby standby{QDBusConnection(QStringLiteral("no-system-bus")),
                            QDBusConnection(QStringLiteral("no-session-bus"))};
    standby.monitoringChanged(true);
    EXPECT_FALSE(standby.holdsInhibitor());
}

} // namespace
