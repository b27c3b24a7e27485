/*
 * Tests window placement: converting pixels to twips at the primary screen's logical DPI, pulling
 * a stored twips rectangle onto a work area or onto the screen nearest its centre, and saving and
 * restoring a window's place, size, state and visibility under a settings section named by the
 * caller or by the window's objectName. It also covers widening a window on first showing so a
 * list's columns fit, and small widget helpers for stay-on-top, digit-only input and the form
 * font. WindowPlacementTest forgets learned frame sizes after each test, so results do not depend
 * on which windows earlier tests showed. Expected pixel and twips values are rounded with
 * std::lround, the same way the fixture's converters round.
 */
#include "common/WindowPlacement.h"

#include "common/Settings.h"
#include "common/WindowFrame.h"
#include "testsupport/TempHome.h"

#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValidator>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace basFuncs;
using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

class WindowPlacementTest : public TempHomeTest
{
protected:
    // A window shown teaches the frame of its kind; the next test starts as a fresh process does.
    void TearDown() override { windowframe::forgetKnownFrames(); }

    // Read once when each fixture object is built. At 96 logical DPI this is 1440 / 96 = 15 twips
    // per pixel.
    double tppX = TwipsPerPixelX();
    double tppY = TwipsPerPixelY();

    // Rounds to the nearest twip. At 15 twips per pixel, 40 pixels becomes 600 and 30 becomes 450.
    int twipsX(int px) const { return static_cast<int>(std::lround(px * tppX)); }
    int twipsY(int px) const { return static_cast<int>(std::lround(px * tppY)); }
    QString stored(const QString& section, const QString& name) const
    {
        return GetRegSetting(section, name, "<none>").toString();
    }
    // Writes the same five keys that SaveWindowPos writes, as decimal text, so a test can set up a
    // place as if a window had saved it earlier.
    void store(const QString& section, int left, int top, int width, int height, int state)
    {
        SaveRegSetting(section, "Left", QString::number(left));
        SaveRegSetting(section, "Top", QString::number(top));
        SaveRegSetting(section, "Width", QString::number(width));
        SaveRegSetting(section, "Height", QString::number(height));
        SaveRegSetting(section, "WindowState", QString::number(state));
    }
};

} // namespace

TEST(WindowPlacementUnits, TwipsFollowTheScreensLogicalDpi)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // A twip is 1/1440 inch, so dividing by the logical DPI gives twips per pixel. At 120 DPI that
    // is 12.
    EXPECT_DOUBLE_EQ(TwipsPerPixelX(), 1440.0 / screen->logicalDotsPerInchX());
    EXPECT_DOUBLE_EQ(TwipsPerPixelY(), 1440.0 / screen->logicalDotsPerInchY());
}

TEST(WindowPlacementUnits, MaxLongTakesTheLarger)
{
    EXPECT_EQ(MaxLong(800, 1500), 1500);
    EXPECT_EQ(MaxLong(1500, 800), 1500);
    EXPECT_EQ(MaxLong(-5, -7), -5);
    // The extremes show the larger value comes back without overflow even when the two ints are as
    // far apart as they can be.
    EXPECT_EQ(MaxLong(INT32_MIN, INT32_MAX), INT32_MAX);
}

// A 1920 x 1040 work area (a 40-pixel taskbar at the bottom) at 15 twips per pixel: 28800 x 15600 twips.
TEST(WindowPlacementClamp, KeepsTheWholeWindowOnTheWorkArea)
{
    // WorkArea holds pixel edges: left, top, right and bottom, not width and height. At 15 twips
    // per pixel this area's right and bottom are 28800 and 15600 twips.
    const WorkArea area{0, 0, 1920, 1040};
    struct Case
    {
        const char* what;
        TwipsRect in;
        TwipsRect out;
    };
    // Edges below the area come up to 0. A window reaching past the right or bottom edge is moved
    // back until it is flush with that edge. For example, a left of 27000 plus a width of 6000 is
    // 33000, which is past 28800, so left becomes 22800. A window that only touches the edge
    // stays. One wider or taller than the area is cut to the area and put at its edge.
    const Case cases[] = {
        {"inside stays", {1500, 1200, 6000, 4000}, {1500, 1200, 6000, 4000}},
        {"left of the screen comes back to 0", {-3000, 1200, 6000, 4000}, {0, 1200, 6000, 4000}},
        {"above the screen comes back to 0", {1500, -200, 6000, 4000}, {1500, 0, 6000, 4000}},
        {"beyond the right edge: flush with it", {40000, 1200, 6000, 4000}, {28800 - 6000, 1200, 6000, 4000}},
        {"below the bottom edge: flush with it", {1500, 20000, 6000, 4000}, {1500, 15600 - 4000, 6000, 4000}},
        {"right part beyond the edge: flush with it", {27000, 1200, 6000, 4000}, {28800 - 6000, 1200, 6000, 4000}},
        {"bottom part beyond the edge: flush with it", {1500, 14000, 6000, 4000}, {1500, 15600 - 4000, 6000, 4000}},
        {"exactly on the right edge: flush with it", {28800, 0, 6000, 4000}, {28800 - 6000, 0, 6000, 4000}},
        {"touching the right edge stays", {22800, 0, 6000, 4000}, {22800, 0, 6000, 4000}},
        {"far off both ways", {-100, 99999, 6000, 4000}, {0, 15600 - 4000, 6000, 4000}},
        {"wider than the area: shrunk to it", {-500, 1200, 30000, 4000}, {0, 1200, 28800, 4000}},
        {"taller than the area, off the bottom: shrunk", {1500, 9000, 6000, 20000}, {1500, 0, 6000, 15600}},
    };
    for (const Case& c : cases) {
        const TwipsRect r = KeepOnWorkArea(c.in, area, 15.0, 15.0);
        EXPECT_EQ(r.left, c.out.left) << c.what;
        EXPECT_EQ(r.top, c.out.top) << c.what;
        EXPECT_EQ(r.width, c.out.width) << c.what;
        EXPECT_EQ(r.height, c.out.height) << c.what;
    }
}

TEST(WindowPlacementClamp, WorkAreaOffsetAndDpiScaleTheEdges)
{
    // A work area starting at (100, 50) pixels (a taskbar on the left and top) at 12 twips per pixel.
    const WorkArea area{100, 50, 1280, 1024};
    // The area's own edges are scaled by 12: left 100 px is 1200 twips and top 50 px is 600. The
    // window at 0,0 is moved there.
    const TwipsRect r = KeepOnWorkArea({0, 0, 3000, 2000}, area, 12.0, 12.0);
    EXPECT_EQ(r.left, 1200);
    EXPECT_EQ(r.top, 600);
    const TwipsRect far = KeepOnWorkArea({20000, 20000, 3000, 2000}, area, 12.0, 12.0);
    // The third and fourth WorkArea values are edges, so the right edge is 1280 × 12 = 15360 twips
    // and the left becomes 15360 − 3000.
    EXPECT_EQ(far.left, 1280 * 12 - 3000);
    EXPECT_EQ(far.top, 1024 * 12 - 2000);
}

TEST(WindowPlacementClamp, WindowSavedOnALargerScreenComesWholeOntoASmallerOne)
{
    // Saved at (1240, 560) pixels on 1920 x 1080, shown again on 1280 x 800: 19200 x 12000 twips.
    const TwipsRect r = KeepOnWorkArea({18600, 8400, 9770, 7790}, WorkArea{0, 0, 1280, 800}, 15.0, 15.0);
    EXPECT_EQ(r.left, 19200 - 9770);
    EXPECT_EQ(r.top, 12000 - 7790);
    EXPECT_EQ(r.width, 9770);
    EXPECT_EQ(r.height, 7790);
}

// Two screens side by side: 1920 x 1080 (work area above a 40-pixel taskbar) and, right of it, 1280 x 800 with
// its top edges aligned. The rectangle around both has a 1280 x 280 corner below the smaller screen where no
// screen is.
TEST(WindowPlacementScreens, WindowIsKeptOnTheScreenThatHoldsItsCentreOrTheNearestOne)
{
    // Each ScreenArea pairs a screen's full geometry with its available geometry. The second
    // screen's work area spans 1920 to 3200 px across and 0 to 800 px down, which is 48000 by
    // 12000 twips.
    const QList<ScreenArea> screens{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                    {QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 800)}};
    struct Case
    {
        const char* what;
        TwipsRect in; // at 15 twips per pixel
        TwipsRect out;
    };
    const Case cases[] = {
        {"on the large screen stays", {1500, 1200, 6000, 4000}, {1500, 1200, 6000, 4000}},
        {"on the large screen, past its bottom: onto its work area",
         {1500, 14000, 6000, 4000},
         {1500, 15600 - 4000, 6000, 4000}},
        {"centre on the small screen, past its bottom: flush with that bottom",
         {33000, 9000, 6000, 4000},
         {33000, 12000 - 4000, 6000, 4000}},
        {"in the corner below the small screen: onto the small screen",
         {36000, 13500, 6000, 3000},
         {36000, 12000 - 3000, 6000, 3000}},
        {"taller than the small screen, centred on it: shrunk to it", {33000, 0, 6000, 15000}, {33000, 0, 6000, 12000}},
        {"right of both screens: onto the nearest", {60000, 1500, 6000, 4000}, {48000 - 6000, 1500, 6000, 4000}},
    };
    for (const Case& c : cases) {
        // The centre is found in pixels by dividing twips by 15. For the corner case, (36000 +
        // 3000) / 15 = 2600 and (13500 + 1500) / 15 = 1000. That point lies on no screen, so the
        // nearest one, the smaller screen, is chosen.
        const QPoint centre((c.in.left + c.in.width / 2) / 15, (c.in.top + c.in.height / 2) / 15);
        const TwipsRect r = KeepOnWorkArea(c.in, WorkAreaAround(centre, screens), 15.0, 15.0);
        EXPECT_EQ(r.left, c.out.left) << c.what;
        EXPECT_EQ(r.top, c.out.top) << c.what;
        EXPECT_EQ(r.width, c.out.width) << c.what;
        EXPECT_EQ(r.height, c.out.height) << c.what;
    }
    // With no screens the area has zero right and bottom edges. The next test shows that such
    // edges turn the right and bottom checks off.
    const WorkArea none = WorkAreaAround(QPoint(10, 10), {});
    EXPECT_EQ(none.right, 0);
    EXPECT_EQ(none.bottom, 0);
}

TEST(WindowPlacementClamp, RightAndBottomBelowOneSkipTheirTests)
{
    // A right and bottom of 0 skip those checks. The left and top are both above 0, so the
    // rectangle comes back unmoved.
    const TwipsRect r = KeepOnWorkArea({50000, 50000, 3000, 2000}, WorkArea{0, 0, 0, 0}, 15.0, 15.0);
    EXPECT_EQ(r.left, 50000);
    EXPECT_EQ(r.top, 50000);
}

TEST(WindowPlacementArea, PrimaryWorkAreaIsTheScreensAvailableGeometry)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // GetWorkArea(true) is the primary screen's available geometry turned into edges. With a
    // single screen, GetWorkArea(false) covers the same extent.
    const WorkArea area = GetWorkArea(true);
    EXPECT_EQ(area.left, avail.left());
    EXPECT_EQ(area.top, avail.top());
    EXPECT_EQ(area.right, avail.left() + avail.width());
    EXPECT_EQ(area.bottom, avail.top() + avail.height());
    if (QGuiApplication::screens().size() < 2) {
        const WorkArea all = GetWorkArea(false);
        EXPECT_EQ(all.right, area.right);
        EXPECT_EQ(all.bottom, area.bottom);
    }
}

TEST_F(WindowPlacementTest, SaveWritesTwipsStateAndVisibilityUnderTheWindowsName)
{
    QWidget w;
    w.setObjectName("CallHistWin");
    // Restoring before showing, with nothing stored, marks the window as one the program places.
    // The section is the window's objectName because none is passed.
    RestoreWindowPos(&w);
    w.setGeometry(40, 30, 300, 200);
    w.show();
    SaveWindowPos(&w);
    // What gets saved is the frame geometry, which includes the window decoration, converted to
    // twips.
    EXPECT_EQ(stored("CallHistWin", "Left"), QString::number(twipsX(w.frameGeometry().x())));
    EXPECT_EQ(stored("CallHistWin", "Top"), QString::number(twipsY(w.frameGeometry().y())));
    EXPECT_EQ(stored("CallHistWin", "Width"), QString::number(twipsX(w.frameGeometry().width())));
    EXPECT_EQ(stored("CallHistWin", "Height"), QString::number(twipsY(w.frameGeometry().height())));
    EXPECT_EQ(stored("CallHistWin", "WindowState"), "0");
    EXPECT_EQ(stored("CallHistWin", "Visible"), "1");

    // Hidden after it was shown (the main window in the tray): the place it was shown at, and that it is hidden.
    w.hide();
    // The hidden window still saves the place where it was last shown, now under the given
    // section. Visible is written as 0.
    SaveWindowPos(&w, "MainForm");
    EXPECT_EQ(stored("MainForm", "Left"), QString::number(twipsX(w.frameGeometry().x())));
    EXPECT_EQ(stored("MainForm", "Visible"), "0");
}

// A window the user never saw has no place of its own (an unattended run's list sits in the corner at its designed
// size): saving it leaves the stored place, state and visibility as they were, none or the user's of an earlier
// showing, whether or not it was put back from them and moved since.
TEST_F(WindowPlacementTest, AWindowNeverShownLeavesTheStoredPlaceAsItWas)
{
    const struct
    {
        const char* name;
        bool placedBefore;
        bool restored;
        bool shownBeforeRestored;
    } cases[] = {
        {"never placed, never put back", false, false, false},
        {"never placed, put back", false, true, false},
        {"placed before, put back", true, true, false},
        {"placed before, never put back", true, false, false},
        {"shown, then put back again and not shown", true, true, true},
    };
    const QStringList names{"Left", "Top", "Width", "Height", "WindowState", "Visible"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Subtracting the array start from the case's address gives its index, so each case has
        // its own section and starts with none of the earlier cases' values.
        const QString section = QStringLiteral("Unseen%1").arg(&c - cases);
        if (c.placedBefore) {
            store(section, 1500, 900, 6000, 4500, 0);
            SaveRegSetting(section, "Visible", "1");
        }
        QStringList before;
        for (const QString& name : names)
            before << stored(section, name);
        QWidget w;
        w.resize(800, 484);
        // The window is shown once before being restored again. Because it is not shown after that
        // second restore, saving must still leave the stored values untouched.
        if (c.shownBeforeRestored) {
            RestoreWindowPos(&w, section, true);
            w.show();
            w.hide();
        }
        if (c.restored)
            RestoreWindowPos(&w, section, true);
        // What the program does to a window it lays out without showing it.
        w.setGeometry(0, 0, 800, 484);
        SaveWindowPos(&w, section);
        QStringList after;
        for (const QString& name : names)
            after << stored(section, name);
        EXPECT_EQ(after, before);
    }
}

TEST_F(WindowPlacementTest, MaximisedWindowKeepsItsNormalPlacementAndComesBackMaximised)
{
    // The window is shown at its stored normal place, hidden, and then maximised. Saving keeps the
    // stored normal place in twips and writes WindowState 2. Restoring a fresh window from that
    // section then brings it back maximised.
    store("MainForm", 1500, 900, 6000, 4500, 0);
    QWidget w;
    w.setObjectName("MainForm");
    RestoreWindowPos(&w);
    w.show();
    w.hide();
    w.setWindowState(Qt::WindowMaximized);
    SaveWindowPos(&w);
    EXPECT_EQ(stored("MainForm", "Left"), "1500");
    EXPECT_EQ(stored("MainForm", "Top"), "900");
    EXPECT_EQ(stored("MainForm", "Width"), "6000");
    EXPECT_EQ(stored("MainForm", "Height"), "4500");
    EXPECT_EQ(stored("MainForm", "WindowState"), "2");

    QWidget again;
    again.setObjectName("MainForm");
    RestoreWindowPos(&again, QString(), true);
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(WindowPlacementTest, RestoreAppliesStoredPlacementAndTheMinimumSize)
{
    struct Case
    {
        int width;
        int height;
        int expectWidth;
        int expectHeight;
    };
    // A stored size below 1500 × 1000 twips is raised to that minimum, for example 100 × 67 pixels
    // at 15 twips per pixel. Sizes at or above it are kept.
    const Case cases[] = {
        {800, 0, 1500, 1000},
        {6000, 4500, 6000, 4500},
        {1500, 1000, 1500, 1000},
    };
    for (const Case& c : cases) {
        store("Notification", 1500, 900, c.width, c.height, 0);
        QWidget w;
        RestoreWindowPos(&w, "Notification", true);
        // The restored position is the stored twips divided by twips per pixel and rounded, with
        // no state applied.
        EXPECT_EQ(w.x(), static_cast<int>(std::lround(1500 / tppX)));
        EXPECT_EQ(w.y(), static_cast<int>(std::lround(900 / tppY)));
        EXPECT_EQ(w.width(), static_cast<int>(std::lround(c.expectWidth / tppX))) << c.width;
        EXPECT_EQ(w.height(), static_cast<int>(std::lround(c.expectHeight / tppY))) << c.height;
        EXPECT_FALSE(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    }
}

TEST_F(WindowPlacementTest, RestoreWithoutSizeFlagKeepsTheWindowsSize)
{
    // The stored width 800 and height 0 are ignored because the size flag is false. Only Left and
    // Top are applied.
    store("StartCallWin", 1500, 900, 800, 0, 0);
    QWidget w;
    w.resize(321, 123);
    RestoreWindowPos(&w, "StartCallWin", false);
    EXPECT_EQ(w.size(), QSize(321, 123));
    EXPECT_EQ(w.x(), static_cast<int>(std::lround(1500 / tppX)));
}

TEST_F(WindowPlacementTest, RestoreWithoutSizeFlagShrinksAWindowLargerThanTheWorkArea)
{
    // Even without the size flag, a window wider than the primary work area is shrunk until its
    // frame is exactly as wide as that area, and then it lies wholly inside it.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    store("StartCallWin", 1500, 900, 800, 0, 0);
    QWidget w;
    w.resize(area.width() + 200, 123);
    RestoreWindowPos(&w, "StartCallWin", false);
    EXPECT_EQ(w.frameGeometry().width(), area.width());
    EXPECT_TRUE(area.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().width();
}

// Whether the frame was seen on a window of the kind before or only turns up when the window shows, restoring
// the place alone puts the frame there and leaves the window's own size alone.
class PlaceOnlyRestore : public WindowPlacementTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PlaceOnlyRestore, KeepsTheWindowsSizeOnceItIsFramed)
{
    // Known frames are cleared first, so the false case really does meet its frame only when w
    // shows.
    windowframe::forgetKnownFrames();
    if (GetParam()) {
        QWidget seen;
        seen.show();
        // Waits up to five seconds for the desktop to add decoration, so margins() can learn a
        // real frame for this kind of window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.frameGeometry() != seen.geometry(); }, 5000));
        windowframe::margins(&seen);
    }
    store("StartCallWin", twipsX(70), twipsY(80), 800, 0, 0);
    QWidget w;
    w.resize(321, 123);
    RestoreWindowPos(&w, "StartCallWin", false);
    w.show();
    // Placement waits for the frame to be known. The test continues only after the pending
    // placement has been carried out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowframe::placementPending(&w); }, 5000));
    // 70 and 80 pixels were stored as twips, so the frame's top-left comes back at that same pixel
    // point while the client size stays 321 × 123.
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(70, 80));
    EXPECT_EQ(w.size(), QSize(321, 123));
    // This test teaches frames during its body, so it clears them here as well as in TearDown.
    windowframe::forgetKnownFrames();
}

INSTANTIATE_TEST_SUITE_P(Frames, PlaceOnlyRestore, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FrameSeenBefore" : "FrameOnlyWhenShown");
});

TEST_F(WindowPlacementTest, RestoreKeepsTheWindowOnTheWorkArea)
{
    const WorkArea area = GetWorkArea(false);
    // The work area's edges are turned into twips with the fixture's rounding, so the expected
    // clamped values match what was stored.
    const int rightTwips = static_cast<int>(std::lround(area.right * tppX));
    const int bottomTwips = static_cast<int>(std::lround(area.bottom * tppY));
    struct Case
    {
        const char* what;
        int left;
        int top;
        int expectLeft;
        int expectTop;
    };
    const int width = 3000;
    const int height = 2250;
    // Each case follows the clamp rules above on the real screens. A left edge off-screen goes to
    // the area's left, and a window past the right or bottom edge ends flush with it.
    const Case cases[] = {
        {"left of the screen", -3000, 600, static_cast<int>(std::lround(area.left * tppX)), 600},
        {"beyond the right edge", rightTwips + 5000, 600, rightTwips - width, 600},
        {"below the bottom", 600, bottomTwips + 100, 600, bottomTwips - height},
        {"partly past the right edge", rightTwips - 1000, 600, rightTwips - width, 600},
    };
    for (const Case& c : cases) {
        store("CallDetailsWin", c.left, c.top, width, height, 0);
        QWidget w;
        RestoreWindowPos(&w, "CallDetailsWin", true);
        EXPECT_EQ(w.x(), static_cast<int>(std::lround(c.expectLeft / tppX))) << c.what;
        EXPECT_EQ(w.y(), static_cast<int>(std::lround(c.expectTop / tppY))) << c.what;
    }
}

TEST_F(WindowPlacementTest, NeverSavedWindowStaysWhereItIsAndBadValuesAreSkipped)
{
    QWidget w;
    w.setObjectName("frmDial");
    w.setGeometry(60, 70, 300, 200);
    // Nothing is stored under frmDial, so restoring leaves the geometry exactly as set.
    RestoreWindowPos(&w, QString(), true);
    EXPECT_EQ(w.geometry(), QRect(60, 70, 300, 200));

    SaveRegSetting("frmDial", "Left", "abc");
    SaveRegSetting("frmDial", "Width", "");
    SaveRegSetting("frmDial", "WindowState", "7");
    // "abc", an empty width and a state of 7 are each skipped, so neither the geometry nor the
    // state changes.
    RestoreWindowPos(&w, QString(), true);
    EXPECT_EQ(w.geometry(), QRect(60, 70, 300, 200));
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);
}

// A window whose place was never saved is not moved, so the desktop places it as it places new windows; its state
// still applies, and a window larger than the work area is brought down to it.
TEST_F(WindowPlacementTest, NeverPlacedWindowIsLeftToTheDesktop)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char* name;
        QSize own;
        const char* state; // stored WindowState; empty: none
        QSize expected;    // invalid: the work area, less the frame
        Qt::WindowStates expectedState;
    };
    const Case cases[] = {
        {"its own size", QSize(420, 310), "", QSize(420, 310), Qt::WindowNoState},
        {"larger than the work area", area.size() + QSize(300, 200), "", QSize(), Qt::WindowNoState},
        {"stored maximised", QSize(420, 310), "2", QSize(420, 310), Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString section = QStringLiteral("Fresh%1").arg(&c - cases);
        // An empty state string has a null first character, so no WindowState is written for that
        // case.
        if (*c.state)
            SaveRegSetting(section, "WindowState", c.state);
        QWidget w;
        w.resize(c.own);
        RestoreWindowPos(&w, section, true);
        // Qt sets WA_Moved once a program moves a window, so a window where this flag is still
        // clear has kept the position the desktop chose.
        EXPECT_FALSE(w.testAttribute(Qt::WA_Moved)) << "a moved window is placed by the program, not the desktop";
        EXPECT_EQ(w.windowState(), c.expectedState);
        if (c.expectedState == Qt::WindowNoState) {
            // An invalid expected size stands for the available geometry less the frame margins,
            // which is the client size of a window whose frame exactly fills the work area.
            const QSize expected = c.expected.isValid() ? c.expected : area.size().shrunkBy(windowframe::margins(&w));
            EXPECT_EQ(w.size(), expected);
        }
    }
}

// A list whose columns reach past its window widens the window on its first showing, never past the screen's work
// area; one whose columns show whole leaves the window alone.
TEST(WindowPlacementColumns, FirstShowingWidensTheWindowToShowTheColumns)
{
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    struct Case
    {
        const char* name;
        QList<int> columns;
        // The expected widths use -1 and -2 to name outcomes that depend on the screen, rather
        // than a fixed number of pixels.
        int expectedWidth; // -1: as wide as the columns need; -2: the work area's width, less the frame
    };
    const Case cases[] = {
        {"columns that fit", {80, 90}, 500},
        {"columns past the edge", {250, 200, 150}, -1},
        {"columns wider than the screen", {screenWidth, 400}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* list = new QTreeView(&window);
        layout->addWidget(list);
        QStandardItemModel model(0, int(c.columns.size()));
        list->setModel(&model);
        // As the program's lists are: no group markers, and the last column as wide as it is.
        list->setRootIsDecorated(false);
        list->header()->setStretchLastSection(false);
        for (int i = 0; i < c.columns.size(); ++i)
            list->header()->resizeSection(i, c.columns[i]);
        window.resize(500, 300);
        // Widening is deferred until the window shows, as the next check, which runs before
        // show(), confirms.
        WidenToShowColumns(&window, list);
        EXPECT_EQ(window.width(), 500) << "nothing changes before the window shows";
        window.show();
        // Only the width may change, never the height.
        EXPECT_EQ(window.height(), 300);
        const QMargins frame = windowframe::margins(&window);
        if (c.expectedWidth >= 0) {
            EXPECT_EQ(window.width(), c.expectedWidth);
        } else if (c.expectedWidth == -2) {
            EXPECT_EQ(window.width(), screenWidth - frame.left() - frame.right());
        } else {
            // The header's length is the sum of the column widths. Layout may finish after show()
            // returns, so the test waits until the viewport is at least that wide.
            EXPECT_TRUE(QTest::qWaitFor([&] { return list->viewport()->width() >= list->header()->length(); }, 5000))
                << list->viewport()->width() << " for columns of " << list->header()->length();
            EXPECT_LT(window.width(), screenWidth);
        }
        // Widening changes only the size. The window is not marked as moved, so the desktop still
        // chooses where it goes.
        EXPECT_FALSE(window.testAttribute(Qt::WA_Moved));
    }
}

TEST_F(WindowPlacementTest, SaveAndRestoreRoundTrip)
{
    QWidget w;
    w.setObjectName("CallHistWin");
    w.setGeometry(120, 90, 400, 250);
    w.show();
    SaveWindowPos(&w);
    QWidget back;
    back.setObjectName("CallHistWin");
    RestoreWindowPos(&back, QString(), true);
    // The restored window was never shown, so its outer geometry is compared, which is the
    // rectangle its frame will cover, against the frame the first window had when shown.
    EXPECT_EQ(windowframe::outerGeometry(&back), w.frameGeometry());
}

TEST(WindowPlacementWidgets, TopMostTogglesTheLayerWithoutMoving)
{
    QWidget w;
    w.setGeometry(50, 60, 200, 100);
    w.show();
    // Changing a Qt widget's window flags hides it, so the test checks visibility and geometry
    // after each toggle.
    SetTopMost(&w, true);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(50, 60, 200, 100));
    SetTopMost(&w, false);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.geometry(), QRect(50, 60, 200, 100));
}

TEST(WindowPlacementWidgets, NumericStyleAcceptsDigitsOnly)
{
    QLineEdit edit;
    EXPECT_TRUE(SetNumericStyle(&edit));
    ASSERT_NE(edit.validator(), nullptr);
    struct Case
    {
        QString text;
        bool accepted;
    };
    // Only ASCII digits are accepted, along with the empty text. A sign, a space, a letter, or a
    // digit from another script such as U+0663 is refused.
    const Case cases[] = {{"0123456789", true},
                          {"", true},
                          {"12a", false},
                          {"-5", false},
                          {"+49", false},
                          {"1 2", false},
                          {QString::fromUtf8("\u0663"), false}};
    for (const Case& c : cases) {
        QString t = c.text;
        int pos = 0;
        EXPECT_EQ(edit.validator()->validate(t, pos) == QValidator::Acceptable, c.accepted) << c.text.toStdString();
    }
    // A null edit is accepted and reports success.
    EXPECT_TRUE(SetNumericStyle(nullptr));
}

TEST(WindowPlacementWidgets, FormFontNamesTahomaAndKeepsSizesAndStyles)
{
    QWidget w;
    auto* label = new QLabel("x", &w);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSize(14);
    label->setFont(bold);
    auto* button = new QPushButton("y", &w);
    QFont small = button->font();
    small.setPointSize(7);
    small.setItalic(true);
    button->setFont(small);

    // Only the font family changes. It is applied to the window and to each child, while each
    // child's own size, weight and italic setting stay as they were.
    SetFormFont(&w);
    for (QWidget* c : {&w, static_cast<QWidget*>(label), static_cast<QWidget*>(button)})
        EXPECT_EQ(c->font().families().value(0), "Tahoma");
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pointSize(), 14);
    EXPECT_EQ(button->font().pointSize(), 7);
    EXPECT_TRUE(button->font().italic());
}
