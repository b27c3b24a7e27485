#include "common/LogFile.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/tests/CallRoadsFakes.h"
#include "platform/db/Connection.h"

#include <QWidget>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

constexpr qint32 kLine = 1;

class TapiEventsTest : public RoadsTest
{
protected:
    void SetUp() override
    {
        RoadsTest::SetUp();
        device = fake.addDevice(kLine, "ISDN 1");
        host.devices.insert(kLine, "ISDN 1");
        clock = std::make_unique<callclock::Override>([this] { return now; });
    }
    void TearDown() override
    {
        clock.reset();
        RoadsTest::TearDown();
    }
    void state(qint32 handle, qint32 callState) { tapi->Telwick1_OnCallState(kLine, handle, 0, callState); }
    void offer(qint32 handle, const QString& caller, const QString& called, const QString& name = QString())
    {
        fake.setCall(kLine, handle, caller, called, name);
        state(handle, TapiCallEvents::LINECALLSTATE_OFFERING);
    }

    std::shared_ptr<DeviceOptions> device;
    // Just ahead of the real time: the calls database stamps a new row with the real time (whole seconds),
    // and that stamp becomes the call's start.
    QDateTime now = QDateTime::currentDateTime().addSecs(1);
    std::unique_ptr<callclock::Override> clock;
};

TEST_F(TapiEventsTest, OfferedCallIsFilteredNamedStoredAndEndedOnce)
{
    device->CutIncoming = "0049";
    device->PrependIncoming = "0";
    device->CutCalled = "49";
    device->bCheckMinLength = true;
    device->iCallerIDMinLength = 5;
    fake.accepted = "123;3456";
    fake.msnNames.insert("3456", "Office");

    offer(77, "004930111", "493456", "Miller");
    ASSERT_THAT(rows(), SizeIs(1));
    EXPECT_THAT(fake.logOf("Incoming call"),
                ElementsAre("[77] Incoming call from: \u2068Miller\u2069 (\u2068030111\u2069). Callee: "
                            "\u2068Office\u2069 (\u20683456\u2069)"));
    EXPECT_THAT(fake.journalOf("evtIncomingCall"), SizeIs(1));

    state(77, TapiCallEvents::LINECALLSTATE_CONNECTED);
    now = now.addSecs(65);
    state(77, TapiCallEvents::LINECALLSTATE_IDLE);

    EXPECT_THAT(fake.logOf("Disconnected"),
                ElementsAre("[77] Disconnected call from \u2068Miller\u2069 (\u2068030111\u2069). Callee: "
                            "\u2068Office\u2069 (\u20683456\u2069)"));
    const auto stored = rows();
    ASSERT_THAT(stored, SizeIs(1));
    EXPECT_EQ(stored[0]["CallerID"].toString(), "030111");
    EXPECT_EQ(stored[0]["CalledID"].toString(), "3456");
    EXPECT_EQ(stored[0]["CalledName"].toString(), "Office");
    EXPECT_TRUE(stored[0]["Answered"].toBool());
    EXPECT_FALSE(stored[0]["CallEnd"].isNull());
    EXPECT_EQ(fake.queue.Count(), 0);
    EXPECT_THAT(fake.journalOf("evtCallAnswered"), SizeIs(1));
    EXPECT_THAT(fake.journalOf("evtCallDisconnected"), SizeIs(1));
}

// A call the user rejects, in its popup or in a linked client's, is answered by the line or its reporter only to be
// dropped: nobody took it, so it is stored not answered, with no end or talk time, and nobody hears of an answer
// (no client either); a call taken is answered.
TEST_F(TapiEventsTest, ARejectedCallIsStoredNotAnsweredWithNoTalkTime)
{
    enum class Reject
    {
        None,
        Popup,
        Client
    };
    struct Case
    {
        const char* name;
        bool plugin;
        Reject reject;
    };
    const Case cases[] = {
        {"LineTaken", false, Reject::None},
        {"LineRejected", false, Reject::Popup},
        {"LineRejectedOnAClient", false, Reject::Client},
        {"PluginRejectedThenReportedAnswered", true, Reject::Popup},
        {"PluginRejectedOnAClientThenReportedAnswered", true, Reject::Client},
    };
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    connection->canReject = true;
    qint32 handle = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        const bool rejected = c.reject != Reject::None;
        fake.journal.clear();
        gCallsConn->executeCommand("DELETE FROM Calls");
        if (c.plugin) {
            plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", handle, "0301234", "", "", "", "555",
                                                               "");
        } else {
            fake.features = 0x4; // the line can answer the call
            offer(handle, "0301234", "555");
        }
        ASSERT_THAT(rows(), SizeIs(1));
        if (c.reject == Reject::Popup) {
            QString action = "Reject";
            roads->RaiseNotificationAction(action);
            EXPECT_TRUE(action.isEmpty());
        } else if (c.reject == Reject::Client) {
            // A client names the call by the identifier it was sent.
            EXPECT_TRUE(roads->RejectForClient(handle));
        }
        now = now.addSecs(8);
        if (c.plugin) {
            plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", handle);
            now = now.addSecs(2);
            plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", handle);
        } else {
            state(handle, TapiCallEvents::LINECALLSTATE_CONNECTED);
            fake.runLaterSteps();
            now = now.addSecs(2);
            state(handle, TapiCallEvents::LINECALLSTATE_IDLE);
        }
        const auto stored = rows();
        ASSERT_THAT(stored, SizeIs(1));
        EXPECT_EQ(stored[0]["Answered"].toBool(), !rejected);
        EXPECT_EQ(stored[0]["CallEnd"].isNull(), rejected);
        EXPECT_EQ(stored[0]["CallDuration"].isNull(), rejected);
        // The answer is told to the automation clients and the linked clients together: neither hears one.
        EXPECT_THAT(fake.journalOf("evtCallAnswered"), SizeIs(rejected ? 0 : 1));
        EXPECT_THAT(fake.journalOf("evtCallDisconnected"), SizeIs(1));
        if (rejected && !c.plugin) {
            EXPECT_THAT(fake.journalOf("TapiLine"),
                        ElementsAre(QStringLiteral("TapiLineAnswer(%1,%2)").arg(kLine).arg(handle),
                                    QStringLiteral("TapiLineDrop(%1,%2)").arg(kLine).arg(handle)));
            EXPECT_THAT(fake.logOf("Rejecting call"),
                        ElementsAre(QStringLiteral("[%1] Rejecting call on ISDN 1").arg(handle)));
        }
        if (rejected && c.plugin) {
            EXPECT_EQ(connection->calls.last(), QStringLiteral("RejectCall(%1)").arg(handle));
        }
        EXPECT_EQ(fake.queue.Count(), 0);
        fake.log.clear();
    }
    // A client's Reject of a call no longer in progress, or of no call it was sent, rejects nothing.
    fake.journal.clear();
    EXPECT_FALSE(roads->RejectForClient(handle));
    EXPECT_FALSE(roads->RejectForClient(0));
    EXPECT_THAT(fake.journalOf("TapiLine"), IsEmpty());
}

TEST_F(TapiEventsTest, RepeatedOfferWithinTenSecondsIsOneCall)
{
    struct Case
    {
        int secondsApart;
        int records;
    };
    for (const Case c : {Case{3, 1}, Case{10, 2}}) {
        SCOPED_TRACE(c.secondsApart);
        now = QDateTime::currentDateTime().addSecs(1);
        fake.log.clear();
        fake.journal.clear();
        offer(10, "0301234", "555");
        // The repeat comes so long after the first call's start as stored (the database's own stamp, which a slow
        // run puts later than the clock here).
        const auto first = fake.queue.Item(10);
        ASSERT_TRUE(first);
        now = first->CallStart.addSecs(c.secondsApart);
        offer(11, "0301234", "555");
        EXPECT_THAT(fake.logOf("Incoming call"), SizeIs(c.records));
        EXPECT_THAT(fake.logOf("Ignoring call: already in queue"), SizeIs(2 - c.records));
        // Either handle going idle ends the call once.
        state(11, TapiCallEvents::LINECALLSTATE_IDLE);
        state(10, TapiCallEvents::LINECALLSTATE_IDLE);
        EXPECT_THAT(fake.logOf("Disconnected call"), SizeIs(c.records));
        EXPECT_EQ(fake.queue.Count(), 0);
    }
}

TEST_F(TapiEventsTest, WithheldNumberIsNeverARepeat)
{
    offer(10, "", "555");
    offer(11, "", "555");
    EXPECT_THAT(fake.logOf("Incoming call"), SizeIs(2));
}

TEST_F(TapiEventsTest, CallerIdDeliveredLaterCompletesTheCall)
{
    device->GetCallerIDInOnCallerID = true;
    offer(20, "", "555");
    EXPECT_THAT(fake.logOf("Incoming call"), IsEmpty());
    EXPECT_THAT(fake.journalOf("evtIncomingCall"), IsEmpty());

    tapi->Telwick1_OnCallerID(kLine, 20, 0, " 0301234 ", "Smith", 0);
    EXPECT_THAT(fake.logOf("Incoming call"),
                ElementsAre("[20] Incoming call from: \u2068Smith\u2069 (\u20680301234\u2069). Callee: 555"));
    const auto stored = rows();
    ASSERT_THAT(stored, SizeIs(1));
    EXPECT_EQ(stored[0]["CallerID"].toString(), "0301234");
    EXPECT_EQ(stored[0]["CallerName"].toString(), "Smith");

    // A repeated caller id within 10 s of the queueing only logs.
    now = now.addSecs(2);
    tapi->Telwick1_OnCallerID(kLine, 20, 0, "0301234", "Smith", 0);
    EXPECT_THAT(fake.logOf("Incoming call"), SizeIs(1));
    EXPECT_THAT(fake.logOf("Ignoring call"), SizeIs(1));
}

TEST_F(TapiEventsTest, CalledNamesAccumulateAndASetNumberStays)
{
    device->GetCallerIDInOnCallerID = true;
    offer(30, "0301234", "");
    tapi->Telwick1_OnCalledID(kLine, 30, 0, "777", "Office", 0);
    tapi->Telwick1_OnCalledID(kLine, 30, 0, "888", "Desk", 0);
    const auto call = fake.queue.Item(30);
    EXPECT_EQ(call->CalledName, "Office(Desk)");
    EXPECT_EQ(call->CalledID(), "777");
}

TEST_F(TapiEventsTest, RingbackThenBusyStaysOneCallAndOneRow)
{
    fake.setCall(kLine, 40, "555", "0301234");
    state(40, TapiCallEvents::LINECALLSTATE_RINGBACK);
    state(40, TapiCallEvents::LINECALLSTATE_BUSY);
    EXPECT_THAT(rows(), SizeIs(1));
    EXPECT_THAT(fake.logOf("Outgoing call:"), ElementsAre("[40] Outgoing call: 555 called: 0301234"));
    state(40, TapiCallEvents::LINECALLSTATE_IDLE);
    EXPECT_THAT(fake.logOf("Disconnected call"), SizeIs(1));
    EXPECT_THAT(rows(), SizeIs(1));
}

TEST_F(TapiEventsTest, ConnectedOrIdleOnUnknownHandleStoresNothing)
{
    offer(50, "0301234", "555");
    const int before = fake.queue.Count();
    state(99, TapiCallEvents::LINECALLSTATE_CONNECTED);
    state(98, TapiCallEvents::LINECALLSTATE_IDLE);
    EXPECT_EQ(fake.queue.Count(), before);
    EXPECT_THAT(rows(), SizeIs(1));
    EXPECT_THAT(fake.journalOf("evtCallAnswered"), IsEmpty());
    EXPECT_THAT(fake.logOf("Disconnected"), IsEmpty());
}

TEST_F(TapiEventsTest, OtherStatesOnlyLogTheStateLine)
{
    state(60, 16384); // DISCONNECTED
    EXPECT_THAT(fake.log, IsEmpty());
    EXPECT_EQ(roads->CurrentCallHandle, 60);
    basFuncs::logFlags().log = true;
    fake.devices[kLine]->DeviceName.clear();
    state(61, 16384);
    EXPECT_THAT(fake.log, ElementsAre("[61] Device 1 is now: STATE16384 "));
    EXPECT_EQ(fake.queue.Count(), 0);
}

TEST_F(TapiEventsTest, RejectActsOnTheCallOfTheClickedPopup)
{
    fake.features = 4;
    offer(70, "0301111", "555");
    offer(71, "0302222", "556");
    // The second call reported last; the user clicks Reject on the first call's popup.
    auto first = fake.queue.Item(70);
    QWidget popup;
    first->frmNotification = &popup;
    roads->rememberPopup(first);
    auto* plugin = fake.addNotificationPlugin("Test.Notify", true);

    QString action = "Reject";
    roads->RaiseNotificationAction(action, &popup);
    // Answered at once; the drop waits for its pause on a timer, not inside the click.
    EXPECT_THAT(fake.journalOf("TapiLine"), ElementsAre("TapiLineAnswer(1,70)"));
    ASSERT_EQ(fake.laterSteps.size(), 1);
    EXPECT_EQ(fake.laterSteps.first().first, CallRoads::kRejectDropDelayMs);
    fake.runLaterSteps();
    EXPECT_THAT(fake.journalOf("TapiLine"), ElementsAre("TapiLineAnswer(1,70)", "TapiLineDrop(1,70)"));
    EXPECT_TRUE(action.isEmpty());
    // The emptied caption reaches no plug-in.
    EXPECT_THAT(plugin->heard, IsEmpty());
}

} // namespace
