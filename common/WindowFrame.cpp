#include "common/WindowFrame.h"

#include "common/X11Link.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <optional>
#include <poll.h>

namespace windowframe {

namespace {

// How long a placement waits for a frame after the window was shown; with no window manager none comes.
constexpr int kFrameWaitMs = 3000;
constexpr int kFrameLookMs = 50;
constexpr int kPlacementTries = 5;
// How long the window manager may take to say which frame it will draw.
constexpr int kFrameRequestMs = 500;

const char* const kKeeperName = "calindo_outerPlacement";
const char* const kNeverAskProperty = "calindoFrameNeverAsk";

// Windows of one kind get one kind of frame; the topmost flag changes nothing about it.
int kindOf(const QWidget* window)
{
    const Qt::WindowFlags flags = window->windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    return static_cast<int>(flags.toInt());
}

QHash<int, QMargins>& knownFrames()
{
    static QHash<int, QMargins> frames;
    return frames;
}

bool framed(const QWidget* window)
{
    return window->isVisible() && window->frameGeometry() != window->geometry();
}

QMargins ownMargins(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Asks an X window manager for the frame it will put around a window of this kind, through a connection of
// our own so that Qt's event handling is left alone. No answer: no margins.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Nor is a connection of our own that breaks: the display that went away ends the program by the way it takes.
void goOnAfterBreak(Display*, void*) {}

// Whether the running window manager takes _NET_REQUEST_FRAME_EXTENTS, read on the program's own X
// connection: one round trip. Without a window manager (or one that does not take the request) the answer
// is known without a stand-in window and a connection of our own, which cost milliseconds on every popup.
bool frameRequestSupported(Display* dpy)
{
    const Atom supportedAtom = XInternAtom(dpy, "_NET_SUPPORTED", False);
    const Atom requestAtom = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    bool supported = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), supportedAtom, 0, 4096, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !supported; ++i)
            supported = atoms[i] == requestAtom;
        XFree(data);
    }
    return supported;
}

std::optional<QMargins> askWindowManager(const QWidget* window)
{
    // A display that has gone answers nothing (a window placed while the program ends for that).
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11link::broken())
        return std::nullopt;
    // Asked once, on the program's own connection where there is one.
    std::optional<bool> supportKnown;
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* shared = x11->display())
            supportKnown = frameRequestSupported(shared);
    }
    if (supportKnown == false)
        return std::nullopt;
    // Asked about a stand-in of the same kind, never shown: the window itself is left as it is (made native
    // early, a window still minimised would be mapped minimised).
    QWidget probe(nullptr, window->windowFlags());
    const Window target = static_cast<Window>(probe.winId());
    // The window must exist on the server before another connection names it.
    QGuiApplication::sync();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return std::nullopt;
    XSetIOErrorExitHandler(dpy, goOnAfterBreak, nullptr);
    // A window gone meanwhile is no reason to end the program.
    const auto previousHandler = XSetErrorHandler(ignoreXError);
    std::optional<QMargins> result;
    const Window root = DefaultRootWindow(dpy);
    const Atom requestAtom = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extentsAtom = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    const bool supported = supportKnown ? *supportKnown : frameRequestSupported(dpy);

    const auto readExtents = [&](Window w) -> std::optional<QMargins> {
        unsigned char* value = nullptr;
        Atom t = None;
        int f = 0;
        unsigned long n = 0;
        unsigned long rest = 0;
        std::optional<QMargins> m;
        if (XGetWindowProperty(dpy, w, extentsAtom, 0, 4, False, XA_CARDINAL, &t, &f, &n, &rest, &value) == Success &&
            value && n == 4 && f == 32) {
            const auto* v = reinterpret_cast<const long*>(value);
            // left, right, top, bottom
            m = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
        if (value)
            XFree(value);
        return m;
    };

    if (supported) {
        XSelectInput(dpy, target, PropertyChangeMask);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = target;
        request.xclient.message_type = requestAtom;
        request.xclient.format = 32;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(dpy);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameRequestMs);
        while (!result) {
            while (XPending(dpy) && !result) {
                XEvent event;
                XNextEvent(dpy, &event);
                if (event.type == PropertyNotify && event.xproperty.atom == extentsAtom)
                    result = readExtents(target);
            }
            if (result)
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&fd, 1, int(left.count()));
        }
        // The property may have been there before we listened.
        if (!result)
            result = readExtents(target);
        XSelectInput(dpy, target, NoEventMask);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    XSetErrorHandler(previousHandler);
    return result;
}

void applyOuter(QWidget* window, const QRect& outer, const QMargins& m)
{
    const QSize inner(std::max(1, outer.width() - m.left() - m.right()),
                      std::max(1, outer.height() - m.top() - m.bottom()));
    window->setGeometry(QRect(outer.topLeft() + QPoint(m.left(), m.top()), inner));
}

// Lives as a child of a window placed by its outer rectangle. Until the window manager has framed the window it
// holds the wanted placement and applies it again, with the real frame, once that frame is known; afterwards it
// keeps the last outer rectangle seen, since Qt forgets a window's frame once the window is hidden.
class OuterPlacement : public QObject
{
public:
    OuterPlacement(QWidget* window, const QRect& outer, bool keepSize) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kKeeperName));
        window->installEventFilter(this);
        m_giveUp.setSingleShot(true);
        m_giveUp.setInterval(kFrameWaitMs);
        QObject::connect(&m_giveUp, &QTimer::timeout, this, [this] { stopWaiting(); });
        // A window placed right from the start gets its frame without moving, so without an event to say so.
        m_look.setInterval(kFrameLookMs);
        QObject::connect(&m_look, &QTimer::timeout, this, [this] { check(); });
        want(outer, keepSize);
    }

    bool pending() const { return m_pending; }

    // With keepSize only the place counts: the window keeps its own size, whatever frame comes around it.
    void want(const QRect& outer, bool keepSize)
    {
        m_outer = outer;
        m_keepSize = keepSize;
        m_pending = true;
        m_tries = 0;
        if (m_window && m_window->isVisible())
            startWaiting();
    }

    // The outer rectangle as far as this keeper knows it; empty when it does not.
    QRect outer() const
    {
        if (m_pending)
            return m_outer;
        if (m_window && framed(m_window))
            return m_window->frameGeometry();
        if (m_window && m_window->geometry() == m_inner)
            return m_outer;
        return QRect();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (m_pending)
                startWaiting();
            check();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void startWaiting()
    {
        m_giveUp.start();
        m_look.start();
    }

    void stopWaiting()
    {
        m_giveUp.stop();
        m_look.stop();
        if (m_pending && m_window) {
            // No frame came (no window manager): the placement stands as it is.
            m_pending = false;
            m_inner = m_window->geometry();
        }
    }

    void check()
    {
        if (!m_window || !framed(m_window))
            return;
        const QMargins m = ownMargins(m_window);
        knownFrames().insert(kindOf(m_window), m);
        if (m_pending) {
            if (m_keepSize)
                m_outer.setSize(m_window->size().grownBy(m));
            // Placed again with the real frame until the window manager has it there; a window manager that
            // keeps refusing has the last word after a few tries.
            if (m_window->frameGeometry() != m_outer && m_tries < kPlacementTries) {
                ++m_tries;
                applyOuter(m_window, m_outer, m);
                return;
            }
            m_pending = false;
            m_giveUp.stop();
            m_look.stop();
        }
        m_outer = m_window->frameGeometry();
        m_inner = m_window->geometry();
    }

    QPointer<QWidget> m_window;
    QRect m_outer;
    QRect m_inner;
    bool m_pending = false;
    bool m_keepSize = false;
    int m_tries = 0;
    QTimer m_giveUp;
    QTimer m_look;
};

OuterPlacement* keeperOf(const QWidget* window)
{
    for (QObject* child : window->children()) {
        if (child->objectName() == QLatin1String(kKeeperName))
            return static_cast<OuterPlacement*>(child);
    }
    return nullptr;
}

} // namespace

QMargins margins(QWidget* window)
{
    if (!window)
        return {};
    const int kind = kindOf(window);
    if (framed(window)) {
        const QMargins own = ownMargins(window);
        knownFrames().insert(kind, own);
        return own;
    }
    const auto known = knownFrames().constFind(kind);
    if (known != knownFrames().constEnd())
        return *known;
    if (window->isWindow() && !window->isVisible() && !window->property(kNeverAskProperty).toBool()) {
        if (const std::optional<QMargins> told = askWindowManager(window)) {
            knownFrames().insert(kind, *told);
            return *told;
        }
    }
    return {};
}

QRect outerGeometry(QWidget* window)
{
    if (!window)
        return {};
    if (const OuterPlacement* keeper = keeperOf(window)) {
        const QRect known = keeper->outer();
        if (!known.isEmpty())
            return known;
    }
    if (framed(window) || !window->isWindow())
        return window->frameGeometry();
    // Not framed yet: a window's position is its frame's (as move() sets it), its size the inner one.
    const QMargins m = margins(window);
    return QRect(window->pos(), window->size().grownBy(m));
}

void setOuterGeometry(QWidget* window, const QRect& outer)
{
    if (!window)
        return;
    const QMargins m = margins(window);
    if (window->isWindow()) {
        if (OuterPlacement* keeper = keeperOf(window))
            keeper->want(outer, false);
        else
            new OuterPlacement(window, outer, false);
    }
    applyOuter(window, outer, m);
}

void setOuterPosition(QWidget* window, const QPoint& topLeft)
{
    if (!window)
        return;
    const QMargins m = margins(window);
    const QRect outer(topLeft, window->size().grownBy(m));
    if (window->isWindow()) {
        if (OuterPlacement* keeper = keeperOf(window))
            keeper->want(outer, true);
        else
            new OuterPlacement(window, outer, true);
    }
    applyOuter(window, outer, m);
}

void neverAskWindowManager(QWidget* window)
{
    if (window)
        window->setProperty(kNeverAskProperty, true);
}

bool placementPending(const QWidget* window)
{
    const OuterPlacement* keeper = window ? keeperOf(window) : nullptr;
    return keeper && keeper->pending();
}

void forgetKnownFrames()
{
    knownFrames().clear();
}

} // namespace windowframe
