/*
 * Answers the window tests' questions about top-level windows by asking the X server directly,
 * through one shared Xlib connection that is opened on first use and whose error handler lets
 * failed requests pass. Window lookups walk the whole tree from the root and keep titled windows
 * that carry WM_STATE. Property readers copy out the 32-bit items and free what Xlib returned.
 * Requests to the window manager are client messages sent to the root, synced before the call
 * returns. Only caughtUp opens a connection of its own, so that the ping's answer is the only
 * event it reads.
 */
#include "testsupport/XWindows.h"

#include <QList>
#include <QTest>
#include <functional>

// Xlib defines plain macros (None, Bool, Status) that would break the Qt headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xtest {

namespace {

// A window gone between two questions is an answer, not a reason to end the test program.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

Display* display()
{
    // Opened once, on the environment's DISPLAY, and never retried: when it fails, every later
    // call gets null and each public function returns its empty answer.
    static Display* dpy = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (opened)
            XSetErrorHandler(ignoreXError);
        return opened;
    }();
    return dpy;
}

bool viewable(Display* dpy, Window window)
{
    XWindowAttributes attributes{};
    // A window that vanished fails XGetWindowAttributes and so counts as not viewable; IsViewable
    // also needs every ancestor to be mapped.
    return XGetWindowAttributes(dpy, window, &attributes) && attributes.map_state == IsViewable;
}

// Depth-first, the window before its children, and the first match ends the walk; a branch whose
// tree cannot be queried yields 0. A predicate that always answers false makes the walk visit
// every window.
Window findWindow(Display* dpy, Window window, const std::function<bool(Window)>& wanted)
{
    if (wanted(window))
        return window;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findWindow(dpy, children[i], wanted);
    if (children)
        XFree(children);
    return found;
}

// The message names `window` but goes to the root, where the window manager redirects substructure
// requests; data items past the second stay zero from the value-initialised event.
bool sendToRoot(Window window, const char* message, long first, long second = 0)
{
    Display* dpy = display();
    if (!dpy || !window)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    const bool sent =
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    // Waits until the server has handled the request, so a test looking for its effect does not
    // look too early.
    XSync(dpy, False);
    return sent;
}

} // namespace

// At most 1024 atoms are read; a missing property, or one of another type or format, gives an
// empty list, and naming each atom costs one round trip.
QStringList atomNames(quint64 window, const char* property)
{
    QStringList names;
    Display* dpy = display();
    if (!dpy || !window)
        return names;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, static_cast<Window>(window), XInternAtom(dpy, property, False), 0, 1024, False, XA_ATOM,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        // Xlib returns format-32 items as C longs, so on a 64-bit build each atom fills a whole
        // Atom slot rather than 4 bytes.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < items; ++i) {
            char* name = XGetAtomName(dpy, atoms[i]);
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

long wmState(quint64 window)
{
    Display* dpy = display();
    if (!dpy || !window)
        return 0;
    // WM_STATE's type is the WM_STATE atom itself; only its first item, the state, is read.
    const Atom property = XInternAtom(dpy, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long state = 0;
    if (XGetWindowProperty(dpy, static_cast<Window>(window), property, 0, 2, False, property, &type, &format, &items,
                           &after, &data) == Success &&
        items >= 1 && format == 32)
        state = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return state;
}

quint64 managedWindowTitled(const QString& title, bool viewableOnly, Title match)
{
    Display* dpy = display();
    if (!dpy)
        return 0;
    // Requests sent earlier on this connection, such as an iconify, are handled by the server
    // before the tree is read.
    XSync(dpy, False);
    const QByteArray wanted = title.toUtf8();
    return findWindow(dpy, DefaultRootWindow(dpy), [&](Window w) {
        char* name = nullptr;
        if (!XFetchName(dpy, w, &name) || !name)
            return false;
        // With Title::BeginsWith an empty title matches every titled window.
        const bool same = match == Title::Is ? QByteArray(name) == wanted : QByteArray(name).startsWith(wanted);
        XFree(name);
        // WM_STATE and viewability are only asked about for a window whose title matched.
        return same && wmState(w) != 0 && (!viewableOnly || viewable(dpy, w));
    });
}

QList<quint64> managedWindowsTitled(const QString& title)
{
    QList<quint64> windows;
    Display* dpy = display();
    if (!dpy)
        return windows;
    XSync(dpy, False);
    const QByteArray wanted = title.toUtf8();
    findWindow(dpy, DefaultRootWindow(dpy), [&](Window w) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            // Collects every match in the walk's depth-first order; returning false keeps the walk
            // going.
            if (QByteArray(name).startsWith(wanted) && wmState(w) != 0)
                windows << quint64(w);
            XFree(name);
        }
        return false;
    });
    return windows;
}

QImage windowImage(quint64 window)
{
    Display* dpy = display();
    if (!dpy || !window)
        return {};
    XSync(dpy, False);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, static_cast<Window>(window), &attributes) || attributes.map_state != IsViewable)
        return {};
    // XGetImage on a window that is not viewable is a BadMatch error, hence the check above.
    XImage* shot = XGetImage(dpy, static_cast<Window>(window), 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!shot)
        return {};
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            // The test server's screen is TrueColor of 24 bits.
            image.setPixel(x, y, qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)));
        }
    }
    XDestroyImage(shot);
    return image;
}

namespace {

// The 32-bit items of a CARDINAL or WINDOW property; empty when it has none.
QList<long> cardinals(Window window, const char* property, Atom kind)
{
    QList<long> items;
    Display* dpy = display();
    if (!dpy || !window)
        return items;
    XSync(dpy, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads at most 16 items, and only when the property's type is exactly `kind`.
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, property, False), 0, 16, False, kind, &type, &format, &count,
                           &after, &data) == Success &&
        type == kind && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items << values[i];
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

quint64 activeWindow()
{
    Display* dpy = display();
    if (!dpy)
        return 0;
    // value(0) gives 0 when the property is missing or empty, which is the answer for no active
    // window.
    return quint64(cardinals(DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW).value(0));
}

bool activateFromTaskBar(quint64 window)
{
    // Source 2: a pager or task bar, acting on the user's behalf.
    return sendToRoot(static_cast<Window>(window), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

bool closeFromTitleBar(quint64 window)
{
    // _NET_CLOSE_WINDOW puts the timestamp first and the source second, the reverse of
    // _NET_ACTIVE_WINDOW.
    return sendToRoot(static_cast<Window>(window), "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

bool minimiseFromTitleBar(quint64 window)
{
    Display* dpy = display();
    if (!dpy || !window)
        return false;
    // XIconifyWindow sends the window manager a WM_CHANGE_STATE request for the iconic state
    // through the root.
    const bool asked = XIconifyWindow(dpy, static_cast<Window>(window), DefaultScreen(dpy)) != 0;
    XSync(dpy, False);
    return asked;
}

bool caughtUp(quint64 window, int timeoutMs)
{
    // A connection of its own, whose only events are the answers to this ask.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    // The answer is sent to the window manager (which redirects the root's substructure) and to whoever takes in the
    // root's own structure events, which the root never has of its own.
    XSelectInput(dpy, root, StructureNotifyMask);
    // The answer is a copy of the ask: a mark of this ask's own tells it from the window manager's pings. The
    // ping's time stays "current", which no window manager has among its own.
    static long asks = 0;
    // Each ask gets a new mark, so a late answer to an earlier ask that timed out is not taken for
    // this one's.
    const long mark = 0x43a1d000 + ++asks;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = CurrentTime;
    // The third item repeats the window, as _NET_WM_PING's form has it.
    event.xclient.data.l[2] = static_cast<long>(window);
    event.xclient.data.l[3] = mark;
    // No event mask: the event goes to the program that made the window.
    const bool sent = window && XSendEvent(dpy, static_cast<Window>(window), False, NoEventMask, &event) != 0;
    // Flushed without waiting: the answer is awaited below instead.
    XFlush(dpy);
    bool answered = false;
    if (sent)
        answered = QTest::qWaitFor(
            [&] {
                // Qt's events are handled between calls, so a window of this program can answer.
                // Every pending event is drained and any that is not this ask's answer is dropped.
                while (!answered && XPending(dpy) > 0) {
                    XEvent next{};
                    XNextEvent(dpy, &next);
                    answered = next.type == ClientMessage && next.xclient.message_type == protocols &&
                               static_cast<Atom>(next.xclient.data.l[0]) == ping && next.xclient.data.l[3] == mark;
                }
                return answered;
            },
            timeoutMs);
    // Closing the connection also drops its selection of the root's events.
    XCloseDisplay(dpy);
    return answered;
}

} // namespace xtest
