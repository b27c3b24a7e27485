// The installed program under a real X server with a window manager, on a session bus of the test's own: a stop from
// outside (a log-out, a shutdown, Ctrl+C) ends it as File, Exit does, with calls ringing, their popups up and a box
// open. The window's values are saved on the way out: what the user changed in the window is stored, and a value
// another program wrote while it ran is kept.

#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/RequiredTool.h"
#include "testsupport/TempHome.h"
#include "testsupport/XWindows.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

constexpr int kWaitMs = 30000;
// The ICCCM states the window manager gives a window.
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

quint64 mainWindow()
{
    return xtest::managedWindowTitled("Calindo", false, xtest::Title::Is);
}

class EndingSignal : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        CALINDO_REQUIRE_TOOL("gdbus", "libglib2.0-bin");
        run.env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    }
    // What the program has said on its error output so far holds `text`.
    bool traced(const QString& text)
    {
        errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
        return errorOutput.contains(text);
    }

    TempHome home;
    PrivateBus bus;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
    QString errorOutput;
};

TEST_P(EndingSignal, EndsTheProgramWithAPopupAndABoxOpenKeepingTheCallTheWindowsChangeAndAnOutsideWrite)
{
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    const QString second = SimDeviceConfig::defaults().lines.at(1).name;
    ASSERT_EQ(run.installMonitoring({line, second}), "");
    SaveRegSetting("Options", "ShowPopup", "1");
    // The popup stays while the call rings.
    SaveRegSetting("Options", "AutoHide", "0");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "CountryCode", "49");
    // Shown in its normal state, as after an earlier run.
    SaveRegSetting("MainForm", "WindowState", "0");
    registry::closeHives();
    // The program says on its error output when the popup and a box are up.
    run.env.insert("CALINDO_POPUP_TRACE", "1");
    run.env.insert("CALINDO_BOX_TRACE", "1");
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_TRUE(run.waitForAutomation(bus));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.lineOpen(second); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainWindow() && xtest::wmState(mainWindow()) == kNormalState; }, kWaitMs));

    // The call saves the window's values before it is handled: what changes after it is the end's to save.
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return traced("calindo: popup shown\t0301234567"); }, kWaitMs))
        << errorOutput.toStdString();
    ASSERT_EQ(GetRegSetting("MainForm", "WindowState", QString()).toString(), "0");
    registry::closeHives();

    // The user minimises the window with its title bar's button.
    ASSERT_TRUE(xtest::minimiseFromTitleBar(mainWindow()));
    ASSERT_TRUE(QTest::qWaitFor([] { return xtest::wmState(mainWindow()) == kIconicState; }, kWaitMs));
    // A box that nobody answers, shown after the minimise: a second call, offered once the window manager has
    // iconified the window, finds the contact database gone, and its warning box comes up from the program's event
    // loop, which by then has taken in the minimise. The contact database is opened for each lookup, so the first
    // call's lookup did not keep it. The second call's popup comes up besides.
    const QString contacts = home.dataDir() + "contacts.mdb";
    ASSERT_TRUE(QFile::rename(contacts, contacts + ".away"));
    ASSERT_FALSE(
        run.tapisim({"offer", "--line", "1", "--from", "0309876543", "--name", "Max", "--to", "5552"}).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return traced("calindo: box shown\tThe contact database \"" + contacts +
                          "\" cannot be used: the file does not exist.") &&
                   traced("calindo: popup shown\t0309876543");
        },
        kWaitMs))
        << errorOutput.toStdString();
    // Written from outside while the program runs (a restored backup): the end's save writes only what the window
    // changed, so this value outlives the end.
    SaveRegSetting("Options", "CountryCode", "44");
    registry::closeHives();

    ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), GetParam()), 0);
    ASSERT_TRUE(run.monitor.waitForFinished(5000));
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0);
    EXPECT_EQ(storedCalls(data), (QStringList{"0301234567>5551", "0309876543>5552"}));
    EXPECT_EQ(GetRegSetting("MainForm", "WindowState", QString()).toString(), "1");
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", QString()).toString(), "44");
    registry::closeHives();
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP), [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
    });

} // namespace
