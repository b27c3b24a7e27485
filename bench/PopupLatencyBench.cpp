// Time from an incoming call offered through the program's TAPI control socket to the notification popup on
// screen, measured on a real X server, and the popup's auto-hide.
//
// Run by hand after building (the tests never run it; it needs Xvfb from scripts/deps.sh), with a session bus
// of its own when there is none:
//     dbus-run-session -- build/bin/bench_popup_latency [--offers N] [--autohide SECONDS] [--transparency PERCENT]
// It starts Xvfb on the first free display from :90 on (1280x1024), installs Calindo into a temporary
// CALINDO_HOME with calindo-install, ticks the first simulated line, monitoring at start, auto-hide after
// SECONDS (default 2) and the given transparency (default: the installed one, which fades the popup in), then
// starts calindo on that display with CALINDO_POPUP_TRACE set. For each of N offers (default 7, each from a
// number of its own, to "5551") it measures from the offer written to the program's control socket (the socket
// `calindo-tapisim` talks to, without that tool's start) until both
//   - the X server has a viewable top-level window titled "Incoming call for 5551" whose bottom right corner
//     is within 20 pixels of the screen's (no window manager runs, so the work area is the whole screen), and
//   - the program has said on standard error that the popup is shown with the offered number and name,
// and the first visible frame (the window viewable with an opacity above 0), then measures until that window
// is gone again, and ends the call with `calindo-tapisim idle`.
// It prints each offer, the p50 and p99 of the first visible frame with the program's CPU time (its main thread,
// from the offer to that frame) and the load average, and the medians of the rest; it exits 1 when a popup is missing,
// misplaced, shows other texts, or does not hide itself between SECONDS - 0.1 s and SECONDS + 3 s after it appeared.

#include "bench/Percentiles.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const char* const kPopupTitle = "Incoming call for 5551";
constexpr int kCornerSlackPx = 20;

struct PopupWindow
{
    bool viewable = false;
    // The window's _NET_WM_WINDOW_OPACITY as a fraction; a window without it is opaque.
    double opacity = 1.0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

QString program(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The top-level window with the popup's title, straight from the X server.
// A window may go away between listing and asking about it; that is no reason to end.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

double windowOpacity(Display* display, Window window)
{
    const Atom property = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    double opacity = 1.0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 1)
        opacity = static_cast<double>(*reinterpret_cast<unsigned long*>(data) & 0xffffffffUL) / 0xffffffffUL;
    if (data)
        XFree(data);
    return opacity;
}

std::optional<PopupWindow> findPopup(Display* display)
{
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return std::nullopt;
    std::optional<PopupWindow> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (QByteArray(name) == kPopupTitle) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes)) {
                    PopupWindow popup;
                    popup.viewable = attributes.map_state == IsViewable;
                    popup.x = attributes.x;
                    popup.y = attributes.y;
                    popup.width = attributes.width;
                    popup.height = attributes.height;
                    popup.opacity = windowOpacity(display, children[i]);
                    found = popup;
                }
            }
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

class Bench
{
public:
    ~Bench()
    {
        // The display first: Xlib ends the program when its server goes away under an open connection.
        if (m_display)
            XCloseDisplay(m_display);
        for (QProcess* process : {&m_calindo, &m_xvfb}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    bool startXvfb()
    {
        for (int number = 90; number < 200; ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            const QString display = QStringLiteral(":%1").arg(number);
            m_xvfb.start(QStringLiteral("Xvfb"),
                         {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
            if (!m_xvfb.waitForStarted(10000))
                return false;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 10000 && m_xvfb.state() == QProcess::Running) {
                m_display = XOpenDisplay(display.toLatin1().constData());
                if (m_display) {
                    XSetErrorHandler(ignoreXError);
                    m_displayName = display;
                    return true;
                }
                QThread::msleep(50);
            }
            m_xvfb.kill();
            m_xvfb.waitForFinished(5000);
        }
        return false;
    }

    bool install(int autoHideSeconds, int transparency)
    {
        if (!m_home.isValid() || !m_runtime.isValid())
            return false;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("CALINDO_HOME", m_home.path());
        m_env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        m_env.insert("DISPLAY", m_displayName);
        m_env.insert("QT_QPA_PLATFORM", "xcb");
        m_env.insert("CALINDO_POPUP_TRACE", "1");
        // The settings written below go to the same home.
        qputenv("CALINDO_HOME", m_home.path().toLocal8Bit());

        QProcess installer;
        installer.setProcessEnvironment(m_env);
        installer.start(program("calindo-install"), {});
        if (!installer.waitForFinished(60000) || installer.exitCode() != 0) {
            std::fprintf(stderr, "calindo-install failed: %s\n", installer.readAllStandardError().constData());
            return false;
        }
        m_firstLine = SimDeviceConfig::defaults().lines.at(0).name;
        basCalindo::SaveRegSetting("Options\\Devices\\" + m_firstLine, "Monitor", "1");
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        // The benchmark never asks the maker's update server.
        basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
        basCalindo::SaveRegSetting("Options", "AutoHide", "1");
        basCalindo::SaveRegSetting("Options", "AutoHideSeconds", QString::number(autoHideSeconds));
        if (transparency >= 0)
            basCalindo::SaveRegSetting("Options", "Transparency", QString::number(transparency));
        return true;
    }

    bool startCalindo()
    {
        m_calindo.setProcessEnvironment(m_env);
        m_calindo.setProcessChannelMode(QProcess::SeparateChannels);
        m_calindo.setReadChannel(QProcess::StandardError);
        m_calindo.start(program("calindo"), {});
        if (!m_calindo.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // Monitoring has opened the first line once the window's load has ended.
        while (waited.elapsed() < 60000 && m_calindo.state() == QProcess::Running) {
            pump(100);
            const QString socketDir = m_runtime.path() + "/calindo";
            if (!QDir(socketDir).entryList(QDir::System | QDir::Files).isEmpty() &&
                tapisim({"lines"}).contains(m_firstLine + "\topen"))
                return true;
        }
        return false;
    }

    // One offer and its popup's life; the times in milliseconds from the start of the offer (hidden: from the
    // popup's appearance). False when a check failed.
    bool offer(int index, double& appeared, double& mapped, double& visible, double& visibleCpu, double& offerReturned,
               double& hidden, int autoHideSeconds)
    {
        const QString number = QStringLiteral("030%1").arg(7000000 + index);
        const QString name = QStringLiteral("Erika %1").arg(index);
        m_trace.clear();

        if (!connectControl())
            return false;
        const QJsonObject request{{"cmd", "offer"}, {"line", 0}, {"from", number}, {"name", name}, {"to", "5551"}};
        QElapsedTimer clock;
        const double cpuAtOffer = mainThreadCpuMs();
        clock.start();
        m_control.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        m_control.flush();
        offerReturned = mapped = appeared = visible = visibleCpu = -1;
        double traced = -1;
        QString callId;
        std::optional<PopupWindow> window;
        while (clock.elapsed() < 10000 && (appeared < 0 || offerReturned < 0 || visible < 0)) {
            pump(1);
            const double now = clock.nsecsElapsed() / 1e6;
            if (offerReturned < 0 && m_control.canReadLine()) {
                offerReturned = now;
                const QJsonObject reply = QJsonDocument::fromJson(m_control.readLine()).object();
                if (reply.value("ok").toBool())
                    callId = QString::number(reply.value("call").toInteger());
            }
            if (traced < 0 && m_trace.contains("calindo: popup shown\t"))
                traced = now;
            if (mapped < 0 || visible < 0) {
                window = findPopup(m_display);
                if (mapped < 0 && window && window->viewable)
                    mapped = now;
                // The first frame a user can see: mapped and not fully transparent.
                if (visible < 0 && window && window->viewable && window->opacity > 0) {
                    visible = now;
                    visibleCpu = mainThreadCpuMs() - cpuAtOffer;
                }
            }
            if (appeared < 0 && traced >= 0 && mapped >= 0)
                appeared = now;
        }
        if (appeared < 0) {
            std::printf("offer %d: no popup within 10 s (window %s, trace %s)\n", index, mapped >= 0 ? "yes" : "no",
                        traced >= 0 ? "yes" : "no");
            return false;
        }

        bool ok = true;
        window = findPopup(m_display);
        const Screen* screen = DefaultScreenOfDisplay(m_display);
        const int rightGap = window ? WidthOfScreen(screen) - (window->x + window->width) : -1;
        const int bottomGap = window ? HeightOfScreen(screen) - (window->y + window->height) : -1;
        if (!window || rightGap < 0 || rightGap > kCornerSlackPx || bottomGap < 0 || bottomGap > kCornerSlackPx) {
            std::printf("offer %d: popup not at the bottom right: %dx%d+%d+%d on %dx%d\n", index,
                        window ? window->width : 0, window ? window->height : 0, window ? window->x : 0,
                        window ? window->y : 0, WidthOfScreen(screen), HeightOfScreen(screen));
            ok = false;
        }
        // The name label joins first and last name with a space; the simulator gives only a first name.
        const QString expected = QStringLiteral("calindo: popup shown\t%1\t%2").arg(number, name);
        const QString shown = traceLine().trimmed();
        if (shown != expected) {
            std::printf("offer %d: popup shows \"%s\", expected \"%s\"\n", index, qUtf8Printable(shown),
                        qUtf8Printable(expected));
            ok = false;
        }

        // The popup hides itself after the auto-hide time; the window goes away.
        hidden = -1;
        while (clock.elapsed() < appeared + (autoHideSeconds + 10) * 1000.0) {
            pump(5);
            const std::optional<PopupWindow> now = findPopup(m_display);
            if (!now || !now->viewable) {
                hidden = clock.nsecsElapsed() / 1e6 - appeared;
                break;
            }
        }
        if (hidden < autoHideSeconds * 1000.0 - 100 || hidden > autoHideSeconds * 1000.0 + 3000) {
            std::printf("offer %d: popup hid %s\n", index,
                        hidden < 0 ? "never" : qUtf8Printable(QStringLiteral("after %1 ms").arg(hidden, 0, 'f', 0)));
            ok = false;
        }
        std::printf("offer %d: control socket answered %.1f ms, window viewable %.1f ms, first visible frame %.1f ms "
                    "(program CPU %.2f ms), popup shown %.1f ms, "
                    "%dx%d at %d px from the right and %d px from the bottom, hidden %.0f ms later\n",
                    index, offerReturned, mapped, visible, visibleCpu, appeared, window ? window->width : 0,
                    window ? window->height : 0, rightGap, bottomGap, hidden);
        std::fflush(stdout);
        if (!callId.isEmpty())
            tapisim({"idle", "--call", callId});
        return ok;
    }

    bool running() const { return m_calindo.state() == QProcess::Running; }

    // The time the program's main thread, which runs the call road and the popup, has been on a CPU, in
    // milliseconds (the scheduler's count, in nanoseconds: /proc's clock ticks are too coarse for one offer).
    double mainThreadCpuMs() const
    {
        QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(m_calindo.processId()));
        if (!schedstat.open(QIODevice::ReadOnly))
            return 0;
        return schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
    }

private:
    // The program's TAPI control socket, connected once.
    bool connectControl()
    {
        if (m_control.state() == QLocalSocket::ConnectedState)
            return true;
        m_control.connectToServer(m_runtime.path() + "/calindo/" +
                                  QFileInfo(TapiControlServer::socketPathFor(m_calindo.processId())).fileName());
        if (!m_control.waitForConnected(5000)) {
            std::printf("the program's control socket does not answer\n");
            return false;
        }
        return true;
    }

    void pump(int waitMs)
    {
        m_calindo.waitForReadyRead(waitMs);
        m_control.waitForReadyRead(0);
        QCoreApplication::processEvents();
        const QByteArray output = m_calindo.readAllStandardError();
        if (!output.isEmpty())
            m_trace += QString::fromUtf8(output);
    }

    QString traceLine() const
    {
        const int start = m_trace.indexOf("calindo: popup shown\t");
        const int end = m_trace.indexOf(QLatin1Char('\n'), start);
        return start < 0 ? QString() : m_trace.mid(start, end < 0 ? -1 : end - start);
    }

    QString tapisim(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(program("calindo-tapisim"),
                   QStringList{"--pid", QString::number(m_calindo.processId())} + arguments);
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    QProcess m_xvfb;
    QProcess m_calindo;
    QLocalSocket m_control;
    Display* m_display = nullptr;
    QString m_displayName;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
    QString m_firstLine;
    QString m_trace;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int offers = 7;
    int autoHide = 2;
    int transparency = -1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--offers")
            offers = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--autohide")
            autoHide = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--transparency")
            transparency = std::clamp(args[i + 1].toInt(), 0, 100);
    }

    Bench bench;
    if (!bench.startXvfb()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    if (!bench.install(autoHide, transparency)) {
        std::fprintf(stderr, "installing into a temporary home failed\n");
        return 2;
    }
    if (!bench.startCalindo()) {
        std::fprintf(stderr, "calindo did not start monitoring its first line\n");
        return 2;
    }

    std::vector<double> appeared;
    std::vector<double> mapped;
    std::vector<double> visible;
    std::vector<double> visibleCpu;
    std::vector<double> returned;
    std::vector<double> hidden;
    bool ok = true;
    for (int i = 0; i < offers && bench.running(); ++i) {
        double a = 0, m = 0, v = 0, c = 0, r = 0, h = 0;
        if (!bench.offer(i, a, m, v, c, r, h, autoHide))
            ok = false;
        if (a >= 0) {
            appeared.push_back(a);
            mapped.push_back(m);
            if (v >= 0) {
                visible.push_back(v);
                visibleCpu.push_back(c);
            }
            returned.push_back(r);
            hidden.push_back(h);
        }
    }
    if (!bench.running()) {
        std::printf("calindo ended during the run\n");
        ok = false;
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "first visible frame over %zu offers: p50 %.1f ms, p99 %.1f ms (largest %.1f ms); program CPU to it p50 "
        "%.2f ms, p99 %.2f ms; load average %.1f\n",
        visible.size(), benchstats::p50(visible), benchstats::p99(visible),
        visible.empty() ? 0.0 : *std::max_element(visible.begin(), visible.end()), benchstats::p50(visibleCpu),
        benchstats::p99(visibleCpu), load[0]);
    std::printf(
        "median over %zu offers: control socket answered %.1f ms, window viewable %.1f ms, popup shown with number "
        "and name %.1f ms (max %.1f ms), hidden %.0f ms after it appeared (auto-hide %d s)\n",
        appeared.size(), median(returned), median(mapped), median(appeared),
        appeared.empty() ? 0.0 : *std::max_element(appeared.begin(), appeared.end()), median(hidden), autoHide);
    return ok && static_cast<int>(appeared.size()) == offers ? 0 : 1;
}
