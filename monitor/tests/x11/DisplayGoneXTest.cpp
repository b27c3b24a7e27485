// The installed programs on an X server of their own that goes away under them, as at a log-out that ends the display
// first or when the X server crashes: each ends as at a log-out, never by a signal, with its sockets gone; Calindo
// with a call ringing (and a box open) keeps the call and says in its log why it ended, also when the display goes
// while its start shows a box, before its window exists.

#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <ostream>

// Xlib defines plain macros (None, Bool, Status) that would break the test headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using basCalindo::SaveRegSetting;

namespace {

// Only to end a test whose program hangs; never what the test waits for.
constexpr int kWaitMs = 60000;

// An X server with a window manager for one program, apart from the one the other window tests share, so that it can
// be ended under the program.
class OwnDisplay
{
public:
    // Without its window manager until startWindowManager() when `windowManager` is false.
    explicit OwnDisplay(bool windowManager = true)
    {
        // Xvfb writes the display number it chose once it accepts clients.
        m_xvfb.start(QStandardPaths::findExecutable("Xvfb"),
                     {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
        if (!QTest::qWaitFor([&] { return m_xvfb.canReadLine() || m_xvfb.state() == QProcess::NotRunning; }, kWaitMs))
            return;
        const QString number = QString::fromUtf8(m_xvfb.readLine()).trimmed();
        if (number.isEmpty())
            return;
        m_name = ":" + number;
        if (windowManager && !startWindowManager())
            m_name.clear();
    }
    // Starts openbox and waits until it manages the screen, as in a session, so that what a test waits for (a managed
    // window) does not hang on the window manager's own start; false when it did not get so far.
    bool startWindowManager()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_name);
        m_wm.setProcessEnvironment(env);
        m_wm.start(QStandardPaths::findExecutable("openbox"), {"--sm-disable"});
        return QTest::qWaitFor([&] { return windowManagerReady() || m_wm.state() == QProcess::NotRunning; }, kWaitMs) &&
               m_wm.state() != QProcess::NotRunning;
    }
    ~OwnDisplay()
    {
        end();
        if (m_wm.state() != QProcess::NotRunning) {
            m_wm.kill();
            m_wm.waitForFinished(10000);
        }
    }
    // Empty when the X server or its window manager did not start.
    QString name() const { return m_name; }
    // The windows the window manager manages on it; -1 while it cannot be asked.
    int managedWindows() const
    {
        Display* display = XOpenDisplay(m_name.toLocal8Bit().constData());
        if (!display)
            return -1;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read =
            XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0,
                               1024, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success;
        if (data)
            XFree(data);
        XCloseDisplay(display);
        return read ? static_cast<int>(items) : -1;
    }
    // The window manager has announced itself on the root window and published the work area, which openbox does
    // once it manages the screen.
    bool windowManagerReady() const
    {
        Display* display = XOpenDisplay(m_name.toLocal8Bit().constData());
        if (!display)
            return false;
        const auto has = [display](const char* property, Atom kind) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool found =
                XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0, 4,
                                   False, kind, &type, &format, &items, &after, &data) == Success &&
                items >= 1;
            if (data)
                XFree(data);
            return found;
        };
        const bool ready = has("_NET_SUPPORTING_WM_CHECK", XA_WINDOW) && has("_NET_WORKAREA", XA_CARDINAL);
        XCloseDisplay(display);
        return ready;
    }
    // The X server stops answering, as in a frozen session, and keeps its clients' connections.
    void freeze() { ::kill(static_cast<pid_t>(m_xvfb.processId()), SIGSTOP); }
    // The X server ends at once, as a crashed one does.
    void end()
    {
        if (m_xvfb.state() == QProcess::NotRunning)
            return;
        m_xvfb.kill();
        m_xvfb.waitForFinished(10000);
    }

private:
    QProcess m_xvfb;
    QProcess m_wm;
    QString m_name;
};

struct DisplayCase
{
    const char* name;
    const char* program;
    bool ringing; // a call rings on the line, its popup up; else idle
    // A box is open besides, which nobody answers (the call's own, about the contact database gone): the break is then
    // found by Xlib, in the box's loop.
    bool box = false;
    // Gone while the start shows its box (the language texts cannot be read), before the window exists.
    bool starting = false;
};

void PrintTo(const DisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class DisplayGone : public ::testing::TestWithParam<DisplayCase>
{
protected:
    QStringList runtimeFiles() const
    {
        return QDir(run.env.value("XDG_RUNTIME_DIR") + "/calindo").entryList(QDir::Files | QDir::System);
    }
    QString log() const
    {
        QFile f(home.dataDir() + "protocol.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempHome home;
    OwnDisplay display;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
};

TEST_P(DisplayGone, EndsAsAtALogOut)
{
    const DisplayCase& c = GetParam();
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb or openbox did not start";
    run.env.insert("DISPLAY", display.name());
    // No session bus, so that the end owes nothing to one. Named, where there is none: without a name libdbus would
    // start one tied to this display, and a start would wait on it once the display is gone.
    run.env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-session-bus");
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    const QString data = home.dataDir() + "data.mdb";
    const bool calindo = QString(c.program) == "calindo";
    if (calindo) {
        ASSERT_EQ(run.installMonitoring({line}), "");
        SaveRegSetting(QString(), "Look4Update", "0");
        SaveRegSetting(QString(), "Log", "1");
        SaveRegSetting("Options", "ShowPopup", "1");
        SaveRegSetting("Options", "AutoHide", "0");
        // Shown in its normal state, as after an earlier run.
        SaveRegSetting("MainForm", "WindowState", "0");
        registry::closeHives();
        run.env.insert("CALINDO_POPUP_TRACE", "1");
        run.env.insert("CALINDO_BOX_TRACE", "1");
        if (c.starting) {
            QFile language(home.dataDir() + "langdata.mdb");
            ASSERT_TRUE(language.open(QIODevice::WriteOnly | QIODevice::Truncate));
            language.write("no database");
            language.close();
            run.launch();
            ASSERT_TRUE(run.monitor.waitForStarted());
        } else {
            ASSERT_EQ(run.startMonitor(line), "");
        }
    } else {
        ASSERT_EQ(run.runToEnd("calindo-install"), "");
        run.monitor.setProcessEnvironment(run.env);
        run.monitor.start(testpaths::program(c.program), {});
        ASSERT_TRUE(run.monitor.waitForStarted());
    }
    const auto ended = [&] { return run.monitor.state() == QProcess::NotRunning; };
    QString errorOutput;
    if (c.starting) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
                return errorOutput.contains("calindo: box shown") || ended();
            },
            kWaitMs));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return display.managedWindows() > 0 || ended(); }, kWaitMs));
    }
    // The contact database gone: the call's lookup fails, and a warning box says so.
    const QString contacts = home.dataDir() + "contacts.mdb";
    if (c.box) {
        ASSERT_TRUE(QFile::rename(contacts, contacts + ".away"));
    }
    if (c.ringing) {
        ASSERT_FALSE(
            run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"}).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
                return errorOutput.contains("calindo: popup shown\t0301234567") || ended();
            },
            kWaitMs));
    }
    if (c.box) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
                return errorOutput.contains("calindo: box shown\tThe contact database \"" + contacts +
                                            "\" cannot be used: the file does not exist.") ||
                       ended();
            },
            kWaitMs));
    }
    ASSERT_EQ(run.monitor.state(), QProcess::Running) << run.monitor.readAllStandardError().toStdString();
    // Calindo's sockets and the wizard's are there (the contact manager has none).
    if (QString(c.program) != "calindo-contactmanager" && !c.starting) {
        ASSERT_FALSE(runtimeFiles().isEmpty());
    }

    display.end();
    ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
    errorOutput += QString::fromUtf8(run.monitor.readAllStandardError());
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit) << errorOutput.toStdString();
    EXPECT_EQ(run.monitor.exitCode(), 0) << errorOutput.toStdString();
    EXPECT_EQ(runtimeFiles().join(' ').toStdString(), "");
    if (calindo) {
        EXPECT_EQ(storedCalls(data), c.ringing ? QStringList{"0301234567>5551"} : QStringList());
        EXPECT_TRUE(log().contains("The display went away (the desktop session ended or its X server stopped): "
                                   "Calindo ends as at a log-out."))
            << log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayGone,
                         ::testing::Values(DisplayCase{"Calindo_Idle", "calindo", false},
                                           DisplayCase{"Calindo_CallRinging", "calindo", true},
                                           DisplayCase{"Calindo_CallRingingBoxOpen", "calindo", true, true},
                                           DisplayCase{"Calindo_BoxAtStart", "calindo", false, false, true},
                                           DisplayCase{"Wizard_Idle", "calindo-setup", false},
                                           DisplayCase{"ContactManager_Idle", "calindo-contactmanager", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A display that stops answering under a running program (a frozen session): a stop from outside still ends each
// program within 5 s, whatever in its end waits on the display. The end is given its 4 s, then cut short, saying so,
// with status 1; what it keeps is what it got to keep in that time. A second signal while the end is held ends the
// program at once.
struct FreezeCase
{
    const char* name;
    const char* program;
    int signal;
    int second = 0; // sent once the end has begun
};

// The bound the program gives an end, and what the test allows on top of it for a machine whose every core is busy.
constexpr qint64 kEndBoundMs = 4000;
constexpr qint64 kEndSlackMs = 1000;

class DisplayFreezes : public ::testing::TestWithParam<FreezeCase>
{
protected:
    TempHome home;
    OwnDisplay display;
    MonitorRun run{home.path(), QStringLiteral("xcb")};
};

TEST_P(DisplayFreezes, AStopStillEndsTheProgramWithinFiveSeconds)
{
    const FreezeCase& c = GetParam();
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb or openbox did not start";
    run.env.insert("DISPLAY", display.name());
    run.env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-session-bus");
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    SaveRegSetting(QString(), "Look4Update", "0");
    registry::closeHives();
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.start(testpaths::program(c.program), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    const qint64 pid = run.monitor.processId();
    const auto ended = [&] { return run.monitor.state() == QProcess::NotRunning; };
    // Its window is up, and the signals it is sent are the program's own: they are taken one after another.
    const auto taken = [&](int signal) { return signal == 0 || signalAction(pid, signal) == SignalAction::Caught; };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (display.managedWindows() > 0 && taken(c.signal) && taken(c.second)) || ended(); }, kWaitMs));
    ASSERT_FALSE(ended()) << run.monitor.readAllStandardError().toStdString();

    display.freeze();
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.signal), 0);
    if (c.second != 0) {
        // The end has begun once the first signal's handler has run: it leaves the signals to their default action.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return signalAction(pid, c.second) == SignalAction::Default || ended(); }, kWaitMs));
        ASSERT_FALSE(ended()) << run.monitor.readAllStandardError().toStdString();
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.second), 0);
        ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
        // Killed by it, not cut short by the bound.
        EXPECT_EQ(run.monitor.exitStatus(), QProcess::CrashExit) << run.monitor.readAllStandardError().toStdString();
        EXPECT_EQ(run.monitor.exitCode(), c.second);
        EXPECT_LT(sinceSecond.elapsed(), kEndBoundMs);
        return;
    }
    ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
    const QString said = QString::fromUtf8(run.monitor.readAllStandardError());
    // Given its whole bound, and no more than that.
    EXPECT_GE(sinceSignal.elapsed(), kEndBoundMs);
    EXPECT_LE(sinceSignal.elapsed(), kEndBoundMs + kEndSlackMs);
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("The end after the stop signal did not finish in time (the display may not answer): the "
                              "program ends without finishing it."))
        << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayFreezes,
                         ::testing::Values(FreezeCase{"Calindo_SIGTERM", "calindo", SIGTERM},
                                           FreezeCase{"Calindo_SIGINT", "calindo", SIGINT},
                                           FreezeCase{"Calindo_SIGTERM_ThenSIGINT", "calindo", SIGTERM, SIGINT},
                                           FreezeCase{"Wizard_SIGTERM", "calindo-setup", SIGTERM},
                                           FreezeCase{"Wizard_SIGINT", "calindo-setup", SIGINT},
                                           FreezeCase{"Wizard_SIGHUP_ThenSIGTERM", "calindo-setup", SIGHUP, SIGTERM},
                                           FreezeCase{"ContactManager_SIGTERM", "calindo-contactmanager", SIGTERM},
                                           FreezeCase{"ContactManager_SIGINT", "calindo-contactmanager", SIGINT},
                                           FreezeCase{"ContactManager_SIGINT_ThenSIGTERM", "calindo-contactmanager",
                                                      SIGINT, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program started beside a window manager that is still starting (a desktop session's autostart): the window
// manager may take the request to map the first window and drop it. Played here by a window manager that takes every
// request and goes without mapping anything; once openbox manages the screen, the window is on it. Also when openbox
// comes long after the window was shown, when the program has long stopped asking for it every few seconds: openbox's
// announcement of itself brings the window up then.
struct StartCase
{
    const char* name;
    const char* program;
    // How long the window manager that drops the requests holds the screen after the first one, taking and dropping
    // every request meanwhile, before openbox starts.
    qint64 windowManagerAfterMs = 0;
};

// Far past the few seconds in which a program asks for its window again by itself.
constexpr qint64 kLateWindowManagerMs = 90000;

class WindowManagerStarting : public ::testing::TestWithParam<StartCase>
{
protected:
    TempHome home;
    OwnDisplay display{false};
    MonitorRun run{home.path(), QStringLiteral("xcb")};
};

TEST_P(WindowManagerStarting, TheFirstWindowIsNotLost)
{
    const StartCase& c = GetParam();
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    run.env.insert("DISPLAY", display.name());
    run.env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-session-bus");
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    SaveRegSetting(QString(), "Look4Update", "0");
    registry::closeHives();

    // The window manager that drops the requests: it holds the redirection of the root window's children.
    Display* dropping = XOpenDisplay(display.name().toLocal8Bit().constData());
    ASSERT_NE(dropping, nullptr);
    XSelectInput(dropping, DefaultRootWindow(dropping), SubstructureRedirectMask);
    XSync(dropping, False);
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.start(testpaths::program(c.program), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    const auto ended = [&] { return run.monitor.state() == QProcess::NotRunning; };
    bool dropped = false;
    const auto drop = [&] {
        while (XPending(dropping) > 0) {
            XEvent event;
            XNextEvent(dropping, &event);
            dropped = dropped || event.type == MapRequest;
        }
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drop();
            return dropped || ended();
        },
        kWaitMs));
    if (c.windowManagerAfterMs > 0) {
        // The time the scenario gives, not a condition waited for: a window manager that hangs in its start.
        QElapsedTimer held;
        held.start();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                drop();
                return ended() || held.elapsed() >= c.windowManagerAfterMs;
            },
            int(c.windowManagerAfterMs) + kWaitMs));
    }
    XCloseDisplay(dropping);
    ASSERT_FALSE(ended()) << run.monitor.readAllStandardError().toStdString();

    ASSERT_TRUE(display.startWindowManager()) << "openbox did not start";
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.managedWindows() > 0 || ended(); }, kWaitMs));
    EXPECT_GT(display.managedWindows(), 0);
    ASSERT_FALSE(ended()) << run.monitor.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), SIGTERM), 0);
    ASSERT_TRUE(run.monitor.waitForFinished(kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowManagerStarting,
                         ::testing::Values(StartCase{"Calindo", "calindo"}, StartCase{"Wizard", "calindo-setup"},
                                           StartCase{"ContactManager", "calindo-contactmanager"},
                                           StartCase{"Wizard_WindowManagerComesLate", "calindo-setup",
                                                     kLateWindowManagerMs}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
