#include "common/X11Link.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <array>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

namespace {

int returnOnBreak(Display*)
{
    return 0;
}

void goOnAfterBreak(Display*, void*) {}

// A window shown while a window manager starts (a session's autostart starts the program beside it) can be lost to
// it: the window manager drops the request, and the window is never mapped. Such a window is asked for again: when a
// window manager announces itself on the root window (its check window, the work area it publishes once it manages the
// screen), and every few seconds for a while after a window is shown, as long as a shown window is not on the screen.
// The request does nothing for a window that is mapped already; a window the window manager has taken (shown,
// minimised, on a workspace not shown) and a hidden window are left alone.
class WindowManagerWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    static constexpr int kAskAgainMs = 2000;
    // A window manager that keeps a window off the screen for longer (one on a workspace not shown) is left to it.
    static constexpr int kAskAgainTimes = 15;

    WindowManagerWatch(xcb_connection_t* connection, QObject* parent) : QObject(parent), m_connection(connection)
    {
        static const char* const names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA", "WM_STATE"};
        std::array<xcb_intern_atom_cookie_t, std::size(names)> cookies{};
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(names[i])), names[i]);
        for (std::size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        m_askAgain.setInterval(kAskAgainMs);
        connect(&m_askAgain, &QTimer::timeout, this, [this] {
            if (!mapShownWindows() || ++m_asked >= kAskAgainTimes)
                m_askAgain.stop();
        });
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // A window's identifier may come back for another window of the program.
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY)
            m_taken.remove(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* changed = static_cast<const xcb_property_notify_event_t*>(message);
        if (changed->atom == xcb_atom_t(XCB_ATOM_NONE))
            return false;
        // A window manager sets WM_STATE on a window it has taken (shown or minimised) and removes it when the window
        // is withdrawn.
        if (changed->atom == m_atoms[2]) {
            if (changed->state == XCB_PROPERTY_NEW_VALUE)
                m_taken.insert(changed->window);
            else
                m_taken.remove(changed->window);
            return false;
        }
        if (changed->state == XCB_PROPERTY_NEW_VALUE && (changed->atom == m_atoms[0] || changed->atom == m_atoms[1])) {
            mapShownWindows();
            watchAWhile();
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType() && !static_cast<QWindow*>(watched)->parent())
            watchAWhile();
        return false;
    }

private:
    void watchAWhile()
    {
        m_asked = 0;
        m_askAgain.start();
    }

    // Asks for each shown window that is not on the screen; whether there was one.
    bool mapShownWindows()
    {
        if (xcb_connection_has_error(m_connection) != 0)
            return false;
        bool asked = false;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            const Qt::WindowType type = window->type();
            if (!window->handle() || !window->isVisible() || window->isExposed() ||
                window->flags().testFlag(Qt::BypassWindowManagerHint) || type == Qt::Popup || type == Qt::ToolTip ||
                type == Qt::Desktop)
                continue;
            const auto id = static_cast<xcb_window_t>(window->winId());
            // Taken by the window manager: on the screen, minimised, or on a workspace not shown.
            if (m_taken.contains(id))
                continue;
            xcb_map_window(m_connection, id);
            asked = true;
        }
        if (asked)
            xcb_flush(m_connection);
        return asked;
    }

    xcb_connection_t* m_connection;
    std::array<xcb_atom_t, 3> m_atoms{};
    QSet<xcb_window_t> m_taken;
    QTimer m_askAgain;
    int m_asked = 0;
};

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

void showWindowsToAWindowManagerThatComes()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection) != 0)
        return;
    // One watch for the application's life.
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    auto* watch = new WindowManagerWatch(connection, qGuiApp);
    qGuiApp->installNativeEventFilter(watch);
    qGuiApp->installEventFilter(watch);
}

} // namespace x11link
