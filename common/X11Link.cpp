#include "common/X11Link.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

int returnOnBreak(Display*)
{
    return 0;
}

void goOnAfterBreak(Display*, void*) {}

} // namespace

namespace x11link {

bool broken()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

void quietBreaks()
{
    // Qt's handler says so and then lets Xlib end the process with exit(1); Xlib's exit handler of the shared
    // connection would end it as well.
    XSetIOErrorHandler(returnOnBreak);
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (Display* shared = x11->display())
            XSetIOErrorExitHandler(shared, goOnAfterBreak, nullptr);
}

} // namespace x11link
