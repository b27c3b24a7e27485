// The test main of the window tests that need a real X server with a window manager: frames, their sizes
// and where the window manager puts a window only exist there. It starts a private Xvfb (on a display
// number the server picks itself, so parallel runs never share one) and openbox on it, runs the tests with
// Qt's xcb platform and stops both afterwards. Listing the tests needs no display. Without Xvfb every test
// is skipped with the reason at a desk and the run fails under CI, which installs it; a missing openbox is an
// error, since the tests would then prove nothing.

#include "testsupport/RequiredTool.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib defines plain macros (None, Bool, Status) that would break the test headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Starts a program whose end follows ours, with its output discarded; -1 when it could not start.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int keepFd = -1,
            const std::string& display = {})
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    setsid();
    for (int fd = 0; fd <= 2; ++fd) {
        if (fd == keepFd)
            continue;
        const int devNull = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        dup2(devNull, fd);
        close(devNull);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Xvfb writes the display number it chose to the pipe once it accepts clients.
std::string startXvfb(const std::string& xvfb, pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid = spawn(xvfb,
                {"-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-dpi", "96", "-nolisten", "tcp",
                 "-noreset"},
                fds[1]);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// The window manager is ready once it has announced itself on the root window.
bool waitForWindowManager(const std::string& display)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return false;
    // openbox announces itself first and publishes the work area once it manages the screen.
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
    const auto has = [dpy](Atom property, Atom kind) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 4, False, kind, &type, &format,
                                              &items, &after, &data) == Success &&
                           items >= 1;
        if (data)
            XFree(data);
        return found;
    };
    bool ready = false;
    // Bounded only for a window manager that never comes: under load it may take long to start.
    for (int i = 0; i < 1200 && !ready; ++i) {
        ready = has(check, XA_WINDOW) && has(workArea, XA_CARDINAL);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(dpy);
    return ready;
}

class SkipAll : public ::testing::Environment
{
public:
    void SetUp() override { GTEST_SKIP() << "Xvfb is not installed: no X server for the window tests"; }
};

const QString kXvfbPackage = QStringLiteral("xvfb");

} // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;

    QTemporaryDir runHome;
    qputenv("CALINDO_HOME", runHome.path().toLocal8Bit());
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    pid_t xvfbPid = -1;
    pid_t wmPid = -1;
    bool skip = false;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        const std::string xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
        const std::string openbox = QStandardPaths::findExecutable(QStringLiteral("openbox")).toStdString();
        if (xvfb.empty() && testtools::underCi()) {
            std::fprintf(stderr, "%s: the window tests need an X server (required under CI)\n",
                         qPrintable(testtools::missingTool(QStringLiteral("Xvfb"), kXvfbPackage)));
            return 1;
        }
        if (xvfb.empty()) {
            skip = true;
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (openbox.empty()) {
            std::fprintf(stderr, "openbox is not installed: the window tests need a window manager\n");
            return 1;
        } else {
            const std::string display = startXvfb(xvfb, xvfbPid);
            if (display.empty()) {
                std::fprintf(stderr, "Xvfb did not start\n");
                stop(xvfbPid);
                return 1;
            }
            wmPid = spawn(openbox, {"--sm-disable"}, -1, display);
            if (!waitForWindowManager(display)) {
                std::fprintf(stderr, "openbox did not start on %s\n", display.c_str());
                stop(wmPid);
                stop(xvfbPid);
                return 1;
            }
            qputenv("DISPLAY", QByteArray::fromStdString(display));
            qputenv("QT_QPA_PLATFORM", "xcb");
            qunsetenv("WAYLAND_DISPLAY");
            qunsetenv("QT_SCALE_FACTOR");
            qunsetenv("QT_SCREEN_SCALE_FACTORS");
            qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "0");
        }
    }

    int result = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName("Veloran");
        QCoreApplication::setApplicationName("calindo-tests");
        ::testing::InitGoogleMock(&argc, argv);
        if (skip)
            ::testing::AddGlobalTestEnvironment(new SkipAll);
        result = RUN_ALL_TESTS();
    }
    stop(wmPid);
    stop(xvfbPid);
    return result;
}
