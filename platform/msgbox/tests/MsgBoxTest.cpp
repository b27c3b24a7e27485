/*
 * Exercises MsgBox through MsgBoxSeam. Most tests install a seam whose whenOpen handler drives the
 * real QMessageBox by clicking buttons, toggling the check box, firing a fake timer or deleting
 * the owner, then check both the answer returned and the seam's record. FakeTimer lets
 * self-closing boxes time out on demand instead of after real time. Each seam lives for one loop
 * iteration, so every case starts with an empty record. The unattended sink is static MsgBox state
 * outside any seam, so its test clears it again before ending.
 */
#include "platform/msgbox/MsgBox.h"

#include "platform/msgbox/MsgBoxSeam.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace msgbox;

namespace {

// A timer that only fires when the test says so; it remembers whether the box stopped it.
struct FakeTimerState
{
    // Holds -1 until start is called; after that it is the timeout the box asked for.
    int startedMs = -1;
    bool stopped = false;
    // The box's timeout callback. Calling it stands in for the timer expiring; it is empty until
    // start runs, and calling an empty std::function throws std::bad_function_call.
    std::function<void()> fire;
};

class FakeTimer : public MsgBoxTimer
{
public:
    // The state is shared with the test, so the test can read and fire it whatever the box does
    // with the timer object.
    explicit FakeTimer(std::shared_ptr<FakeTimerState> state) : m_state(std::move(state)) {}
    void start(int milliseconds, std::function<void()> onTimeout) override
    {
        m_state->startedMs = milliseconds;
        m_state->fire = std::move(onTimeout);
    }
    void stop() override { m_state->stopped = true; }

private:
    std::shared_ptr<FakeTimerState> m_state;
};

// Matches the displayed text exactly, mnemonic ampersand included ("&Yes", not "Yes"). Returns
// null when no button matches or the match is not a QPushButton.
QPushButton* buttonWithText(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// Texts come in box.buttons() order, which follows the platform's layout rather than the style's
// button order.
QStringList buttonTexts(QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* b : box.buttons())
        texts.append(b->text());
    return texts;
}

} // namespace

// A style number adds a button set, an icon (16 to 64) and a default button (256, 512); the icon
// bits must not change anything checked here. For example, vbYesNo | vbQuestion | vbDefaultButton2
// = 4 + 32 + 256 = 292 gives Yes and No with No as the default.
TEST(MsgBoxStyles, CaptionsResultsAndDefaultButtonFollowTheStyleNumber)
{
    struct Case
    {
        int style;
        QStringList captions;
        QList<int> results;
        int defaultResult;
    };
    const Case cases[] = {
        {vbOKOnly, {"OK"}, {vbOK}, vbOK},
        {vbInformation, {"OK"}, {vbOK}, vbOK},
        {vbCritical, {"OK"}, {vbOK}, vbOK},
        {vbExclamation, {"OK"}, {vbOK}, vbOK},
        {vbOKCancel, {"OK", "Cancel"}, {vbOK, vbCancel}, vbOK},
        {vbAbortRetryIgnore, {"&Abort", "&Retry", "&Ignore"}, {vbAbort, vbRetry, vbIgnore}, vbAbort},
        {vbYesNoCancel | vbExclamation, {"&Yes", "&No", "Cancel"}, {vbYes, vbNo, vbCancel}, vbYes},
        {vbYesNo | vbQuestion, {"&Yes", "&No"}, {vbYes, vbNo}, vbYes},
        {vbYesNo | vbQuestion | vbDefaultButton2, {"&Yes", "&No"}, {vbYes, vbNo}, vbNo},
        {vbRetryCancel, {"&Retry", "Cancel"}, {vbRetry, vbCancel}, vbRetry},
        // A default button the style does not have falls back to the first.
        {vbOKOnly | vbDefaultButton3, {"OK"}, {vbOK}, vbOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(MsgBox::standardCaptions(c.style), c.captions);
        EXPECT_EQ(MsgBox::buttonResults(c.style), c.results);
        EXPECT_EQ(MsgBox::defaultResult(c.style), c.defaultResult);
    }
}

TEST(MsgBoxShown, EachButtonAnswersItsWindowsNumber)
{
    struct Case
    {
        int style;
        QString click;
        int expected;
    };
    const Case cases[] = {
        {vbYesNo | vbQuestion, "&Yes", vbYes},     {vbYesNo | vbQuestion, "&No", vbNo},
        {vbYesNoCancel, "Cancel", vbCancel},       {vbOKCancel, "OK", vbOK},
        {vbAbortRetryIgnore, "&Ignore", vbIgnore}, {vbRetryCancel, "&Retry", vbRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click.toStdString());
        MsgBoxSeam seam;
        // Clicks the named button from inside the open box; that ends the box, so show returns and
        // the seam holds exactly one record for this case.
        seam.whenOpen([&](QMessageBox& box) {
            QPushButton* b = buttonWithText(box, c.click);
            ASSERT_NE(b, nullptr);
            b->click();
        });
        EXPECT_EQ(MsgBox::show("Continue?", c.style, "Calindo"), c.expected);
        ASSERT_EQ(seam.shown().size(), 1);
        EXPECT_EQ(seam.shown().first().answer.result, c.expected);
    }
}

TEST(MsgBoxShown, PromptIsPlainTextAndTitleDefaultsToTheProductName)
{
    MsgBoxSeam seam;
    QString shownText;
    QString shownTitle;
    // Starts as RichText so the check fails both when the handler never ran and when the box kept
    // reading HTML.
    Qt::TextFormat format = Qt::RichText;
    seam.whenOpen([&](QMessageBox& box) {
        shownText = box.text();
        shownTitle = box.windowTitle();
        format = box.textFormat();
        // Pressing the default button ends the box's loop so that show can return.
        box.defaultButton()->click();
    });
    // The empty title asks for the product name; the tags check that the prompt is not read as
    // HTML, and the \r\n checks line-ending handling.
    MsgBox::show("<b>Caller</b>\r\nline two", vbInformation, QString());
    EXPECT_EQ(format, Qt::PlainText);
    // On screen \r\n becomes \n while the tags stay as literal text.
    EXPECT_EQ(shownText, "<b>Caller</b>\nline two");
    EXPECT_EQ(shownTitle, QGuiApplication::applicationDisplayName());
    ASSERT_EQ(seam.shown().size(), 1);
    // What the caller asked for is recorded as it was given.
    EXPECT_EQ(seam.shown().first().request.prompt, "<b>Caller</b>\r\nline two");
    // Unlike the prompt, the recorded title is the filled-in one, not the empty string that was
    // passed.
    EXPECT_EQ(seam.shown().first().request.title, QGuiApplication::applicationDisplayName());
}

TEST(MsgBoxSelfClosing, PressesTheDefaultButtonWhenItsTimeIsUp)
{
    struct Case
    {
        int style;
        int expected;
    };
    const Case cases[] = {
        {vbInformation, vbOK},
        {vbYesNo | vbQuestion, vbYes},
        {vbYesNo | vbQuestion | vbDefaultButton2, vbNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        MsgBoxSeam seam;
        // Fresh state for each case, so startedMs and fire belong to this box alone.
        auto state = std::make_shared<FakeTimerState>();
        seam.setTimerFactory([state]() { return std::make_unique<FakeTimer>(state); });
        // Fires the timeout as soon as the box opens, in place of ten seconds passing; the answer
        // must be the default button's, e.g. style 292 answers vbNo.
        seam.whenOpen([state](QMessageBox&) { state->fire(); });
        MsgBoxRequest request;
        request.prompt = "Report";
        request.style = c.style;
        request.title = "Calindo";
        request.timeoutMs = 10000;
        EXPECT_EQ(MsgBox::show(request).result, c.expected);
        // The requested timeout reaches the timer unchanged.
        EXPECT_EQ(state->startedMs, 10000);
    }
}

// The first box is closed by a click before its timer fires: it must stop the timer, and its
// callback fired late must not close a second box, even one with the same title.
TEST(MsgBoxSelfClosing, BoxClosedByHandLeavesNoTimerThatClosesALaterBox)
{
    MsgBoxSeam seam;
    auto first = std::make_shared<FakeTimerState>();
    seam.setTimerFactory([first]() { return std::make_unique<FakeTimer>(first); });
    seam.whenOpen([](QMessageBox& box) { buttonWithText(box, "OK")->click(); });
    MsgBoxRequest request;
    request.prompt = "First";
    request.style = vbInformation;
    request.title = "Calindo";
    request.timeoutMs = 10000;
    EXPECT_EQ(MsgBox::show(request).result, vbOK);
    EXPECT_TRUE(first->stopped);

    // A later box with the same title: the first box's timer firing late must leave it open.
    bool stillOpen = false;
    seam.whenOpen([&](QMessageBox& box) {
        // Runs the first box's stale callback while the second is open; processEvents lets any
        // queued close take effect before the box's visibility is read.
        first->fire();
        QCoreApplication::processEvents();
        stillOpen = box.isVisible();
        buttonWithText(box, "&No")->click();
    });
    EXPECT_EQ(MsgBox::show("Second", vbYesNo | vbQuestion, "Calindo"), vbNo);
    EXPECT_TRUE(stillOpen);
}

TEST(MsgBoxCheckBox, StateFollowsTheUserUntilTheBoxCloses)
{
    struct Case
    {
        const char* name;
        bool incoming;
        int toggles;
        bool expected;
    };
    const Case cases[] = {
        {"ticked and unticked again", false, 2, false},
        {"ticked once", false, 1, true},
        {"untouched keeps incoming ticked", true, 0, true},
        {"incoming ticked, unticked", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgBoxSeam seam;
        bool hadCheckBox = false;
        // Set opposite to incoming, so the check fails unless the handler read the box's real
        // initial state.
        bool initial = !c.incoming;
        seam.whenOpen([&](QMessageBox& box) {
            QCheckBox* check = box.checkBox();
            hadCheckBox = check != nullptr;
            if (!check)
                return box.defaultButton()->click();
            initial = check->isChecked();
            // An odd number of clicks flips the incoming state and an even number restores it:
            // false with 2 toggles stays false, true with 1 becomes false.
            for (int i = 0; i < c.toggles; ++i)
                QTest::mouseClick(check, Qt::LeftButton);
            // Closed with the keyboard: Enter presses the default button.
            QTest::keyClick(&box, Qt::Key_Return);
        });
        MsgBoxRequest request;
        request.prompt = "Really?";
        request.style = vbYesNo | vbQuestion;
        request.checkText = "Don't show this message again";
        request.checked = c.incoming;
        const MsgBoxAnswer answer = MsgBox::show(request);
        EXPECT_TRUE(hadCheckBox);
        EXPECT_EQ(initial, c.incoming);
        // Return presses the default button, which in a plain vbYesNo is Yes.
        EXPECT_EQ(answer.result, vbYes);
        // The answer reports the check box as it stood when the box closed, not as it opened.
        EXPECT_EQ(answer.checked, c.expected);
    }
}

TEST(MsgBoxCheckBox, NoCheckTextShowsAPlainBoxAndKeepsTheIncomingState)
{
    for (bool incoming : {false, true}) {
        MsgBoxSeam seam;
        // Starts true so the case fails if the handler never ran.
        bool hadCheckBox = true;
        seam.whenOpen([&](QMessageBox& box) {
            hadCheckBox = box.checkBox() != nullptr;
            box.defaultButton()->click();
        });
        MsgBoxRequest request;
        request.prompt = "Info";
        request.style = vbInformation;
        request.checked = incoming;
        EXPECT_EQ(MsgBox::show(request).checked, incoming);
        EXPECT_FALSE(hadCheckBox);
    }
}

TEST(MsgBoxCaptions, OwnCaptionsReplaceTheStandardOnesByIndex)
{
    struct Case
    {
        int style;
        std::array<QString, 3> captions;
        QStringList expected;
    };
    // Captions 0 to 2 replace the style's buttons in their order; an empty caption keeps the
    // standard one.
    const Case cases[] = {
        {vbYesNo | vbQuestion, {"Always", "", ""}, {"Always", "&No"}},
        {vbYesNoCancel, {"", "Never", "Later"}, {"&Yes", "Never", "Later"}},
        // A caption beyond the style's buttons changes nothing.
        {vbOKOnly, {"", "", "Extra"}, {"OK"}},
    };
    for (const Case& c : cases) {
        MsgBoxSeam seam;
        QStringList texts;
        seam.whenOpen([&](QMessageBox& box) {
            texts = buttonTexts(box);
            box.defaultButton()->click();
        });
        MsgBoxRequest request;
        request.prompt = "Question";
        request.style = c.style;
        request.captions = c.captions;
        MsgBox::show(request);
        // The platform orders buttons by role; which captions are there is what counts.
        QStringList expected = c.expected;
        // Both lists are sorted, so only which captions appear is compared, not their order on
        // screen.
        texts.sort();
        expected.sort();
        EXPECT_EQ(texts, expected);
    }
}

TEST(MsgBoxSeamAnswers, AnswersWithoutShowingAndRecordsEveryBox)
{
    MsgBoxSeam seam;
    // No box is shown from here on; every show returns the seam's answer.
    seam.answer(vbNo);
    EXPECT_EQ(MsgBox::show("One", vbYesNo, "T"), vbNo);
    // Inverts the incoming check state. The request's checked defaults to false, so the answer
    // must report true, which shows the answerer also decides the check box.
    seam.answerWith([](const MsgBoxRequest& r) { return MsgBoxAnswer{vbYes, !r.checked}; });
    MsgBoxRequest request;
    request.prompt = "Two";
    request.style = vbYesNo;
    request.checkText = "Don't show this message again";
    const MsgBoxAnswer answer = MsgBox::show(request);
    EXPECT_EQ(answer.result, vbYes);
    EXPECT_TRUE(answer.checked);
    // Switching from answer to answerWith keeps the earlier record: both boxes are there in call
    // order.
    ASSERT_EQ(seam.shown().size(), 2);
    EXPECT_EQ(seam.shown().at(0).request.prompt, "One");
    EXPECT_EQ(seam.shown().at(1).answer.result, vbYes);
}

// The owner of an open box may go before the box is answered (a call's popup closing itself). The box
// goes with it and the caller gets the answer of a box closed without a button, never a freed box. A minimised owner
// holds no box (the box is a window of its own, so that a task bar never takes it for the minimised window), and its
// going ends the box all the same. An owner that deletes itself when it closes is never the box's parent: the box is
// held over it as a transient window.
TEST(MsgBoxOwner, OwnerThatGoesWhileTheBoxIsOpenEndsTheBoxSafely)
{
    struct Case
    {
        const char* name;
        int style;
        int expected;
        bool closeItself; // the owner deletes itself on close, from a timer inside the box's loop
        bool minimised;
    };
    const Case cases[] = {
        {"deleted at once", vbOKOnly | vbCritical, vbOK, false, false},
        {"closes and deletes itself", vbYesNo | vbQuestion, vbNo, true, false},
        {"minimised, deleted at once", vbOKOnly | vbCritical, vbOK, false, true},
        {"minimised, closes and deletes itself", vbYesNo | vbQuestion, vbNo, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QPointer becomes null when the owner is deleted, which the handler's checks and the
        // final isNull check depend on.
        QPointer<QWidget> owner(new QWidget);
        owner->setAttribute(Qt::WA_DeleteOnClose, c.closeItself);
        if (c.minimised)
            owner->showMinimized();
        else
            owner->show();
        MsgBoxSeam seam;
        seam.whenOpen([&](QMessageBox& box) {
            // A self-deleting owner that is not minimised is held over as transient parent; a
            // minimised or a self-deleting owner is never the parent widget; any other owner is.
            const bool heldOver = c.closeItself && !c.minimised;
            EXPECT_EQ(box.parentWidget(), c.minimised || heldOver ? nullptr : owner.data());
            if (heldOver) {
                ASSERT_TRUE(box.windowHandle());
                EXPECT_EQ(box.windowHandle()->transientParent(), owner->windowHandle());
            }
            if (c.closeItself)
                QTimer::singleShot(0, owner.data(), [&] { owner->close(); });
            else
                delete owner.data();
        });
        // The expected answer is that of a box closed without a button: OK for the OK-only style,
        // No for Yes/No.
        EXPECT_EQ(MsgBox::show("Cannot store the call.", c.style, "Calindo", owner.data()), c.expected);
        // The owner is gone in both ways: closed with WA_DeleteOnClose or deleted outright.
        EXPECT_TRUE(owner.isNull());
        ASSERT_EQ(seam.shown().size(), 1);
    }
}

// A run nobody watches: no box opens, each goes to the sink, and the caller gets the answer of a box closed
// without a button, so an unattended run never says Yes to anything.
TEST(MsgBoxUnattended, NoBoxOpensAndEachIsAnsweredAsIfClosedWithoutAButton)
{
    QStringList told;
    // The sink is set before the seam and collects each prompt in the order the boxes were asked
    // for.
    MsgBox::setUnattended([&](const MsgBoxRequest& r) { told << r.prompt; });
    MsgBoxSeam seam;
    bool opened = false;
    // Would click the first button and mark the box as opened; while the sink is set, this must
    // never run.
    seam.whenOpen([&](QMessageBox& box) {
        opened = true;
        box.buttons().first()->click();
    });
    const struct
    {
        int style;
        int expected;
    } cases[] = {{vbOKOnly, vbOK},
                 {vbYesNo | vbCritical, vbNo},
                 {vbYesNoCancel, vbCancel},
                 {vbOKCancel, vbCancel},
                 {vbRetryCancel, vbCancel}};
    for (const auto& c : cases)
        EXPECT_EQ(MsgBox::show(QString::number(c.style), c.style, "T"), c.expected) << c.style;
    // Clearing the sink lets later tests show boxes again; the setting is static and outlives this
    // test.
    MsgBox::setUnattended({});
    EXPECT_FALSE(opened);
    EXPECT_EQ(told, QStringList({"0", "20", "3", "1", "5"}));
    // The seam still records every box the sink answered, five in all.
    EXPECT_EQ(seam.shown().size(), 5);
}
