// The server link end to end on a real X server with openbox: a call offered on the server's line pops up on
// the client as a framed top-level window with the caller's number and name, in the screen's lower right
// corner; it hides itself when the call ends, and the next call's popup has the same size (a frame counted twice
// would grow it).
// The popup's Reject link, clicked through X as a user would, rejects the call on the server's line; once the call
// is answered at the phone, the link goes, and a click where it was leaves the conversation alone.
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "plugins/serverlink/tests/TwoCalindo.h"
#include "testsupport/RequiredTool.h"

#include <QApplication>
#include <QColor>
#include <QList>
#include <QPalette>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

// Xlib defines plain macros (None, Bool, Status) that would break the headers above: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace twocalindo;

namespace {

const char* const kPopupTitle = "Incoming call for 5551";

// A window may go away between listing and asking about it.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

struct Popup
{
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0; // the client window, in root coordinates
};

// The managed window with the popup's title, as the window manager lists it, when it is mapped.
std::optional<Popup> findPopup(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<Popup> found;
    if (XGetWindowProperty(display, root, clientList, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success ||
        !data)
        return found;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (!XFetchName(display, windows[i], &name) || !name)
            continue;
        const bool popup = QByteArray(name) == kPopupTitle;
        XFree(name);
        XWindowAttributes attributes;
        if (!popup || !XGetWindowAttributes(display, windows[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Window child = 0;
        Popup p;
        p.window = windows[i];
        XTranslateCoordinates(display, windows[i], root, 0, 0, &p.x, &p.y, &child);
        p.width = attributes.width;
        p.height = attributes.height;
        found = p;
    }
    XFree(data);
    return found;
}

// Whether a pixel is drawn in the links' colour: the glyphs' inner pixels have it exactly, their smoothed
// edges come close to it.
bool linkColoured(const QColor& pixel, const QColor& link)
{
    return std::abs(pixel.red() - link.red()) + std::abs(pixel.green() - link.green()) +
               std::abs(pixel.blue() - link.blue()) <
           60;
}

// Where the popup shows text in the links' colour (its action links: Reject is the only one here), in root
// coordinates; empty when it shows none. The popup's labels are no X windows of their own, so the link is
// found by what is on the screen, as a user finds it.
QRect linkArea(Display* display, const Popup& popup)
{
    XImage* image = XGetImage(display, popup.window, 0, 0, static_cast<unsigned>(popup.width),
                              static_cast<unsigned>(popup.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    // Links are drawn in the highlight colour of the default palette, which this program on the same
    // display and platform has as well.
    const QColor link = QApplication::palette().color(QPalette::Highlight);
    QRect area;
    for (int y = 0; y < popup.height; ++y) {
        for (int x = 0; x < popup.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const QColor colour((pixel & image->red_mask) >> 16, (pixel & image->green_mask) >> 8,
                                pixel & image->blue_mask);
            if (linkColoured(colour, link))
                area |= QRect(x, y, 1, 1);
        }
    }
    XDestroyImage(image);
    return area.isEmpty() ? area : area.translated(popup.x, popup.y);
}

// The override-redirect windows on the screen now (a context menu is one): the window manager does not list them.
QList<Window> shownUnmanaged(Display* display)
{
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QList<Window> shown;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return shown;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
            attributes.map_state == IsViewable)
            shown << children[i];
    }
    if (children)
        XFree(children);
    return shown;
}

// Clicks with the button at the point, as a user would; false when xdotool failed.
bool clickAt(const QPoint& point, int button)
{
    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click",
                              QString::number(button)});
    return xdotool.waitForFinished(20000) && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

class TwoCalindoPopupXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server";
        XSetErrorHandler(ignoreXError);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }
    // Offers a call from the number on the server's line and waits for the client's popup with its texts, placed
    // where it stays (the window manager frames it after it is mapped, and the popup is placed again then).
    std::optional<Popup> offerAndWaitForPopup(const QString& from, const QString& name, QString* call)
    {
        *call = server.tapisim({"offer", "--line", "0", "--from", from, "--name", name, "--to", "5551"});
        std::optional<Popup> popup;
        const QString shown = QStringLiteral("calindo: popup shown\t%1\t%2").arg(from, name);
        const QString placed = QStringLiteral("calindo: popup placed\t%1\n").arg(from);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QString traced = client.errorText();
                if (!traced.contains(shown) || !traced.contains(placed))
                    return false;
                popup = findPopup(display);
                return popup.has_value();
            },
            kWaitMs))
            << client.errorText().toStdString();
        return popup;
    }

    // The popup's action link, once drawn; empty when it never came.
    QRect waitForLink(const Popup& popup)
    {
        QRect link;
        const bool drawn = QTest::qWaitFor(
            [&] {
                link = linkArea(display, popup);
                return !link.isEmpty();
            },
            kWaitMs);
        return drawn ? link : QRect();
    }

    Display* display = nullptr;
    Instance server;
    Instance client{QStringLiteral("xcb")};
};

TEST_F(TwoCalindoPopupXTest, TheServersCallPopsUpOnTheClient)
{
    client.env.insert("CALINDO_POPUP_TRACE", "1");
    // The popup stays until its call ends, however long the test takes to look at it.
    ASSERT_NO_FATAL_FAILURE(startLinked(server, client, [] {
        basCalindo::SaveRegSetting("Options", "AutoHide", "0");
        basCalindo::SaveRegSetting("Options", "HideNotificationOnEndOfCall", "1");
    }));

    QString call;
    const std::optional<Popup> first = offerAndWaitForPopup("0301234567", "Erika", &call);
    ASSERT_TRUE(first.has_value());
    const Screen* screen = DefaultScreenOfDisplay(display);
    EXPECT_GE(first->x, 0);
    EXPECT_GE(first->y, 0);
    EXPECT_LE(first->x + first->width, WidthOfScreen(screen));
    EXPECT_LE(first->y + first->height, HeightOfScreen(screen));
    // In the screen's lower right corner.
    EXPECT_GT(first->x + first->width, WidthOfScreen(screen) / 2);
    EXPECT_GT(first->y + first->height, HeightOfScreen(screen) / 2);
    server.tapisim({"connect", "--call", call});
    server.tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(client.dataFile()).ended; }, kWaitMs));
    // The popup hides itself as its call ends, before the next call shows it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !findPopup(display); }, kWaitMs));

    const std::optional<Popup> second = offerAndWaitForPopup("0307654321", "Max", &call);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->width, first->width);
    EXPECT_EQ(second->height, first->height);
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
}

TEST_F(TwoCalindoPopupXTest, RejectOnTheClientsPopupRejectsTheCallOnTheServersLine)
{
    CALINDO_REQUIRE_TOOL("xdotool", "xdotool");
    client.env.insert("CALINDO_POPUP_TRACE", "1");
    // The popup stays until the click.
    ASSERT_NO_FATAL_FAILURE(
        startLinked(server, client, [] { basCalindo::SaveRegSetting("Options", "AutoHide", "0"); }));

    QString call;
    const std::optional<Popup> popup = offerAndWaitForPopup("0301234567", "Erika", &call);
    ASSERT_TRUE(popup.has_value());
    const QRect reject = waitForLink(*popup);
    ASSERT_FALSE(reject.isEmpty()) << "no action link on the popup";
    // Only the one link is drawn in its colour: the area is one line of text at the popup's bottom.
    EXPECT_LT(reject.height(), popup->height / 3);
    EXPECT_GT(reject.center().y(), popup->y + popup->height / 2);

    QProcess xdotool;
    xdotool.start("xdotool", {"mousemove", "--sync", QString::number(reject.center().x()),
                              QString::number(reject.center().y()), "click", "1"});
    ASSERT_TRUE(xdotool.waitForFinished(20000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();

    // The server answers and drops the call on its own line; its end comes back to the client.
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.logText().contains("] Rejecting call on " + line); }, kWaitMs))
        << server.logText().toStdString() << "\n---\n"
        << client.logText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("] Rejecting call on "); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("] Disconnected call from "); }, kWaitMs))
        << client.logText().toStdString();
    // Nobody took the call: both PCs store it not answered, with no talk time, and the server told no client of an
    // answer (the client logs every message it receives: the call's end came, its answer never did).
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Received: disconnect"); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.logText().contains("] Disconnected call from "); }, kWaitMs))
        << server.logText().toStdString();
    EXPECT_FALSE(client.logText().contains("Received: answered")) << client.logText().toStdString();
    for (Instance* pc : {&server, &client}) {
        const ClientCall stored = readCalls(pc->dataFile());
        EXPECT_EQ(stored.rows, 1) << pc->dataFile().toStdString();
        EXPECT_FALSE(stored.answered) << pc->dataFile().toStdString();
        EXPECT_FALSE(stored.ended) << pc->dataFile().toStdString();
    }
    // The rejected call's link is gone from the popup.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<Popup> shown = findPopup(display);
            return !shown || linkArea(display, *shown).isEmpty();
        },
        kWaitMs));
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
    EXPECT_EQ(server.monitor.state(), QProcess::Running);
}

TEST_F(TwoCalindoPopupXTest, ACallAnsweredAtThePhoneLosesRejectOnTheClientsPopupAndGoesOn)
{
    CALINDO_REQUIRE_TOOL("xdotool", "xdotool");
    client.env.insert("CALINDO_POPUP_TRACE", "1");
    // The popup stays until the call ends.
    ASSERT_NO_FATAL_FAILURE(
        startLinked(server, client, [] { basCalindo::SaveRegSetting("Options", "AutoHide", "0"); }));

    QString call;
    const std::optional<Popup> popup = offerAndWaitForPopup("0301234567", "Erika", &call);
    ASSERT_TRUE(popup.has_value());
    const QRect reject = waitForLink(*popup);
    ASSERT_FALSE(reject.isEmpty()) << "no action link on the popup";

    // Somebody answers at the phone: the server's "answered" reaches the client, whose popup takes Reject away.
    server.tapisim({"connect", "--call", call});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<Popup> shown = findPopup(display);
            return shown && linkArea(display, *shown).isEmpty();
        },
        kWaitMs))
        << client.logText().toStdString();

    // A click where Reject was, then a right click there: the popup's menu opens once the client has handled the first
    // click, which found no link to run.
    const QList<Window> before = shownUnmanaged(display);
    ASSERT_TRUE(clickAt(reject.center(), 1));
    ASSERT_TRUE(clickAt(reject.center(), 3));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Window w : shownUnmanaged(display))
                if (!before.contains(w))
                    return true;
            return false;
        },
        kWaitMs))
        << "the popup's menu did not open where the link was";
    QProcess::execute("xdotool", {"key", "Escape"});

    // The conversation goes on until the line ends it: both PCs store it answered, with its end.
    server.tapisim({"idle", "--call", call});
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("] Disconnected call from "); }, kWaitMs))
        << client.logText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.logText().contains("] Disconnected call from "); }, kWaitMs))
        << server.logText().toStdString();
    for (Instance* pc : {&server, &client}) {
        EXPECT_FALSE(pc->logText().contains("] Rejecting call on ")) << pc->logText().toStdString();
        EXPECT_FALSE(pc->logText().contains("Not rejected")) << pc->logText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(pc->dataFile()).ended; }, kWaitMs));
        const ClientCall stored = readCalls(pc->dataFile());
        EXPECT_EQ(stored.rows, 1) << pc->dataFile().toStdString();
        EXPECT_TRUE(stored.answered) << pc->dataFile().toStdString();
    }
    EXPECT_EQ(client.monitor.state(), QProcess::Running);
    EXPECT_EQ(server.monitor.state(), QProcess::Running);
}

} // namespace
