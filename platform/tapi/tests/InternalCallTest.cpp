// Calls between the provider's own lines: a call to another line's address rings there and both ends follow, also
// when it is redirected, transferred or picked up.

#include "platform/tapi/tests/TapiTestSupport.h"

#include <gmock/gmock.h>

using namespace tapi;

namespace {

class InternalCallTest : public TapiTest
{
protected:
    void SetUp() override
    {
        TapiTest::SetUp();
        init();
        line0 = open(0);
        line1 = open(1);
        take();
    }
    // The handle the application got for the call offered on a device, 0 when none was offered.
    static HCALL offeredOn(const std::vector<TapiMsg>& msgs, DWORD device)
    {
        for (const TapiMsg& m : msgs)
            if (m.message == LINE_APPNEWCALL && m.instance == device)
                return static_cast<HCALL>(m.p2);
        return 0;
    }
    // Every state reported for the call, in the order the messages came; p1 carries the state.
    static std::vector<DWORD> statesOf(const std::vector<TapiMsg>& msgs, HCALL call)
    {
        std::vector<DWORD> states;
        for (const TapiMsg& m : msgs)
            if (m.message == LINE_CALLSTATE && m.hDevice == call)
                states.push_back(static_cast<DWORD>(m.p1));
        return states;
    }
    // A refused call is recorded as a failure, and the returned handle is then 0.
    HCALL dialFromLine0(const char* number)
    {
        HCALL call = 0;
        EXPECT_GT(lineMakeCall(line0, &call, number, 0, nullptr), 0);
        return call;
    }
    QString callerOf(HCALL call)
    {
        LINECALLINFO i;
        i.dwTotalSize = 3397;
        EXPECT_EQ(lineGetCallInfo(call, &i), 0);
        // callerID holds NUL-terminated text, which is cut at the first NUL. With no NUL, indexOf
        // gives -1, and left(-1) keeps the whole array.
        return QString::fromLatin1(i.callerID.left(i.callerID.indexOf('\0')));
    }

    HLINE line0 = 0, line1 = 0;
};

TEST_F(InternalCallTest, CallToAnotherLinesNumberRingsThereAndBothEndsFollow)
{
    const HCALL caller = dialFromLine0("5552");
    auto msgs = take();
    const HCALL callee = offeredOn(msgs, 1);
    ASSERT_NE(callee, 0u);
    EXPECT_EQ(callerOf(callee), "5551");
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_RINGBACK));

    ASSERT_GT(lineAnswer(callee, nullptr, 0), 0);
    msgs = take();
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_CONNECTED));

    ASSERT_GT(lineDrop(callee, nullptr, 0), 0);
    msgs = take();
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_DISCONNECTED));
}

TEST_F(InternalCallTest, ALineInUseIsBusy)
{
    ASSERT_NE(sim().offerCall(1, offerFrom("0301234")), 0u);
    take();
    const HCALL caller = dialFromLine0("5552");
    const auto msgs = take();
    EXPECT_EQ(offeredOn(msgs, 1), 0u);
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_BUSY));
}

TEST_F(InternalCallTest, ACallerHangingUpEndsTheRingingCall)
{
    const HCALL caller = dialFromLine0("5552");
    const HCALL callee = offeredOn(take(), 1);
    ASSERT_NE(callee, 0u);
    ASSERT_GT(lineDrop(caller, nullptr, 0), 0);
    EXPECT_THAT(statesOf(take(), callee), ::testing::Contains(LINECALLSTATE_DISCONNECTED));
}

TEST_F(InternalCallTest, AnUnknownNumberOrTheOwnNumberRingsNoLine)
{
    for (const char* number : {"0407777", "5551"}) {
        dialFromLine0(number);
        const auto msgs = take();
        EXPECT_EQ(offeredOn(msgs, 1), 0u) << number;
        EXPECT_EQ(offeredOn(msgs, 0), 0u) << number;
        // Idling between numbers keeps the first attempt's call from affecting the second.
        for (const auto& c : sim().calls())
            sim().idleCall(c.callId);
        take();
    }
}

TEST_F(InternalCallTest, RedirectedCallRingsTheTargetLineWithTheOriginalCaller)
{
    ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    const HCALL offered = offeredOn(take(), 0);
    ASSERT_NE(offered, 0u);
    ASSERT_GT(lineRedirect(offered, "5552", 0), 0);
    const auto msgs = take();
    const HCALL moved = offeredOn(msgs, 1);
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(callerOf(moved), "0301234");
    LINECALLINFO i;
    i.dwTotalSize = 3397;
    ASSERT_EQ(lineGetCallInfo(moved, &i), 0);
    EXPECT_EQ(i.dwReason, LINECALLREASON_REDIRECT);
}

TEST_F(InternalCallTest, TransferredInternalCallLinksTheFarEndToTheNewLine)
{
    SimLineConfig third;
    third.name = "Third";
    third.addresses = {"5553"};
    sim().addLine(third);
    const HLINE line2 = open(2);
    ASSERT_NE(line2, 0u);
    const HCALL caller = dialFromLine0("5552");
    const HCALL callee = offeredOn(take(), 1);
    ASSERT_GT(lineAnswer(callee, nullptr, 0), 0);
    take();
    ASSERT_GT(lineBlindTransfer(callee, "5553", 0), 0);
    const auto msgs = take();
    const HCALL moved = offeredOn(msgs, 2);
    ASSERT_NE(moved, 0u);
    // The caller stays in its call and follows the new end.
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Not(::testing::Contains(LINECALLSTATE_DISCONNECTED)));
    ASSERT_GT(lineAnswer(moved, nullptr, 0), 0);
    ASSERT_GT(lineDrop(moved, nullptr, 0), 0);
    EXPECT_THAT(statesOf(take(), caller), ::testing::Contains(LINECALLSTATE_DISCONNECTED));
}

TEST_F(InternalCallTest, PickedUpInternalCallConnectsTheCaller)
{
    const HCALL caller = dialFromLine0("5552");
    ASSERT_NE(offeredOn(take(), 1), 0u);
    // A third line picks up the call ringing at the second line's number.
    SimLineConfig third;
    third.name = "Third";
    third.addresses = {"5553"};
    sim().addLine(third);
    const HLINE line2 = open(2);
    HCALL picked = 0;
    ASSERT_GT(linePickup(line2, 0, &picked, "5552", ""), 0);
    const auto msgs = take();
    ASSERT_NE(picked, 0u);
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_CONNECTED));
    EXPECT_THAT(statesOf(msgs, caller), ::testing::Not(::testing::Contains(LINECALLSTATE_DISCONNECTED)));
}

// Both flags are combined in the four cases below.
struct TransferCase
{
    const char* name;
    bool outsideCaller; // the transferred party called in from outside, not from the second line
    bool answerFirst;   // the consulted line answers before the transfer completes
};

class CompleteTransferTest : public InternalCallTest, public ::testing::WithParamInterface<TransferCase>
{
};

// The first line has the second line's call (or one from outside) connected, consults the third line and
// completes the transfer: the far ends now talk to each other and the first line is out of it.
TEST_P(CompleteTransferTest, FarEndsAreJoined)
{
    const TransferCase& c = GetParam();
    SimLineConfig third;
    third.name = "Third";
    third.addresses = {"5553"};
    sim().addLine(third);
    const HLINE line2 = open(2);
    ASSERT_NE(line2, 0u);
    HCALL caller = 0;
    if (c.outsideCaller) {
        ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    } else {
        ASSERT_GT(lineMakeCall(line1, &caller, "5551", 0, nullptr), 0);
    }
    const HCALL held = offeredOn(take(), 0);
    ASSERT_NE(held, 0u);
    ASSERT_GT(lineAnswer(held, nullptr, 0), 0);
    HCALL consult = 0;
    ASSERT_GT(lineSetupTransfer(held, &consult, nullptr), 0);
    take();
    ASSERT_GT(lineDial(consult, "5553", 0), 0);
    const HCALL consulted = offeredOn(take(), 2);
    ASSERT_NE(consulted, 0u);
    if (c.answerFirst) {
        ASSERT_GT(lineAnswer(consulted, nullptr, 0), 0);
        take();
    }

    ASSERT_GT(lineCompleteTransfer(held, consult, nullptr, LINETRANSFERMODE_TRANSFER), 0);
    auto msgs = take();
    EXPECT_THAT(statesOf(msgs, held), ::testing::Contains(LINECALLSTATE_IDLE));
    EXPECT_THAT(statesOf(msgs, consult), ::testing::Contains(LINECALLSTATE_IDLE));
    EXPECT_THAT(statesOf(msgs, consulted), ::testing::Not(::testing::Contains(LINECALLSTATE_DISCONNECTED)));
    EXPECT_EQ(callerOf(consulted), c.outsideCaller ? "0301234" : "5552");
    if (!c.outsideCaller) {
        EXPECT_THAT(statesOf(msgs, caller), ::testing::Not(::testing::Contains(LINECALLSTATE_DISCONNECTED)));
        LINECALLINFO i;
        i.dwTotalSize = 3397;
        ASSERT_EQ(lineGetCallInfo(caller, &i), 0);
        EXPECT_EQ(i.connectedID, QByteArray("5553") + '\0');
        if (!c.answerFirst) {
            EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_RINGBACK));
            ASSERT_GT(lineAnswer(consulted, nullptr, 0), 0);
            EXPECT_THAT(statesOf(take(), caller), ::testing::Contains(LINECALLSTATE_CONNECTED));
        }
    } else if (!c.answerFirst) {
        ASSERT_GT(lineAnswer(consulted, nullptr, 0), 0);
        take();
    }

    // Hanging up at the consulted line ends the transferred party's call.
    ASSERT_GT(lineDrop(consulted, nullptr, 0), 0);
    msgs = take();
    // Only a caller on a line of this provider has a handle whose end can be checked.
    if (!c.outsideCaller) {
        EXPECT_THAT(statesOf(msgs, caller), ::testing::Contains(LINECALLSTATE_DISCONNECTED));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompleteTransferTest,
                         ::testing::Values(TransferCase{"LineCallerAfterTheAnswer", false, true},
                                           TransferCase{"LineCallerWhileItRings", false, false},
                                           TransferCase{"OutsideCallerAfterTheAnswer", true, true},
                                           TransferCase{"OutsideCallerWhileItRings", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
