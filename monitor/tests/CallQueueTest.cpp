/*
 * Exercises colCalls, the queue of calls in progress, under a clock pinned by callclock::Override
 * so that start times and ages compare exactly. The fixture's override lasts as long as the
 * fixture. queue() adds a second, shorter override only while Item creates the call, so CallStart
 * lands `age` seconds before now. It then sets the reported numbers that Find compares. The tests
 * cover lookup-or-create by identifier, repeat recognition, the aliases Find leaves, removal, and
 * the bound of kMaxCalls with its logging.
 */
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/colCalls.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class CallQueue : public ::testing::Test
{
protected:
    // A queued call with its reported numbers, queued `age` seconds before now.
    colCalls::CallPtr queue(qint32 id, const QString& caller, const QString& called, int age)
    {
        colCalls::CallPtr call;
        {
            // Scoped to the creation alone, so only Item sees the earlier time; the numbers are
            // set after the scope ends.
            callclock::Override at([&] { return now.addSecs(-age); });
            call = calls.Item(id);
        }
        call->OriginalCallerID = caller;
        call->OriginalCalledID = called;
        return call;
    }

    QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
    // Declared after `now`, which the lambda reads on each call, and before `calls`, so the queue
    // is built and used with this clock in place.
    callclock::Override clock{[this] { return now; }};
    colCalls calls;
};

TEST_F(CallQueue, ItemQueuesUnknownIdentifiers)
{
    // On an empty queue, 0 creates a call whose identifier is "0". On a non-empty queue, 0 gives
    // the first queued call, as the removal test shows.
    const auto first = calls.Item(0);
    EXPECT_EQ(first->CallID, "0");
    EXPECT_EQ(first->CallStart, now);
    EXPECT_EQ(calls.Count(), 1);
    const auto second = calls.Item(1234);
    EXPECT_EQ(second->CallID, "1234");
    EXPECT_EQ(calls.Count(), 2);
    EXPECT_EQ(calls.Item(1234), second);
    EXPECT_EQ(calls.Item(0), first);
    EXPECT_EQ(calls.Count(), 2);
    // Unlike Item, Add refuses an identifier that is already queued.
    EXPECT_THROW(calls.Add(1234), std::logic_error);

    QStringList order;
    // Iteration follows the order in which calls were queued.
    for (const auto& call : calls)
        order.append(call->CallID);
    EXPECT_EQ(order, (QStringList{"0", "1234"}));
}

TEST_F(CallQueue, FindRecognisesRepeatsWithinTenSeconds)
{
    struct Case
    {
        const char* name;
        QString queuedCaller; // as the first report gave it
        QString caller;       // as the repeated report gives it
        QString called;
        int age;
        bool matches;
    };
    // The window is strictly under ten seconds: 9 matches, 10 does not. A withheld caller or a
    // missing called number never matches, and numbers compare case-sensitively.
    const Case cases[] = {
        {"same numbers 9 s ago", "030111", "030111", "4711", 9, true},
        {"same numbers exactly 10 s ago", "030111", "030111", "4711", 10, false},
        {"withheld caller", "", "", "4711", 1, false},
        {"no called number", "030111", "030111", "", 1, false},
        {"other caller", "030112", "030111", "4711", 1, false},
        {"letter case differs", "030111a", "030111A", "4711", 1, false},
    };
    for (const Case& c : cases) {
        // Remove(0) takes the first call, so each case starts from one queued call.
        while (calls.Count() > 0)
            calls.Remove(0);
        queue(1, c.queuedCaller, c.called, c.age);
        const auto found = calls.Find(c.caller, c.called, 2);
        EXPECT_EQ(found != nullptr, c.matches) << c.name;
        if (found) {
            EXPECT_EQ(found->CallID, "1") << c.name;
        }
    }
}

TEST_F(CallQueue, AliasReachesTheFirstCallAndLeavesWithItsIdentifier)
{
    const auto first = queue(1, "030111", "4711", 2);
    // A Find that recognises a repeat makes the repeat's identifier, 2, an alias of call 1, so
    // Item(2) adds nothing.
    ASSERT_EQ(calls.Find("030111", "4711", 2), first);
    EXPECT_EQ(calls.Item(2), first);
    EXPECT_EQ(calls.Count(), 1);

    calls.Remove(2);
    EXPECT_EQ(calls.Count(), 1);
    EXPECT_EQ(calls.Item(1), first);
    // The alias went with its identifier: 2 is now a call of its own.
    const auto own = calls.Item(2);
    EXPECT_NE(own, first);
    EXPECT_EQ(own->CallID, "2");
    EXPECT_EQ(calls.Count(), 2);
}

TEST_F(CallQueue, ThirdReportIsRecognisedButGetsNoAlias)
{
    const auto first = queue(1, "030111", "4711", 2);
    ASSERT_EQ(calls.Find("030111", "4711", 2), first);
    // The call already has an alias, so identifier 3 gets none and Item(3) queues a blank call.
    ASSERT_EQ(calls.Find("030111", "4711", 3), first);
    const auto third = calls.Item(3);
    EXPECT_NE(third, first);
    EXPECT_EQ(third->CallID, "3");
    EXPECT_TRUE(third->OriginalCallerID.isEmpty());
    EXPECT_EQ(calls.Count(), 2);
}

TEST_F(CallQueue, AliasOfARemovedCallGivesANewCall)
{
    const auto first = queue(1, "030111", "4711", 2);
    ASSERT_EQ(calls.Find("030111", "4711", 2), first);
    // Removing the call takes its alias along, so identifier 2 no longer reaches it.
    calls.Remove(1);
    EXPECT_EQ(calls.Count(), 0);
    const auto replacement = calls.Item(2);
    EXPECT_NE(replacement, first);
    EXPECT_EQ(replacement->CallID, "2");
}

TEST_F(CallQueue, RemoveIgnoresWhatIsNotQueuedAndZeroTakesTheFirst)
{
    // Unknown identifiers, and 0 on an empty queue, are ignored.
    calls.Remove(99);
    calls.Remove(0);
    EXPECT_EQ(calls.Count(), 0);
    calls.Item(5);
    calls.Item(6);
    calls.Remove(99);
    EXPECT_EQ(calls.Count(), 2);
    calls.Remove(0);
    ASSERT_EQ(calls.Count(), 1);
    EXPECT_EQ(calls.Item(0)->CallID, "6");
    // Emptying the queue as the main window's unload does.
    while (calls.Count() > 0) {
        calls.Item(0);
        calls.Remove(0);
    }
    EXPECT_EQ(calls.Count(), 0);
}

TEST(CallQueueBound, CallsThatNeverEndAreFollowedUpToTheBoundAndTheOldestGoesWithItsPopup)
{
    TempHome home;
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    basFuncs::LoadLogFlags();
    colCalls calls;
    const int bound = colCalls::kMaxCalls;
    for (int id = 1; id <= bound; ++id)
        calls.Item(id);
    ASSERT_EQ(calls.Count(), bound);
    const auto oldest = calls.Item(1);
    auto* popup = new QWidget;
    popup->show();
    oldest->frmNotification = popup;
    // A repeated report gave the oldest call an alias, which goes with it.
    oldest->OriginalCallerID = "030111";
    oldest->OriginalCalledID = "4711";
    ASSERT_EQ(calls.Find("030111", "4711", 77), oldest);

    // Two calls above the bound push out ids 1 and 2, so the queue now starts at 3. The oldest
    // call's popup is hidden as it goes.
    calls.Item(bound + 1);
    calls.Item(bound + 2);
    EXPECT_EQ(calls.Count(), bound);
    QStringList ids;
    for (const auto& call : calls)
        ids << call->CallID;
    EXPECT_EQ(ids.first(), "3");
    EXPECT_EQ(ids.last(), QString::number(bound + 2));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(oldest->Showing());

    const auto logText = [] {
        QFile log(basFuncs::LogFilePath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    const QString text = logText();
    EXPECT_TRUE(
        text.contains(QStringLiteral("[1] %1 calls are in progress: the oldest is no longer followed").arg(bound)))
        << text.toStdString();
    EXPECT_TRUE(text.contains("[2] ")) << text.toStdString();
    // Alias 77 left with the oldest call, so 77 now queues a call of its own.
    EXPECT_NE(calls.Item(77), oldest);

    // A flood goes on: a few lines, then one that sums up the rest when the while is over.
    calls.setDropLogWhileMs(200);
    // Ids bound+3 to bound+40 push out 38 more calls, 40 in all. The summary counts 35, the rest
    // are the kLines single lines counted below.
    for (int id = bound + 3; id <= bound + 40; ++id)
        calls.Item(id);
    const QString summed = QStringLiteral("35 more calls were no longer followed: %1 calls are in progress").arg(bound);
    // The summary is written only once the 200 ms while has passed, so the event loop must run
    // until it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logText().contains(summed); }, 30000)) << logText().toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("calls are in progress: the oldest is no longer followed")),
              OftenLog::kLines);
    // Logging is switched off again so later tests start without it.
    basCalindo::SaveRegSetting(QString(), "Log", "0");
    basFuncs::LoadLogFlags();
    delete popup;
}

} // namespace
