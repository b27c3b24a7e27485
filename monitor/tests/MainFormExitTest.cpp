/*
 * Tests how the main form ends. Closing the window only hides it, after a warning whose tick is
 * stored, while File or tray Exit asks first during monitoring and releases the program's parts in
 * a fixed order. Exits that ask nothing are covered too, as are the closing of other visible
 * windows, a session end that saves settings, and Unload by code. SetUp creates the calls database
 * for each test, and shownForm shows a loaded form and clears the journal, so that assertions see
 * only the calls made by the end itself.
 */
#include "common/Settings.h"
#include "monitor/tests/MainFormFakes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QWidget>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// The null default tells a missing setting apart from any stored value, an empty one included.
bool stored(const QString& section, const QString& name)
{
    return !GetRegSetting(section, name, QVariant()).isNull();
}

} // namespace

class MainFormExitTest : public MainFormTest
{
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        // The exit releases gCallsConn, which is checked after a confirmed exit.
        makeCallsDatabase();
    }
    MainForm& shownForm()
    {
        MainForm& f = loadedForm();
        f.show();
        journal->clear();
        return f;
    }
};

TEST_F(MainFormExitTest, ClosingWithTheWarningOffOnlyHides)
{
    SaveRegSetting("Warnings", "DontWarnOnlyHideOnX", "1");
    MainForm& f = shownForm();
    monitor->active = true;
    // close reports the close as refused: the form is hidden but stays loaded, shows no box and
    // keeps monitoring.
    EXPECT_FALSE(f.close());
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.isUnloaded());
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_TRUE(f.Active());
    EXPECT_TRUE(journal->isEmpty()) << journal->join(", ").toStdString();
}

TEST_F(MainFormExitTest, ClosingWarnsWithTheBoxTickedAndStoresTheTick)
{
    struct Case
    {
        bool leaveTicked;
        const char* stored;
    };
    // Leaving the box ticked stores "1", unticking it stores "0"; either way the box starts
    // ticked.
    for (const Case& c : {Case{true, "1"}, Case{false, "0"}}) {
        MainForm& f = shownForm();
        const qsizetype before = seam.shown().size();
        bool startedTicked = false;
        seam.answerWith([&](const MsgBoxRequest& request) {
            startedTicked = request.checked;
            return MsgBoxAnswer{msgbox::vbOK, c.leaveTicked};
        });
        EXPECT_FALSE(f.close());
        ASSERT_EQ(seam.shown().size(), before + 1);
        const MsgBoxRequest& box = seam.shown().last().request;
        EXPECT_EQ(box.prompt, "The program will not be closed. The main window will only be hidden.\rYou can "
                              "reshow the main window from the Calindo icon in the tray icon menu.\r\rTo exit the "
                              "program, choose \"File\"->\"Exit\".");
        EXPECT_EQ(box.checkText, "Don't show this message again");
        EXPECT_TRUE(startedTicked);
        EXPECT_EQ(GetRegSetting("Warnings", "DontWarnOnlyHideOnX", "").toString(), c.stored);
        EXPECT_FALSE(f.isVisible());
        // Drops the form and its calls connection and resets the setting to "0", so that the next
        // round warns again.
        form.reset();
        CallsDatabase::releaseConnection();
        SaveRegSetting("Warnings", "DontWarnOnlyHideOnX", "0");
        seam.answer(msgbox::vbOK);
    }
}

TEST_F(MainFormExitTest, ExitAnsweredNoWhileMonitoringSavesNothing)
{
    MainForm& f = shownForm();
    monitor->active = true;
    seam.answerWith([](const MsgBoxRequest&) { return MsgBoxAnswer{msgbox::vbNo, true}; });
    f.mnuExit_Click();

    ASSERT_EQ(seam.shown().size(), 1);
    const MsgBoxRequest& box = seam.shown().first().request;
    EXPECT_EQ(box.prompt, "Do you really want to quit Calindo?\rNo incoming calls can then be signaled anymore.");
    EXPECT_EQ(box.style, msgbox::vbYesNo | msgbox::vbQuestion);
    // The question starts unticked, and a No stores neither the tick nor the options nor the
    // window position.
    EXPECT_FALSE(box.checked);
    EXPECT_FALSE(stored("Warnings", "DontAskClose"));
    EXPECT_FALSE(stored("Options", "ConnectOnStart"));
    EXPECT_FALSE(stored("MainForm", "Left"));
    EXPECT_FALSE(f.isUnloaded());
    EXPECT_EQ(programEnds, 0);
    EXPECT_TRUE(f.Active());
}

TEST_F(MainFormExitTest, ExitAnsweredYesReleasesInOrder)
{
    MainForm& f = shownForm();
    monitor->active = true;
    seam.answerWith([](const MsgBoxRequest&) { return MsgBoxAnswer{msgbox::vbYes, true}; });
    f.mnuTrayExit_Click();

    // The tick given with Yes becomes DontAskClose.
    EXPECT_EQ(GetRegSetting("Warnings", "DontAskClose", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("Options", "Enabled", "").toString(), "1"); // saved while still running
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_TRUE(f.bClosing());
    EXPECT_EQ(programEnds, 1);
    // The devices are saved and the exit is fired before monitoring is stopped with closing=1, and
    // the client list is released last.
    EXPECT_EQ(*journal, QStringList({"saveDevices", "FireExit", "btnStartStop_Click(closing=1)", "ShowHideTrayIcon(0)",
                                     "closeDeviceLines", "shutdownControl", "closeServerSockets", "releaseDevices",
                                     "releaseClientList"}));
    EXPECT_FALSE(gCallsConn);
}

TEST_F(MainFormExitTest, ExitWithoutQuestion)
{
    struct Case
    {
        bool active;
        const char* dontAsk;
    };
    // There is no question when nothing is being monitored or when DontAskClose is "1"; only an
    // active monitor with the setting at "0" asks.
    for (const Case& c : {Case{false, "0"}, Case{true, "1"}, Case{false, "1"}}) {
        SaveRegSetting("Warnings", "DontAskClose", c.dontAsk);
        MainForm& f = shownForm();
        monitor->active = c.active;
        f.txtAcceptedNumber->setText("123;456");
        f.mnuExit_Click();
        EXPECT_TRUE(seam.shown().isEmpty());
        EXPECT_EQ(GetRegSetting("Options", "AcceptedNumber", "").toString(), "123;456");
        EXPECT_TRUE(f.isUnloaded());
        EXPECT_EQ(programEnds, 1);
        // Monitoring is stopped only when it was active.
        EXPECT_EQ(journal->contains("btnStartStop_Click(closing=1)"), c.active);
        programEnds = 0;
        form.reset();
        SaveRegSetting("Options", "AcceptedNumber", "");
    }
}

// The program ends as if the user closed its other windows: each keeps what it keeps on closing.
TEST_F(MainFormExitTest, ExitClosesTheProgramsOtherWindows)
{
    class Window : public QWidget
    {
    public:
        int closes = 0;

    protected:
        void closeEvent(QCloseEvent* event) override
        {
            ++closes;
            QWidget::closeEvent(event);
        }
    };
    SaveRegSetting("Warnings", "DontAskClose", "1");
    MainForm& f = shownForm();
    Window history;
    history.show();
    // Never shown, so the exit must not close it.
    Window hidden;
    f.mnuExit_Click();
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(history.closes, 1);
    EXPECT_FALSE(history.isVisible());
    EXPECT_EQ(hidden.closes, 0);
}

TEST_F(MainFormExitTest, EndOfSessionKeepsTheSettings)
{
    MainForm& f = shownForm();
    f.txtCountryCode->setText("49");
    // A session end saves the settings as an exit does.
    f.sessionEnding();
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "49");
}

TEST_F(MainFormExitTest, UnloadByCodeAsksNothing)
{
    MainForm& f = shownForm();
    f.Unload();
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_TRUE(f.bClosing());
    // Unlike the menu Exit, whose journal starts with saveDevices, Unload by code starts with
    // FireExit.
    EXPECT_EQ(journal->first(), "FireExit");
}
