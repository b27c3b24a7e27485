/*
 * Tests for the message-box helpers, run through MsgBoxSeam, which records each box's request and
 * returns a scripted answer, so no real dialog shows. They check how the check-box state goes in
 * and comes back, how style, title, captions and timeout reach the request, and which window owns
 * a box. Owner tests install a hook with mainform::setHook and must set it back to nullptr before
 * they end.
 */
#include "common/MsgBoxes.h"

#include "common/MainFormHook.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace msgbox;

namespace {

// A main-form hook that only supplies a host window; it ignores log lines. Tests point window at a
// local widget.
class HostOnly : public MainFormHook
{
public:
    void DoLogStr(const QString&) override {}
    QWidget* hostWindow() const override { return window; }
    QWidget* window = nullptr;
};

} // namespace

TEST(MsgBoxCustomTest, CheckStateComesBackOnlyWhenThereIsACheckBox)
{
    struct Case
    {
        const char* name;
        QString checkText;
        bool incoming;
        bool userLeaves; // what the user leaves the check box at, when there is one
        bool expected;
    };
    const Case cases[] = {
        {"no check text keeps incoming off", "", false, true, false},
        {"no check text keeps incoming on", "", true, false, true},
        {"ticked by the user", "Don't show this message again", false, true, true},
        {"unticked by the user", "Don't show this message again", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new seam for each case, so shown() holds only this case's box.
        MsgBoxSeam seam;
        seam.answerWith([&](const MsgBoxRequest&) { return MsgBoxAnswer{vbOK, c.userLeaves}; });
        bool state = c.incoming;
        // state is in and out: with empty checkText it keeps its incoming value whatever the user
        // left, and otherwise it takes the user's tick.
        EXPECT_EQ(modMsgbox::MsgBoxCustom("Info", vbInformation, "", "", "", "", c.checkText, state), vbOK);
        EXPECT_EQ(state, c.expected);
        ASSERT_EQ(seam.shown().size(), 1);
        EXPECT_EQ(seam.shown().first().request.checked, c.incoming);
        EXPECT_EQ(seam.shown().first().request.checkText, c.checkText);
    }
}

TEST(MsgBoxCustomTest, YesNoQuestionAnswersSixOrSeven)
{
    for (int answer : {vbYes, vbNo}) {
        MsgBoxSeam seam;
        seam.answer(answer);
        bool state = false;
        EXPECT_EQ(modMsgbox::MsgBoxCustom("Stop monitoring?", vbYesNo | vbQuestion, "", "", "", "",
                                          "Don't show this message again", state),
                  answer);
        const MsgBoxRequest& r = seam.shown().first().request;
        // 36 is vbYesNo (4) plus vbQuestion (32).
        EXPECT_EQ(r.style, 36);
        // An empty title falls back to the product name.
        EXPECT_EQ(r.title, MsgBox::productName());
    }
}

TEST(MsgBoxCustomTest, CaptionsAndTimeoutReachTheBox)
{
    MsgBoxSeam seam;
    seam.answer(vbOK);
    bool state = false;
    modMsgbox::MsgBoxCustom("P", vbYesNoCancel, "Title", "One", "", "Three", "", state);
    // Empty captions stay in their slots instead of shifting the others left.
    EXPECT_EQ(seam.shown().first().request.captions, (std::array<QString, 3>{"One", "", "Three"}));
    EXPECT_EQ(seam.shown().first().request.timeoutMs, 0);

    modMsgbox::MsgBoxTimeout("Q", vbInformation, "", 10);
    // The timeout is given in seconds and reaches the box in milliseconds: 10 becomes 10000.
    EXPECT_EQ(seam.shown().last().request.timeoutMs, 10000);
    EXPECT_EQ(seam.shown().last().request.title, MsgBox::productName());
}

// The contact manager's editor, opened from a call, is the only window: a box it raises stands over it rather than
// alone in the middle of the screen.
TEST(MsgBoxCustomTest, WithoutAMainWindowTheActiveFormOwnsTheBoxAlsoWhenItDeletesItself)
{
    QWidget editor;
    editor.setAttribute(Qt::WA_DeleteOnClose);
    editor.show();
    QApplication::setActiveWindow(&editor);
    // Activation happens asynchronously, so the test waits up to 10 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &editor; }, 10000));
    EXPECT_EQ(modMsgbox::GetOwnerWindow(), &editor);
    // With a main window, that window owns it: the form may close itself while the box is open.
    QWidget main;
    HostOnly hook;
    hook.window = &main;
    mainform::setHook(&hook);
    EXPECT_EQ(modMsgbox::GetOwnerWindow(), &main);
    // Clearing the hook keeps later tests from seeing a main window.
    mainform::setHook(nullptr);
    // The editor lives on the stack, so clearing this flag stops a close from scheduling its
    // deletion.
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
}

TEST(MsgBoxCustomTest, OwnerIsTheMainWindowWhenNoFormIsActive)
{
    // With no hook and no active window, the box has no owner.
    EXPECT_EQ(modMsgbox::GetOwnerWindow(), nullptr);
    QWidget main;
    HostOnly hook;
    hook.window = &main;
    mainform::setHook(&hook);
    EXPECT_EQ(modMsgbox::GetOwnerWindow(), &main);
    MsgBoxSeam seam;
    seam.answer(vbOK);
    modMsgbox::MsgBoxTimeout("Q", vbInformation, "", 10);
    EXPECT_EQ(seam.shown().first().request.owner.data(), &main);
    mainform::setHook(nullptr);
}
