// Reply policies, fault injection, the journal and result names.

#include "platform/tapi/tests/TapiTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gmock/gmock.h>
#include <set>

using namespace tapi;
using ::testing::ElementsAre;

namespace {

class ProviderTest : public TapiTest
{
protected:
    HCALL offered()
    {
        sim().offerCall(0, offerFrom("1"));
        for (const TapiMsg& m : take())
            if (m.message == LINE_APPNEWCALL)
                return static_cast<HCALL>(m.p2);
        return 0;
    }
    size_t replies() const
    {
        size_t n = 0;
        for (const TapiMsg& m : received)
            n += m.message == LINE_REPLY ? 1 : 0;
        return n;
    }
};

TEST_F(ProviderTest, ManualPolicyHoldsTheReplyAndTheOutputsUntilCompleted)
{
    init();
    const HLINE line = open(0);
    take();
    sim().setReplyPolicy(TapiReplyPolicy::Manual);
    HCALL call = 0;
    const LONG request = lineMakeCall(line, &call, "1", 0, nullptr);
    ASSERT_GT(request, 0);
    // Under Manual nothing is sent, and the call handle is not written, until the request
    // completes.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(call, 0u) << "the handle is written when the request completes";
    EXPECT_THAT(sim().pendingRequests(), ElementsAre(request));
    ASSERT_TRUE(sim().completeRequest(request));
    EXPECT_NE(call, 0u);
    EXPECT_THAT(names(take()),
                ElementsAre("REPLY", "CALLSTATE DIALTONE", "CALLINFO", "CALLSTATE PROCEEDING", "CALLSTATE RINGBACK"));
    // A completed request is no longer pending, so it cannot be completed twice.
    EXPECT_FALSE(sim().completeRequest(request));
}

TEST_F(ProviderTest, ManualRequestCanFailWithAnError)
{
    init();
    open(0);
    take();
    const HCALL call = offered();
    // Only lineAnswer is switched to Manual. Every other function keeps its current policy.
    sim().setReplyPolicy("lineAnswer", TapiReplyPolicy::Manual);
    const LONG request = lineAnswer(call, nullptr, 0);
    ASSERT_GT(request, 0);
    ASSERT_TRUE(sim().completeRequest(request, LINEERR_OPERATIONFAILED));
    const auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REPLY"));
    EXPECT_EQ(static_cast<LONG>(msgs[0].p2), LINEERR_OPERATIONFAILED);
    // The offered call is call 1 in the simulator. The failed answer leaves it offering.
    EXPECT_EQ(sim().call(1)->state, LINECALLSTATE_OFFERING) << "a failed request changes nothing";
}

TEST_F(ProviderTest, NeverPolicyNeverReplies)
{
    init();
    open(0);
    take();
    const HCALL call = offered();
    sim().setReplyPolicy(TapiReplyPolicy::Never);
    ASSERT_GT(lineAccept(call, nullptr, 0), 0);
    take();
    EXPECT_EQ(replies(), 0u);
    // Under Never the request stays pending for good.
    EXPECT_EQ(sim().pendingRequests().size(), 1);
}

TEST_F(ProviderTest, DelayedPolicyRepliesFromTheEventLoopLater)
{
    init();
    open(0);
    take();
    const HCALL call = offered();
    // Replies come about 30 ms after the request, from a timer.
    sim().setReplyPolicy(TapiReplyPolicy::Delayed, 30);
    ASSERT_GT(lineAccept(call, nullptr, 0), 0);
    take();
    EXPECT_EQ(replies(), 0u) << "posted events alone do not fire the timer";
    // qWaitFor keeps the event loop running until the condition holds or its timeout passes, and
    // pump() delivers any callbacks queued by the timer.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        pump();
        return replies() == 1;
    }));
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE ACCEPTED"));
}

TEST_F(ProviderTest, RequestIdsArePositiveAndDistinct)
{
    init();
    open(0);
    take();
    const HCALL call = offered();
    // Never keeps every request pending, so the 50 IDs below are all live at once and must all be
    // distinct.
    sim().setReplyPolicy(TapiReplyPolicy::Never);
    std::set<LONG> ids;
    for (int i = 0; i < 50; ++i) {
        const LONG r = lineAccept(call, nullptr, 0);
        ASSERT_GT(r, 0);
        ids.insert(r);
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST_F(ProviderTest, SynchronousFaultsFailTheFunctionWithoutEffect)
{
    init();
    sim().failNext("lineOpen", LINEERR_RESOURCEUNAVAIL, 1, 1);
    HLINE line = 0;
    EXPECT_EQ(lineOpen(app, 0, &line, 0x00030001, 0, 0, LINECALLPRIVILEGE_MONITOR, 4, nullptr), 0)
        << "the fault is for line 1";
    EXPECT_EQ(lineOpen(app, 1, &line, 0x00030001, 0, 1, LINECALLPRIVILEGE_MONITOR, 4, nullptr),
              LINEERR_RESOURCEUNAVAIL);
    EXPECT_EQ(sim().openCount(1), 0);
    EXPECT_EQ(lineOpen(app, 1, &line, 0x00030001, 0, 1, LINECALLPRIVILEGE_MONITOR, 4, nullptr), 0)
        << "failNext fails once";

    // failAlways fails every device, and keeps failing until clearFaults(). A failed query writes
    // nothing into caps.
    sim().failAlways("lineGetDevCaps", LINEERR_OPERATIONFAILED);
    LINEDEVCAPS caps;
    caps.dwTotalSize = 3317;
    EXPECT_EQ(lineGetDevCaps(app, 0, 0x00030001, 0, &caps), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(lineGetDevCaps(app, 1, 0x00030001, 0, &caps), LINEERR_OPERATIONFAILED);
    EXPECT_TRUE(caps.lineName.isEmpty());
    sim().clearFaults();
    EXPECT_EQ(lineGetDevCaps(app, 1, 0x00030001, 0, &caps), 0);

    sim().failNext("lineInitializeEx", LINEERR_NOMEM);
    HLINEAPP other = 0;
    DWORD devices = 9, version = 0x00030001;
    EXPECT_EQ(lineInitializeEx(
                  &other, nullptr, [](DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, "x", &devices,
                  &version, nullptr),
              LINEERR_NOMEM);
    // A failed initialisation leaves the output handle unwritten.
    EXPECT_EQ(other, 0u);
}

TEST_F(ProviderTest, ReplyFaultsFailTheRequestInItsReply)
{
    init();
    const HLINE line = open(0);
    take();
    // The call itself succeeds with a request ID, and the fault is delivered in that request's
    // reply instead.
    sim().failReply("lineMakeCall", LINEERR_CALLUNAVAIL);
    HCALL call = 0;
    const LONG request = lineMakeCall(line, &call, "1", 0, nullptr);
    ASSERT_GT(request, 0);
    const auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REPLY"));
    EXPECT_EQ(msgs[0].p1, static_cast<DWORD_PTR>(request));
    EXPECT_EQ(static_cast<LONG>(msgs[0].p2), LINEERR_CALLUNAVAIL);
    EXPECT_EQ(call, 0u);
    // A failed reply writes no handle and creates no call.
    EXPECT_TRUE(sim().calls().isEmpty());
}

TEST_F(ProviderTest, JournalRecordsEveryCallWithItsArgumentsAndResult)
{
    init();
    const HLINE line = open(0);
    // Cleared after open(), so the journal holds exactly the two calls below.
    sim().clearJournal();
    HCALL call = 0;
    const LONG request = lineMakeCall(line, &call, "0301234567", 0, nullptr);
    EXPECT_EQ(lineClose(0), LINEERR_INVALLINEHANDLE);
    const auto& journal = sim().journal();
    ASSERT_EQ(journal.size(), 2);
    EXPECT_EQ(journal[0].function, "lineMakeCall");
    // Arguments are kept as ordered name-value pairs, in parameter order, so args[0] is the first
    // parameter.
    ASSERT_EQ(journal[0].args.size(), 5);
    EXPECT_EQ(journal[0].args[0].first, "hLine");
    EXPECT_EQ(journal[0].arg("hLine").toUInt(), line);
    EXPECT_EQ(journal[0].arg("lpszDestAddress").toString(), "0301234567");
    // A null pointer argument is recorded as the text "NULL".
    EXPECT_EQ(journal[0].arg("lpCallParams").toString(), "NULL");
    // For an asynchronous function the recorded result is the request ID it returned.
    EXPECT_EQ(journal[0].result, request);
    EXPECT_EQ(journal[1].function, "lineClose");
    EXPECT_EQ(journal[1].result, LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(sim().journalOf("lineClose").size(), 1);
    EXPECT_TRUE(journal[1].toString().startsWith("lineClose(hLine=0) = "));
}

// A program that runs for weeks, or a client asking for the device list in a loop, must not grow the
// journal without end: the oldest entries go, and results still reach the entries they belong to.
TEST_F(ProviderTest, JournalKeepsOnlyTheLatestEntries)
{
    init();
    const HLINE line = open(0);
    // Ten calls plus one close make eleven entries. Only the last three are kept: the calls to "8"
    // and "9", and the close.
    sim().setJournalLimit(3);
    for (int i = 0; i < 10; ++i) {
        HCALL call = 0;
        lineMakeCall(line, &call, QByteArray::number(i).constData(), 0, nullptr);
    }
    EXPECT_EQ(lineClose(0), LINEERR_INVALLINEHANDLE);
    const auto& journal = sim().journal();
    ASSERT_EQ(journal.size(), 3);
    EXPECT_EQ(journal[0].arg("lpszDestAddress").toString(), "8");
    EXPECT_EQ(journal[1].arg("lpszDestAddress").toString(), "9");
    EXPECT_EQ(journal[1].function, "lineMakeCall");
    // The result still reaches its own entry after older ones were dropped.
    EXPECT_GT(journal[1].result, 0);
    EXPECT_EQ(journal[2].function, "lineClose");
    EXPECT_EQ(journal[2].result, LINEERR_INVALLINEHANDLE);

    sim().clearJournal();
    EXPECT_EQ(lineClose(0), LINEERR_INVALLINEHANDLE);
    // Clearing keeps the limit working: the next call is recorded as the only entry.
    ASSERT_EQ(sim().journal().size(), 1);
    EXPECT_EQ(sim().journal()[0].result, LINEERR_INVALLINEHANDLE);
}

TEST_F(ProviderTest, ShutdownDropsQueuedCallbacks)
{
    init();
    open(0);
    // The offer queues callbacks that have not been delivered yet. Shutdown discards them instead
    // of delivering them.
    sim().offerCall(0, offerFrom("1"));
    ASSERT_EQ(lineShutdown(app), 0);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(sim().controlSocketPath().isEmpty()) << "the control socket goes with the last application";
}

TEST_F(ProviderTest, ResultNames)
{
    // Each case is a result code and the name expected from resultName. Codes without a name,
    // including the negative and positive values at the end, map to an empty string rather than
    // null.
    struct Case
    {
        LONG code;
        const char* name;
    } cases[] = {
        {LINEERR_ALLOCATED, "LINEERR_ALLOCATED"},
        {LINEERR_INCOMPATIBLEAPIVERSION, "LINEERR_INCOMPATIBLEAPIVERSION"},
        {LINEERR_INVALPARAM, "LINEERR_INVALPARAM"},
        {LINEERR_DIALVOICEDETECT, "LINEERR_DIALVOICEDETECT"},
        {err(0x80000004), ""},
        {err(0x80000031), ""},
        {err(0x8000005D), ""},
        {PHONEERR_ALLOCATED, "PHONEERR_ALLOCATED"},
        {PHONEERR_STRUCTURETOOSMALL, "PHONEERR_STRUCTURETOOSMALL"},
        {PHONEERR_REINIT, "PHONEERR_REINIT"},
        {err(0x9000001E), ""},
        {TAPIERR_CONNECTED, "TAPIERR_CONNECTED"},
        {TAPIERR_NOTADMIN, "TAPIERR_NOTADMIN"},
        {-20, ""},
        {1001, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(resultName(c.code), c.name) << std::hex << c.code;
}

} // namespace
