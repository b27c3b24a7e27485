// The automation API on a bus of the test's own, on the real main window with the simulated TAPI lines: the
// client's calls take the roads of plug-in calls, the events follow the handlers, bad input changes nothing.

#include "common/BoxQueue.h"
#include "common/TextHelpers.h"
#include "monitor/automation/Application.h"
#include "monitor/automation/AutomationBus.h"
#include "monitor/automation/MainFormAutomation.h"
#include "monitor/automation/frmAsync.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/tests/AutomationTestSupport.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/tapi/SimTapi.h"
#include "tapicontrol/TelwickModule.h"
#include "testsupport/PrivateBus.h"

#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusVariant>
#include <QDateTime>
#include <QListWidget>
#include <QTest>
#include <unistd.h>

using basCalindo::SaveRegSetting;

namespace {

// The error name the API gives when the identifier of SetCallAnswered or SetCallDisconnected names
// no call in progress. The tests compare reply error names with it.
const QString kNoSuchCall = QStringLiteral("com.veloran.Calindo.Error.NoSuchCall");

// The scenario fixture's main window and simulated lines, plus a private bus on which the
// automation API is exported. A client on that bus records each method reply ("reply Member") and
// each event ("evtName argument") as strings, in the order they arrive, in its events list.
class AutomationApiTest : public CallRoadsScenarioTest
{
protected:
    // The base fixture runs first, so that the window's links exist before the API object is put
    // into them.
    void SetUp() override
    {
        CallRoadsScenarioTest::SetUp();
        ASSERT_TRUE(bus.isValid());
        // The API and the client each get a connection of their own. A client call therefore
        // travels over the bus as a real client's would, and events reach the client the same way.
        automation = std::make_shared<MainFormAutomation>(bus.connect());
        links.automation = automation;
        // A fixed clock, so that a logged line can be predicted whole.
        links.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        client = std::make_unique<ApiClient>(bus.connect());
    }
    // The client goes first, so that none of its calls or recorded events overlaps the window's
    // teardown.
    void TearDown() override
    {
        client.reset();
        CallRoadsScenarioTest::TearDown();
        // The API leaves the bus before the bus goes.
        links.automation = std::make_shared<NullAutomationLink>();
        automation.reset();
    }

    // Empty for a normal reply. ASSERT_EQ(errorName(reply), QString()) therefore reads as "no
    // error" and prints the error message when it fails.
    static QString errorName(const QDBusMessage& reply)
    {
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    }
    // value(0) gives an invalid QVariant when the reply has no arguments, for example an error
    // reply. toInt() then gives 0 and toBool() false, so the caller never indexes past the end.
    static QVariant first(const QDBusMessage& reply) { return reply.arguments().value(0); }
    // The call's row key from the client's event.
    static int idOf(const QString& event) { return event.section(' ', 1).toInt(); }

    PrivateBus bus;
    // Shared, because the window's links hold the same object as the fixture.
    std::shared_ptr<MainFormAutomation> automation;
    std::unique_ptr<ApiClient> client;
};

// The client's call goes through its whole life: shown, read back, answered and ended, each step
// with its event carrying the row key.
TEST_F(AutomationApiTest, ClientCallIsAnsweredAndEndedThroughTheRoadsWithItsEventsAfterEachHandler)
{
    monitoring();
    ASSERT_TRUE(automation->exported());
    const QDBusMessage shown =
        client->call("ShowIncomingCall", {"Client.Device", "0301234567", "Erika Muster", "5551", "Office"});
    ASSERT_EQ(errorName(shown), QString()) << shown.errorMessage().toStdString();
    EXPECT_EQ(first(shown).toInt(), 0);
    ASSERT_TRUE(client->waitFor("evtIncomingCall"));

    ASSERT_EQ(rows().size(), 1);
    // The row key is the Calls table's CallID. The events and GetCallByID identify the call by it.
    const int rowKey = rows().at(0).value("CallID").toInt();
    EXPECT_EQ(client->eventsNamed("evtIncomingCall"), QStringList{QStringLiteral("evtIncomingCall %1").arg(rowKey)});
    // The log lines of the call reach the client first, the event only after the handler has returned.
    const int reply = client->events.indexOf("reply ShowIncomingCall");
    const int event = client->events.indexOf(QStringLiteral("evtIncomingCall %1").arg(rowKey));
    ASSERT_GE(reply, 0);
    EXPECT_LT(reply, event);
    const QStringList incomingLines = client->eventsNamed("evtLog").filter("Incoming call from: ");
    ASSERT_EQ(incomingLines.size(), 1);
    EXPECT_LT(client->events.indexOf(incomingLines.at(0)), event);

    // GetCallByID answers with a map of named values; qdbus_cast unpacks the bus argument into a
    // QVariantMap.
    const QVariantMap info = qdbus_cast<QVariantMap>(first(client->call("GetCallByID", {rowKey})));
    EXPECT_EQ(info.value("CallerID").toString(), "0301234567");
    EXPECT_EQ(info.value("CallerName").toString(), "Erika Muster");
    EXPECT_EQ(info.value("DBCallID").toInt(), rowKey);
    EXPECT_FALSE(info.value("Outgoing").toBool());
    EXPECT_FALSE(info.value("CallStart").toString().isEmpty());
    // CallEnd stays empty while the call is still in progress.
    EXPECT_EQ(info.value("CallEnd").toString(), QString());

    // Here 0 names the client's call in progress. Once that call has ended, the same 0 gives
    // NoSuchCall.
    const QDBusMessage answered = client->call("SetCallAnswered", {0});
    ASSERT_EQ(errorName(answered), QString()) << answered.errorMessage().toStdString();
    EXPECT_TRUE(first(answered).toBool());
    ASSERT_TRUE(client->waitFor("evtCallAnswered"));
    EXPECT_EQ(client->eventsNamed("evtCallAnswered"), QStringList{QStringLiteral("evtCallAnswered %1").arg(rowKey)});

    const QDBusMessage ended = client->call("SetCallDisconnected", {0});
    ASSERT_EQ(errorName(ended), QString()) << ended.errorMessage().toStdString();
    EXPECT_TRUE(first(ended).toBool());
    ASSERT_TRUE(client->waitFor("evtCallDisconnected"));
    EXPECT_EQ(client->eventsNamed("evtCallDisconnected"),
              QStringList{QStringLiteral("evtCallDisconnected %1").arg(rowKey)});

    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored[0].value("Answered").toInt(), 0);
    EXPECT_FALSE(stored[0].value("CallEnd").isNull());
    // The ended call is gone: a further 0 names nothing, and nothing is stored for it.
    EXPECT_EQ(errorName(client->call("SetCallAnswered", {0})), kNoSuchCall);
    EXPECT_EQ(rows().size(), 1);
    pump();
    // Pumping lets queued work finish. No event window may be left alive once its event has been
    // sent.
    EXPECT_EQ(frmAsync::liveInstances(), 0);
}

TEST_F(AutomationApiTest, ClientNamesACallInProgressByItsQueueIdentifierOrItsRowKey)
{
    monitoring();
    // An earlier row, so that the line's call handle and the call's row key differ.
    gCallsConn->executeCommand("INSERT INTO Calls (CallerID, CalledID) VALUES (?, ?)", {"0", "0"});
    offer(0, "0301234567", "Erika Muster", "5551");
    // The row is written from the event loop, so the test pumps until the condition holds;
    // pumpUntil returns false if it never does.
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 2; }));
    const int rowKey = rows().at(1).value("CallID").toInt();
    ASSERT_EQ(form->callRoads().calls().Count(), 1);
    // The line's call handle is the queue identifier.
    const int queueId = (*form->callRoads().calls().begin())->CallID.toInt();
    // If the two values were equal, the test could not tell which of them the API used to find the
    // call.
    ASSERT_NE(queueId, rowKey);

    // The answer names the call by its row key, and the end below names it by the line's handle.
    // Both forms must reach the same call.
    const QDBusMessage byRow = client->call("SetCallAnswered", {rowKey});
    ASSERT_EQ(errorName(byRow), QString()) << byRow.errorMessage().toStdString();
    EXPECT_TRUE(first(byRow).toBool());
    ASSERT_TRUE(pumpUntil([] { return rows().value(1).value("Answered").toInt() != 0; }));

    const QDBusMessage byHandle = client->call("SetCallDisconnected", {queueId});
    ASSERT_EQ(errorName(byHandle), QString()) << byHandle.errorMessage().toStdString();
    ASSERT_TRUE(pumpUntil([] { return !rows().value(1).value("CallEnd").isNull(); }));
    // Ending by the handle updated the existing row; it added none.
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(AutomationApiTest, LineCallOfferedAnsweredAndEndedInOneBurstGivesThreeEventsWithOneIdentifier)
{
    monitoring();
    // offer returns the line's call handle. Connecting and idling it before the event loop runs
    // queues all three state changes together.
    const tapi::DWORD handle = offer(0, "0301234567", "Erika Muster", "5551");
    ASSERT_TRUE(SimTapi::instance().connectCall(handle));
    ASSERT_TRUE(SimTapi::instance().idleCall(handle));
    ASSERT_TRUE(pumpUntil([&] { return !client->eventsNamed("evtCallDisconnected").isEmpty(); }));
    ASSERT_TRUE(pumpUntil([] { return frmAsync::liveInstances() == 0; }));

    ASSERT_EQ(rows().size(), 1);
    const int rowKey = rows().at(0).value("CallID").toInt();
    // Log events interleave with the call events, so they are dropped. What remains must be
    // incoming, answered, disconnected, all with the one row key.
    QStringList calls;
    for (const QString& event : client->events)
        if (!event.startsWith("evtLog"))
            calls << event;
    EXPECT_EQ(calls, (QStringList{QStringLiteral("evtIncomingCall %1").arg(rowKey),
                                  QStringLiteral("evtCallAnswered %1").arg(rowKey),
                                  QStringLiteral("evtCallDisconnected %1").arg(rowKey)}));
}

// Twenty client calls, each shown, answered and ended back to back without pumping in between.
TEST_F(AutomationApiTest, BurstOfClientCallsLeavesNoEventWindowBehind)
{
    monitoring();
    for (int i = 0; i < 20; ++i) {
        // The number is padded to two digits: i = 7 gives "0301234507", so all twenty numbers
        // differ.
        const QString number = QStringLiteral("03012345%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_EQ(first(client->call("ShowIncomingCall", {"Client.Device", number, "", "5551", ""})).toInt(), 0);
        ASSERT_TRUE(first(client->call("SetCallAnswered", {0})).toBool());
        ASSERT_TRUE(first(client->call("SetCallDisconnected", {0})).toBool());
    }
    ASSERT_TRUE(pumpUntil([&] { return client->eventsNamed("evtCallDisconnected").size() == 20; }));
    // Once all events have arrived, no event window may remain open.
    ASSERT_TRUE(pumpUntil([] { return frmAsync::liveInstances() == 0; }));
    EXPECT_EQ(rows().size(), 20);
    EXPECT_EQ(client->eventsNamed("evtIncomingCall").size(), 20);
    EXPECT_EQ(client->eventsNamed("evtCallAnswered").size(), 20);
}

TEST_F(AutomationApiTest, OutgoingClientCallIsStoredAsOutgoingWithItsEvent)
{
    monitoring();
    // The arguments are, in order: device, own number, own name, called number, called name. The
    // stored CalledID is therefore the fourth argument.
    const QDBusMessage shown =
        client->call("ShowOutgoingCall", {"Client.Device", "5551", "Office", "0301234567", "Erika Muster"});
    ASSERT_EQ(errorName(shown), QString()) << shown.errorMessage().toStdString();
    EXPECT_EQ(first(shown).toInt(), 0);
    ASSERT_TRUE(client->waitFor("evtOutgoingCall"));
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(client->eventsNamed("evtOutgoingCall").value(0),
              QStringLiteral("evtOutgoingCall %1").arg(rows().at(0).value("CallID").toInt()));
    const QVariantMap info =
        qdbus_cast<QVariantMap>(first(client->call("GetCallByID", {rows().at(0).value("CallID").toInt()})));
    EXPECT_TRUE(info.value("Outgoing").toBool());
    EXPECT_EQ(info.value("CalledID").toString(), "0301234567");
}

TEST_F(AutomationApiTest, UnknownRowKeyGivesTheInitialValuesWithoutAnError)
{
    loadedForm();
    const QDBusMessage reply = client->call("GetCallByID", {424242});
    ASSERT_EQ(errorName(reply), QString());
    const QVariantMap info = qdbus_cast<QVariantMap>(first(reply));
    EXPECT_EQ(info.value("CallerID").toString(), QString());
    EXPECT_EQ(info.value("DBCallID").toInt(), 0);
    EXPECT_EQ(info.value("CallStart").toString(), QString());
    EXPECT_EQ(info.value("CallEnd").toString(), QString());
    EXPECT_FALSE(info.value("Answered").toBool());
    EXPECT_EQ(info.value("PictureFilename").toString(), QString());
    EXPECT_TRUE(boxPrompts().isEmpty());
}

TEST_F(AutomationApiTest, LogReturnsTheLoggedLineAndSendsItAsAnEvent)
{
    loadedForm();
    // The returned line ends in "first | second", so a line break in the text is logged as " | ".
    const QDBusMessage reply = client->call("Log", {"first\r\nsecond"});
    ASSERT_EQ(errorName(reply), QString()) << reply.errorMessage().toStdString();
    const QString line = first(reply).toString();
    EXPECT_TRUE(line.endsWith(": first | second")) << line.toStdString();
    // The time comes from the fixture's fixed clock.
    EXPECT_TRUE(line.contains("05:06:07")) << line.toStdString();
    ASSERT_TRUE(client->waitFor("evtLog " + line));
    // The same line is also the window's newest log entry.
    EXPECT_EQ(logEntries().last(), line);
}

// A key the program does not know is answered to the client with the empty value, and puts no box on the user's
// screen that would wait for nobody.
TEST_F(AutomationApiTest, GreetingIsLoggedAndUniversalMemberAnswersEmptyToTheClientWithoutABox)
{
    loadedForm();
    // With a window present, Connect answers true and logs the client's name.
    const QDBusMessage connected = client->call("Connect", {"Tool"});
    EXPECT_TRUE(first(connected).toBool());
    EXPECT_TRUE(logEntries().last().endsWith("API connection established (Tool)")) << logEntries().last().toStdString();

    // Both an unknown key and an empty key are tried.
    for (const QString& key : {QStringLiteral("abc"), QString()}) {
        SCOPED_TRACE(key.toStdString());
        const QDBusMessage universal = client->call("vntUniversal", {key, QVariant::fromValue(QVariantList{1, "x"})});
        ASSERT_EQ(errorName(universal), QString()) << universal.errorMessage().toStdString();
        // Two out arguments: the value as a variant, here the empty string, and the key echoed
        // back unchanged.
        ASSERT_EQ(universal.arguments().size(), 2);
        EXPECT_EQ(universal.arguments().at(0).value<QDBusVariant>().variant(), QVariant(QString()));
        EXPECT_EQ(universal.arguments().at(1).toString(), key);
    }
    // A box would have been queued by the reply: it would be waiting or open now.
    EXPECT_EQ(BoxQueue::program().waiting(), 0u);
    EXPECT_FALSE(BoxQueue::program().isBoxOpen());
    pump();
    EXPECT_TRUE(boxPrompts().isEmpty());
}

// A client's call on a device of its own naming (no line, no connection plug-in) is shown and stored under the name
// the client gave, never under the line list's placeholder.
TEST_F(AutomationApiTest, AClientsOwnDeviceNameNamesItsCall)
{
    struct Case
    {
        const char* name;
        const char* member;
        QVariantList arguments;
        const char* event;
    };
    const Case cases[] = {
        {"IncomingWithoutCalledNumber",
         "ShowIncomingCall",
         {"Desk Script", "0301234567", "", "", ""},
         "evtIncomingCall"},
        {"OutgoingWithoutOwnNumber", "ShowOutgoingCall", {"Desk Script", "", "", "0301234567", ""}, "evtOutgoingCall"},
    };
    MainForm& f = monitoring();
    // With the popup on, the incoming case opens a notification window whose title can be checked.
    f.cbPopup->setCheckState(Qt::Checked);
    // The number of rows expected so far, one more after each case.
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDBusMessage reply = client->call(c.member, c.arguments);
        ASSERT_EQ(errorName(reply), QString()) << reply.errorMessage().toStdString();
        EXPECT_EQ(first(reply).toInt(), 0);
        ASSERT_TRUE(client->waitFor(c.event));
        ++stored;
        ASSERT_TRUE(pumpUntil([&] { return rows().size() == stored; }));
        EXPECT_EQ(rows().last().value("CalledDevice").toString(), "Desk Script");
        if (QLatin1String(c.event) == QLatin1String("evtOutgoingCall")) {
            // Without a number of its own, the caller is named after the device.
            EXPECT_EQ(rows().last().value("CallerName").toString(), "Desk Script");
            continue;
        }
        // The incoming call's popup names the client's device.
        QPointer<QWidget> popup;
        // Searches the calls for an incoming one with a notification. QPointer becomes null if
        // that window closes meanwhile.
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& call : f.callRoads().calls())
                if (!call->Outgoing && call->frmNotification)
                    popup = call->frmNotification;
            return !popup.isNull();
        }));
        EXPECT_EQ(popup->windowTitle(), "Incoming call for Desk Script");
    }
}

TEST_F(AutomationApiTest, StartCallSendsItsLineBeforeTrying)
{
    loadedForm();
    const QDBusMessage reply = client->call("StartCall", {"0301234567"});
    ASSERT_EQ(errorName(reply), QString()) << reply.errorMessage().toStdString();
    // The API's own log event for StartCall reaches the client before the method's reply.
    const int line = client->events.indexOf("evtLog API StartCall: NumberToDial: 0301234567");
    ASSERT_GE(line, 0);
    EXPECT_LT(line, client->events.indexOf("reply StartCall"));
}

// A script's dial that meets a call still up on the line is answered false and logged; no box waits on the screen
// for a user who did nothing.
TEST_F(AutomationApiTest, AScriptsDialOnABusyLineIsAnsweredFalseAndLoggedWithoutABox)
{
    MainForm& f = monitoring();
    f.cmbOutgoingDevice->setCurrentIndex(f.cmbOutgoingDevice->findData(0));
    ASSERT_TRUE(f.callRoads().roads().StartCall("0307654321"));
    ASSERT_TRUE(pumpUntil([] { return modTelwick::state().lines[0].lastCallState == tapi::LINECALLSTATE_RINGBACK; }));

    const QDBusMessage reply = client->call("StartCall", {"0309876543"});
    ASSERT_EQ(errorName(reply), QString()) << reply.errorMessage().toStdString();
    // A busy line is not a bus error: the reply arrives normally and carries false.
    EXPECT_FALSE(first(reply).toBool());
    const QString said = "The call to 0309876543 on " + lineName(0) +
                         " did not start: the line still has a call in progress. End the call on the line first, "
                         "then start the call again.";
    ASSERT_TRUE(pumpUntil([&] { return !logWith(said).isEmpty(); })) << logEntries().join('\n').toStdString();
    // Pumping first gives any queued box its chance to come up before the check.
    pump();
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
}

TEST_F(AutomationApiTest, VersionAndApiVersionAreProperties)
{
    loadedForm();
    EXPECT_EQ(client->property("Version").toString(), basFuncs::AppVersionText());
    const QVariant api = client->property("APIVersion");
    // APIVersion must carry the 16-bit integer type on the bus, not just the value 2.
    EXPECT_EQ(api.metaType(), QMetaType::fromType<qint16>());
    EXPECT_EQ(api.toInt(), 2);
    // The helper object at /Helper gives the path of the application object.
    const QDBusMessage helper = client->callOn("/Helper", "com.veloran.Calindo.Helper", "GetApplication");
    EXPECT_EQ(qdbus_cast<QDBusObjectPath>(first(helper)).path(), "/Application");
}

// One refused call: the test name suffix, the member, its arguments and the expected error name.
struct BadCall
{
    const char* name;
    const char* member;
    QVariantList arguments;
    const char* error;
};

// One character over the API's text limit. The digits let it stand in the number fields as well as
// the text fields.
const QString kLong = QString(ApplicationBus::kMaxText + 1, QLatin1Char('7'));

class AutomationBadInput : public AutomationApiTest, public ::testing::WithParamInterface<BadCall>
{
};

TEST_P(AutomationBadInput, IsRefusedAndNothingIsQueuedStoredOrLogged)
{
    monitoring();
    const QStringList logBefore = logEntries();
    const QDBusMessage reply = client->call(GetParam().member, GetParam().arguments);
    EXPECT_EQ(errorName(reply), QString::fromLatin1(GetParam().error)) << reply.errorMessage().toStdString();
    // Lets any queued work run, so that a refused call that still did something would show up in
    // the checks below.
    pump();
    EXPECT_EQ(rows().size(), 0);
    EXPECT_EQ(form->callRoads().calls().Count(), 0);
    EXPECT_EQ(logEntries(), logBefore);
    EXPECT_TRUE(client->eventsNamed("evtIncomingCall").isEmpty());
    EXPECT_TRUE(client->eventsNamed("evtOutgoingCall").isEmpty());
    EXPECT_TRUE(boxPrompts().isEmpty());
}

// A string where an integer is expected matches no signature of SetCallAnswered, so the bus
// answers UnknownMethod instead of InvalidArgs.
INSTANTIATE_TEST_SUITE_P(
    Calls, AutomationBadInput,
    ::testing::Values(
        BadCall{"LongCallerNumber",
                "ShowIncomingCall",
                {"Client.Device", kLong, "", "5551", ""},
                "org.freedesktop.DBus.Error.InvalidArgs"},
        BadCall{"LongCalledName",
                "ShowOutgoingCall",
                {"Client.Device", "5551", "", "0301", kLong},
                "org.freedesktop.DBus.Error.InvalidArgs"},
        BadCall{"LongLogText", "Log", {kLong}, "org.freedesktop.DBus.Error.InvalidArgs"},
        BadCall{"LongNumberToDial", "StartCall", {kLong}, "org.freedesktop.DBus.Error.InvalidArgs"},
        BadCall{"LongAppName", "Connect", {kLong}, "org.freedesktop.DBus.Error.InvalidArgs"},
        BadCall{"WrongArgumentType", "SetCallAnswered", {"one"}, "org.freedesktop.DBus.Error.UnknownMethod"},
        BadCall{"AnswerWithNoCallReported", "SetCallAnswered", {0}, "com.veloran.Calindo.Error.NoSuchCall"},
        BadCall{"AnswerOfUnknownCall", "SetCallAnswered", {999999}, "com.veloran.Calindo.Error.NoSuchCall"},
        BadCall{"EndOfUnknownCall", "SetCallDisconnected", {999999}, "com.veloran.Calindo.Error.NoSuchCall"},
        BadCall{"EndWithNoCallReported", "SetCallDisconnected", {0}, "com.veloran.Calindo.Error.NoSuchCall"}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });

TEST_F(AutomationApiTest, NameTakenLeavesTheProgramRunningWithoutTheApiAndOneLogLine)
{
    QDBusConnection other = bus.connect();
    // Another connection takes the API's well-known name before the window loads.
    ASSERT_TRUE(other.registerService("com.veloran.Calindo"));
    MainForm& f = loadedForm();
    EXPECT_TRUE(f.bLoaded());
    EXPECT_FALSE(automation->exported());
    EXPECT_EQ(logEntries().filter("Automation API not available").size(), 1);
    // The window's calls go on without the API.
    ASSERT_NE(automation->application(), nullptr);
}

TEST(AutomationWithoutBus, NoBusLeavesTheProgramRunningWithoutTheApi)
{
    Application app;
    // A connection name that was never opened gives a disconnected connection, so start fails and
    // reports why.
    AutomationBus front(app, QDBusConnection(QStringLiteral("no-such-connection")));
    QString reason;
    EXPECT_FALSE(front.start(reason));
    EXPECT_EQ(reason, "no session bus");
}

TEST(AutomationAccess, AnotherUsersCallsAreDeniedAndDoNothing)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    TempHome home;
    MsgBoxSeam seam;
    seam.answer(msgbox::vbOK);
    Application app;
    // The third argument is the only user id allowed. getuid() + 1 makes this test's own client
    // count as another user.
    AutomationBus front(app, bus.connect(), static_cast<uint>(::getuid()) + 1);
    QString reason;
    ASSERT_TRUE(front.start(reason)) << reason.toStdString();
    ApiClient client(bus.connect());
    // Each member, whatever its kind, must be refused with AccessDenied.
    for (const auto& [member, arguments] : QList<std::pair<QString, QVariantList>>{
             {"Connect", {"Tool"}},
             {"ShowIncomingCall", {"Client.Device", "0301", "", "5551", ""}},
             {"vntUniversal", {"abc", QVariant::fromValue(QVariantList{})}},
             {"GetCallByID", {1}},
         }) {
        const QDBusMessage reply = client.call(member, arguments);
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.AccessDenied") << member.toStdString();
    }
    const QDBusMessage helper = client.callOn("/Helper", "com.veloran.Calindo.Helper", "GetApplication");
    EXPECT_EQ(helper.errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    // A member that ran anyway would have queued its box by its reply (the window's boxes wait in the program's
    // queue): each box queued comes up before the queue is empty again.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return BoxQueue::program().waiting() == 0 && !BoxQueue::program().isBoxOpen(); }, 30000));
    EXPECT_TRUE(seam.shown().isEmpty());
}

TEST(AutomationObject, ConnectWithoutAWindowShowsItsBoxOnlyAfterReturning)
{
    TempHome home;
    MsgBoxSeam seam;
    seam.answer(msgbox::vbOK);
    // An application without a window.
    Application app;
    EXPECT_FALSE(app.Connect("Tool"));
    // Connect has returned false, but its box is not shown yet. It comes up later from the event
    // loop.
    EXPECT_TRUE(seam.shown().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seam.shown().isEmpty(); }, 5000));
    EXPECT_EQ(seam.shown().at(0).request.prompt, "Unable to connect to API: MainForm is null");
}

TEST(AutomationObject, EventsBeforeTheWindowRegisteredAreReportedNotRaised)
{
    TempHome home;
    QStringList reports;
    // Reports are captured instead of raised. The hint flag is appended so that the expected list
    // can check it too.
    monitormsg::setReportSink([&](const QString& context, const std::optional<ErrInfo>&, bool hint) {
        reports << context + (hint ? " +hint" : "");
    });
    Application app;
    QStringList raised;
    QObject::connect(&app, &Application::evtIncomingCall, [&](qint32 id) { raised << QString::number(id); });
    QObject::connect(&app, &Application::evtExit, [&] { raised << "exit"; });
    // Without a registered window the incoming event is reported, not raised. The exit event is
    // raised anyway.
    app.FireIncomingCall(5);
    app.FireExit();
    // The sink is reset before the captured lists go out of scope.
    monitormsg::setReportSink({});
    EXPECT_EQ(raised, QStringList{"exit"});
    // One report, with the hint, for the one event that needs the window.
    EXPECT_EQ(reports, QStringList{"API not connected +hint"});
}

} // namespace
