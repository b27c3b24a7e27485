// Window placement under a real X server with openbox: stored places and sizes are the outer ones, so a window
// comes back exactly where it was, restart after restart, whatever frame the window manager draws.

#include "common/Settings.h"
#include "common/WindowFrame.h"
#include "common/WindowPlacement.h"
#include "testsupport/TempHome.h"
#include "testsupport/XSettle.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

int px(const QString& section, const char* name, double tpp)
{
    return qRound(basCalindo::GetRegSetting(section, name, QString()).toString().toDouble() / tpp);
}

QRect storedRect(const QString& section)
{
    const double x = basFuncs::TwipsPerPixelX();
    const double y = basFuncs::TwipsPerPixelY();
    return {px(section, "Left", x), px(section, "Top", y), px(section, "Width", x), px(section, "Height", y)};
}

void store(const QString& section, const QRect& r)
{
    const double x = basFuncs::TwipsPerPixelX();
    const double y = basFuncs::TwipsPerPixelY();
    basCalindo::SaveRegSetting(section, "Left", QString::number(qRound(r.x() * x)));
    basCalindo::SaveRegSetting(section, "Top", QString::number(qRound(r.y() * y)));
    basCalindo::SaveRegSetting(section, "Width", QString::number(qRound(r.width() * x)));
    basCalindo::SaveRegSetting(section, "Height", QString::number(qRound(r.height() * y)));
    basCalindo::SaveRegSetting(section, "WindowState", "0");
}

// The main window's own start (minimised until its placement is restored) is tried in the monitor's window
// tests; these are plain windows of either kind.
struct Kind
{
    const char* name;
    Qt::WindowFlags flags;
    bool sizeToo;
};

const Kind kKinds[] = {
    {"WindowPlaceOnly", Qt::Window, false},
    {"WindowWithSize", Qt::Window, true},
    {"ToolWindowWithSize", Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true},
};

class PlacementRestarts : public ::testing::TestWithParam<Kind>
{
protected:
    TempHome home;
};

} // namespace

TEST_P(PlacementRestarts, TenRestartsLeaveTheWindowWhereItWas)
{
    const Kind kind = GetParam();
    const QString section = QStringLiteral("Win");
    const QRect saved(200, 150, 500, 400);
    store(section, saved);

    std::vector<QRect> seen;
    QSize inner;
    for (int start = 0; start < 10; ++start) {
        // Each start is a fresh process: no frame seen yet.
        windowframe::forgetKnownFrames();
        auto window = std::make_unique<QWidget>(nullptr, kind.flags);
        window->setObjectName(section);
        window->resize(651, 519);
        basFuncs::RestoreWindowPos(window.get(), section, kind.sizeToo);
        window->show();
        ASSERT_TRUE(xtest::settlePlaced(window.get())) << "start " << start;
        seen.push_back(xtest::outerOnScreen(window.get()));
        inner = window->size();
        basFuncs::SaveWindowPos(window.get(), section);
    }
    for (int start = 0; start < 10; ++start) {
        EXPECT_EQ(seen[start].topLeft(), saved.topLeft()) << "start " << start;
        EXPECT_EQ(seen[start].size(), seen[0].size()) << "start " << start;
    }
    // With the size the outer size is the stored one; without it the window keeps its own inner size.
    if (kind.sizeToo)
        EXPECT_EQ(seen[0].size(), saved.size());
    else
        EXPECT_EQ(inner, QSize(651, 519));
    EXPECT_EQ(storedRect(section), seen.back());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlacementRestarts, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(PlacementUnderAWindowManager, HiddenWindowSavesThePlaceItWasShownAt)
{
    TempHome home;
    QWidget window;
    window.setObjectName(QStringLiteral("Hidden"));
    // As every window that keeps its place: put back (here from nothing) before it shows.
    basFuncs::RestoreWindowPos(&window, QString());
    windowframe::setOuterGeometry(&window, QRect(300, 200, 400, 300));
    window.show();
    ASSERT_TRUE(xtest::settlePlaced(&window));
    const QRect shown = xtest::outerOnScreen(&window);
    EXPECT_EQ(shown, QRect(300, 200, 400, 300));
    window.hide();
    // Saved once the window manager has let the window go (unmapped, its frame gone).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const xtest::OnScreen now = xtest::onScreen(&window);
            return !now.viewable && now.outer == now.inner;
        },
        60000));
    basFuncs::SaveWindowPos(&window, QString());
    EXPECT_EQ(storedRect(QStringLiteral("Hidden")), shown);
    EXPECT_EQ(basCalindo::GetRegSetting("Hidden", "Visible", QString()).toString(), QStringLiteral("0"));
}

TEST(PlacementUnderAWindowManager, FrameIsKnownBeforeTheFirstShowing)
{
    windowframe::forgetKnownFrames();
    QWidget window(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const QMargins told = windowframe::margins(&window);
    EXPECT_GT(told.top(), 0) << "openbox draws a title bar";
    window.show();
    ASSERT_TRUE(xtest::settlePlaced(&window));
    EXPECT_EQ(windowframe::margins(&window), told);
}

// Windows never placed before are left to the window manager: none asks for a place of its own (as a window the
// program moved does), and the window manager puts them where it puts new windows, not all on the screen's corner.
TEST(PlacementUnderAWindowManager, WindowsNeverPlacedAreLeftToTheWindowManager)
{
    TempHome home;
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    std::vector<std::unique_ptr<QWidget>> windows;
    std::set<std::pair<int, int>> corners;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("NeverPlaced%1").arg(i));
        window->resize(300, 200);
        basFuncs::RestoreWindowPos(window.get(), QString(), true);
        window->show();
        ASSERT_TRUE(xtest::settlePlaced(window.get()));
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(dpy, static_cast<Window>(window->winId()), &hints, &supplied), 0);
        EXPECT_EQ(hints.flags & (USPosition | PPosition), 0) << "the window asks for a place of its own";
        const QRect outer = xtest::outerOnScreen(window.get());
        EXPECT_EQ(window->size(), QSize(300, 200));
        corners.insert({outer.x(), outer.y()});
        windows.push_back(std::move(window));
    }
    XCloseDisplay(dpy);
    EXPECT_EQ(corners.size(), 3u) << "the windows were stacked on one another";
}
