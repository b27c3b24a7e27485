#include "monitor/lifecycle/DisplayLoss.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// What Qt's X11 plug-in says when the connection breaks, found by its event reader or by Xlib.
constexpr char kBrokenConnection[] = "The X11 connection broke";

std::function<int()> gEnd;
QtMessageHandler gPrevious = nullptr;
std::atomic<bool> gLost{false};

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

[[noreturn]] void endProgram()
{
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

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (gPrevious)
        gPrevious(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (!gEnd || type != QtWarningMsg || !message.startsWith(QLatin1String(kBrokenConnection)))
        return;
    if (gLost.exchange(true)) {
        // Said again while the end runs (by another thread, or by a step of the end): the end goes on.
        if (!onMainThread())
            for (;;)
                ::pause();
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

} // namespace

namespace displayloss {

void install(std::function<int()> end)
{
    const bool first = !gEnd;
    gEnd = std::move(end);
    if (first)
        gPrevious = qInstallMessageHandler(onMessage);
}

bool lost()
{
    return gLost.load();
}

} // namespace displayloss
