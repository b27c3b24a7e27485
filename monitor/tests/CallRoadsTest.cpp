/*
 * Tests the call roads: how a call from a line or from a connection plug-in is filtered, reshaped
 * by its device's prefix settings, named from the contacts, saved as a row and then announced to
 * the automation events and to the ticked notification plug-ins. RoadTest builds on RoadsTest and
 * registers one line device. Each test queues calls through the fake, drives `roads` or `plugins`
 * directly, and checks the fake's log, journal and queue along with the saved rows and the
 * reports. Several tests swap the database's sync function through LogSyncer. They check that
 * every announcement comes after a finished sync, and that a failed sync is logged each time but
 * reported only once until a sync goes through again. Each of these tests puts the default sync
 * back before it ends. The simulator timers and TapiEventLog are tested at the end.
 */
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/devices/TapiEventLog.h"
#include "monitor/roads/CallSimulatorTimers.h"
#include "monitor/tests/CallRoadsFakes.h"
#include "platform/db/LogSyncer.h"
#include "plugin-interfaces/CallInfo.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <gmock/gmock.h>
#include <mutex>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Device identifier every queued line call carries as lDeviceID, so the road finds the
// DeviceOptions the fixture registers for it.
constexpr qint32 kLine = 2;

class RoadTest : public RoadsTest
{
protected:
    // Registers the device twice under the same name: once in the fake, which hands back its
    // options, and once in host.devices. Tests that expect a call without its own number to be
    // named "ISDN 1" rely on that name.
    void SetUp() override
    {
        RoadsTest::SetUp();
        device = fake.addDevice(kLine, "ISDN 1");
        host.devices.insert(kLine, "ISDN 1");
    }
    // A queued TAPI call with the numbers as the line gave them.
    CallRoads::CallPtr queued(qint32 handle, const QString& caller, const QString& called)
    {
        // Takes the call from the fake's queue, so it is already queued before the road sees it.
        // Refused calls stay there, as the minimum-length test shows.
        auto call = fake.queue.Item(handle);
        call->setCallerID(caller);
        call->setCalledID(called);
        call->lDeviceID = kLine;
        // Marks the call as live. GetCallByID copies this flag, and the lookup tests check that it
        // clears only once the end is announced.
        call->setIsConnected(true);
        return call;
    }

    // Options shared with the fake: a test that changes prefixes or checks here changes what the
    // road applies to the next call it takes.
    std::shared_ptr<DeviceOptions> device;
};

// Prefixes are tried once each, in list order, on the called number. With "0;49", 04930 loses 0
// and then 49, giving +30. With "49;0", 49 is not at the front of 04930 and is skipped; only 0 is
// cut, giving +4930. With an empty list nothing is cut. OriginalCalledID always keeps the number
// as the line gave it.
TEST_F(RoadTest, PrefixesAreCutInListOrderThenPrepended)
{
    struct Case
    {
        QString cut;
        QString called;
        QString expected;
    };
    const Case cases[] = {{"0;49", "04930", "+30"}, {"49;0", "04930", "+4930"}, {"", "04930", "+04930"}};
    // A new handle for each case, so each case runs on a fresh queued call.
    qint32 handle = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut.toStdString());
        device->CutCalled = c.cut;
        device->PrependCalled = "+";
        auto call = queued(handle++, "0301234", c.called);
        EXPECT_TRUE(roads->IncomingCall(call));
        EXPECT_EQ(call->CalledID(), c.expected);
        EXPECT_EQ(call->OriginalCalledID, c.called);
    }
}

// The minimum length is checked on the caller number after PrependIncoming. "1234" has 4 digits
// and is below 5, so the call is dropped. With "0" prepended it becomes "01234", which has 5
// digits and passes.
TEST_F(RoadTest, MinimumLengthIsTestedAfterThePrefixes)
{
    device->bCheckMinLength = true;
    device->iCallerIDMinLength = 5;
    auto shortCall = queued(1, "1234", "555");
    EXPECT_FALSE(roads->IncomingCall(shortCall));
    EXPECT_THAT(fake.log, ElementsAre("[1] Ignoring call: too short (1234 <- 5)"));
    EXPECT_EQ(shortCall->CallerID(), "1234");
    EXPECT_THAT(fake.journalOf("evtIncomingCall"), IsEmpty());
    EXPECT_THAT(fake.journalOf("PlaySoundFile"), IsEmpty());
    // A dropped call is neither announced nor played, but it stays in the queue.
    EXPECT_EQ(fake.queue.Count(), 1);

    device->PrependIncoming = "0";
    auto prefixed = queued(2, "1234", "555");
    EXPECT_TRUE(roads->IncomingCall(prefixed));
    EXPECT_EQ(prefixed->CallerID(), "01234");
}

// Matching is exact against each ';'-separated item, with no trimming, so " 456" does not match
// 456. An empty list accepts any number. A trailing ';' adds an empty item, which is what lets an
// empty number through "123;" but not through "123".
TEST_F(RoadTest, AcceptedNumberFilterIsExact)
{
    struct Case
    {
        QString list;
        QString number;
        bool accepted;
    };
    const Case cases[] = {{"123;456", "456", true},   {"123;456", "45", false}, {"123;456", "4567", false},
                          {"123; 456", "456", false}, {"", "999", true},        {"123;", "", true},
                          {"123", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CallRoads::acceptedByFilter(c.list, c.number), c.accepted)
            << c.list.toStdString() << " / " << c.number.toStdString();

    // The road applies the fake's accepted list to the called number. The refused call is logged
    // and still leaves a row.
    fake.accepted = "123;456";
    auto refused = queued(3, "0301234", "45");
    EXPECT_FALSE(roads->IncomingCall(refused));
    EXPECT_THAT(fake.logOf("not accepted by filter"),
                ElementsAre("[3] Call from: 0301234. Callee: 45 not accepted by filter"));
    EXPECT_THAT(rows(), SizeIs(1));
}

// The filter here holds the device's name and the call is accepted. An empty called number is
// therefore matched by the name the call takes, since an empty number alone would fail a list
// without an empty item.
TEST_F(RoadTest, CallWithoutCalledNumberIsNamedAfterTheDevice)
{
    fake.accepted = "ISDN 1";
    auto call = queued(4, "0301234", "");
    EXPECT_TRUE(roads->IncomingCall(call));
    EXPECT_EQ(call->CalledName, "ISDN 1");
    // A name without a number is isolated in the line, as every shown name is.
    EXPECT_THAT(fake.logOf("Incoming call"),
                ElementsAre(QString::fromUtf16(u"[4] Incoming call from: 0301234. Callee: \u2068ISDN 1\u2069")));
}

// Per call, only the ticked notification plug-in is asked. Its entry, Item(1), takes that
// plug-in's actions, while the unticked plug-in is never heard and its entry, Item(2), keeps
// "old".
TEST_F(RoadTest, ActionListJoinsRejectAndTickedPluginActions)
{
    struct Case
    {
        bool canReject;
        QString actions;
        QString expected;
    };
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    auto* ticked = fake.addNotificationPlugin("Test.Ticked", true);
    auto* unticked = fake.addNotificationPlugin("Test.Unticked", false);
    unticked->actions = "Never";
    fake.notifications.Item(2)->CallActions = "old";
    const Case cases[] = {{false, "Mail|Note", "Mail|Note"}, {true, "Mail|Note", "Reject|Mail|Note"}, {false, "", ""}};
    qint32 id = 100;
    for (const Case& c : cases) {
        connection->canReject = c.canReject;
        ticked->actions = c.actions;
        // A new identifier each round, so every case is a fresh call in the queue.
        auto call = fake.queue.Item(id);
        call->lDeviceID = 1001;
        call->setCallerID("0301234");
        call->setCalledID("555");
        roads->IncomingCall(call);
        EXPECT_EQ(fake.notifications.Item(1)->CallActions, c.actions);
        ++id;
    }
    EXPECT_THAT(unticked->heard, IsEmpty());
    EXPECT_EQ(fake.notifications.Item(2)->CallActions, "old");
}

// A throwing or failing plug-in earlier in the list still lets the call through, and the plug-in
// after it still hears of the call.
TEST_F(RoadTest, FailingNotificationPluginCostsOnlyItsActions)
{
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    connection->canReject = true;
    auto* failing = fake.addNotificationPlugin("Test.Failing", true);
    failing->fail = true;
    auto* working = fake.addNotificationPlugin("Test.Working", true);
    working->actions = "Mail";
    auto call = fake.queue.Item(5);
    call->lDeviceID = 1001;
    call->setCallerID("0301234");
    EXPECT_TRUE(roads->IncomingCall(call));
    EXPECT_THAT(working->heard, ElementsAre("OnIncomingCall(5)"));
}

// An event from a plug-in that is not loaded gets one report with the restart hint. It still saves
// a row, but its call gets device -1 and no incoming event.
TEST_F(RoadTest, UnknownPluginDeviceIsReportedAndShowsNothing)
{
    plugins->mobjConnectionEventObject_evtIncomingCall("Not.Loaded", 6, "0301234", "", "", "", "555", "");
    ASSERT_THAT(reports, SizeIs(1));
    EXPECT_TRUE(reports[0].restartHint);
    EXPECT_THAT(rows(), SizeIs(1));
    EXPECT_EQ(fake.queue.Item(6)->lDeviceID, -1);
    EXPECT_THAT(fake.journalOf("evtIncomingCall"), IsEmpty());
}

// A contact found for the number replaces the caller name and GUID the plug-in sent and drops its
// picture path. The road also stores the last call setting and updates the tray tip.
TEST_F(RoadTest, FoundContactReplacesWhatTheReporterBrought)
{
    fake.addConnectionPlugin("Test.Connection");
    fake.contacts.insert("0301234", {"{K1}", "Miller", "", "Acme"});
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 7, "0301234", "Caller", "", "/tmp/pic.bmp",
                                                       "555", "");
    auto call = fake.queue.Item(7);
    EXPECT_EQ(call->CallerName, "Miller");
    EXPECT_EQ(call->CallerGUID, "{K1}");
    EXPECT_TRUE(call->PictureFilename.isEmpty());
    EXPECT_FALSE(basCalindo::GetRegSetting(QString(), "LastCall", QString()).toString().isEmpty());
    EXPECT_TRUE(fake.trayTip.contains("Latest call on"));
}

// The syncs of saved rows and the automation events, as the road makes them.
struct SyncsAndTells
{
    // Guards the two counters and atTells. The road's tells and the database's sync run on
    // different threads.
    std::mutex mutex;
    // Notified at each tell, so a waiting sync can stop waiting.
    std::condition_variable told;
    // Syncs entered, and syncs whose fdatasync has returned. The two are equal only when no sync
    // is in flight.
    int started = 0;
    int done = 0;
    // At each tell: the syncs begun and done by then.
    QList<std::pair<int, int>> atTells;
};
// Global because LogSyncer takes a plain function pointer, and that function has no other way to
// reach the test's state.
SyncsAndTells gSyncs;

// Each sync takes until the road tells of a call, or a while: a road that tells before the row is on
// disk finds it not done.
int syncUntilATell(int fd)
{
    {
        // The number of tells before waiting. A new tell is detected as growth of atTells,
        // whichever thread records it.
        std::unique_lock lock(gSyncs.mutex);
        ++gSyncs.started;
        const qsizetype tells = gSyncs.atTells.size();
        // Waits at most 100 ms. A road that tells only after the sync finishes never wakes it, so
        // the wait times out and the sync then finishes; a road that tells early wakes it while
        // started exceeds done.
        gSyncs.told.wait_for(lock, std::chrono::milliseconds(100), [&] { return gSyncs.atTells.size() != tells; });
    }
    // A real data sync on the descriptor, whose result is passed back unchanged.
    const int result = ::fdatasync(fd);
    const std::lock_guard lock(gSyncs.mutex);
    ++gSyncs.done;
    return result;
}

// Four steps each save or change a row and then tell: incoming, answered, disconnected, outgoing.
// Each tell records the sync counters as they stand at that moment.
TEST_F(RoadTest, NoOneHearsOfACallBeforeItsRowIsOnDisk)
{
    db::LogSyncer::setSyncFunction(&syncUntilATell);
    fake.onRaise = [] {
        {
            const std::lock_guard lock(gSyncs.mutex);
            gSyncs.atTells.append({gSyncs.started, gSyncs.done});
        }
        gSyncs.told.notify_all();
    };
    // Each step saves a row or a change to it, then tells.
    auto incoming = queued(11, "0301234", "555");
    EXPECT_TRUE(roads->IncomingCall(incoming));
    incoming->AnswerCall();
    roads->tellAnswered(*incoming, true, true);
    roads->endCall(*incoming);
    auto outgoing = queued(12, "555", "0309876");
    outgoing->Outgoing = true;
    EXPECT_TRUE(roads->OutgoingCall(outgoing));
    // The default sync and no raise hook, so later tests run as usual.
    db::LogSyncer::setSyncFunction(nullptr);
    fake.onRaise = nullptr;

    EXPECT_THAT(fake.journalOf("evt"), ElementsAre("evtIncomingCall(1)", "evtCallAnswered(1)", "evtCallDisconnected(1)",
                                                   "evtOutgoingCall(2)"));
    const std::lock_guard lock(gSyncs.mutex);
    ASSERT_THAT(gSyncs.atTells, SizeIs(4));
    // At tell i, started must equal done, and done must be at least i+1. For the fourth tell (i =
    // 3), that means four finished syncs, one per step.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Every sync begun is done, and there was one at least for this step's save.
        EXPECT_EQ(gSyncs.atTells[i].first, gSyncs.atTells[i].second);
        EXPECT_GE(gSyncs.atTells[i].second, i + 1);
    }
    EXPECT_THAT(rows(), SizeIs(2));
}

// A directory that is slow to answer for one call holds neither the event loop nor the calls after it, and
// everyone hears of that call, named, before they hear of its answer and its end.
TEST_F(RoadTest, ACallWaitingForItsLookupHoldsNoOtherCallAndIsAnnouncedBeforeItsEnd)
{
    // The contact matches only the second call's number. The first call's lookup is held and later
    // answered with a name of the test's choosing.
    fake.contacts.insert("0301234", {"{K1}", "Miller", "", "Acme"});
    fake.holdLookups = true;
    auto first = queued(21, "0409999", "555");
    EXPECT_TRUE(roads->IncomingCall(first));
    ASSERT_EQ(fake.heldLookups.size(), 1u);
    // While its lookup is held, nothing about the first call is told, not even its answer or its
    // end. The call stays connected until its end is told.
    EXPECT_THAT(fake.journalOf("evt"), IsEmpty());
    first->AnswerCall();
    roads->tellAnswered(*first, true, true);
    roads->endCall(*first);
    EXPECT_THAT(fake.journalOf("evt"), IsEmpty());
    EXPECT_TRUE(first->IsConnected());

    fake.holdLookups = false;
    auto second = queued(22, "0301234", "555");
    // The second call's lookup is not held, so it is named from the contacts and announced at
    // once, ahead of the held first call.
    EXPECT_TRUE(roads->IncomingCall(second));
    EXPECT_EQ(second->CallerName, "Miller");
    EXPECT_THAT(fake.journalOf("evt"), ElementsAre("evtIncomingCall(2)"));

    // Answering the held lookup names the first call, updates its saved row, and then tells its
    // three events in their own order.
    fake.answerHeldLookup("Pizza Roma");
    EXPECT_EQ(first->CallerName, "Pizza Roma");
    EXPECT_FALSE(first->IsConnected());
    EXPECT_THAT(fake.journalOf("evt"), ElementsAre("evtIncomingCall(2)", "evtIncomingCall(1)", "evtCallAnswered(1)",
                                                   "evtCallDisconnected(1)"));
    ASSERT_THAT(rows(), SizeIs(2));
    EXPECT_EQ(rows().at(0).value("CallerName").toString(), "Pizza Roma");

    // The outgoing road waits alike.
    fake.holdLookups = true;
    auto outgoing = queued(23, "555", "0309876");
    outgoing->Outgoing = true;
    EXPECT_TRUE(roads->OutgoingCall(outgoing));
    roads->endCall(*outgoing);
    EXPECT_THAT(fake.journalOf("evt"), SizeIs(4));
    // An empty name still releases the held call, and its end follows right after.
    fake.answerHeldLookup(QString());
    EXPECT_THAT(fake.journalOf("evt"),
                ElementsAre("evtIncomingCall(2)", "evtIncomingCall(1)", "evtCallAnswered(1)", "evtCallDisconnected(1)",
                            "evtOutgoingCall(3)", "evtCallDisconnected(3)"));
}

// One call takes the road twice, so two lookups are held for it. The first answer releases only
// one incoming event; the disconnect waits until the second lookup is answered too.
TEST_F(RoadTest, TheEndOfACallOnTwoRoadsWaitsForBoth)
{
    fake.holdLookups = true;
    auto call = queued(31, "0409999", "555");
    EXPECT_TRUE(roads->IncomingCall(call));
    // The caller's number came late: the call takes the road again before the first lookup answered.
    EXPECT_TRUE(roads->IncomingCall(call));
    roads->endCall(*call);
    fake.answerHeldLookup(QString());
    EXPECT_THAT(fake.journalOf("evt"), ElementsAre("evtIncomingCall(1)"));
    fake.answerHeldLookup("Pizza Roma");
    EXPECT_THAT(fake.journalOf("evt"),
                ElementsAre("evtIncomingCall(1)", "evtIncomingCall(1)", "evtCallDisconnected(1)"));
}

// Fails the way fdatasync does, returning -1 with errno set to EIO.
int failedSync(int)
{
    errno = EIO;
    return -1;
}

// The log on while a test sets the database's syncs; both put back however it ends: later tests sync and log as ever.
struct LogOnSyncsPutBack
{
    // Turns logging on through the stored setting and reloads the flags, so the file log records
    // the sync failures.
    LogOnSyncsPutBack()
    {
        basCalindo::SaveRegSetting(QString(), "Log", "1");
        basFuncs::LoadLogFlags();
    }
    // Runs however the test leaves, even after a failed ASSERT. It restores the default sync and
    // turns logging back off.
    ~LogOnSyncsPutBack()
    {
        db::LogSyncer::setSyncFunction(nullptr);
        basCalindo::SaveRegSetting(QString(), "Log", "0");
        basFuncs::LoadLogFlags();
    }
    // Not copyable, so the restore runs exactly once.
    LogOnSyncsPutBack(const LogOnSyncsPutBack&) = delete;
    LogOnSyncsPutBack& operator=(const LogOnSyncsPutBack&) = delete;
};

TEST_F(RoadTest, ARowThatMayNotBeOnDiskIsLoggedAndReportedOncePerRun)
{
    const auto logged = [] {
        QFile log(basFuncs::LogFilePath());
        // Counts the phrase in the log file. A log that cannot be opened counts as 0.
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("may not have reached the disk") : qsizetype(0);
    };
    qint32 handle = 21;
    const auto incomingCall = [&] {
        auto call = queued(handle++, "0301234", "555");
        EXPECT_TRUE(roads->IncomingCall(call));
        letBoxesShow();
    };
    // Declared before the failing sync is set, so its destructor also undoes that sync.
    const LogOnSyncsPutBack logOn;
    db::LogSyncer::setSyncFunction(&failedSync);
    // Two failed syncs: both are logged, but only the first is reported, and both calls are still
    // told and saved.
    incomingCall();
    incomingCall();
    EXPECT_EQ(logged(), 2);
    ASSERT_THAT(reports, SizeIs(1));
    EXPECT_TRUE(reports[0].err->description.contains("may not have reached the disk"));
    // The calls were told all the same: the rows are there, only the disk may not have them.
    EXPECT_THAT(fake.journalOf("evtIncomingCall"), SizeIs(2));
    EXPECT_THAT(rows(), SizeIs(2));

    // Once a sync goes through again, the next failure is reported anew.
    db::LogSyncer::setSyncFunction(nullptr);
    // A successful sync resets the once-per-run report, so the next failure gives a third log line
    // and a second report.
    incomingCall();
    db::LogSyncer::setSyncFunction(&failedSync);
    incomingCall();
    EXPECT_EQ(logged(), 3);
    EXPECT_THAT(reports, SizeIs(2));
}

// Fails as fdatasync does when the disk has no room, returning -1 with errno set to ENOSPC.
int syncFindsNoRoom(int)
{
    errno = ENOSPC;
    return -1;
}

// A sync that finds no room is a full disk, said in words: which disk, what it means for the calls stored, and what
// to do; no error number and no engine text.
TEST_F(RoadTest, ARowThatMayNotBeOnDiskForAFullDiskSaysSoInWords)
{
    const LogOnSyncsPutBack logOn;
    // A sync that goes through first: whatever failed before, the next failure is said anew.
    auto first = queued(21, "0301234", "555");
    EXPECT_TRUE(roads->IncomingCall(first));
    letBoxesShow();
    ASSERT_THAT(reports, IsEmpty());
    db::LogSyncer::setSyncFunction(&syncFindsNoRoom);
    auto second = queued(22, "0301235", "555");
    EXPECT_TRUE(roads->IncomingCall(second));
    letBoxesShow();
    EXPECT_THAT(rows(), SizeIs(2));
    ASSERT_THAT(reports, SizeIs(1));
    // A full disk is reported as a context text without an error, so no error number or database
    // text is shown.
    EXPECT_FALSE(reports[0].err.has_value()) << "a warning, not a fault of the program";
    const QString said = reports[0].context;
    // chopped(1) drops the last character of dataDir, which the message leaves out.
    // toNativeSeparators gives the path as the platform writes it.
    EXPECT_TRUE(said.startsWith("The disk that holds Calindo's data (" +
                                QDir::toNativeSeparators(home.dataDir().chopped(1)) + ") is full."))
        << said.toStdString();
    EXPECT_TRUE(said.contains("Calls stored just now may not have reached the disk")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("Free some space on that disk.")) << said.toStdString();
    QFile log(basFuncs::LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log gets one plain line for the full disk.
    EXPECT_EQ(log.readAll().count("saved calls may not have reached the disk: the disk that holds it is full."), 1);

    // Room again: the next failure, of whatever kind, is said anew.
    db::LogSyncer::setSyncFunction(nullptr);
    auto third = queued(23, "0301236", "555");
    EXPECT_TRUE(roads->IncomingCall(third));
    letBoxesShow();
    // The third sync goes through, so no new report appears, and the count stays at the one report
    // from the full disk.
    EXPECT_THAT(reports, SizeIs(1));
}

// On the outgoing road, blanks, brackets and hyphens are dropped from the called number: "+4 (9)
// 1-2" becomes "+4912". The caller is named from the subscriber-number names by its own number.
TEST_F(RoadTest, OutgoingRoadNamesTheCallerByItsSubscriberNumber)
{
    fake.msnNames.insert("555", "Office");
    auto call = queued(8, "555", "+4 (9) 1-2");
    call->Outgoing = true;
    EXPECT_TRUE(roads->OutgoingCall(call));
    EXPECT_EQ(call->CalledID(), "+4912");
    EXPECT_EQ(call->OriginalCalledID, "+4 (9) 1-2");
    EXPECT_EQ(call->CallerName, "Office");
    EXPECT_THAT(fake.logOf("Outgoing call:"), ElementsAre("[8] Outgoing call: 555 called: +4912"));

    // With no own number, the caller is named after the device and the log line shows "(unknown)".
    auto anonymous = queued(9, "", "123");
    EXPECT_TRUE(roads->OutgoingCall(anonymous));
    EXPECT_EQ(anonymous->CallerName, "ISDN 1");
    // A call without an own number says so in its log line, which keeps one blank between its words.
    EXPECT_THAT(fake.logOf("Outgoing call:"),
                ElementsAre("[8] Outgoing call: 555 called: +4912", "[9] Outgoing call: (unknown) called: 123"));
}

// A number the line did not give is no number after the prefixes either: on both roads it stays empty, and an
// outgoing call without its own number is still named after the device.
TEST_F(RoadTest, PrefixesLeaveAnEmptyNumberEmpty)
{
    // Prepends are set on both sides, but an empty number stays empty on both roads; only numbers
    // the line gave get a prefix.
    device->PrependIncoming = "0";
    device->PrependCalled = "+49";
    auto outgoing = queued(10, "", "0301234");
    outgoing->Outgoing = true;
    EXPECT_TRUE(roads->OutgoingCall(outgoing));
    EXPECT_EQ(outgoing->CallerID(), "");
    EXPECT_EQ(outgoing->CalledID(), "+490301234");
    EXPECT_EQ(outgoing->CallerName, "ISDN 1");
    EXPECT_THAT(fake.logOf("Outgoing call:"), ElementsAre("[10] Outgoing call: (unknown) called: +490301234"));

    auto withheld = queued(11, "", "");
    EXPECT_TRUE(roads->IncomingCall(withheld));
    EXPECT_EQ(withheld->CallerID(), "");
    EXPECT_EQ(withheld->CalledID(), "");

    auto known = queued(12, "1234", "555");
    EXPECT_TRUE(roads->IncomingCall(known));
    EXPECT_EQ(known->CallerID(), "01234");
    EXPECT_EQ(known->CalledID(), "+49555");
}

// A plug-in call with identifier 0 is queued beside call 12 rather than replacing it. Its log line
// carries -1 as its number.
TEST_F(RoadTest, ZeroIdentifierNeverReplacesACallInProgress)
{
    fake.addConnectionPlugin("Test.Connection");
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 12, "0301111", "", "", "", "555", "");
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 0, "0302222", "", "", "", "556", "");
    EXPECT_EQ(fake.queue.Count(), 2);
    EXPECT_TRUE(fake.queue.Item(12)->IsConnected());
    EXPECT_EQ(fake.queue.Item(12)->CallerID(), "0301111");

    // The end reported with 0 ends the call reported with 0, and it leaves the queue.
    plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", 0);
    EXPECT_THAT(fake.logOf("Disconnected"), ElementsAre("[-1] Disconnected call from 0302222. Callee: 556"));
    EXPECT_EQ(fake.queue.Count(), 1);
    EXPECT_TRUE(fake.queue.Item(12)->IsConnected());
}

// A line call and a plug-in call may share identifier 12. Both stay queued, and the plug-in's
// events reach only the plug-in's own call.
TEST_F(RoadTest, APluginCallNeverReplacesALineCallWithItsIdentifier)
{
    fake.addConnectionPlugin("Test.Connection");
    queued(12, "0301111", "555");
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 12, "0302222", "", "", "", "556", "");
    EXPECT_EQ(fake.queue.Count(), 2);
    EXPECT_EQ(fake.queue.Item(12)->CallerID(), "0301111");
    EXPECT_EQ(fake.queue.Item(12)->lDeviceID, kLine);

    // The plug-in's answer and end reach its own call, never the line's.
    plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", 12);
    EXPECT_FALSE(fake.queue.Item(12)->Answered());
    plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", 12);
    EXPECT_THAT(fake.logOf("Disconnected"), ElementsAre("[-1] Disconnected call from 0302222. Callee: 556"));
    EXPECT_EQ(fake.queue.Count(), 1);
    EXPECT_TRUE(fake.queue.Item(12)->IsConnected());
}

// Twenty full calls leave an empty queue and 20 disconnect lines. A disconnect for identifier 999
// adds neither a call nor a line.
TEST_F(RoadTest, PluginCallsLeaveTheQueueWhenTheyEnd)
{
    fake.addConnectionPlugin("Test.Connection");
    for (qint32 id = 1; id <= 20; ++id) {
        plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", id, "0301234", "", "", "", "555", "");
        plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", id);
        plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", id);
    }
    EXPECT_EQ(fake.queue.Count(), 0);
    // A disconnect for a call never reported leaves nothing behind either.
    plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", 999);
    EXPECT_EQ(fake.queue.Count(), 0);
    EXPECT_THAT(fake.logOf("Disconnected"), SizeIs(20));
}

// Fifty answers and one end for unknown identifiers give 51 log lines and nothing else: no row, no
// queued call, no event, no plug-in call.
TEST_F(RoadTest, FollowUpsForCallsNeverReportedAreLoggedAndIgnored)
{
    fake.addConnectionPlugin("Test.Connection");
    auto* plugin = fake.addNotificationPlugin("Test.Notify", true);
    // A server sending answers and ends for identifiers it never announced, as a flood would.
    for (qint32 id = 1; id <= 50; ++id)
        plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", id);
    plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", 51);
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_EQ(fake.queue.Count(), 0);
    EXPECT_THAT(fake.journalOf("evt"), IsEmpty());
    EXPECT_THAT(plugin->heard, IsEmpty());
    EXPECT_THAT(fake.logOf("never reported"), SizeIs(51));
    EXPECT_THAT(fake.logOf("[7] "), ElementsAre("[7] Test.Connection reported an answer for a call it never reported; "
                                                "ignored"));

    // A call that was reported is still answered and ended.
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 60, "0301234", "Ann", "", "", "555", "");
    plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", 60);
    plugins->mobjConnectionEventObject_evtCallDisconnected("Test.Connection", 60);
    ASSERT_THAT(rows(), SizeIs(1));
    EXPECT_EQ(rows().first().value("CallerID").toString(), "0301234");
    EXPECT_EQ(rows().first().value("Answered").toInt(), 1);
    // The reported call adds no "never reported" line, so the count stays at 51.
    EXPECT_THAT(fake.logOf("never reported"), SizeIs(51));
}

// The answered line encloses the caller name and number in isolate marks. Only the ticked plug-in
// hears both the incoming call and its answer.
TEST_F(RoadTest, AnsweredPluginCallTellsTheTickedNotificationPlugins)
{
    fake.addConnectionPlugin("Test.Connection");
    auto* ticked = fake.addNotificationPlugin("Test.Ticked", true);
    auto* unticked = fake.addNotificationPlugin("Test.Unticked", false);
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 3, "0301234", "Smith", "", "", "555", "");
    plugins->mobjConnectionEventObject_evtCallAnswered("Test.Connection", 3);
    EXPECT_THAT(fake.logOf("answered"),
                ElementsAre("[3] Call was answered from \u2068Smith\u2069 (\u20680301234\u2069). Callee: 555"));
    EXPECT_THAT(ticked->heard, ElementsAre("OnIncomingCall(3)", "OnCallAnswered(3)"));
    EXPECT_THAT(unticked->heard, IsEmpty());
}

TEST_F(RoadTest, LinkEventsStopAndRestoreTheMonitor)
{
    // The link loss is ignored while the monitor is not active. Once active, a loss and a
    // reconnect give linkLost and then linkUp.
    plugins->mobjConnectionEventObject_evtDisconnected("Test.Connection");
    EXPECT_THAT(fake.journalOf("link"), IsEmpty());
    fake.active = true;
    plugins->mobjConnectionEventObject_evtDisconnected("Test.Connection");
    plugins->mobjConnectionEventObject_evtConnected("Test.Connection");
    EXPECT_THAT(fake.journalOf("link"), ElementsAre("linkLost", "linkUp"));
}

// If the connection plug-in cannot reject, the Reject action goes to the notification plug-ins. If
// it can, the connection rejects call 4 and the action text, passed by reference, is emptied.
TEST_F(RoadTest, RejectOfAPluginCallThatCannotBeRejectedGoesToThePlugins)
{
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    auto* plugin = fake.addNotificationPlugin("Test.Notify", true);
    plugin->actions = "Reject|Mail";
    plugins->mobjConnectionEventObject_evtIncomingCall("Test.Connection", 4, "0301234", "", "", "", "555", "");
    QString action = "Reject";
    roads->RaiseNotificationAction(action);
    EXPECT_THAT(connection->calls, IsEmpty());
    EXPECT_THAT(plugin->heard, ElementsAre("OnIncomingCall(4)", "ExecuteAction(Reject)"));

    connection->canReject = true;
    roads->RaiseNotificationAction(action);
    EXPECT_THAT(connection->calls, ElementsAre("RejectCall(4)"));
    EXPECT_TRUE(action.isEmpty());
}

// The caller owns the CallInfo handed back. An identifier not yet queued still gives a CallInfo
// with that identifier, and the queue then holds two calls.
TEST_F(RoadTest, GetCallByIdCopiesTheQueuedCall)
{
    auto call = queued(15, "0301234", "555");
    call->CallerName = "Miller";
    std::unique_ptr<CallInfo> info(roads->GetCallByID(15));
    EXPECT_EQ(info->CallID(), "15");
    EXPECT_EQ(info->CallerName(), "Miller");
    EXPECT_TRUE(info->IsConnected());
    std::unique_ptr<CallInfo> unknown(roads->GetCallByID(16));
    EXPECT_EQ(unknown->CallID(), "16");
    EXPECT_EQ(fake.queue.Count(), 2);
}

// On the line, "0049 (30) 123" is stored as 030123: blanks and brackets go, 0049 is cut, and 0 is
// prepended. Through the plug-in, only the formatting characters go.
TEST_F(RoadTest, StartCallDialsOnTheChosenDevice)
{
    fake.stored["ISDN 1"].CutOutgoing = "0049";
    fake.stored["ISDN 1"].PrependOutgoing = "0";
    fake.outgoingDevice = kLine;
    EXPECT_TRUE(roads->StartCall("0049 (30) 123"));
    EXPECT_THAT(fake.journalOf("TapiLineDial"), ElementsAre("TapiLineDial(2,030123,0,4/1/1)"));
    EXPECT_THAT(fake.log, ElementsAre("Starting outgoing call on device 2=ISDN 1: 030123"));

    auto* connection = fake.addConnectionPlugin("Test.Connection");
    fake.outgoingDevice = 1001;
    EXPECT_TRUE(roads->StartCall("+49 (30) 1234-5"));
    EXPECT_THAT(connection->calls, ElementsAre("StartCall(1,+493012345)"));

    // With no outgoing device chosen, nothing is dialled and one report is made.
    fake.outgoingDevice.reset();
    EXPECT_FALSE(roads->StartCall("123"));
    EXPECT_THAT(reports, SizeIs(1));
}

// A text without a digit (a script's or a client's mistake) dials nothing, on a line or through a plug-in, and puts
// no box on the user's screen; the log says why no call started.
TEST_F(RoadTest, StartCallWithoutDigitsDialsNothingAndShowsNoBox)
{
    // Every text is tried on the line and through the plug-in. Each gives one log line naming the
    // text and returns false, with no dial, plug-in call or report.
    auto* connection = fake.addConnectionPlugin("Test.Connection");
    const char* texts[] = {"abc", "", "+", " - / ", "*#"};
    for (const qint32 device : {kLine, 1001}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(text) + " on " + std::to_string(device));
            fake.outgoingDevice = device;
            fake.log.clear();
            EXPECT_FALSE(roads->StartCall(text));
            EXPECT_THAT(fake.log, ElementsAre(QString("No call started: \"%1\" holds no digits to dial").arg(text)));
        }
    }
    EXPECT_THAT(fake.journalOf("TapiLineDial"), IsEmpty());
    EXPECT_THAT(connection->calls, IsEmpty());
    EXPECT_THAT(reports, IsEmpty());
}

// A call of the line dialling, ringing back or talking would take the number as digits sent into it: the dial is
// refused before the line is asked, in words, with what to do. Other states go to the line, which answers itself.
TEST_F(RoadTest, StartCallWithACallInProgressOnTheLineIsRefused)
{
    struct Case
    {
        const char* state; // the current call's state as the control reports it; empty: no call
        bool refused;
    };
    // Only the four states marked refused stop the dial. An empty state and the other states go on
    // to the line.
    const Case cases[] = {{"", false},  {"1", false}, {"2", false},  {"8", false}, {"1024", false},
                          {"16", true}, {"32", true}, {"256", true}, {"512", true}};
    fake.outgoingDevice = kLine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        fake.infos.insert(QStringLiteral("%1/0/1").arg(kLine), c.state);
        // The journal and the reports are cleared per case, so each count covers one state only.
        fake.journal.clear();
        reports.clear();
        EXPECT_EQ(roads->StartCall("030123"), !c.refused);
        if (c.refused) {
            EXPECT_THAT(fake.journalOf("TapiLineDial"), IsEmpty());
            ASSERT_THAT(reports, SizeIs(1));
            EXPECT_EQ(reports[0].context, "The call to 030123 on ISDN 1 did not start: the line still has a call in "
                                          "progress. End the call on the line first, then start the call again.");
            EXPECT_FALSE(reports[0].restartHint);
        } else {
            EXPECT_THAT(fake.journalOf("TapiLineDial"), SizeIs(1));
            EXPECT_THAT(reports, IsEmpty());
        }
    }
}

// The answer timer answers the simulated call. When fake.server is set, the notification plug-in
// is not told of the answer. The close timer ends the call and empties the queue; the disconnect
// is told in both runs.
TEST_F(RoadTest, SimulatedAnswerGoesToClientsOrToPlugins)
{
    auto* plugin = fake.addNotificationPlugin("Test.Notify", true);
    QTimer answer, close;
    answer.setInterval(3000);
    close.setInterval(10000);
    CallSimulatorTimers timers(*roads, *plugins, &answer, &close);

    for (const bool server : {true, false}) {
        SCOPED_TRACE(server);
        plugin->heard.clear();
        fake.server = server;
        auto call = queued(server ? 21 : 22, "0301234", "555");
        timers.startSimulatedCall(call->CallID);
        EXPECT_TRUE(answer.isActive());
        timers.tmrAnswerSimulCall_Timer();
        EXPECT_TRUE(close.isActive());
        EXPECT_TRUE(call->Answered());
        EXPECT_EQ(plugin->heard.size(), server ? 0 : 1);
        timers.tmrCloseSimulCall_Timer();
        EXPECT_EQ(fake.queue.Count(), 0);
    }
    EXPECT_THAT(fake.journalOf("evtCallDisconnected"), SizeIs(2));
}

TEST_F(RoadTest, NewSimulationEndsTheRunningOneFirst)
{
    // Intervals are left as they are, because the test fires the timers' handlers itself.
    QTimer answer, close;
    CallSimulatorTimers timers(*roads, *plugins, &answer, &close);
    queued(31, "0301111", "555");
    timers.startSimulatedCall("31");
    timers.tmrAnswerSimulCall_Timer();
    queued(32, "0302222", "555");
    // Starting call 32 after 31 was answered ends 31 first. The close timer's Tag then names 32.
    timers.startSimulatedCall("32");
    EXPECT_THAT(fake.logOf("Disconnected"), ElementsAre("[31] Disconnected call from 0301111. Callee: 555"));
    EXPECT_EQ(fake.queue.Count(), 1);
    EXPECT_EQ(close.property("Tag").toString(), "32");
}

TEST(TapiEventLogTest, LinesOnlyWithDebug)
{
    QStringList lines;
    TapiEventLog events([&lines](const QString& line) { lines << line; });
    // With the first flag off, even a ringing event writes nothing.
    basFuncs::logFlags() = basFuncs::LogFlags{false, true};
    events.Telwick1_OnRinging(1, 2, 3);
    EXPECT_THAT(lines, IsEmpty());

    basFuncs::logFlags() = basFuncs::LogFlags{true, false};
    events.Telwick1_OnTapiMessage(1, 0, "SUCCESS", "TapiLineOpen", 0);
    events.Telwick1_OnTapiMessage(1, 0, "success", "TapiLineOpen", 0);
    events.Telwick1_OnTapiMessage(1, 9, "LINEERR_X", "TapiLineDrop", -5);
    events.Telwick1_OnChargeInfo(1, 0, 7, "1.20");
    events.Telwick1_OnPhoneRing(3, 1);
    events.Telwick1_OnMediaMonitoring(1, 2, 3);
    events.Telwick1_OnLineRequest(1, 2, "0301234", "app", "party", "comment");
    // Flags are reset before the check, so a failed expectation cannot leave them set for later
    // tests.
    basFuncs::logFlags() = basFuncs::LogFlags{};
    // Of the seven events, five lines result: the two TapiLineOpen messages give one line,
    // OnMediaMonitoring gives none, and the line request's comment is not written.
    EXPECT_THAT(lines,
                ElementsAre("OnTapiMessage device : 1 fromproc: TapiLineOpen errnumber: 0 message: success",
                            "[9] OnTapiMessage device : 1 fromproc: TapiLineDrop errnumber: -5 message: LINEERR_X",
                            "[0] OnChargeInfo device: 1 chargeinfo: 1.20", "OnPhoneRing device: 3 ringmode: 1",
                            "OnLineRequest device: 1 requestmode: 2 destaddress: 0301234 appname: app "
                            "calledparty: party"));
}

} // namespace
