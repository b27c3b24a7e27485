#include "testsupport/XFrame.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

// Xlib defines plain macros (None, Bool, Status) that would break the Qt headers: it comes last.
#include <X11/Xlib.h>

namespace xtest {

namespace {

// A window destroyed between two questions is an answer, not a reason to end the test program.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// One connection of our own for the whole test program, so that Qt's is left alone.
Display* display()
{
    static Display* dpy = XOpenDisplay(nullptr);
    return dpy;
}

} // namespace

OnScreen onScreen(const QWidget* window)
{
    OnScreen seen;
    Display* dpy = display();
    if (!window || !dpy || !window->testAttribute(Qt::WA_WState_Created))
        return seen;
    const auto previous = XSetErrorHandler(ignoreXError);
    XSync(dpy, False);
    const Window own = static_cast<Window>(window->winId());
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = 0;
    if (XGetWindowAttributes(dpy, own, &attributes) && XTranslateCoordinates(dpy, own, root, 0, 0, &x, &y, &child)) {
        seen.viewable = attributes.map_state == IsViewable;
        seen.inner = QRect(x, y, attributes.width, attributes.height);
        seen.outer = seen.inner;
        // The frame is the window's ancestor that is a child of the root window.
        Window top = own;
        for (;;) {
            Window rootOfTree = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(dpy, top, &rootOfTree, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            if (parent == 0 || parent == rootOfTree)
                break;
            top = parent;
        }
        XWindowAttributes frame{};
        if (top != own && XGetWindowAttributes(dpy, top, &frame)) {
            const int border = frame.border_width;
            seen.outer = QRect(frame.x, frame.y, frame.width + 2 * border, frame.height + 2 * border);
        }
    }
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return seen;
}

bool settleFramed(const QWidget* window, const std::function<bool()>& alsoDone, int timeoutMs, QList<QRect>* places)
{
    constexpr int kStillMs = 100;
    OnScreen last;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer still;
    still.start();
    while (clock.elapsed() < timeoutMs) {
        if (!window)
            return false;
        const OnScreen now = onScreen(window);
        if (places && now.viewable && (places->isEmpty() || places->last() != now.outer))
            places->append(now.outer);
        const bool steady =
            now.framed() && now.outer == last.outer && now.inner == last.inner && (!alsoDone || alsoDone());
        if (!steady)
            still.restart();
        else if (still.elapsed() >= kStillMs)
            return true;
        last = now;
        QTest::qWait(5);
    }
    return false;
}

} // namespace xtest
