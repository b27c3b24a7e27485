#include "pluginhost/AutoReconnect.h"

#include "PluginTestSupport.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/TrafficLog.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kLink = QStringLiteral("Test.Link");
const QString kOther = QStringLiteral("Test.OtherLink");

class AutoReconnectTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        basCalindo::SaveRegSetting("ConnectionPlugins\\" + kLink, "Name", "Office server");
        plugins.Add(kLink, std::make_unique<QObject>());
        plugins.Add(kOther, std::make_unique<QObject>());
    }

    AutoReconnect::Hooks hooks()
    {
        AutoReconnect::Hooks h;
        h.isActive = [this] { return active; };
        h.startMonitoring = [this] {
            ++starts;
            active = startSucceeds;
        };
        h.reconnectLink = [this](const QString& key) {
            attempts << key;
            if (answersInBackground)
                connecting << key;
            if (!failure.isEmpty())
                throw ComError(-1, failure, key);
            return linkComesBack;
        };
        h.log = [this](const QString& text) { log << text; };
        h.translate = [](const QString& text, const QStringList& params) { return protocol::fillParams(text, params); };
        h.statusChanged = [this] { ++statusShown; };
        h.report = [this](const QString& text) { reports << text; };
        h.userInDialog = [this] { return inDialog; };
        h.isConnecting = [this](const QString& key) { return connecting.contains(key); };
        return h;
    }
    std::function<bool(int)> tickedAll()
    {
        return [](int) { return true; };
    }

    colConnectionPlugins plugins;
    bool active = true;
    bool linkComesBack = false;
    bool startSucceeds = false;
    int starts = 0;
    bool inDialog = false;
    QString failure;
    QStringList connecting;
    // The attempt returns while the link's server still answers.
    bool answersInBackground = false;
    QStringList attempts;
    QStringList log;
    QStringList reports;
    int statusShown = 0;
};

TEST_F(AutoReconnectTest, ALostLinkIsAwayWhileMonitoringGoesOnAndTheTimerRunsWhenATickedPluginReconnects)
{
    struct Case
    {
        const char* what;
        bool monitoring;
        bool ticked;
        QString reporter;
        const char* autoConnect; // nullptr: not set, reads as 1
        bool away;
        bool timerRuns;
    };
    const Case cases[] = {
        {"default AutoConnect", true, true, kLink, nullptr, true, true},
        {"AutoConnect 1", true, true, kLink, "1", true, true},
        {"the key in other letters", true, true, "test.link", nullptr, true, true},
        {"AutoConnect 0", true, true, kLink, "0", true, false},
        {"plug-in not ticked", true, false, kLink, nullptr, false, false},
        {"monitoring not running", false, true, kLink, nullptr, false, false},
        {"no such plug-in", true, true, "Other.Program", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome caseHome;
        if (c.autoConnect)
            for (const QString& key : {kLink, kOther})
                basCalindo::SaveRegSetting("ConnectionPlugins\\" + key, "AutoConnect", c.autoConnect);
        active = c.monitoring;
        log.clear();
        AutoReconnect reconnect(hooks());
        reconnect.linkLost(c.reporter, plugins, [&](int) { return c.ticked; });
        EXPECT_EQ(reconnect.linksAway(), c.away ? QStringList{"Office server"} : QStringList());
        EXPECT_EQ(reconnect.tmrReconnect().isActive(), c.timerRuns);
        EXPECT_EQ(reconnect.tmrReconnect().interval(), 30000);
        EXPECT_EQ(log.count("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds."),
                  c.timerRuns ? 1 : 0);
        // The same link reported lost again (a failed attempt does) is the same outage.
        reconnect.linkLost(c.reporter, plugins, [&](int) { return c.ticked; });
        EXPECT_EQ(reconnect.linksAway().size(), c.away ? 1 : 0);
        EXPECT_EQ(log.count("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds."),
                  c.timerRuns ? 1 : 0);
    }
}

// A tick that comes while an attempt for the link still waits for its server (a login the server holds) leaves the link
// to that attempt: no second attempt, nothing logged about it, and the timer goes on.
TEST_F(AutoReconnectTest, ATickLeavesALinkWhoseAttemptStillWaitsAlone)
{
    AutoReconnect reconnect(hooks(), 1);
    reconnect.linkLost(kLink, plugins, tickedAll());
    connecting << kLink;
    log.clear();
    reconnect.tmrReconnect_Timer();
    EXPECT_TRUE(attempts.isEmpty());
    EXPECT_TRUE(log.filter(QRegularExpression("reconnect", QRegularExpression::CaseInsensitiveOption)).isEmpty())
        << log.join('\n').toStdString();
    EXPECT_EQ(reconnect.linksAway(), QStringList{"Office server"});
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());
    EXPECT_TRUE(reports.isEmpty());

    connecting.clear();
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(attempts, QStringList{kLink});
    EXPECT_TRUE(log.contains("Unable to reconnect to Office server. Trying again in 30 seconds."));

    // An attempt that returns while its server still answers has not failed: it reports itself up or lost later.
    connecting.clear();
    log.clear();
    answersInBackground = true;
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(attempts.size(), 2);
    EXPECT_FALSE(log.contains("Unable to reconnect to Office server. Trying again in 30 seconds."))
        << log.join('\n').toStdString();
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());
}

TEST_F(AutoReconnectTest, TheTickReconnectsTheLostLinkAloneUntilItIsBack)
{
    AutoReconnect reconnect(hooks(), 1);
    reconnect.linkLost(kLink, plugins, tickedAll());

    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(attempts, QStringList{kLink}) << "only the link that went away";
    EXPECT_TRUE(log.contains("Trying to reconnect..."));
    EXPECT_TRUE(log.contains("Unable to reconnect to Office server. Trying again in 30 seconds."));
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());
    EXPECT_EQ(reconnect.linksAway(), QStringList{"Office server"});
    EXPECT_TRUE(active) << "monitoring goes on";

    linkComesBack = true;
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(attempts.size(), 2);
    EXPECT_FALSE(reconnect.tmrReconnect().isActive());
    EXPECT_TRUE(reconnect.linksAway().isEmpty());
    EXPECT_GT(statusShown, 0);

    EXPECT_EQ(starts, 0) << "the monitor itself is never restarted";
}

// The link could not connect while monitoring started (the start failed and says so): the whole start is tried
// again every 30 seconds.
TEST_F(AutoReconnectTest, AfterAStartThatFailedOnALinkTheTickRepeatsTheStartUntilItRuns)
{
    // The window shows the monitor's state at the end of each start, and whenever it is told to: whether the timer
    // ran when it last did, so that its Stop button, which ends the attempts, and its status agree with them.
    AutoReconnect* shown = nullptr;
    bool timerRanAtLastStatus = false;
    AutoReconnect::Hooks h = hooks();
    h.statusChanged = [&] { timerRanAtLastStatus = shown && shown->tmrReconnect().isActive(); };
    h.startMonitoring = [&] {
        ++starts;
        active = startSucceeds;
        h.statusChanged();
    };
    AutoReconnect reconnect(h, 1);
    shown = &reconnect;
    reconnect.linkLost(kLink, plugins, tickedAll());
    active = false;
    reconnect.startFailed();
    EXPECT_TRUE(reconnect.linksAway().isEmpty());
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());

    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());
    EXPECT_TRUE(timerRanAtLastStatus);
    EXPECT_TRUE(attempts.isEmpty()) << "the start connects the links itself";

    startSucceeds = true;
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(reconnect.tmrReconnect().isActive());
    EXPECT_FALSE(timerRanAtLastStatus);
    EXPECT_EQ(log.count("Trying to reconnect..."), 2);
}

TEST_F(AutoReconnectTest, AReportedLinkEndsItsOutageAndTheTimerRunsOnForALinkStillAway)
{
    AutoReconnect reconnect(hooks(), 1);
    reconnect.linkLost(kLink, plugins, tickedAll());
    reconnect.linkLost(kOther, plugins, tickedAll());
    EXPECT_EQ(reconnect.linksAway(), QStringList({"Office server", kOther}));

    reconnect.linkUp(kLink);
    EXPECT_EQ(reconnect.linksAway(), QStringList{kOther});
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());

    reconnect.linkUp("TEST.OTHERLINK");
    EXPECT_TRUE(reconnect.linksAway().isEmpty());
    EXPECT_FALSE(reconnect.tmrReconnect().isActive());
}

TEST_F(AutoReconnectTest, AFailingReconnectShowsOneBoxPerOutageAndNeverOverTheUsersDialog)
{
    failure = "No Calindo server entered!";
    AutoReconnect reconnect(hooks(), 1);
    reconnect.linkLost(kLink, plugins, tickedAll());

    // The user works in a dialog: the attempt, which waits and may report, waits for the next tick.
    inDialog = true;
    reconnect.tmrReconnect_Timer();
    EXPECT_TRUE(attempts.isEmpty());
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());

    inDialog = false;
    for (int tick = 0; tick < 3; ++tick)
        reconnect.tmrReconnect_Timer();
    EXPECT_EQ(attempts.size(), 3);
    EXPECT_EQ(reports, QStringList{"No Calindo server entered!"});
    EXPECT_EQ(log.count("Unable to reconnect to Office server. Trying again in 30 seconds."), 3);
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());

    // Back, then away again: a new outage may report once more.
    reconnect.linkUp(kLink);
    reconnect.linkLost(kLink, plugins, tickedAll());
    reconnect.tmrReconnect_Timer();
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(reports.size(), 2);
}

} // namespace
