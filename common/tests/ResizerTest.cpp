/*
 * Checks Form_ControlPos, which records each registered control's Left, Top, Width, Height and
 * FontSize at Add time, each with a move mode, and lays them out again whenever the form given to
 * Init receives a resize event. The small QObject classes here expose those values as Qt
 * properties in twips. Each test sets the form's ScaleWidth and ScaleHeight, sends a resize, and
 * compares the written properties with numbers traced from the recorded values. The modes seen
 * are: 0 keeps the value, 1 adds the full change, 2 scales by the ratio, 3 adds half the change,
 * and 4 and -1 keep it. Init comes before Add, and a later Init forgets the earlier entries.
 */
#include "common/Form_ControlPos.h"

#include <QApplication>
#include <QResizeEvent>
#include <gtest/gtest.h>

namespace {

// A window that states its inner size in twips and its state, so sizes need no pixel conversion.
class FakeForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double ScaleWidth MEMBER scaleWidth)
    Q_PROPERTY(double ScaleHeight MEMBER scaleHeight)
    Q_PROPERTY(int WindowState MEMBER windowState)
public:
    double scaleWidth = 6000;
    double scaleHeight = 3000;
    int windowState = 0;

    // Sets the inner size and state first and sends the event afterwards. The event's own sizes
    // are empty, so the layout must come from ScaleWidth, ScaleHeight and WindowState.
    void resizeTo(double width, double height, int state = 0)
    {
        scaleWidth = width;
        scaleHeight = height;
        windowState = state;
        QResizeEvent event{QSize(), QSize()};
        QApplication::sendEvent(this, &event);
    }
};

// A control that keeps its values in twips, refuses negative sizes like a real one, and counts its moves.
class FakeControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Left READ left WRITE setLeft)
    Q_PROPERTY(double Top MEMBER top)
    Q_PROPERTY(double Width READ width WRITE setWidth)
    Q_PROPERTY(double Height READ height WRITE setHeight)
    Q_PROPERTY(double FontSize MEMBER fontSize)
public:
    double leftValue = 1000;
    double top = 500;
    double widthValue = 2000;
    double heightValue = 1000;
    double fontSize = 10;
    // Counts every setLeft call, so the restore test can tell how many layout passes ran.
    int leftWrites = 0;

    double left() const { return leftValue; }
    void setLeft(double v)
    {
        leftValue = v;
        ++leftWrites;
    }
    double width() const { return widthValue; }
    // A negative width is ignored and the old one stays; setHeight does the same. The shrink tests
    // rely on this.
    void setWidth(double v)
    {
        if (v >= 0)
            widthValue = v;
    }
    double height() const { return heightValue; }
    void setHeight(double v)
    {
        if (v >= 0)
            heightValue = v;
    }
};

// A picture: a place and a size, no font.
class FakeImage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Left MEMBER left)
    Q_PROPERTY(double Top MEMBER top)
    Q_PROPERTY(double Width MEMBER width)
    Q_PROPERTY(double Height MEMBER height)
public:
    double left = 100;
    double top = 200;
    double width = 300;
    double height = 400;
};

class ResizerTest : public ::testing::Test
{
protected:
    // Each test gets a fresh form of 6000 by 3000 twips and a fresh resizer.
    FakeForm form;
    Form_ControlPos resizer;
};

} // namespace

TEST_F(ResizerTest, WideningMovesAndStretchesByMode)
{
    struct Case
    {
        qint32 mode;
        double left;
        double width;
    };
    // Widening from 6000 to 9000 is a change of 3000 and a ratio of 1.5. Mode 1 gives Left
    // 1000+3000=4000, mode 2 gives 1000*1.5=1500, and mode 3 gives 1000+1500=2500.
    const Case cases[] = {
        {0, 1000, 2000}, {1, 4000, 5000}, {2, 1500, 3000}, {3, 2500, 3500}, {4, 1000, 2000}, {-1, 1000, 2000},
    };
    for (const auto& c : cases) {
        // The form is set back to 6000 before each Init, because Init takes the current inner size
        // as the base for later changes.
        form.scaleWidth = 6000;
        form.scaleHeight = 3000;
        resizer.Init(&form);
        FakeControl control;
        // Left and Width use the case's mode, and Top and Height use 0, so only the horizontal
        // values may move.
        resizer.Add(&control, c.mode, 0, c.mode, 0, false);
        form.resizeTo(9000, 3000);
        EXPECT_DOUBLE_EQ(control.leftValue, c.left) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(control.widthValue, c.width) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(control.top, 500) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(control.heightValue, 1000) << "mode " << c.mode;
    }
}

TEST_F(ResizerTest, TopAndHeightFollowTheInnerHeight)
{
    resizer.Init(&form);
    FakeControl one, two, three;
    resizer.Add(&one, 0, 1, 0, 1, false);
    resizer.Add(&two, 0, 2, 0, 2, false);
    resizer.Add(&three, 0, 3, 0, 3, false);
    // Going from 3000 to 4000 is a change of 1000 and a ratio of 4/3. Mode 1 gives Top 1500 and
    // Height 2000. Mode 3 adds half, 500, so Top is 1000 and Height is 1500.
    form.resizeTo(6000, 4000);
    EXPECT_DOUBLE_EQ(one.top, 1500);
    EXPECT_DOUBLE_EQ(one.heightValue, 2000);
    EXPECT_DOUBLE_EQ(two.top, 500 * 4000.0 / 3000);
    EXPECT_DOUBLE_EQ(two.heightValue, 1000 * 4000.0 / 3000);
    EXPECT_DOUBLE_EQ(three.top, 1000);
    EXPECT_DOUBLE_EQ(three.heightValue, 1500);
    EXPECT_DOUBLE_EQ(one.leftValue, 1000);
}

TEST_F(ResizerTest, ChangesRoundHalvesToEven)
{
    struct Case
    {
        double newWidth;
        double left;  // Left 1000 under mode 3 (half change)
        double width; // Width 2000 under mode 1 (full change)
    };
    // Left uses mode 3 and Width uses mode 1. The change is rounded half to even first, and its
    // half is rounded the same way, so a change of 5 moves Left by 2 and not by 3.
    const Case cases[] = {
        {6003, 1002, 2003},   // 1.5 -> 2
        {6005, 1002, 2005},   // 2.5 -> 2
        {5997, 998, 1997},    // -1.5 -> -2
        {6001, 1000, 2001},   // 0.5 -> 0
        {6007, 1004, 2007},   // 3.5 -> 4
        {6000.5, 1000, 2000}, // the change itself: 0.5 -> 0
        {6001.5, 1001, 2002}, // 1.5 -> 2, then half of 2
        {6002.5, 1001, 2002}, // 2.5 -> 2
    };
    for (const auto& c : cases) {
        resizer.Init(&form);
        FakeControl control;
        resizer.Add(&control, 3, 0, 1, 0, false);
        form.resizeTo(c.newWidth, 3000);
        EXPECT_DOUBLE_EQ(control.leftValue, c.left) << c.newWidth;
        EXPECT_DOUBLE_EQ(control.widthValue, c.width) << c.newWidth;
        // Back to 6000, so the next iteration's Init records the same base.
        form.resizeTo(6000, 3000);
    }
}

TEST(Resizer, RoundsHalvesToEven)
{
    // Halves go to the even neighbour on both signs, and other fractions go to the nearest whole
    // number.
    const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4},  {-2.5, -2}, {-1.5, -2}, {0.5, 0},    {1.4, 1},
                                               {1.6, 2}, {-0.4, 0}, {-3.6, -4}, {7, 7},     {4500, 4500}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(Form_ControlPos::roundHalfEven(value), rounded) << value;
}

TEST_F(ResizerTest, FontFollowsTheHeightRatioOnlyWhenTheHeightMoves)
{
    resizer.Init(&form);
    FakeControl still, stretched, scaled, notAsked;
    // The font follows only when the height's mode moves it and MoveFontSize is set. still has
    // height mode 0, and notAsked has the flag off.
    resizer.Add(&still, 1, 1, 1, 0, true);
    resizer.Add(&stretched, 0, 0, 0, 1, true);
    resizer.Add(&scaled, 0, 0, 0, 3, true);
    resizer.Add(&notAsked, 0, 0, 0, 2, false);
    // Height goes from 3000 to 4500, a ratio of 1.5, so font 10 becomes 15 under both mode 1 and
    // mode 3. stretched's height still gets the full change: 1000+1500=2500.
    form.resizeTo(9000, 4500);
    EXPECT_DOUBLE_EQ(still.fontSize, 10);
    EXPECT_DOUBLE_EQ(stretched.fontSize, 15) << "ratio 1.5, not the change of 1500";
    EXPECT_DOUBLE_EQ(stretched.heightValue, 2500);
    EXPECT_DOUBLE_EQ(scaled.fontSize, 15);
    EXPECT_DOUBLE_EQ(notAsked.fontSize, 10);
}

TEST_F(ResizerTest, ShrinkingMayGoNegativeButSizesAreRefused)
{
    resizer.Init(&form);
    FakeControl control;
    resizer.Add(&control, 1, 1, 1, 1, false);
    // The changes are -4000 and -2000. Left 1000-4000=-3000 and Top 500-2000=-1500 are written as
    // they are.
    form.resizeTo(2000, 1000);
    EXPECT_DOUBLE_EQ(control.leftValue, -3000);
    EXPECT_DOUBLE_EQ(control.top, -1500);
    EXPECT_DOUBLE_EQ(control.widthValue, 2000) << "a negative width is refused";
    EXPECT_DOUBLE_EQ(control.heightValue, 1000) << "a negative height is refused";

    // Each value is computed from the one recorded at Add, not from the last one written. The
    // refused width of 2000-4000 does not matter: a change of -1000 now gives 2000-1000=1000.
    form.resizeTo(5000, 2500);
    EXPECT_DOUBLE_EQ(control.leftValue, 0);
    EXPECT_DOUBLE_EQ(control.widthValue, 1000);
    EXPECT_DOUBLE_EQ(control.heightValue, 500);
}

TEST_F(ResizerTest, RestoringToNormalLaysOutTwice)
{
    resizer.Init(&form);
    FakeControl control;
    resizer.Add(&control, 1, 0, 0, 0, false);

    // A normal-to-normal resize lays out once.
    form.resizeTo(6500, 3000);
    EXPECT_EQ(control.leftWrites, 1);

    control.leftWrites = 0;
    form.resizeTo(12000, 8000, 2);
    EXPECT_EQ(control.leftWrites, 1) << "maximising lays out once";
    // Coming back to state 0 from another state adds two passes. The one write from maximising
    // plus two here make 3, and Left ends at 1000+500=1500.
    form.resizeTo(6500, 3000, 0);
    EXPECT_EQ(control.leftWrites, 3) << "restoring lays out twice";
    EXPECT_DOUBLE_EQ(control.leftValue, 1500);

    control.leftWrites = 0;
    form.resizeTo(6500, 3000, 1);
    form.resizeTo(6500, 3000, 0);
    EXPECT_EQ(control.leftWrites, 3) << "minimise once, restore twice";

    control.leftWrites = 0;
    form.resizeTo(7000, 3000, 0);
    EXPECT_EQ(control.leftWrites, 1);
}

TEST_F(ResizerTest, ControlsWithoutAFontAreLaidOutNormally)
{
    resizer.Init(&form);
    FakeImage image;
    // FakeImage has no FontSize property, so none is recorded. AddProportional still sets
    // MoveFontSize, even though there is no font to scale.
    const auto entry = resizer.Add(&image, 2, 2, 2, 2, false);
    EXPECT_FALSE(entry->Properties.contains("FontSize"));
    FakeImage proportional;
    const auto scaledEntry = resizer.AddProportional(&proportional);
    EXPECT_FALSE(scaledEntry->Properties.contains("FontSize"));
    EXPECT_TRUE(scaledEntry->Properties.value("MoveFontSize").toBool());

    // Mode 2 on every value with both sides doubled doubles each one: Left 100 becomes 200, and
    // Height 400 becomes 800.
    form.resizeTo(12000, 6000);
    EXPECT_DOUBLE_EQ(image.left, 200);
    EXPECT_DOUBLE_EQ(image.top, 400);
    EXPECT_DOUBLE_EQ(image.width, 600);
    EXPECT_DOUBLE_EQ(image.height, 800);
    EXPECT_DOUBLE_EQ(proportional.height, 800);
}

TEST_F(ResizerTest, AddRecordsValuesAndModesUnderTheirKeys)
{
    resizer.Init(&form);
    FakeControl control;
    QObject plain;
    const auto entry = resizer.Add(&control, 1, 2, 3, 0, true);
    EXPECT_EQ(entry->Control, &control);
    const QVariantMap& p = entry->Properties;
    EXPECT_EQ(p.value("Left").toDouble(), 1000);
    EXPECT_EQ(p.value("Top").toDouble(), 500);
    EXPECT_EQ(p.value("Width").toDouble(), 2000);
    EXPECT_EQ(p.value("Height").toDouble(), 1000);
    EXPECT_EQ(p.value("FontSize").toDouble(), 10);
    EXPECT_EQ(p.value("MoveLeft").toInt(), 1);
    EXPECT_EQ(p.value("MoveTop").toInt(), 2);
    EXPECT_EQ(p.value("MoveWidth").toInt(), 3);
    EXPECT_EQ(p.value("MoveHeight").toInt(), 0);
    EXPECT_TRUE(p.value("MoveFontSize").toBool());

    // An object with none of the properties is still registered and passed over.
    const auto empty = resizer.Add(&plain, 1, 1, 1, 1, true);
    // A QObject without the properties gets only the five Move keys. The resize passes it over and
    // still lays out control: 1000+(7000-6000)=2000.
    EXPECT_EQ(empty->Properties.size(), 5);
    form.resizeTo(7000, 3500);
    EXPECT_DOUBLE_EQ(control.leftValue, 2000);
}

TEST_F(ResizerTest, InitStartsOverAndZeroAreaKeepsScaledValues)
{
    resizer.Init(&form);
    FakeControl before;
    resizer.Add(&before, 1, 0, 0, 0, false);
    form.scaleWidth = 8000;
    // The second Init drops the earlier entry, so the later resize writes nothing to before.
    resizer.Init(&form);
    form.resizeTo(9000, 3000);
    EXPECT_DOUBLE_EQ(before.leftValue, 1000) << "entries are forgotten by Init";

    // With a zero base there is no ratio, so mode 2 values and the font keep their values. Mode 1
    // still adds the change: Width 2000+3000=5000.
    form.scaleWidth = 0;
    form.scaleHeight = 0;
    resizer.Init(&form);
    FakeControl control;
    resizer.Add(&control, 2, 2, 1, 2, true);
    form.resizeTo(3000, 1500);
    EXPECT_DOUBLE_EQ(control.leftValue, 1000);
    EXPECT_DOUBLE_EQ(control.top, 500);
    EXPECT_DOUBLE_EQ(control.widthValue, 5000);
    EXPECT_DOUBLE_EQ(control.heightValue, 1000);
    EXPECT_DOUBLE_EQ(control.fontSize, 10);
}

TEST_F(ResizerTest, ControlsGoneBeforeTheResizeArePassedOver)
{
    resizer.Init(&form);
    auto* gone = new FakeControl;
    FakeControl kept;
    // The deleted control is skipped, and the entry after it is still laid out: 1000+1000=2000.
    resizer.Add(gone, 1, 1, 1, 1, true);
    resizer.Add(&kept, 1, 0, 0, 0, false);
    delete gone;
    form.resizeTo(7000, 3000);
    EXPECT_DOUBLE_EQ(kept.leftValue, 2000);
}

TEST(Resizer, RealWidgetsFollowTheirWindow)
{
    QWidget window;
    window.resize(400, 300);
    auto* label = new QWidget(&window);
    label->setGeometry(60, 30, 120, 60);
    QFont font = label->font();
    font.setPointSizeF(10);
    label->setFont(font);
    auto* button = new QWidget(&window);
    button->setGeometry(300, 240, 80, 40);
    window.show();

    Form_ControlPos resizer;
    resizer.Init(&window);
    resizer.AddProportional(label);
    resizer.Add(button, 1, 1, 0, 0, false);

    // Going from 400x300 to 600x450 is a ratio of 1.5 and changes of 200 and 150. The proportional
    // label goes from (60,30,120,60) to (90,45,180,90) with font 15. The button's mode 1 place
    // goes from (300,240) to (500,390).
    window.resize(600, 450);
    QApplication::processEvents();
    EXPECT_EQ(label->geometry(), QRect(90, 45, 180, 90));
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 15);
    EXPECT_EQ(button->geometry(), QRect(500, 390, 80, 40));

    // Far too small: the places go negative, the refused sizes stay.
    Form_ControlPos shrink;
    // The new resizer takes 600x450 as its base. A width of 100 is a change of -500, so x goes
    // from 500 to 0, while the width of 80-500 is refused and stays 80.
    shrink.Init(&window);
    shrink.Add(button, 1, 0, 1, 0, false);
    window.resize(100, 450);
    QApplication::processEvents();
    EXPECT_EQ(button->x(), 0);
    EXPECT_EQ(button->width(), 80);
}

#include "ResizerTest.moc"
