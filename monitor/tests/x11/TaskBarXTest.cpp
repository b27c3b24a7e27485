// The installed program under a real X server with openbox and a real task bar, tint2: the main window's entry is
// clicked as a user clicks it, with the pointer.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/RequiredTool.h"
#include "testsupport/TempHome.h"
#include "testsupport/XWindows.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

// tint2 on the test's X server, with a configuration of the test's own: a task bar alone along the screen's foot,
// 30 pixels high, its entries 200 pixels wide from the left edge in the order the windows came, where a click on an
// entry brings a minimised window up and minimises the active one, as tint2 has it by default.
class Tint2Panel
{
public:
    static constexpr int kHeight = 30;
    static constexpr int kEntryWidth = 200;

    // `items` as tint2 names them: T the task bar, S the notification area (its icons right of the entries).
    explicit Tint2Panel(const QByteArray& items = "T")
    {
        QFile config(m_dir.filePath("tint2rc"));
        if (config.open(QIODevice::WriteOnly))
            config.write("panel_items = " + items +
                         "\n"
                         "panel_position = bottom center horizontal\n"
                         "panel_size = 100% 30\n"
                         "taskbar_mode = single_desktop\n"
                         "task_maximum_size = 200 30\n"
                         "mouse_left = toggle_iconify\n"
                         "systray_icon_size = 22\n");
        config.close();
        m_process.start("tint2", {"-c", config.fileName()});
    }
    ~Tint2Panel()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool started() { return m_process.waitForStarted(); }
    // The first entry on the screen, where the panel draws something (an icon, a title) in its place.
    QRect firstEntryShown() const
    {
        const quint64 panel = xtest::managedWindowTitled("tint2", true);
        const QImage image = xtest::windowImage(panel);
        if (image.width() < kEntryWidth + 1 || image.height() < kHeight)
            return {};
        // The panel's own ground, right of every entry.
        const QRgb ground = image.pixel(image.width() - 1, kHeight / 2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kEntryWidth; ++x)
                if (image.pixel(x, y) != ground) {
                    const QRect screen = QGuiApplication::primaryScreen()->geometry();
                    return QRect(screen.left(), screen.bottom() + 1 - kHeight, kEntryWidth, kHeight);
                }
        return {};
    }

    // Where the notification area shows an icon: what the panel draws, other than its ground, right of the task bar's
    // first entries.
    QRect trayIconShown() const
    {
        const quint64 panel = xtest::managedWindowTitled("tint2", true);
        const QImage image = xtest::windowImage(panel);
        if (image.width() < 2 * kEntryWidth || image.height() < kHeight)
            return {};
        const QRgb ground = image.pixel(image.width() / 2, 1);
        QRect drawn;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 2 * kEntryWidth; x < image.width(); ++x)
                if (image.pixel(x, y) != ground)
                    drawn |= QRect(x, y, 1, 1);
        if (drawn.isEmpty())
            return {};
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        return drawn.translated(screen.left(), screen.bottom() + 1 - kHeight);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Real input through the X server's test extension, as from the mouse and the keyboard.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start("xdotool", arguments);
    return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The program's windows on the screen titled "Calindo" (the main window, a box) in the given state.
quint64 calindoWindow(long state)
{
    for (const quint64 window : xtest::managedWindowsTitled("Calindo"))
        if (xtest::wmState(window) == state)
            return window;
    return 0;
}

} // namespace

// A first start that listens at once comes up minimised and, for a user who keeps the warning, shows the box that
// says the settings are locked. Once the box is answered with Return, one click on the window's task-bar entry brings
// the window up, as it does where no box was shown.
class TaskBarEntryX : public ::testing::TestWithParam<bool>
{
};

TEST_P(TaskBarEntryX, OneClickOnTheEntryBringsTheMinimisedWindowUp)
{
    const bool box = GetParam();
    CALINDO_REQUIRE_TOOL("tint2", "tint2");
    CALINDO_REQUIRE_TOOL("xdotool", "xdotool");
    TempHome home;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");
    if (box)
        SaveRegSetting("Warnings", "WarnSettingsLocked", "0");
    ASSERT_TRUE(GetRegSetting("MainForm", "WindowState", QVariant()).isNull()) << "nothing saved: a first start";
    Tint2Panel panel;
    ASSERT_TRUE(panel.started());
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");

    quint64 main = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = calindoWindow(kIconicState)) != 0; }, 30000))
        << "a first start maps the window minimised";
    if (box) {
        quint64 shown = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (shown = calindoWindow(kNormalState)) != 0 && xtest::activeWindow() == shown; }, 30000))
            << "the box that says the settings are locked has the keyboard";
        ASSERT_TRUE(xdotool({"key", "Return"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(shown) == 0; }, 30000)) << "the box is answered";
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return GetRegSetting("Warnings", "WarnSettingsLocked", QString()).toString() == "1"; }, 30000));
        EXPECT_EQ(xtest::wmState(main), kIconicState) << "the box leaves the window as it was";
    }

    // The window's entry is the panel's only one now.
    QRect entry;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(entry = panel.firstEntryShown()).isEmpty(); }, 30000))
        << "the panel lists the window";
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(entry.center().x()), QString::number(entry.center().y()), "click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(main) == kNormalState; }, 30000))
        << "state after one click: " << xtest::wmState(main);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xtest::activeWindow() == main; }, 30000));
}

INSTANTIATE_TEST_SUITE_P(AfterTheBoxOrWithout, TaskBarEntryX, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("AfterTheSettingsLockedBox") : std::string("WithoutABox");
                         });

// The close box says the window will only be hidden; the user minimises the window instead of answering, and the box
// goes with it. A click on the tray icon, left or right, brings the box up again with its window, as the task bar
// would: never a click that is lost, never the tray menu behind the box's back.
class TrayClickDuringTheCloseBoxX : public ::testing::TestWithParam<int>
{
};

TEST_P(TrayClickDuringTheCloseBoxX, BringsTheBoxAndItsWindowUp)
{
    const int button = GetParam();
    CALINDO_REQUIRE_TOOL("tint2", "tint2");
    CALINDO_REQUIRE_TOOL("xdotool", "xdotool");
    TempHome home;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
    // The panel's notification area embeds the icon as a window of the program: no panel on the session bus.
    run.env.remove("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    SaveRegSetting("MainForm", "WindowState", "0");
    SaveRegSetting("Options", "HideOnStart", "0");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    Tint2Panel panel("TS");
    ASSERT_TRUE(panel.started());
    QRect icon;
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startProgram(), "");
    quint64 main = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (main = calindoWindow(kNormalState)) != 0; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(icon = panel.trayIconShown()).isEmpty(); }, 30000))
        << "the tray icon is in the panel";

    ASSERT_TRUE(xtest::closeFromTitleBar(main));
    quint64 box = 0;
    const auto boxShown = [&] {
        for (const quint64 window : xtest::managedWindowsTitled("Calindo"))
            if (window != main && xtest::wmState(window) == kNormalState)
                return (box = window) != 0;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(boxShown, 30000)) << "the box that says the window will only be hidden";
    ASSERT_TRUE(QTest::qWaitFor([&] { return xtest::activeWindow() == box; }, 30000)) << "the box has the keyboard";
    ASSERT_TRUE(xtest::caughtUp(main)) << "the program takes in that its box has the keyboard";
    ASSERT_TRUE(xtest::minimiseFromTitleBar(main));
    ASSERT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(main) == kIconicState; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(box) != kNormalState; }, 30000))
        << "the box goes with its window";

    ASSERT_TRUE(xdotool({"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()), "click",
                         QString::number(button)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(box) == kNormalState; }, 30000))
        << "box state after the click: " << xtest::wmState(box);
    EXPECT_TRUE(QTest::qWaitFor([&] { return xtest::activeWindow() == box; }, 30000));
    EXPECT_EQ(xtest::wmState(main), kNormalState);

    // Answered, the box does what it said: the window is hidden, the program runs on.
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(box) == 0 && xtest::wmState(main) == 0; }, 30000));
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(LeftOrRight, TrayClickDuringTheCloseBoxX, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("LeftClick") : std::string("RightClick");
                         });
