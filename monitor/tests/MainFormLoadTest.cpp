/*
 * Tests the main window's load against the fakes and a real calls database. It covers what a first
 * start shows and asks of the rest of the program, and how stored settings, command-line switches
 * and a damaged or missing database steer the load. It also covers the pause of a start at log-on,
 * which leaves the rest of the load to a timer, and a failed start, which ends the program only
 * after its boxes came up. Most tests run a table of cases through fresh windows, resetting the
 * window and releasing the calls connection after each case.
 */
#include "common/BoxQueue.h"
#include "common/ErrInfo.h"
#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/desktop/StandardDatabase.h"
#include "monitor/mainform/LogList.h"
#include "monitor/tests/MainFormFakes.h"
#include "platform/com/LateBind.h"
#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// Texts of a combo box's items in order, so a whole list can be compared at once.
QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

TEST_F(MainFormTest, FirstStartShowsTheGeneralPageWithTheDatabaseOpenAndMinimized)
{
    makeCallsDatabase();
    MainForm& f = loadedForm();

    EXPECT_TRUE(f.bLoaded());
    EXPECT_FALSE(f.tmrUnload->isActive());
    EXPECT_EQ(f.TabStrip1->currentIndex(), 0);
    // Seven pages, and only the first, the General page, is shown.
    ASSERT_EQ(f.pbTabPage.size(), 7u);
    for (size_t i = 0; i < f.pbTabPage.size(); ++i)
        EXPECT_EQ(f.pbTabPage[i]->isHidden(), i != 0) << i;
    // The second entry is offered and selected because data.mdb was made before the load.
    EXPECT_EQ(items(f.cmbDataConnection), QStringList({"no local data", "Database"}));
    EXPECT_EQ(f.cmbDataConnection->currentIndex(), 1);
    ASSERT_TRUE(gCallsConn);
    EXPECT_TRUE(gCallsConn->isOpen());
    // The connection points at the data.mdb that makeCallsDatabase made in the data folder.
    EXPECT_TRUE(gCallsConn->connectionString().contains(home.dataDir() + "data.mdb"));
    EXPECT_TRUE(f.isVisible());
    // With nothing stored, the first start shows the window but minimized.
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('\n').toStdString();

    // The defaults of the controls.
    EXPECT_EQ(f.cbAddToCallHist->checkState(), Qt::Checked);
    EXPECT_EQ(f.cbPopup->checkState(), Qt::Checked);
    EXPECT_EQ(f.cbAutoHide->checkState(), Qt::Checked);
    EXPECT_EQ(f.txtAutoHideSeconds->text(), "10");
    EXPECT_EQ(f.slTransparency->value(), 20);
    EXPECT_EQ(f.txtPort->text(), "5773");
    EXPECT_EQ(f.cbClxServer->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.cmbTrayAction->currentIndex(), 0);
    EXPECT_FALSE(f.cmbOutgoingDevice->isEnabled()); // nothing to start calls on
    // The localisation object is reachable both as a property and as a member, and both give the
    // same object.
    EXPECT_EQ(f.property("objLocGuru").value<QObject*>(), f.objLocGuru());
    EXPECT_EQ(gMainForm, &f);

    // The order of what the load asks of the rest of the program. At its end the devices say what they would save
    // (nothing is written): the starting point of what the window writes back later.
    EXPECT_EQ(*journal, QStringList({"SetMainForm", "TapiLineInitEx(0,0)", "ShowHideTrayIcon(1)", "saveDevices"}));
}

TEST_F(MainFormTest, DataSourceFallsBackToNoLocalDataWithoutOutlook)
{
    // stored is the DataSource setting, outlookAnswers what the contact probe returns, command the
    // command line, and disableOutlook the stored switch. expected is the selected index, entries
    // the entry count (3 when the third source is offered), and probed whether the probe ran.
    struct Case
    {
        const char* stored;
        bool outlookAnswers;
        const char* command;
        const char* disableOutlook;
        int expected;
        int entries;
        bool probed;
    };
    // Stored "2" with the probe answering yes gives three entries and index 2. With -ignoreoutlook
    // anywhere in the command line, the probe never runs, two entries exist and index 2 falls back
    // to 0. An unknown number such as 7 also falls back to 0, while "abc" takes the default index
    // 1.
    const Case cases[] = {
        {"2", false, "", nullptr, 0, 2, true},
        {"2", true, "", nullptr, 2, 3, true},
        {"2", true, "-ignoreoutlook", nullptr, 0, 2, false},
        {"2", true, "x -ignoreoutlook", nullptr, 0, 2, false},
        {"2", true, "-IGNOREOUTLOOK", nullptr, 2, 3, true}, // compared with case
        {"2", true, "", "1", 0, 2, false},
        {"7", false, "", nullptr, 0, 2, true},
        {"0", false, "", nullptr, 0, 2, true},
        {"abc", false, "", nullptr, 1, 2, true}, // no number: the default, and a log line
    };
    makeCallsDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.command);
        SaveRegSetting("Options", "DataSource", c.stored);
        // Cases without the switch store an empty value, so a previous case's "1" does not carry
        // over; an empty value leaves the menu entry unchecked and lets the probe run.
        if (c.disableOutlook)
            SaveRegSetting("Options", "DisableOutlook", c.disableOutlook);
        else
            basRegistry::SetRegValue(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\Options",
                                     "DisableOutlook", "");
        contacts->outlook = c.outlookAnswers;
        // Probe count is reset per case so probed reflects this load only.
        contacts->probes = 0;
        commandLine = c.command;
        MainForm& f = loadedForm();
        EXPECT_EQ(f.cmbDataConnection->currentIndex(), c.expected);
        EXPECT_EQ(f.cmbDataConnection->count(), c.entries);
        EXPECT_EQ(contacts->probes > 0, c.probed);
        // The program-wide flag follows whether the third entry was offered.
        EXPECT_EQ(gOutlookAvailable, c.entries == 3);
        EXPECT_EQ(f.mnuIgnoreOutlook->isChecked(), c.disableOutlook != nullptr);

        // The next save writes what the load selected.
        ASSERT_TRUE(f.SaveSettings());
        // For stored "abc" this writes "1", the default the load chose, and for "7" it writes "0".
        EXPECT_EQ(GetRegSetting("Options", "DataSource", "").toString(), QString::number(c.expected));
        // Each case releases window and connection, so the next load starts from the stored
        // settings alone.
        form.reset();
        CallsDatabase::releaseConnection();
    }
}

// The pause of a start at log-on is a timer: the load returns at it, and the lines, the tray icon and the rest of
// the load come when it ends.
TEST_F(MainFormTest, AutostartPausesOnlyForTheExactSwitchAndTheLoadGoesOnWhenThePauseEnds)
{
    struct Case
    {
        const char* command;
        const char* sleepSetting; // null: not stored
        int pauseMs;              // 0: no pause
    };
    // Only the exact word /autostart, in any position, pauses: /AUTOSTART and /autostartnow do
    // not. The pause is the stored seconds times 1000 with a fraction kept (1.5 gives 1500), and a
    // leading number is taken from text ("3 seconds" gives 3000). Nothing stored gives 10000,
    // while "0" or "soon" give no pause. The case with nothing stored comes first because stored
    // values stay for later cases.
    const Case cases[] = {
        {"/autostart", nullptr, 10000},    {"/autostart", "0", 0},    {"/AUTOSTART", "5", 0},
        {"-x /autostart -y", "1.5", 1500}, {"/autostartnow", "5", 0}, {"", "5", 0},
        {"/autostart", "3 seconds", 3000}, {"/autostart", "soon", 0},
    };
    // Journal of a complete load; a paused load holds only its first call until the timer fires.
    const QStringList wholeLoad{"SetMainForm", "TapiLineInitEx(0,0)", "ShowHideTrayIcon(1)", "saveDevices"};
    makeCallsDatabase();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " / " + (c.sleepSetting ? c.sleepSetting : "not stored"));
        if (c.sleepSetting)
            SaveRegSetting("Options", "SleepOnStartup", c.sleepSetting);
        commandLine = c.command;
        MainForm& f = makeForm();
        // makeForm and Form_Load are split so the spy is attached before the load and also counts
        // an end signalled inside Form_Load itself.
        QSignalSpy ended(&f, &MainForm::loadEnded);
        f.Form_Load();
        // Either way Form_Load has returned; after a pause the rest of the load belongs to the
        // timer.
        EXPECT_FALSE(f.loadRunning());
        if (c.pauseMs == 0) {
            EXPECT_TRUE(f.bLoaded());
            EXPECT_FALSE(f.tmrStartupPause->isActive());
            EXPECT_EQ(*journal, wholeLoad);
            EXPECT_EQ(ended.size(), 1);
        } else {
            EXPECT_FALSE(f.bLoaded());
            EXPECT_TRUE(f.tmrStartupPause->isActive());
            EXPECT_EQ(f.tmrStartupPause->interval(), c.pauseMs);
            // Nothing after the pause has run: no line, no tray icon, no window.
            EXPECT_EQ(*journal, QStringList{"SetMainForm"});
            EXPECT_FALSE(f.isVisible());
            EXPECT_EQ(ended.size(), 0);

            // A short pause stands in for the stored one.
            f.tmrStartupPause->start(1);
            // qWaitFor runs the event loop, so the one-millisecond timer can fire and finish the
            // load.
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.bLoaded(); }, 10000));
            EXPECT_EQ(*journal, wholeLoad);
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(ended.size(), 1);
        }
        form.reset();
        CallsDatabase::releaseConnection();
        // Cleared so the next case's journal comparison starts empty.
        journal->clear();
    }
}

// An end while the start pauses at log-on (File, Exit or by code, as a stop from outside ends it): the program ends
// at once with what the load had started released, and the rest of the load never runs.
TEST_F(MainFormTest, AnEndInThePauseAtLogOnEndsTheProgramWithoutTheRestOfTheLoad)
{
    struct Case
    {
        const char* name;
        std::function<void(MainForm&)> end;
    };
    const Case cases[] = {
        {"File, Exit", [](MainForm& f) { f.mnuExit_Click(); }},
        {"by code", [](MainForm& f) { f.gCloseApplication(); }},
    };
    makeCallsDatabase();
    // Sixty seconds keeps the pause running while the case ends the program.
    SaveRegSetting("Options", "SleepOnStartup", "60");
    commandLine = "/autostart";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // loadedForm returns at the pause, so the window is only partly loaded when the end comes.
        MainForm& f = loadedForm();
        ASSERT_TRUE(f.tmrStartupPause->isActive());
        c.end(f);
        EXPECT_EQ(programEnds, 1);
        EXPECT_TRUE(f.isUnloaded());
        EXPECT_FALSE(f.tmrStartupPause->isActive());
        EXPECT_TRUE(seam.shown().isEmpty());
        // Settings are not written from a window that never loaded them.
        EXPECT_TRUE(GetRegSetting("Options", "ConnectOnStart", QVariant()).isNull());
        // A pause that had already ended and waits in the event loop finds the window gone.
        f.tmrStartupPause_Timer();
        EXPECT_FALSE(f.bLoaded());
        // Neither the telephony initialisation nor the tray icon of the rest of the load ran, yet
        // the automation was told of the exit.
        EXPECT_FALSE(journal->contains("TapiLineInitEx(0,0)")) << journal->join(", ").toStdString();
        EXPECT_FALSE(journal->contains("ShowHideTrayIcon(1)")) << journal->join(", ").toStdString();
        EXPECT_TRUE(journal->contains("FireExit"));
        EXPECT_FALSE(f.isVisible());
        programEnds = 0;
        journal->clear();
        form.reset();
        CallsDatabase::releaseConnection();
    }
}

// A later start asks for the window while this one pauses at log-on: the window comes forward once it has loaded,
// not before (its lines and controls are not ready), even when it would start hidden.
TEST_F(MainFormTest, ALaterStartDuringThePauseGetsTheWindowOnceItHasLoaded)
{
    makeCallsDatabase();
    SaveRegSetting("Options", "SleepOnStartup", "60");
    SaveRegSetting("Options", "HideOnStart", "1");
    commandLine = "/autostart";
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.tmrStartupPause->isActive());
    // Asked for during the pause, the window stays hidden for now, although HideOnStart=1 would
    // otherwise keep it hidden after the load too.
    f.bringForward();
    EXPECT_FALSE(f.isVisible());
    f.tmrStartupPause->start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.bLoaded(); }, 10000));
    EXPECT_TRUE(f.isVisible());
    // Once loaded it comes forward restored, not minimized, despite HideOnStart.
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
}

TEST_F(MainFormTest, NoCallsDatabaseEndsTheProgramAfterTheLoad)
{
    struct Case
    {
        const char* configured;
        const char* message;
    };
    // An empty CallsConnection means the standard database, which is damaged below; a configured
    // path in a missing folder fails to open as well.
    const Case cases[] = {
        {"", "Unable to open standard-database "},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/no/such/folder/calls.mdb", "Unable to open database "},
    };
    // A standard database that is there but no database at all: a missing one would be made anew.
    QFile damaged(standarddatabase::path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SaveRegSetting("Options", "CallsConnection", c.configured);
        // The load returns without a loaded window, and the end is still to come.
        MainForm& f = loadedForm();
        EXPECT_FALSE(f.bLoaded());
        EXPECT_TRUE(f.tmrUnload->isActive());
        // The end is left to a 100 ms timer instead of happening inside the load, so nothing has
        // ended yet.
        EXPECT_EQ(f.tmrUnload->interval(), 100);
        // Both messages are followed by the default connection string, even in the case with a
        // configured path.
        const QString expected = QString::fromLatin1(c.message) + CallsDatabase::defaultConnectionString();
        ASSERT_FALSE(seam.shown().isEmpty());
        EXPECT_TRUE(seam.shown().last().request.prompt.startsWith(expected))
            << seam.shown().last().request.prompt.toStdString();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(programEnds, 0);

        // Called directly instead of waiting for the timer, to run the end at once.
        f.tmrUnload_Timer();
        EXPECT_FALSE(f.tmrUnload->isActive());
        EXPECT_TRUE(f.isUnloaded());
        EXPECT_EQ(programEnds, 1);
        EXPECT_TRUE(journal->contains("FireExit"));
        programEnds = 0;
        journal->clear();
        form.reset();
    }
}

// A start that fails ends the program with status 1, and never before the user has seen why: the box that says so,
// and any box said before it, comes up before the end is under way, whether the report was shown at once (before
// calls come in) or waited its turn in the box queue (the load's last step, once calls come in); the error output
// says it too.
TEST_F(MainFormTest, AFailedStartEndsOnlyAfterItsBoxesCameUp)
{
    struct Shown
    {
        QString prompt;
        bool endUnderWay;
    };
    struct Case
    {
        const char* name;
        const char* commandLine; // "/autostart": the rest of the load runs after the pause at log-on
        // Said before the start fails: a report of the monitoring start, or a box queued during the load.
        const char* saidBefore;
        // Null: the monitoring start at the load's end fails with an error of the program's own (`fault`); else a
        // step before it fails (no calls database opens) with a message that starts so.
        const char* loadFails;
    };
    // Error text the fake monitoring start throws; both the box and the error output must carry
    // it.
    const QString fault = QStringLiteral("Lines table damaged");
    // The first three cases open the calls database and fail in the monitoring start at the load's
    // end. The last never reaches monitoring because the standard database is damaged.
    const Case cases[] = {
        {"the monitoring start at the load's end", "", nullptr, nullptr},
        {"the same after the pause at log-on", "/autostart", nullptr, nullptr},
        {"the same after a report of its own", "", "The line could not be opened", nullptr},
        {"a step before, with a box waiting in the queue", "", "A box said during the load",
         "Unable to open standard-database "},
    };
    // ConnectOnStart makes the load end with the monitoring start, where the fake fault is thrown;
    // the sleep setting matters only in the /autostart case.
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Options", "SleepOnStartup", "60");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a standard database, so only the damaged-file case meets one
        // that fails.
        QFile::remove(standarddatabase::path());
        if (c.loadFails) {
            // A standard database that is there but no database at all: a missing one would be made anew.
            QFile damaged(standarddatabase::path());
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(4096, 'x'));
            damaged.close();
            // The box is queued late in the load, from the notification plug-in step, so it still
            // waits in the box queue when the start fails.
            plugins->duringLoad = [&] {
                BoxQueue::program().queue(c.saidBefore, c.saidBefore,
                                          [&](int) { MsgBox::show(c.saidBefore, msgbox::vbOKOnly, QString()); });
            };
        } else {
            makeCallsDatabase();
            plugins->duringLoad = nullptr;
            // The fake clears the fault on use, so it runs in the next start click only.
            monitor->faultOnce = [&] {
                if (c.saidBefore)
                    basFuncs::RaiseError(c.saidBefore);
                // In the /autostart case the fault is a standard exception rather than the
                // program's error record, so both kinds must end the start the same way.
                if (c.commandLine[0])
                    throw std::runtime_error(fault.toStdString());
                throw ErrInfo{fault, 5, "test", 0};
            };
        }
        commandLine = c.commandLine;
        QList<Shown> shown;
        // Each shown box records whether the end was already under way at that moment, meaning the
        // unload timer running or the program already ended.
        seam.answerWith([&](const MsgBoxRequest& request) {
            shown.append({request.prompt, (form && form->tmrUnload->isActive()) || programEnds > 0});
            return MsgBoxAnswer{msgbox::vbOK, request.checked};
        });

        ::testing::internal::CaptureStderr();
        MainForm& f = loadedForm();
        // In the /autostart case the 60-second pause is cut to 1 ms, so the rest of the load and
        // its failure follow.
        if (f.tmrStartupPause->isActive())
            f.tmrStartupPause->start(1);
        // The end is not reached inside the load call, so the event loop runs for up to 30 seconds
        // until it comes.
        const bool ended = QTest::qWaitFor([&] { return programEnds > 0; }, 30000);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(f.startFailed());
        EXPECT_TRUE(f.isUnloaded());
        EXPECT_EQ(programEnds, 1);

        QStringList prompts;
        for (const Shown& box : shown) {
            prompts << box.prompt;
            EXPECT_FALSE(box.endUnderWay) << box.prompt.toStdString();
        }
        const QString expected = c.loadFails ? QString::fromLatin1(c.loadFails) : fault;
        // The failing message is shown exactly once, whichever path raised it.
        ASSERT_EQ(prompts.filter(expected).size(), 1) << prompts.join('|').toStdString();
        if (c.saidBefore) {
            EXPECT_EQ(prompts.filter(c.saidBefore).size(), 1) << prompts.join('|').toStdString();
        }
        // The error output names the program, the reason the start failed, and the advice to start
        // again.
        const std::string words = "calindo-tests: the start failed: " + expected.toStdString();
        EXPECT_NE(said.find(words), std::string::npos) << said;
        EXPECT_NE(said.find(". Start Calindo again; if it fails again, reinstall it."), std::string::npos) << said;

        programEnds = 0;
        journal->clear();
        form.reset();
        CallsDatabase::releaseConnection();
    }
}

TEST_F(MainFormTest, DamagedNumbersFallBackToTheirDefaultsAndAreLogged)
{
    makeCallsDatabase();
    struct Case
    {
        const char* section;
        const char* name;
        const char* stored;
    };
    // Each stored value is out of range or no number for its setting: for example Transparency 250
    // falls back to 20, TrayIconAction 5 to entry 0, and AddToCallHist 3 to checked.
    const Case cases[] = {
        {"Options", "ShowPopup", "yes"},
        {"Options", "AddToCallHist", "3"},
        {"Options", "Transparency", "250"},
        {"Options", "TrayIconAction", "5"},
        {"Options", "HideNotificationOnEndOfCall", ""},
        {"Options\\Server", "Enabled", "on"},
        {"Options", "ConnectOnStart", "x"},
    };
    // All damaged values are stored before one load, so one window shows every fallback.
    for (const Case& c : cases)
        SaveRegSetting(c.section, c.name, c.stored);
    MainForm& f = loadedForm();

    EXPECT_TRUE(f.bLoaded());
    EXPECT_EQ(f.cbPopup->checkState(), Qt::Checked);
    EXPECT_EQ(f.cbAddToCallHist->checkState(), Qt::Checked);
    EXPECT_EQ(f.slTransparency->value(), 20);
    EXPECT_EQ(f.cmbTrayAction->currentIndex(), 0);
    EXPECT_EQ(f.cbHideNotificationOnEndOfCall->checkState(), Qt::Checked);
    EXPECT_EQ(f.cbClxServer->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.cbConnectOnStart->checkState(), Qt::Unchecked);
    const QString log = logEntries().join('\n');
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.section) + '\\' + c.name;
        // Each damaged value leaves a log line with its full key and stored text, for example:
        // Setting Options\Transparency holds "250".
        EXPECT_TRUE(log.contains("Setting " + name + " holds \"" + c.stored + "\"")) << name.toStdString();
    }
    // Numbers the controls take are used as they are, a grayed check box included.
    form.reset();
    CallsDatabase::releaseConnection();
    SaveRegSetting("Options", "ShowPopup", "0");
    SaveRegSetting("Options", "AddToCallHist", "2");
    SaveRegSetting("Options", "Transparency", "35");
    SaveRegSetting("Options", "TrayIconAction", "1");
    MainForm& g = loadedForm();
    EXPECT_EQ(g.cbPopup->checkState(), Qt::Unchecked);
    // An unchecked popup box disables the button that shows a notification.
    EXPECT_FALSE(g.pbShowNotification->isEnabled());
    // Stored 2 is taken as the partially checked state.
    EXPECT_EQ(g.cbAddToCallHist->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(g.slTransparency->value(), 35);
    // The label follows the slider as a percentage.
    EXPECT_EQ(g.lblTransparency->text(), "35%");
    EXPECT_EQ(g.cmbTrayAction->currentIndex(), 1);
}

TEST_F(MainFormTest, StartOptionsDecideVisibilityAndMonitoring)
{
    struct Case
    {
        const char* hideOnStart;
        const char* visible;
        const char* connectOnStart;
        bool shown;
        bool started;
    };
    // HideOnStart=1 hides the window, and a stored MainForm\Visible=0 hides it even with
    // HideOnStart=0, while Visible=1 shows it. ConnectOnStart=1 runs one start click during the
    // load, with closing=0.
    const Case cases[] = {
        {"0", nullptr, "0", true, false},
        {"1", nullptr, "0", false, false},
        {"0", "0", "0", false, false},
        {"0", "1", "1", true, true},
    };
    makeCallsDatabase();
    for (const Case& c : cases) {
        SaveRegSetting("Options", "HideOnStart", c.hideOnStart);
        SaveRegSetting("Options", "ConnectOnStart", c.connectOnStart);
        if (c.visible)
            SaveRegSetting("MainForm", "Visible", c.visible);
        journal->clear();
        MainForm& f = loadedForm();
        EXPECT_EQ(f.isVisible(), c.shown);
        EXPECT_EQ(journal->contains("btnStartStop_Click(closing=0)"), c.started);
        EXPECT_EQ(f.Active(), c.started);
        // The fake keeps its own active flag, so it is cleared by hand before the next case.
        monitor->active = false;
        form.reset();
        CallsDatabase::releaseConnection();
    }
}

TEST_F(MainFormTest, TrayActionIsWrittenAtOnceOnlyAfterTheLoad)
{
    makeCallsDatabase();
    // A stored text the window would never write: any write during the load would replace it.
    registry::setValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\Options", "TrayIconAction",
                       registry::REG_SZ, QByteArray(" 1") + '\0');
    MainForm& f = loadedForm();
    // " 1" with a leading blank is still read as entry 1, and the load leaves the stored text as
    // it was.
    EXPECT_EQ(f.cmbTrayAction->currentIndex(), 1);
    EXPECT_EQ(GetRegSetting("Options", "TrayIconAction", "").toString(), " 1");

    f.cmbTrayAction->setCurrentIndex(0);
    // After the load, a change of the combo box is written at once, as the plain number.
    EXPECT_EQ(GetRegSetting("Options", "TrayIconAction", "").toString(), "0");
}

TEST_F(MainFormTest, ControlsCarryTheirNames)
{
    MainForm& f = makeForm();
    const char* names[] = {
        "TabStrip1",
        "lblStatus",
        "btnStartStop",
        "btnHide",
        "imgState",
        "imgOn",
        "imgOff",
        "imgTrayIconOn",
        "imgTrayIconOff",
        "cmbOutgoingDevice",
        "txtCountryCode",
        "txtAcceptedNumber",
        "cbAddToCallHist",
        "cmbTrayAction",
        "cbConnectOnStart",
        "cbHideOnstart",
        "lstTapiDevices",
        "btnEditDevice",
        "lstConnectionPlugins",
        "btnEditConnPluginSettings",
        "btnConnectionPluginInfo",
        "Label17",
        "cmbDataConnection",
        "btnDataConnection",
        "btnEditContacts",
        "cbReverseLookup",
        "cmbReversePlugin",
        "btnReversePluginSettings",
        "cmbReverseCountry",
        "Label1",
        "cbPopup",
        "pbShowNotification",
        "cbAutoHide",
        "txtAutoHideSeconds",
        "cbHideNotificationOnEndOfCall",
        "slTransparency",
        "lblTransparency",
        "lstNotificationPlugins",
        "btnEditNotificationSettings",
        "btnShowNotificationPluginInfo",
        "Label18",
        "cbClxServer",
        "pbServer",
        "txtPort",
        "txtPassword",
        "txtPassword2",
        "fraClients",
        "grdClients",
        "grdMSNs",
        "btnNewMSN",
        "btnEditMSN",
        "btnDelMSN",
        "cbTapiLog",
        "lstLog",
        "btnClearLog",
        "mnuFile",
        "mnuExportTexts",
        "mnuHide",
        "mnuExit",
        "mnuExtra",
        "mnuCallHist",
        "mnuStartCall",
        "mnuSimulate",
        "mnuOptions",
        "mnuLanguage",
        "mnuSetLangEnglish",
        "mnuSetLangDutch",
        "mnuSetLangFrench",
        "mnuSetLangGerman",
        "mnuSetLangNorwegian",
        "mnuSetLangSwedish",
        "mnuSetLangSpanish",
        "mnuBackupSettings",
        "mnuIgnoreOutlook",
        "mnuResetWarnings",
        "mnuSetCallDB",
        "mnuHelp",
        "mnuHelpIndex",
        "mnuFAQ",
        "mnuAbout",
        "mnuTray",
        "mnuTrayShow",
        "mnuCallHistTray",
        "mnuTrayStartCall",
        "mnuTrayHelp",
        "mnuTrayAbout",
        "mnuTrayExit",
        "dlgSaveReg",
        "dlgExportStrings",
        "tmrUnload",
        "tmrReconnect",
        "tmrCleanClients",
        "tmrAnswerSimulCall",
        "tmrCloseSimulCall",
        "tmrBufferOutlookContacts",
    };
    for (const char* name : names)
        EXPECT_NE(f.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // Seven page widgets share one object name.
    EXPECT_EQ(f.findChildren<QWidget*>("pbTabPage").size(), 7);
    // On a window made but not loaded, the entries that start or simulate calls and the MSN edit
    // and delete buttons are disabled, and the call-database entry is hidden.
    EXPECT_FALSE(f.mnuStartCall->isEnabled());
    EXPECT_FALSE(f.mnuSimulate->isEnabled());
    EXPECT_FALSE(f.mnuTrayStartCall->isEnabled());
    EXPECT_FALSE(f.btnEditMSN->isEnabled());
    EXPECT_FALSE(f.btnDelMSN->isEnabled());
    EXPECT_FALSE(f.mnuSetCallDB->isVisible());
}

TEST_F(MainFormTest, LanguageEntryOfTheCurrentColumnIsChecked)
{
    makeCallsDatabase();
    SaveRegSetting(QString(), "LanguageColumn", "Swedish");
    MainForm& f = loadedForm();
    for (QAction* entry : f.mnuLanguage->actions())
        EXPECT_EQ(entry->isChecked(), entry == f.mnuSetLangSwedish) << entry->objectName().toStdString();
    EXPECT_FALSE(f.mnuExportTexts->isVisible());
}

TEST_F(MainFormTest, MissingStandardDatabaseIsMadeAnewAndLogged)
{
    // The fixture's fresh home has no standard database and this test makes no data.mdb, so the
    // load has to create the standard one.
    ASSERT_FALSE(QFile::exists(standarddatabase::path()));
    MainForm& f = loadedForm();
    EXPECT_TRUE(f.bLoaded());
    EXPECT_FALSE(f.startFailed());
    EXPECT_TRUE(QFile::exists(standarddatabase::path()));
    EXPECT_TRUE(seam.shown().isEmpty());
    bool logged = false;
    for (int i = 0; i < f.lstLog->count(); ++i)
        logged = logged || f.lstLog->line(i).contains(standarddatabase::path() + " was missing");
    EXPECT_TRUE(logged);
    // The new database holds the calls table the program writes to.
    gCallsConn->execute("SELECT CallID, CallerName FROM Calls").close();
}

TEST_F(MainFormTest, MembersForPluginsAreReachedByName)
{
    makeCallsDatabase();
    MainForm& f = loadedForm();
    struct Case
    {
        const char* member;
        QVariantList args;
        QVariant result;
    };
    // Member names match without regard to case. Each %s takes the next argument in order and
    // extra arguments are ignored, so "%s and %s" with a, b, c, d gives "a and b".
    const Case cases[] = {
        {"getTranslation",
         {"Start listen to TAPI Device: %s", "Line 1", "", "", ""},
         "Start listen to TAPI Device: Line 1"},
        {"GETTRANSLATION", {"%s and %s", "a", "b", "c", "d"}, "a and b"},
        {"getTranslation", {"no placeholder", "", "", "", ""}, "no placeholder"},
        {"Active", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        QVariantList args = c.args;
        EXPECT_EQ(latebind::call(&f, c.member, args), c.result);
    }
    EXPECT_EQ(latebind::getObject(&f, "objLocGuru"), &ProgramLocGuru());
    // Opening help is called only to show it can be reached by name; its effect is not checked.
    latebind::call(&f, "DoOpenHelp", QVariantList{"any topic"});
    latebind::call(&f, "DoLogStr", QVariantList{"logged by name"});
    EXPECT_TRUE(logEntries().last().endsWith("logged by name"));
}

TEST_F(MainFormTest, HiddenSetCallDatabaseEntryStillChoosesAnotherDatabase)
{
    makeCallsDatabase();
    QFile schema(paths::shareDir() + "/schema/data.sql");
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(home.dataDir() + "other.mdb", QString::fromUtf8(schema.readAll()), &error))
        << error.toStdString();
    const QString other = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "other.mdb";
    QStringList offered;
    // The prompt records the connection string it is offered and answers with that of the other
    // database.
    callsPrompt = [&](const QString& given) {
        offered << given;
        return other;
    };
    MainForm& f = loadedForm();
    const QString before = gCallsConn->connectionString();
    EXPECT_FALSE(f.mnuSetCallDB->isVisible());

    // Triggering the action works even though its menu entry is hidden.
    f.mnuSetCallDB->trigger();
    EXPECT_EQ(offered, QStringList({before}));
    EXPECT_EQ(gCallsConn->connectionString(), other);
    EXPECT_TRUE(gCallsConn->isOpen());
    // The chosen string is both opened and stored as the new CallsConnection.
    EXPECT_EQ(GetRegSetting("Options", "CallsConnection", "").toString(), other);
}
