#include "callwindows/frmNotification.h"
#include "common/LogFile.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/tests/CallRoadsFakes.h"
#include "platform/db/Connection.h"

#include <QLabel>
#include <QPointer>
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
            EXPECT_EQ(roads->RejectForClient(handle), RejectOutcome::Rejected);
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
    EXPECT_EQ(roads->RejectForClient(handle), RejectOutcome::NotInProgress);
    EXPECT_EQ(roads->RejectForClient(0), RejectOutcome::NotInProgress);
    EXPECT_THAT(fake.journalOf("TapiLine"), IsEmpty());
}

// A call is rejected only while it rings. Once somebody has answered it (the line or its reporter says so), its popup
// takes Reject away, and a Reject that comes all the same, from the popup or from a client, is refused and said in the
// log: the line is neither answered nor dropped, nor is the reporter asked, and the conversation goes on. The same
// holds for a call that is over, whose popup stays open, and for a line that no longer offers to answer the call
// (answered at the phone, its report not in yet).
TEST_F(TapiEventsTest, ACallIsRejectedOnlyWhileItRings)
{
    enum class Then
    {
        Answered,
        Ended,
        LineNoLongerAnswers,
    };
    struct Case
    {
        const char* name;
        bool plugin;
        Then then;
        bool fromClient;
        RejectOutcome outcome;
        const char* logged; // on this PC, after the call's own "[id] "; empty when nothing is said
        // Another call rings on the line when the Reject comes: the call in progress now, which the Reject must leave.
        bool anotherRings = false;
    };
    const char* const answered = "Not rejected: somebody has answered the call meanwhile, so it goes on";
    const char* const over = "Not rejected: the call is over";
    const Case cases[] = {
        {"LineAnsweredThenPopup", false, Then::Answered, false, RejectOutcome::Answered, answered},
        {"LineAnsweredThenClient", false, Then::Answered, true, RejectOutcome::Answered, ""},
        {"PluginAnsweredThenPopup", true, Then::Answered, false, RejectOutcome::Answered, answered},
        {"PluginAnsweredThenClient", true, Then::Answered, true, RejectOutcome::Answered, ""},
        {"LineEndedThenPopup", false, Then::Ended, false, RejectOutcome::NotInProgress, over},
        {"PluginEndedThenClient", true, Then::Ended, true, RejectOutcome::NotInProgress, ""},
        {"LineEndedThenClientWhileAnotherRings", false, Then::Ended, true, RejectOutcome::NotInProgress, "", true},
        {"PluginEndedThenClientWhileAnotherRings", true, Then::Ended, true, RejectOutcome::NotInProgress, "", true},
        {"LineNoLongerAnswersThenPopup", false, Then::LineNoLongerAnswers, false, RejectOutcome::CannotReject, ""},
        {"LineNoLongerAnswersThenClient", false, Then::LineNoLongerAnswers, true, RejectOutcome::CannotReject, ""},
    };
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    connection->canReject = true;
    qint32 handle = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        fake.journal.clear();
        fake.log.clear();
        connection->calls.clear();
        fake.features = 0x4; // the line can answer the call
        if (c.plugin)
            plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", handle, "0301234", "", "", "", "555",
                                                               "");
        else
            offer(handle, "0301234", "555");
        const auto call = fake.queue.Queued(handle);
        ASSERT_TRUE(call);
        QPointer<frmNotification> popup = qobject_cast<frmNotification*>(call->frmNotification.data());
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->lblAction[0]->text(), "Reject");

        switch (c.then) {
        case Then::Answered:
            if (c.plugin)
                plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", handle);
            else
                state(handle, TapiCallEvents::LINECALLSTATE_CONNECTED);
            break;
        case Then::Ended:
            if (c.plugin)
                plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", handle);
            else
                state(handle, TapiCallEvents::LINECALLSTATE_IDLE);
            break;
        case Then::LineNoLongerAnswers:
            fake.features = 0;
            break;
        }
        const qint32 ringing = handle + 500;
        if (c.anotherRings) {
            offer(ringing, "0309876", "555");
            ASSERT_TRUE(fake.queue.Queued(ringing));
        }
        // Reject is offered only while the call rings: the popup takes it away as the answer or the end comes.
        const bool offered = c.then == Then::LineNoLongerAnswers;
        ASSERT_TRUE(popup);
        EXPECT_EQ(popup->lblAction[0]->isVisibleTo(popup) && popup->lblAction[0]->text() == "Reject", offered);

        if (c.fromClient) {
            EXPECT_EQ(roads->RejectForClient(handle), c.outcome);
        } else {
            QString action = "Reject";
            roads->RaiseNotificationAction(action, popup);
            // A refused Reject takes its link away; one the line cannot do now goes on to the plug-ins, as when the
            // line never offered it.
            EXPECT_EQ(action, offered ? "Reject" : "");
        }
        fake.runLaterSteps();
        EXPECT_THAT(fake.journalOf("TapiLine"), IsEmpty());
        EXPECT_THAT(connection->calls, IsEmpty());
        EXPECT_THAT(fake.logOf("Rejecting call"), IsEmpty());
        if (*c.logged)
            EXPECT_THAT(fake.logOf("Not rejected"), ElementsAre(QStringLiteral("[%1] %2").arg(handle).arg(c.logged)));
        else
            EXPECT_THAT(fake.logOf("Not rejected"), IsEmpty());
        EXPECT_FALSE(call->Rejected);
        if (c.then == Then::Answered) {
            // The conversation goes on: it ends as a call taken, with its talk time.
            now = now.addSecs(5);
            if (c.plugin)
                plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", handle);
            else
                state(handle, TapiCallEvents::LINECALLSTATE_IDLE);
            const auto stored = rows();
            ASSERT_FALSE(stored.isEmpty());
            EXPECT_TRUE(stored.last()["Answered"].toBool());
            EXPECT_FALSE(stored.last()["CallEnd"].isNull());
        }
        if (c.then == Then::LineNoLongerAnswers)
            state(handle, TapiCallEvents::LINECALLSTATE_IDLE);
        if (popup)
            popup->close();
        if (c.anotherRings) {
            const auto other = fake.queue.Queued(ringing);
            ASSERT_TRUE(other);
            EXPECT_FALSE(other->Rejected);
            QPointer<QWidget> otherPopup = other->frmNotification.data();
            state(ringing, TapiCallEvents::LINECALLSTATE_IDLE);
            if (otherPopup)
                otherPopup->close();
        }
    }

    // An outgoing call never rings here: a client's Reject of the call in progress leaves it alone.
    fake.journal.clear();
    fake.features = 0x4;
    fake.setCall(kLine, 300, "555", "0301234");
    state(300, TapiCallEvents::LINECALLSTATE_RINGBACK);
    EXPECT_EQ(roads->RejectForClient(std::nullopt), RejectOutcome::CannotReject);
    fake.runLaterSteps();
    EXPECT_THAT(fake.journalOf("TapiLine"), IsEmpty());
}

// The popup of a call that is over, whose record has gone, rejects nothing: least of all the call that rings now.
TEST_F(TapiEventsTest, RejectOnThePopupOfACallThatIsOverLeavesTheCallThatRingsNow)
{
    fake.features = 0x4;
    offer(90, "0301111", "555");
    ASSERT_TRUE(fake.queue.Queued(90));
    QPointer<QWidget> popup = fake.queue.Queued(90)->frmNotification;
    state(90, TapiCallEvents::LINECALLSTATE_IDLE);
    offer(91, "0302222", "555");
    ASSERT_TRUE(popup);
    fake.journal.clear();

    QString action = "Reject";
    roads->RaiseNotificationAction(action, popup);
    fake.runLaterSteps();
    EXPECT_THAT(fake.journalOf("TapiLine"), IsEmpty());
    EXPECT_FALSE(fake.queue.Queued(91)->Rejected);
    EXPECT_TRUE(action.isEmpty());
    EXPECT_THAT(fake.logOf("Not rejected: the call is over"), SizeIs(1));
}

// A call answered while its number is still looked up (a directory that is slow to answer) is told answered once its
// popup is up: the popup offers no Reject.
TEST_F(TapiEventsTest, ACallAnsweredWhileItIsLookedUpPopsUpWithoutReject)
{
    fake.features = 0x4;
    fake.holdLookups = true;
    offer(95, "0301234", "555");
    state(95, TapiCallEvents::LINECALLSTATE_CONNECTED);
    fake.answerHeldLookup(QString());
    const auto call = fake.queue.Queued(95);
    ASSERT_TRUE(call);
    const auto* popup = qobject_cast<frmNotification*>(call->frmNotification.data());
    ASSERT_NE(popup, nullptr);
    // Its place may say for a moment what became of the call, but it offers no Reject.
    for (const QLabel* link : popup->lblAction)
        EXPECT_NE(link->text(), "Reject");
    EXPECT_THAT(fake.journalOf("evtCallAnswered"), SizeIs(1));
}

// With two calls ringing, a client's Reject reaches the call it names, not the one reported last: the other rings on
// and is taken as usual.
TEST_F(TapiEventsTest, AClientsRejectReachesTheCallItNamesAmongTwo)
{
    struct Case
    {
        const char* name;
        bool plugin;
    };
    const Case cases[] = {{"Line", false}, {"Plugin", true}};
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    connection->canReject = true;
    fake.features = 0x4;
    qint32 handle = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.journal.clear();
        connection->calls.clear();
        gCallsConn->executeCommand("DELETE FROM Calls");
        const qint32 older = ++handle;
        const qint32 newer = ++handle;
        for (const auto& [id, from] : {std::pair{older, "0301111"}, std::pair{newer, "0302222"}}) {
            if (c.plugin)
                plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", id, from, "", "", "", "555", "");
            else
                offer(id, from, "555");
        }
        ASSERT_EQ(roads->CurrentCall(), fake.queue.Queued(newer));

        EXPECT_EQ(roads->RejectForClient(older), RejectOutcome::Rejected);
        fake.runLaterSteps();
        if (c.plugin)
            EXPECT_THAT(connection->calls, ElementsAre(QStringLiteral("RejectCall(%1)").arg(older)));
        else
            EXPECT_THAT(fake.journalOf("TapiLine"),
                        ElementsAre(QStringLiteral("TapiLineAnswer(%1,%2)").arg(kLine).arg(older),
                                    QStringLiteral("TapiLineDrop(%1,%2)").arg(kLine).arg(older)));
        EXPECT_TRUE(fake.queue.Queued(older)->Rejected);
        EXPECT_FALSE(fake.queue.Queued(newer)->Rejected);

        // The other call is answered and ends as a call taken; the rejected one as a call nobody took.
        for (const qint32 id : {older, newer}) {
            if (c.plugin) {
                plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", id);
                plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", id);
            } else {
                state(id, TapiCallEvents::LINECALLSTATE_CONNECTED);
                state(id, TapiCallEvents::LINECALLSTATE_IDLE);
            }
        }
        const auto stored = rows();
        ASSERT_THAT(stored, SizeIs(2));
        EXPECT_EQ(stored[0]["CallerID"].toString(), "0301111");
        EXPECT_FALSE(stored[0]["Answered"].toBool());
        EXPECT_EQ(stored[1]["CallerID"].toString(), "0302222");
        EXPECT_TRUE(stored[1]["Answered"].toBool());
    }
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
    // A state the roads do not follow queues no record for its handle.
    EXPECT_EQ(fake.queue.Count(), 0);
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
