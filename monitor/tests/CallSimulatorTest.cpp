// The call simulator on the real main window with the simulated TAPI lines: a made-up call takes the real
// roads, the window's timers (fired here by the test) answer and end it, and the dialog keeps its values.

#include "monitor/devices/ColMSNs.h"
#include "monitor/roads/CallSimulatorTimers.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/simulator/frmSimulateCall.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// Runs the simulator dialog on the real main window. The helpers fill and click the dialog and
// play the simulator timers' ticks.
class CallSimulatorTest : public CallRoadsScenarioTest
{
protected:
    // The dialog can outlive a test while hidden, so it is deleted here. The pump lets its
    // teardown finish before the scenario fixture tears down.
    void TearDown() override
    {
        if (frmSimulateCall* dialog = frmSimulateCall::instance())
            delete dialog;
        pump();
        CallRoadsScenarioTest::TearDown();
    }

    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that gives back a
    // reference.
    frmSimulateCall& open(MainForm& f)
    {
        frmSimulateCall::ShowForm(f);
        frmSimulateCall* dialog = frmSimulateCall::instance();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // Fills the dialog and clicks Simulate.
    void simulate(MainForm& f, const QString& caller, const QString& called, bool incoming)
    {
        frmSimulateCall& dialog = open(f);
        dialog.cbIncoming->setChecked(incoming);
        dialog.txtCallerID->setText(caller);
        dialog.txtCalledID->setText(called);
        dialog.btnSimulate->click();
        pump();
    }
    // Scans the road's calls, comparing each CallID string with the number.
    static bool queued(MainForm& f, qint32 id)
    {
        for (const auto& call : f.callRoads().calls())
            if (call->CallID == QString::number(id))
                return true;
        return false;
    }
    CallSimulatorTimers& timers(MainForm& f) { return f.callRoads().simulatorTimers(); }
    // The window's timers run on their own intervals; the test plays their ticks.
    void answerNow(MainForm& f)
    {
        ASSERT_TRUE(timers(f).tmrAnswerSimulCall()->isActive());
        timers(f).tmrAnswerSimulCall_Timer();
        pump();
    }
    void endNow(MainForm& f)
    {
        ASSERT_TRUE(timers(f).tmrCloseSimulCall()->isActive());
        timers(f).tmrCloseSimulCall_Timer();
        pump();
    }
};

TEST_F(CallSimulatorTest, IncomingSimulationRingsIsAnsweredAndEndsThroughTheRealRoads)
{
    SaveRegSetting("Options\\MSNs\\Office", "MSN", "5551");
    MainForm& f = monitoring();
    const qint32 realCall = static_cast<qint32>(offer(0, "0309999999", "Real Caller", "5551"));
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));

    simulate(f, "0301234567", "5551", true);
    EXPECT_EQ(frmSimulateCall::instance(), nullptr) << "an accepted simulation unloads the dialog";
    ASSERT_EQ(rows().size(), 2);
    const QVariantMap row = rows().at(1);
    EXPECT_EQ(row.value("CallerID").toString(), "0301234567");
    EXPECT_EQ(row.value("CalledID").toString(), "5551");
    EXPECT_NE(row.value("Incoming").toInt(), 0);
    const QStringList simulating = logWith("Simulating incoming call from: 0301234567 to 5551");
    ASSERT_EQ(simulating.size(), 1);
    // The simulated call has an identifier of its own: the real call stays queued and untouched.
    const QString simulatedId = simulating.at(0).section("[", 1).section("]", 0, 0);
    EXPECT_NE(simulatedId, QString::number(realCall));
    // The simulation stores its line and direction, so the dialog offers them again.
    EXPECT_EQ(GetRegSetting("Simulate", "Device", "").toString(), lineName(0));
    EXPECT_EQ(GetRegSetting("Simulate", "Incoming", "").toString(), "1");

    // The answer sets Answered and leaves CallEnd empty; only the end fills it.
    answerNow(f);
    EXPECT_NE(rows().at(1).value("Answered").toInt(), 0);
    EXPECT_TRUE(rows().at(1).value("CallEnd").isNull());
    endNow(f);
    EXPECT_FALSE(rows().at(1).value("CallEnd").isNull());
    EXPECT_EQ(logWith("[" + simulatedId + "] Disconnected call from").size(), 1);
    EXPECT_FALSE(queued(f, simulatedId.toInt()));
    // The real call was left alone.
    EXPECT_EQ(rows().at(0).value("Answered").toInt(), 0);
    EXPECT_TRUE(rows().at(0).value("CallEnd").isNull());
}

TEST_F(CallSimulatorTest, DirectionBoxSwapsTheNumbersAndTwoClicksLeaveThemWhereTheyWere)
{
    MainForm& f = loadedForm();
    frmSimulateCall& dialog = open(f);
    dialog.txtCallerID->setText("111");
    dialog.txtCalledID->setText("222");
    // Each click of the box swaps the two numbers, so two clicks bring them back.
    dialog.cbIncoming->click();
    EXPECT_EQ(dialog.txtCallerID->text(), "222");
    EXPECT_EQ(dialog.txtCalledID->text(), "111");
    dialog.cbIncoming->click();
    EXPECT_EQ(dialog.txtCallerID->text(), "111");
    EXPECT_EQ(dialog.txtCalledID->text(), "222");
}

// One case: the test name, the direction, the two numbers, and the names each row side should get.
struct NamingCase
{
    const char* name;
    bool incoming;
    const char* caller;
    const char* called;
    const char* callerName;
    const char* calledName;
};

class SimulatorNaming : public CallSimulatorTest, public ::testing::WithParamInterface<NamingCase>
{
};

// Loads the subscriber numbers just as the page does, so 5551 has a name. That name goes to the
// called side when the call is incoming and to the caller side when it is outgoing.
TEST_P(SimulatorNaming, LineDeviceNamesTheSubscriberNumberOfItsOwnSide)
{
    SaveRegSetting("Options\\MSNs\\Office", "MSN", "5551");
    MainForm& f = monitoring();
    // The subscriber numbers as the MSN page loads them.
    f.colMSNs = std::make_shared<ColMSNs>();
    f.colMSNs->Load();
    simulate(f, GetParam().caller, GetParam().called, GetParam().incoming);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows().at(0).value("CallerName").toString(), GetParam().callerName);
    EXPECT_EQ(rows().at(0).value("CalledName").toString(), GetParam().calledName);
    EXPECT_EQ(rows().at(0).value("Incoming").toInt() != 0, GetParam().incoming);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Directions, SimulatorNaming,
    ::testing::Values(NamingCase{"IncomingNamesTheCalledNumber", true, "0301234567", "5551", "", "Office"},
                      NamingCase{"OutgoingNamesTheCallerNumber", false, "5551", "0301234567", "Office", ""}),
    [](const ::testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

TEST_F(CallSimulatorTest, SimulatingAgainAfterTheAnswerEndsTheRunningCallFirst)
{
    MainForm& f = monitoring();
    simulate(f, "0301111111", "5551", true);
    answerNow(f);
    const QString first =
        logWith("Simulating incoming call from: 0301111111").value(0).section("[", 1).section("]", 0, 0);
    simulate(f, "0302222222", "5551", true);
    const QStringList lines = logEntries();
    // Finds the first call's disconnect and the second call's start line in the log, and requires
    // the disconnect to come first.
    const int ended = lines.indexOf(QRegularExpression(".*\\[" + first + "\\] Disconnected call from.*"));
    const int second = lines.indexOf(QRegularExpression(".*Simulating incoming call from: 0302222222.*"));
    ASSERT_GE(ended, 0);
    EXPECT_LT(ended, second);
    ASSERT_EQ(rows().size(), 2);
    EXPECT_FALSE(rows().at(0).value("CallEnd").isNull());
}

// A second simulation before the answer does not end the first call. The first stays unanswered,
// and only the second is answered and kept queued.
TEST_F(CallSimulatorTest, SimulatingAgainBeforeTheAnswerReplacesTheCallWhichIsNeverAnswered)
{
    MainForm& f = monitoring();
    simulate(f, "0301111111", "5551", true);
    simulate(f, "0302222222", "5551", true);
    EXPECT_TRUE(logWith("Disconnected call from").isEmpty());
    answerNow(f);
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows().at(0).value("Answered").toInt(), 0) << "the replaced call was answered";
    EXPECT_NE(rows().at(1).value("Answered").toInt(), 0);
    EXPECT_EQ(f.callRoads().calls().Count(), 1);
}

TEST_F(CallSimulatorTest, DroppedSimulationHidesTheDialogStartsNoTimerAndKeepsTheValues)
{
    // A minimum caller length of 8, so the 3-digit caller makes the road drop the simulated call.
    SaveRegSetting("Options\\Devices\\" + lineName(0), "CheckMinLength", "1");
    SaveRegSetting("Options\\Devices\\" + lineName(0), "CallerIDMinLength", "8");
    MainForm& f = monitoring();
    simulate(f, "123", "5551", true);
    frmSimulateCall* dialog = frmSimulateCall::instance();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(timers(f).tmrAnswerSimulCall()->isActive());
    EXPECT_FALSE(timers(f).tmrCloseSimulCall()->isActive());
    // Showing the form again reuses the same hidden instance with the numbers still filled in.
    frmSimulateCall::ShowForm(f);
    EXPECT_EQ(frmSimulateCall::instance(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->txtCallerID->text(), "123");
    EXPECT_EQ(dialog->txtCalledID->text(), "5551");
    // The next simulation takes the dropped call out of the queue.
    SaveRegSetting("Options\\Devices\\" + lineName(0), "CheckMinLength", "0");
    simulate(f, "0301234567", "5551", true);
    EXPECT_EQ(f.callRoads().calls().Count(), 1);
}

// One case: the test name, the stored device, and the index the device list must choose.
struct ListCase
{
    const char* name;
    const char* storedDevice;
    int expectedIndex;
};

class SimulatorDeviceList : public CallSimulatorTest, public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(SimulatorDeviceList, StoredDeviceIsChosenElseTheFirstAndThePlaceholderIsNeverListed)
{
    MainForm& f = loadedForm();
    // A plug-in device added to the monitor's list must not be offered in the dialog.
    f.links().monitor->devices()->Add(77, "foo plugin");
    SaveRegSetting("Simulate", "Device", GetParam().storedDevice);
    frmSimulateCall& dialog = open(f);
    QStringList listed;
    for (int i = 0; i < dialog.cmbDevice->count(); ++i)
        listed << dialog.cmbDevice->itemText(i);
    EXPECT_FALSE(listed.contains("foo plugin"));
    EXPECT_TRUE(listed.contains(lineName(0)));
    EXPECT_TRUE(listed.contains(lineName(1)));
    // An empty, unknown or unlisted stored device leaves the first entry chosen.
    EXPECT_EQ(dialog.cmbDevice->currentIndex(), GetParam().expectedIndex);
}

INSTANTIATE_TEST_SUITE_P(Stored, SimulatorDeviceList,
                         ::testing::Values(ListCase{"SecondLine", "", 0}, ListCase{"Missing", "Gone device", 0},
                                           ListCase{"Placeholder", "foo plugin", 0}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(CallSimulatorTest, StoredSecondLineIsChosenAgain)
{
    SaveRegSetting("Simulate", "Device", lineName(1));
    MainForm& f = loadedForm();
    EXPECT_EQ(open(f).cmbDevice->currentText(), lineName(1));
}

// The connection plug-in is listed by its stored Name, with an item value above 1000. Closing the
// dialog stores its key rather than that name, and opening the dialog again chooses it.
TEST_F(CallSimulatorTest, ConnectionPlugInIsStoredByItsProgIdAndChosenAgain)
{
    SaveRegSetting("ConnectionPlugins\\CalindoTest.Connection", "Name", "Test line");
    SaveRegSetting("ConnectionPlugins\\CalindoTest.Connection", "Enabled", "1");
    MainForm& f = loadedForm();
    frmSimulateCall& dialog = open(f);
    const int plugin = dialog.cmbDevice->findText("Test line");
    ASSERT_GE(plugin, 0);
    EXPECT_GT(dialog.cmbDevice->itemData(plugin).toInt(), 1000);
    dialog.cmbDevice->setCurrentIndex(plugin);
    dialog.close();
    pump();
    EXPECT_EQ(GetRegSetting("Simulate", "Device", "").toString(), "CalindoTest.Connection");
    EXPECT_EQ(open(f).cmbDevice->currentText(), "Test line");
}

TEST_F(CallSimulatorTest, WithoutAnyDeviceAPlainMessageQueuesNothingAndNoDeviceIsStored)
{
    MainForm& f = loadedForm();
    frmSimulateCall& dialog = open(f);
    // With the list emptied, a click gives one message box and neither queues nor saves anything.
    dialog.cmbDevice->clear();
    dialog.btnSimulate->click();
    pump();
    EXPECT_EQ(boxPrompts().size(), 1);
    EXPECT_EQ(f.callRoads().calls().Count(), 0);
    EXPECT_EQ(rows().size(), 0);
    dialog.close();
    pump();
    // The fallback "x" is not returned, so closing stored an empty device.
    EXPECT_EQ(GetRegSetting("Simulate", "Device", "x").toString(), "");
}

struct IncomingCase
{
    const char* name;
    const char* stored;
    bool ticked;
};

class SimulatorIncomingSetting : public CallSimulatorTest, public ::testing::WithParamInterface<IncomingCase>
{
};

// Only a stored "0" unticks the box. "1", "yes" and "2" all leave it ticked.
TEST_P(SimulatorIncomingSetting, AnythingButZeroOrOneIsTheDefault)
{
    SaveRegSetting("Simulate", "Incoming", GetParam().stored);
    MainForm& f = loadedForm();
    EXPECT_EQ(open(f).cbIncoming->isChecked(), GetParam().ticked);
}

INSTANTIATE_TEST_SUITE_P(Stored, SimulatorIncomingSetting,
                         ::testing::Values(IncomingCase{"One", "1", true}, IncomingCase{"Zero", "0", false},
                                           IncomingCase{"Word", "yes", true}, IncomingCase{"Two", "2", true}),
                         [](const ::testing::TestParamInfo<IncomingCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
