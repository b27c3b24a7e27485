// The watch that asks again for a window a starting window manager lost leaves alone what the user did: a window the
// user minimised stays minimised and a window the program hid stays hidden, also when a window manager announces
// itself afterwards (one restarted, or one that replaces another), which is when the watch asks for every shown window
// that is not on the screen.

#include "common/X11Link.h"
#include "testsupport/XWindows.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <xcb/xcb.h>

// Xlib defines plain macros (None, Bool, Status) that would break the test headers: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr int kWaitMs = 30000;
// The ICCCM states the window manager gives a window; none once a hidden window is withdrawn.
constexpr long kWithdrawn = 0;
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

enum class UserDid
{
    Minimised, // with the title bar's button: the window manager keeps it, iconified
    Hid,       // the program hid it (its Hide button, a close to the tray): withdrawn from the window manager
};

enum class Announcement
{
    CheckWindow, // _NET_SUPPORTING_WM_CHECK, set first by a window manager that starts
    WorkArea,    // _NET_WORKAREA, published once it manages the screen
};

struct LeftCase
{
    const char* name;
    UserDid did;
    Announcement announcement;
};

void PrintTo(const LeftCase& c, std::ostream* out)
{
    *out << c.name;
}

// Sees the program's own X events as the watch sees them, in the same turn: once it has seen a mark the test set after
// something, the watch has seen that something too.
class MarkWatch : public QAbstractNativeEventFilter
{
public:
    explicit MarkWatch(xcb_atom_t mark) : m_mark(mark) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            static_cast<const xcb_property_notify_event_t*>(message)->atom == m_mark)
            ++m_seen;
        return false;
    }
    int seen() const { return m_seen; }

private:
    xcb_atom_t m_mark;
    int m_seen = 0;
};

class WindowLeftAsTheUserLeftIt : public ::testing::TestWithParam<LeftCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(m_x, nullptr);
        m_mark = XInternAtom(m_x, "_CALINDO_TEST_MARK", False);
        x11link::showWindowsToAWindowManagerThatComes();
        m_watch = std::make_unique<MarkWatch>(static_cast<xcb_atom_t>(m_mark));
        qGuiApp->installNativeEventFilter(m_watch.get());
    }
    void TearDown() override
    {
        if (m_watch)
            qGuiApp->removeNativeEventFilter(m_watch.get());
        if (m_x)
            XCloseDisplay(m_x);
    }

    // Sets the test's mark on the window and waits until the program has taken in every event of its own that came
    // before it.
    bool programCaughtUp(quint64 window)
    {
        const int before = m_watch->seen();
        const long value = before;
        XChangeProperty(m_x, static_cast<Window>(window), m_mark, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_x, False);
        return QTest::qWaitFor([&] { return m_watch->seen() > before; }, kWaitMs);
    }

    // A window manager announces itself on the root window with the value it has there now.
    void announce(Announcement announcement)
    {
        const Atom property = XInternAtom(
            m_x, announcement == Announcement::CheckWindow ? "_NET_SUPPORTING_WM_CHECK" : "_NET_WORKAREA", False);
        const Atom kind = announcement == Announcement::CheckWindow ? XA_WINDOW : XA_CARDINAL;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(m_x, DefaultRootWindow(m_x), property, 0, 64, False, kind, &type, &format, &items,
                                     &after, &data),
                  Success);
        ASSERT_GE(items, 1U) << "the window manager has not announced itself";
        XChangeProperty(m_x, DefaultRootWindow(m_x), property, kind, 32, PropModeReplace, data, int(items));
        XFree(data);
        XSync(m_x, False);
    }

    // Waits until the window manager has handled every request that reached it so far: it answers a request for the
    // frame a new window would get by setting _NET_FRAME_EXTENTS on that window, after what came before.
    bool windowManagerCaughtUp()
    {
        const Window probe = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 10, 10, 0, 0, 0);
        const Atom extents = XInternAtom(m_x, "_NET_FRAME_EXTENTS", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = probe;
        event.xclient.message_type = XInternAtom(m_x, "_NET_REQUEST_FRAME_EXTENTS", False);
        event.xclient.format = 32;
        XSendEvent(m_x, DefaultRootWindow(m_x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_x, False);
        const bool answered = QTest::qWaitFor(
            [&] {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                const bool set = XGetWindowProperty(m_x, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                                    &items, &after, &data) == Success &&
                                 items == 4;
                if (data)
                    XFree(data);
                return set;
            },
            kWaitMs);
        XDestroyWindow(m_x, probe);
        XSync(m_x, False);
        return answered;
    }

    bool viewable(quint64 window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_x, static_cast<Window>(window), &attributes) &&
               attributes.map_state == IsViewable;
    }

    Display* m_x = nullptr;
    Atom m_mark = 0;
    std::unique_ptr<MarkWatch> m_watch;
};

TEST_P(WindowLeftAsTheUserLeftIt, IsNotAskedForAgainWhenAWindowManagerAnnouncesItself)
{
    const LeftCase& c = GetParam();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Left as the user left it"));
    window.resize(240, 120);
    window.show();
    const quint64 id = window.winId();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return xtest::wmState(id) == kNormalState && window.windowHandle()->isExposed(); }, kWaitMs));

    long left = kWithdrawn;
    if (c.did == UserDid::Minimised) {
        ASSERT_TRUE(xtest::minimiseFromTitleBar(id));
        left = kIconicState;
    } else {
        window.hide();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return xtest::wmState(id) == left && !viewable(id); }, kWaitMs));
    // The program knows what the window manager did with its window.
    ASSERT_TRUE(programCaughtUp(id));

    ASSERT_NO_FATAL_FAILURE(announce(c.announcement));
    // The program has taken in the announcement, and whatever it asked for on it has reached the server (a round trip
    // on its own connection) and from there the window manager, which has handled it.
    ASSERT_TRUE(programCaughtUp(id));
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    ASSERT_TRUE(windowManagerCaughtUp());

    EXPECT_EQ(xtest::wmState(id), left);
    EXPECT_FALSE(viewable(id));
    EXPECT_EQ(window.isVisible(), c.did == UserDid::Minimised);
}

INSTANTIATE_TEST_SUITE_P(UserDid, WindowLeftAsTheUserLeftIt,
                         ::testing::Values(LeftCase{"Minimised_CheckWindow", UserDid::Minimised,
                                                    Announcement::CheckWindow},
                                           LeftCase{"Minimised_WorkArea", UserDid::Minimised, Announcement::WorkArea},
                                           LeftCase{"Hid_CheckWindow", UserDid::Hid, Announcement::CheckWindow},
                                           LeftCase{"Hid_WorkArea", UserDid::Hid, Announcement::WorkArea}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
