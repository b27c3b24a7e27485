/*
 * Tests CTooltip, which stores its properties and pushes them to a TooltipWindow it creates for an
 * owner widget. Some properties reach an existing window at once, such as text, colours, and a
 * title with a nonzero icon. Style, centring, delay and visible time wait for the next Create,
 * which replaces any earlier window. Colours are 32-bit values in BGR order, and zero means "keep
 * the system colours" only before Create. Later tests send enter and leave events to the owner and
 * destroy the owner before the tooltip.
 */
#include "common/CTooltip.h"
#include "common/TooltipWindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// Palette tooltip colours, which a window keeps when zero colours are set before Create.
QColor systemTextColor()
{
    return QApplication::palette().color(QPalette::ToolTipText);
}
QColor systemBackColor()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

// Counts live TooltipWindow widgets in the whole application, so tests compare against a count
// taken at their start.
int tipWindowCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        count += qobject_cast<TooltipWindow*>(widget) != nullptr;
    return count;
}

} // namespace

TEST(Tooltip, StartsWithItsDefaultsAndNoWindow)
{
    CTooltip tip;
    EXPECT_EQ(tip.VisibleTime(), 5000);
    EXPECT_EQ(tip.DelayTime(), 500);
    EXPECT_EQ(tip.Style(), 0);
    // Zero colours until set; without a window, every setter only stores its value.
    EXPECT_EQ(tip.ForeColor(), 0u);
    EXPECT_EQ(tip.BackColor(), 0u);
    EXPECT_EQ(tip.tipWindow(), nullptr);

    // Without a window the properties are only stored.
    tip.setTitle("Incoming call");
    tip.setIcon(1);
    tip.setTipText("text");
    tip.setForeColor(0xFF);
    EXPECT_EQ(tip.Title(), "Incoming call");
    EXPECT_EQ(tip.Icon(), 1);
    EXPECT_EQ(tip.TipText(), "text");
    EXPECT_EQ(tip.ForeColor(), 0xFFu);
}

TEST(Tooltip, ColourZeroCountsOnlyAfterCreate)
{
    QWidget owner;
    struct Case
    {
        const char* name;
        bool afterCreate;
        quint32 fore;
        quint32 back;
        QColor expectedFore;
        QColor expectedBack;
    };
    // BGR order: 0x00FF8040 has 0x40 in the low byte as red, 0x80 as green and 0xFF as blue,
    // giving QColor(0x40, 0x80, 0xFF). After Create a zero is a real colour, so it gives black.
    const Case cases[] = {
        {"zero before Create keeps the system colours", false, 0, 0, systemTextColor(), systemBackColor()},
        {"zero after Create is black", true, 0, 0, QColor(0, 0, 0), QColor(0, 0, 0)},
        {"colours before Create, BGR order", false, 0x00FF8040, 0x0000FFFF, QColor(0x40, 0x80, 0xFF),
         QColor(0xFF, 0xFF, 0x00)},
        {"colours after Create", true, 0x000000FF, 0x00FF0000, QColor(0xFF, 0, 0), QColor(0, 0, 0xFF)},
    };
    for (const auto& c : cases) {
        CTooltip tip;
        if (c.afterCreate)
            tip.Create(&owner);
        tip.setForeColor(c.fore);
        tip.setBackColor(c.back);
        if (!c.afterCreate)
            tip.Create(&owner);
        ASSERT_NE(tip.tipWindow(), nullptr) << c.name;
        EXPECT_EQ(tip.tipWindow()->textColor(), c.expectedFore) << c.name;
        EXPECT_EQ(tip.tipWindow()->backColor(), c.expectedBack) << c.name;
    }
}

TEST(Tooltip, TitleRulesBeforeAndAfterCreate)
{
    QWidget owner;
    {
        // Before Create a title needs no icon.
        CTooltip tip;
        // Before Create a title is taken without an icon and shown with icon 0.
        tip.setTitle("Incoming call");
        tip.Create(&owner);
        EXPECT_TRUE(tip.tipWindow()->titleShown());
        EXPECT_EQ(tip.tipWindow()->title(), "Incoming call");
        EXPECT_EQ(tip.tipWindow()->titleIcon(), 0);

        // After Create, with icon 0, the title line stays as it was.
        tip.setTitle("Outgoing call");
        EXPECT_EQ(tip.Title(), "Outgoing call");
        EXPECT_EQ(tip.tipWindow()->title(), "Incoming call");

        // An icon other than 0 with a title brings both.
        tip.setIcon(2);
        EXPECT_EQ(tip.tipWindow()->title(), "Outgoing call");
        EXPECT_EQ(tip.tipWindow()->titleIcon(), 2);

        tip.setTitle("Incoming call");
        EXPECT_EQ(tip.tipWindow()->title(), "Incoming call");

        // Icon 0 after Create is not sent.
        tip.setIcon(0);
        EXPECT_EQ(tip.tipWindow()->titleIcon(), 2);
    }
    {
        // Without a title an icon set after Create sends nothing.
        CTooltip tip;
        tip.Create(&owner);
        tip.setIcon(1);
        EXPECT_FALSE(tip.tipWindow()->titleShown());
        EXPECT_EQ(tip.tipWindow()->titleIcon(), 0);
    }
    {
        // No title and no icon: no title line.
        CTooltip tip;
        tip.Create(&owner);
        EXPECT_FALSE(tip.tipWindow()->titleShown());
    }
}

TEST(Tooltip, StyleAndCentredTakeEffectAtCreate)
{
    QWidget owner;
    struct Case
    {
        qint32 style;
        bool balloon;
    };
    // Only style 1 gives a balloon; 2, 0 and 67 do not. Each window is also attached to the owner
    // as its tool.
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{67, false}}) {
        CTooltip tip;
        tip.setStyle(c.style);
        tip.setCentered(true);
        tip.Create(&owner);
        EXPECT_EQ(tip.tipWindow()->isBalloon(), c.balloon) << c.style;
        EXPECT_TRUE(tip.tipWindow()->centerTip());
        EXPECT_EQ(tip.tipWindow()->tool(), &owner);

        // Flips style and centring; the existing window keeps the old values until Create runs
        // again.
        tip.setStyle(c.balloon ? 0 : 1);
        tip.setCentered(false);
        EXPECT_EQ(tip.tipWindow()->isBalloon(), c.balloon) << "changes wait for the next Create";
        EXPECT_TRUE(tip.tipWindow()->centerTip());
        tip.Create(&owner);
        EXPECT_EQ(tip.tipWindow()->isBalloon(), !c.balloon);
        EXPECT_FALSE(tip.tipWindow()->centerTip());
    }
}

// A second Create deletes the first window, which the QPointer shows as null, so only one window
// exists. Destroy and the CTooltip destructor each remove the window.
TEST(Tooltip, CreateTwiceLeavesOnlyTheSecondWindow)
{
    QWidget owner;
    const int before = tipWindowCount();
    CTooltip tip;
    tip.Create(&owner);
    const QPointer<TooltipWindow> first = tip.tipWindow();
    tip.Create(&owner);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(tip.tipWindow(), nullptr);
    EXPECT_EQ(tipWindowCount(), before + 1);

    tip.Destroy();
    EXPECT_EQ(tip.tipWindow(), nullptr);
    EXPECT_EQ(tipWindowCount(), before);

    {
        CTooltip released;
        released.Create(&owner);
        EXPECT_EQ(tipWindowCount(), before + 1);
    }
    EXPECT_EQ(tipWindowCount(), before);
}

TEST(Tooltip, TextChangesAtOnceButTimesWaitForCreate)
{
    QWidget owner;
    CTooltip tip;
    tip.setTipText("first");
    tip.setDelayTime(0);
    tip.setVisibleTime(6000);
    tip.Create(&owner);
    EXPECT_EQ(tip.tipWindow()->text(), "first");
    EXPECT_EQ(tip.tipWindow()->initialTime(), 0);
    EXPECT_EQ(tip.tipWindow()->autoPopTime(), 6000);
    // Create also sets the maximum tip width to 32767.
    EXPECT_EQ(tip.tipWindow()->maxTipWidth(), 32767);

    // Text reaches the existing window at once, while the new times below wait for the next
    // Create.
    tip.setTipText("Caller: 0301234567");
    EXPECT_EQ(tip.tipWindow()->text(), "Caller: 0301234567");

    tip.setDelayTime(800);
    tip.setVisibleTime(1000);
    EXPECT_EQ(tip.tipWindow()->initialTime(), 0);
    EXPECT_EQ(tip.tipWindow()->autoPopTime(), 6000);
    tip.Create(&owner);
    EXPECT_EQ(tip.tipWindow()->initialTime(), 800);
    EXPECT_EQ(tip.tipWindow()->autoPopTime(), 1000);
    EXPECT_EQ(tip.tipWindow()->text(), "Caller: 0301234567");
}

TEST(Tooltip, ShowsWhileTheMouseRestsOnItsWindow)
{
    QWidget owner;
    // The owner must be shown to receive the enter event. With a delay of 0, processing events
    // lets the window appear; leave hides it at once, without event processing.
    owner.resize(200, 100);
    owner.show();
    CTooltip tip;
    tip.setStyle(1);
    tip.setTitle("Incoming call");
    tip.setTipText("Monday\r10:00\r\rCaller: 0301234567");
    tip.setDelayTime(0);
    tip.setVisibleTime(6000);
    tip.Create(&owner);

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&owner, &enter);
    QApplication::processEvents();
    EXPECT_TRUE(tip.tipWindow()->isVisible());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&owner, &leave);
    EXPECT_FALSE(tip.tipWindow()->isVisible());

    // Without a text there is nothing to show.
    tip.setTipText("");
    QApplication::sendEvent(&owner, &enter);
    QApplication::processEvents();
    EXPECT_FALSE(tip.tipWindow()->isVisible());
}

TEST(Tooltip, OutlivesTheWindowItBelongsTo)
{
    // Declared outside the block so it outlives its owner; afterwards parentWindow is null, and
    // both setting text and Create(nullptr) still work.
    CTooltip tip;
    {
        QWidget owner;
        tip.Create(&owner);
    }
    EXPECT_EQ(tip.parentWindow(), nullptr);
    tip.setTipText("still fine");
    tip.Create(nullptr);
    EXPECT_NE(tip.tipWindow(), nullptr);
}
