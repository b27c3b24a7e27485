#include "monitor/lifecycle/DisplayLoss.h"

#include "common/X11Link.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <X11/Xlib.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// What Qt's X11 plug-in says when the connection breaks, found by its event reader or by Xlib.
constexpr char kBrokenConnection[] = "The X11 connection broke";
// What Qt says of a display it cannot use while it sets up its platform, before it aborts or crashes.
constexpr const char* kDisplayTrouble[] = {kBrokenConnection, "could not connect to display", "atomName: bad atom"};
// What it says then of the platform, just before its abort.
constexpr char kNoPlatform[] = "Could not load the Qt platform plugin";

std::function<int()> gEnd;
QtMessageHandler gPrevious = nullptr;
std::atomic<bool> gLost{false};
// The end runs on the main thread.
bool gEnding = false;
// Said at the start, ready for a signal handler to write: the program found no display it can use.
char gNoDisplay[512] = {};
std::size_t gNoDisplayLength = 0;
// Qt has said that the display cannot be used: a crash that follows is that, not a fault of the program's.
volatile std::sig_atomic_t gTrouble = 0;

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

[[noreturn]] void noDisplay()
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, gNoDisplay, gNoDisplayLength);
    ::_exit(1);
}

// Xlib's own end for a connection that breaks while Qt's platform opens it (the X server ends or resets under the
// connection's first requests, before Qt has put its handler in place): said in words, where Xlib would end the
// process with a technical line only.
int brokenWhileConnecting(Display*)
{
    noDisplay();
}

void onCrash(int signal)
{
    if (gTrouble)
        noDisplay();
    // A fault of its own: the default action, with its core, as without this handler.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

[[noreturn]] void endProgram()
{
    // The end's steps that still touch the display fail instead of ending the process under the end.
    x11link::quietBreaks();
    gEnding = true;
    int status = 0;
    try {
        status = gEnd();
    } catch (...) {
        status = 1;
    }
    std::fflush(nullptr);
    // Not exit(): the static destructors would run under the objects that the event loop below still holds.
    ::_exit(status);
}

bool saysDisplayTrouble(const QString& message)
{
    for (const char* text : kDisplayTrouble)
        if (message.contains(QLatin1String(text)))
            return true;
    return false;
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (saysDisplayTrouble(message))
        gTrouble = 1;
    // Before the program's end is set, the display failed while Qt connects or the program starts: said in words,
    // instead of Qt's abort.
    if (gTrouble && !gEnd &&
        (type == QtFatalMsg || message.startsWith(QLatin1String(kBrokenConnection)) ||
         message.startsWith(QLatin1String(kNoPlatform))))
        noDisplay();
    if (gPrevious)
        gPrevious(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (!gEnd || type != QtWarningMsg || !message.startsWith(QLatin1String(kBrokenConnection)))
        return;
    if (gLost.exchange(true)) {
        // Said again: by another thread, which must not end the process under the end.
        if (!onMainThread())
            for (;;)
                ::pause();
        // On the main thread before the end that another thread found could run there (the main thread was in a step
        // of the start, which reached the display): the end runs now, and Qt's exit, whose destructors would wait
        // for the thread held above, is never reached.
        if (!gEnding)
            endProgram();
        // By a step of the end, which quietBreaks lets go on.
        return;
    }
    std::fprintf(stderr,
                 "%s: the display went away (the desktop session ended or its X server stopped); ending as "
                 "at a log-out\n",
                 qPrintable(QCoreApplication::applicationName()));
    if (onMainThread())
        endProgram();
    // Found on another thread, which would end the process as soon as this returns: the end runs on the main thread,
    // and this thread waits for it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { endProgram(); }, Qt::QueuedConnection);
    for (;;)
        ::pause();
}

void takeMessages()
{
    static bool taken = false;
    if (!std::exchange(taken, true))
        gPrevious = qInstallMessageHandler(onMessage);
}

} // namespace

namespace displayloss {

void watchStart(const char* program)
{
    const char* display = std::getenv("DISPLAY");
    std::snprintf(gNoDisplay, sizeof gNoDisplay,
                  "%s: found no display to show its windows on (DISPLAY is %s%s%s): it cannot be reached or went "
                  "away. Start the program in a desktop session.\n",
                  program, display ? "\"" : "not set", display ? display : "", display ? "\"" : "");
    gNoDisplayLength = std::strlen(gNoDisplay);
    takeMessages();
    XSetIOErrorHandler(brokenWhileConnecting);
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT})
        sigaction(signal, &action, nullptr);
}

void install(std::function<int()> end)
{
    gEnd = std::move(end);
    takeMessages();
}

} // namespace displayloss
