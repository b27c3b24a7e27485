// The popup's fade as the X server sees it: every step of the opacity reaches the server at its own time, and
// showing the popup asks the window manager nothing, so no call waits for it.

#include "callwindows/frmNotification.h"
#include "callwindows/modTransparentForm.h"
#include "common/WindowFrame.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/TempHome.h"
#include "testsupport/XSettle.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <vector>

// Xlib defines plain macros (None, Bool, Status) that would break the test headers: it comes last.
#include <X11/Xlib.h>

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Watches the popup's window and the root window from a connection of its own, as another client would.
class ServerWatch
{
public:
    ServerWatch() : m_dpy(XOpenDisplay(nullptr))
    {
        m_previous = XSetErrorHandler(ignoreXError);
        if (!m_dpy)
            return;
        m_opacity = XInternAtom(m_dpy, "_NET_WM_WINDOW_OPACITY", False);
        m_frameRequest = XInternAtom(m_dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
        // Requests to the window manager go to the root window's substructure: a listener there sees them.
        XSelectInput(m_dpy, DefaultRootWindow(m_dpy), SubstructureNotifyMask);
        XSync(m_dpy, False);
    }
    ~ServerWatch()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
        XSetErrorHandler(m_previous);
    }
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    bool ok() const { return m_dpy != nullptr; }

    void watch(WId window)
    {
        XSelectInput(m_dpy, static_cast<Window>(window), PropertyChangeMask);
        XSync(m_dpy, False);
    }

    // Reads what the server reported so far: the server times of the opacity changes, and the frame requests.
    void collect()
    {
        XSync(m_dpy, False);
        while (XPending(m_dpy)) {
            XEvent event;
            XNextEvent(m_dpy, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == m_opacity)
                opacityTimes.push_back(event.xproperty.time);
            else if (event.type == ClientMessage && event.xclient.message_type == m_frameRequest)
                ++frameRequests;
        }
    }

    std::vector<unsigned long> opacityTimes;
    int frameRequests = 0;

private:
    Display* m_dpy = nullptr;
    XErrorHandler m_previous = nullptr;
    Atom m_opacity = 0;
    Atom m_frameRequest = 0;
};

size_t distinctTimes(const std::vector<unsigned long>& times)
{
    return std::set<unsigned long>(times.begin(), times.end()).size();
}

NotificationCall makeCall()
{
    NotificationCall call;
    call.CallerID = QStringLiteral("0301234");
    call.firstName = QStringLiteral("Ann");
    call.lastName = QStringLiteral("Smith");
    return call;
}

class PopupFadeOnTheServer : public ::testing::Test
{
protected:
    PopupFadeOnTheServer()
    {
        boxes.answer(msgbox::vbOK);
        // From invisible to 20: steps 90 down to 30, then 20; out again 20 up to 90, then 100.
        host.transparency = 20;
    }

    TempHome home;
    MsgBoxSeam boxes;
    FakeCallWindowsHost host;
};

} // namespace

TEST_F(PopupFadeOnTheServer, EachStepReachesTheServerAtItsOwnTime)
{
    ServerWatch server;
    ASSERT_TRUE(server.ok());
    auto* popup = new frmNotification(&host);
    QPointer<frmNotification> guard(popup);

    popup->ShowCall(makeCall());
    // The window is the popup's for good once it is shown (making it topmost makes it anew); the fade's first
    // step is applied before ShowCall returns, the other seven go on from timers.
    server.watch(popup->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !modTransparentForm::IsFading(popup); }, 30000));
    server.collect();
    const std::vector<unsigned long> fadeIn = server.opacityTimes;
    // 80 down to 20, each at its own time; a few may share a millisecond on a busy machine, not the fade.
    EXPECT_GE(fadeIn.size(), 7u);
    EXPECT_GE(distinctTimes(fadeIn), 4u) << "opacity changes seen: " << fadeIn.size();

    server.opacityTimes.clear();
    popup->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 30000));
    server.collect();
    EXPECT_GE(server.opacityTimes.size(), 8u);
    EXPECT_GE(distinctTimes(server.opacityTimes), 4u) << "opacity changes seen: " << server.opacityTimes.size();
}

TEST_F(PopupFadeOnTheServer, TheFirstPopupAsksTheWindowManagerNothing)
{
    // As a fresh program: no frame seen yet. Where the popup then lands is PopupUnderAWindowManager's concern.
    windowframe::forgetKnownFrames();
    ServerWatch server;
    ASSERT_TRUE(server.ok());
    auto* popup = new frmNotification(&host);
    QPointer<frmNotification> guard(popup);
    popup->ShowCall(makeCall());
    server.collect();
    EXPECT_EQ(server.frameRequests, 0);
    EXPECT_TRUE(xtest::settlePlaced(popup));
    popup->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 30000));
}
