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

    Tint2Panel()
    {
        QFile config(m_dir.filePath("tint2rc"));
        if (config.open(QIODevice::WriteOnly))
            config.write("panel_items = T\n"
                         "panel_position = bottom center horizontal\n"
                         "panel_size = 100% 30\n"
                         "taskbar_mode = single_desktop\n"
                         "task_maximum_size = 200 30\n"
                         "mouse_left = toggle_iconify\n");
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
