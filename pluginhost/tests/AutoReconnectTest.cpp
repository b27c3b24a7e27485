#include "pluginhost/AutoReconnect.h"

#include "PluginTestSupport.h"
#include "common/Settings.h"
#include "pluginhost/PluginHost.h"

#include <gtest/gtest.h>

namespace {

class AutoReconnectTest : public PluginTest
{
protected:
    AutoReconnect::Hooks hooks()
    {
        AutoReconnect::Hooks h;
        h.isActive = [this] { return active; };
        h.startMonitoring = [this] {
            ++starts;
            active = startSucceeds;
        };
        h.stopMonitoring = [this] {
            ++stops;
            active = false;
        };
        h.log = [this](const QString& text) { log << text; };
        return h;
    }

    bool active = true;
    bool startSucceeds = false;
    int starts = 0;
    int stops = 0;
    QStringList log;
};

TEST_F(AutoReconnectTest, LostLinkStopsMonitoringAndStartsTheTimerWhenATickedPluginReconnects)
{
    struct Case
    {
        const char* what;
        bool monitoring;
        bool ticked;
        const char* autoConnect; // nullptr: not set, reads as 1
        bool timerRuns;
    };
    const Case cases[] = {
        {"default AutoConnect", true, true, nullptr, true},
        {"AutoConnect 1", true, true, "1", true},
        {"AutoConnect 0", true, true, "0", false},
        {"plug-in not ticked", true, false, nullptr, false},
        {"monitoring not running", false, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        basCalindo::SaveRegSetting("ConnectionPlugins\\CalindoTest.Connection", "Name", "Line");
        if (c.autoConnect)
            basCalindo::SaveRegSetting("ConnectionPlugins\\CalindoTest.Connection", "AutoConnect", c.autoConnect);
        PluginHost host(site);
        host.LoadConnectionPlugins();
        active = c.monitoring;
        stops = 0;
        log.clear();
        AutoReconnect reconnect(hooks());
        reconnect.linkLost(host.connectionPlugins(), [&](int) { return c.ticked; });
        EXPECT_EQ(stops, c.monitoring ? 1 : 0);
        EXPECT_EQ(reconnect.tmrReconnect().isActive(), c.timerRuns);
        EXPECT_EQ(reconnect.tmrReconnect().interval(), 30000);
        EXPECT_EQ(log.contains("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds."),
                  c.timerRuns);
    }
}

TEST_F(AutoReconnectTest, TickRepeatsUntilAStartSucceeds)
{
    active = false;
    AutoReconnect reconnect(hooks(), 1);
    reconnect.start();

    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(reconnect.tmrReconnect().isActive());

    startSucceeds = true;
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(reconnect.tmrReconnect().isActive());
    EXPECT_EQ(log.count("Trying to reconnect..."), 2);

    // Already running again: the tick only turns the timer off.
    reconnect.start();
    reconnect.tmrReconnect_Timer();
    EXPECT_EQ(starts, 2);
    EXPECT_FALSE(reconnect.tmrReconnect().isActive());
}

} // namespace
