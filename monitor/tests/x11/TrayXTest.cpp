// The installed program under a real X server, on a session bus of the test's own where the test is the panel: it
// owns the StatusNotifierWatcher that the program's tray icon registers with, reads the icon's tip as a panel
// shows it, and activates the icon as a panel does on a click (panels send no double click).

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/RequiredTool.h"
#include "testsupport/TempHome.h"
#include "testsupport/XWindows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// The panel's side of the StatusNotifier protocol: a host is there, and the items that register are noted. It
// answers from a thread of its own, as a panel's process would, while the test waits on the tools it runs.
class Watcher : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
                              "direction=\"in\"/></method>"
                              "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                              "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            const QVariantMap all{{"RegisteredStatusNotifierItems", registered()},
                                  {"IsStatusNotifierHostRegistered", true},
                                  {"ProtocolVersion", 0}};
            if (member == QLatin1String("Get")) {
                const QString name = message.arguments().value(1).toString();
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
                return true;
            }
            if (member == QLatin1String("GetAll")) {
                connection.send(message.createReply(all));
                return true;
            }
            return false;
        }
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            // An item names its own bus name, or only its object path on the caller's connection.
            const QString service = message.arguments().value(0).toString();
            const QMutexLocker lock(&m_mutex);
            m_items << (service.startsWith('/') ? message.service() : service);
            connection.send(message.createReply());
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QStringList registered() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// The main window, viewable or not (a minimised window is unmapped by the window manager, which marks the windows it
// manages with a state); 0 while the window manager does not manage it.
quint64 mainWindowId()
{
    return xtest::managedWindowTitled("Calindo", false, xtest::Title::Is);
}

// The main window is on the screen.
bool mainWindowShown()
{
    return xtest::managedWindowTitled("Calindo", true, xtest::Title::Is) != 0;
}

// The state the window manager gives the main window; 0 while it is not managed.
long mainWindowState()
{
    const quint64 window = mainWindowId();
    return window ? xtest::wmState(window) : 0;
}

constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

// On the screen and not minimised.
bool mainWindowUp()
{
    return mainWindowShown() && mainWindowState() == kNormalState;
}

class TrayUnderAPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isValid());
        CALINDO_REQUIRE_TOOL("gdbus", "libglib2.0-bin");
        run.env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        panel = bus.connect();
        watcher.moveToThread(&panelThread);
        panelThread.start();
        ASSERT_TRUE(panel.registerVirtualObject(kWatcherPath, &watcher));
        ASSERT_TRUE(panel.registerService(kWatcherService));
    }
    void TearDown() override
    {
        panel.unregisterObject(kWatcherPath);
        panel.unregisterService(kWatcherService);
        panelThread.quit();
        panelThread.wait();
    }
    // A member of the registered item, called by gdbus as a panel's process would; what gdbus printed.
    QString callItem(const QStringList& method)
    {
        QProcess gdbus;
        gdbus.setProcessEnvironment(run.env);
        gdbus.start("gdbus", QStringList{"call", "--session", "--dest", watcher.registered().value(0), "--object-path",
                                         "/StatusNotifierItem", "--method"} +
                                 method);
        // The program answers from its own event loop, and so does the watcher here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, 20000));
        return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
    }
    QString toolTip()
    {
        return callItem({"org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip"});
    }

    TempHome home;
    PrivateBus bus;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
    QDBusConnection panel{QStringLiteral("unconnected")};
    QThread panelThread;
    Watcher watcher;
};

} // namespace

TEST_F(TrayUnderAPanel, TipNamesTheLatestCallAndAnActivationShowsTheHiddenWindow)
{
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");
    // Started hidden, as from the desktop's autostart after an earlier run left the window in its normal state:
    // only the tray icon shows.
    basCalindo::SaveRegSetting("Options", "HideOnStart", "1");
    basCalindo::SaveRegSetting("MainForm", "WindowState", "0");
    basCalindo::SaveRegSetting("Options", "ShowPopup", "0");
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registered().isEmpty(); }, 20000)) << "no tray icon registered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolTip().contains("Calindo - waiting for calls"); }, 20000))
        << toolTip().toStdString();
    EXPECT_FALSE(mainWindowShown());

    ASSERT_FALSE(run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"}).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolTip().contains("Latest call on"); }, 20000))
        << toolTip().toStdString();
    const QString tip = toolTip();
    EXPECT_TRUE(tip.contains("0301234567")) << tip.toStdString();

    // A click on the icon in the panel.
    EXPECT_EQ(callItem({"org.kde.StatusNotifierItem.Activate", "0", "0"}), "()");
    EXPECT_TRUE(QTest::qWaitFor([] { return mainWindowShown(); }, 30000));
}

// A first start maps the window minimised; the user restores it with a click on its task-bar entry, hides it with its
// close box, and clicks the tray icon: the window comes up, not minimised, whatever happened to it before.
TEST_F(TrayUnderAPanel, AfterARestoreFromTheTaskBarAndAHideAClickOnTheIconBringsTheWindowUp)
{
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");
    basCalindo::SaveRegSetting("Options", "ShowPopup", "0");
    // The close box hides the window without the box that says so.
    basCalindo::SaveRegSetting("Warnings", "DontWarnOnlyHideOnX", "1");
    ASSERT_TRUE(basCalindo::GetRegSetting("MainForm", "WindowState", QVariant()).isNull());
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registered().isEmpty(); }, 20000)) << "no tray icon registered";
    ASSERT_TRUE(QTest::qWaitFor([] { return mainWindowState() == kIconicState; }, 30000))
        << "a first start maps the window minimised; state " << mainWindowState();

    // Restored by the window manager, as a task bar asks it to.
    ASSERT_TRUE(xtest::activateFromTaskBar(mainWindowId()));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainWindowUp(); }, 30000)) << "state " << mainWindowState();

    ASSERT_TRUE(xtest::closeFromTitleBar(mainWindowId()));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainWindowState() == 0 && !mainWindowShown(); }, 30000))
        << "the close box hides the window; state " << mainWindowState();

    EXPECT_EQ(callItem({"org.kde.StatusNotifierItem.Activate", "0", "0"}), "()");
    EXPECT_TRUE(QTest::qWaitFor([] { return mainWindowUp(); }, 30000)) << "state " << mainWindowState();
    const QStringList states = xtest::atomNames(mainWindowId(), "_NET_WM_STATE");
    EXPECT_FALSE(states.contains("_NET_WM_STATE_HIDDEN")) << states.join(' ').toStdString();
}

// A new user's first start leaves nothing saved: the program maps its window minimised, or, with "Hide on start",
// shows only the icon. On a desktop without a task list the icon is the only way to the window, so a click on it
// brings the window up, not minimised, from that state and again after the user minimised it.
class FirstStartUnderAPanel : public TrayUnderAPanel, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FirstStartUnderAPanel, AClickOnTheIconBringsTheWindowUpFromAFirstStartAndAfterAMinimise)
{
    const bool hideOnStart = GetParam();
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({line}), "");
    if (hideOnStart)
        basCalindo::SaveRegSetting("Options", "HideOnStart", "1");
    ASSERT_TRUE(basCalindo::GetRegSetting("MainForm", "WindowState", QVariant()).isNull());
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.registered().isEmpty(); }, 20000)) << "no tray icon registered";
    if (hideOnStart) {
        EXPECT_EQ(mainWindowState(), 0) << "hidden on start: only the icon shows";
    } else {
        EXPECT_TRUE(QTest::qWaitFor([] { return mainWindowState() == kIconicState; }, 30000))
            << "a first start maps the window minimised; state " << mainWindowState();
    }
    EXPECT_FALSE(mainWindowShown());

    EXPECT_EQ(callItem({"org.kde.StatusNotifierItem.Activate", "0", "0"}), "()");
    EXPECT_TRUE(QTest::qWaitFor([] { return mainWindowUp(); }, 30000))
        << "after the first click: state " << mainWindowState();

    ASSERT_TRUE(xtest::caughtUp(mainWindowId())) << "the program takes in that its window is up";
    ASSERT_TRUE(xtest::minimiseFromTitleBar(mainWindowId()));
    ASSERT_TRUE(QTest::qWaitFor([] { return mainWindowState() == kIconicState; }, 30000));
    EXPECT_EQ(callItem({"org.kde.StatusNotifierItem.Activate", "0", "0"}), "()");
    EXPECT_TRUE(QTest::qWaitFor([] { return mainWindowUp(); }, 30000))
        << "after a minimise: state " << mainWindowState();
}

INSTANTIATE_TEST_SUITE_P(ShownOrHiddenOnStart, FirstStartUnderAPanel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("HiddenOnStart") : std::string("ShownOnStart");
                         });
