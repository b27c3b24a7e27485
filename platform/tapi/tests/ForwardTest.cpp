// Forwarding of an address: set and read back, announced as LINE_ADDRESSSTATE, and followed by offered calls,
// at once or after the line has rung its count. Digit gathering ends on its time-outs.

#include "platform/tapi/TapiControlServer.h"
#include "platform/tapi/tests/TapiTestSupport.h"

#include <QJsonObject>
#include <QTest>
#include <gmock/gmock.h>

using namespace tapi;

namespace {

class ForwardTest : public TapiTest
{
protected:
    void SetUp() override
    {
        TapiTest::SetUp();
        init();
        line0 = open(0);
        line1 = open(1);
        ASSERT_EQ(lineSetStatusMessages(line0, 0, LINEADDRESSSTATE_FORWARD), 0);
        take();
    }
    // A non-null destination is sent as a one-entry forward list. Null sends no list, which
    // cancels forwarding, as ForwardIsAnnouncedReadBackAndCancelled shows. 3 is the no-answer ring
    // count read back as dwNumRingsNoAnswer. A positive return is an asynchronous request id, a
    // negative one an error.
    LONG forward(HLINE line, DWORD mode, const char* destination)
    {
        LINEFORWARDLIST list;
        list.dwTotalSize = 1024;
        if (destination) {
            LINEFORWARD f;
            f.dwForwardMode = mode;
            // The destination carries its terminating NUL, as the read-back address does.
            f.destAddress = QByteArray(destination) + '\0';
            list.list.push_back(f);
            list.dwNumEntries = 1;
        }
        return lineForward(line, 0, 0, destination ? &list : nullptr, 3, &consult, nullptr);
    }
    // The first new-call message whose instance equals the device number. p2 carries the call
    // handle, and 0 means no call was offered there.
    static HCALL offeredOn(const std::vector<TapiMsg>& msgs, DWORD device)
    {
        for (const TapiMsg& m : msgs)
            if (m.message == LINE_APPNEWCALL && m.instance == device)
                return static_cast<HCALL>(m.p2);
        return 0;
    }

    HLINE line0 = 0, line1 = 0;
    HCALL consult = 0;
};

TEST_F(ForwardTest, ForwardIsAnnouncedReadBackAndCancelled)
{
    ASSERT_GT(forward(line0, LINEFORWARDMODE_UNCOND, "5552"), 0);
    const auto msgs = take();
    bool announced = false;
    for (const TapiMsg& m : msgs)
        announced |= m.message == LINE_ADDRESSSTATE && m.p2 == LINEADDRESSSTATE_FORWARD;
    EXPECT_TRUE(announced);
    LINEADDRESSSTATUS status;
    status.dwTotalSize = 1024;
    ASSERT_EQ(lineGetAddressStatus(line0, 0, &status), 0);
    ASSERT_EQ(status.dwForwardNumEntries, 1u);
    EXPECT_EQ(status.forward[0].dwForwardMode, LINEFORWARDMODE_UNCOND);
    EXPECT_EQ(status.forward[0].destAddress, QByteArray("5552") + '\0');
    EXPECT_EQ(status.dwNumRingsNoAnswer, 3u);
    EXPECT_EQ(sim().forwardingText(0), "5551>5552");

    ASSERT_GT(forward(line0, 0, nullptr), 0);
    take();
    ASSERT_EQ(lineGetAddressStatus(line0, 0, &status), 0);
    EXPECT_EQ(status.dwForwardNumEntries, 0u);
    EXPECT_TRUE(sim().forwardingText(0).isEmpty());
}

TEST_F(ForwardTest, BadForwardRequestsAreRefused)
{
    EXPECT_EQ(forward(line0, LINEFORWARDMODE_UNCOND | LINEFORWARDMODE_BUSY, "5552"), LINEERR_INVALPARAM);
    EXPECT_EQ(forward(line0, LINEFORWARDMODE_UNCOND, ""), LINEERR_INVALADDRESS);
    LINEADDRESSSTATUS small;
    small.dwTotalSize = 10;
    // A 10-byte structure is too small. With the same structure, address id 7 still gives
    // INVALADDRESSID, so the address id is checked before the size.
    EXPECT_EQ(lineGetAddressStatus(line0, 0, &small), LINEERR_STRUCTURETOOSMALL);
    EXPECT_EQ(lineGetAddressStatus(line0, 7, &small), LINEERR_INVALADDRESSID);
}

TEST_F(ForwardTest, CallsToAForwardedAddressRingTheDestination)
{
    ASSERT_GT(forward(line0, LINEFORWARDMODE_UNCOND, "5552"), 0);
    take();
    // From outside.
    ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    auto msgs = take();
    EXPECT_EQ(offeredOn(msgs, 0), 0u);
    const HCALL outside = offeredOn(msgs, 1);
    ASSERT_NE(outside, 0u);
    LINECALLINFO info;
    info.dwTotalSize = 3397;
    ASSERT_EQ(lineGetCallInfo(outside, &info), 0);
    EXPECT_EQ(info.dwReason, LINECALLREASON_FWDUNCOND);
    EXPECT_EQ(info.redirectingID, QByteArray("5551") + '\0');
    for (const auto& c : sim().calls())
        sim().idleCall(c.callId);
    take();

    // From the other line.
    HCALL call = 0;
    ASSERT_GT(lineMakeCall(line1, &call, "5551", 0, nullptr), 0);
    msgs = take();
    EXPECT_EQ(offeredOn(msgs, 0), 0u);
}

// The line simulator's tool refuses an offer that would ring no open line, and takes one on a line no program has open
// whose address is forwarded to a line that is open.
TEST_F(ForwardTest, AnOfferOfTheToolIsTakenWhereTheCallRingsAnOpenLine)
{
    ASSERT_GT(forward(line0, LINEFORWARDMODE_UNCOND, "5552"), 0);
    ASSERT_EQ(lineClose(line0), 0);
    take();
    EXPECT_EQ(sim().offeredLine(0), 1);
    QJsonObject reply = TapiControlServer::handle({{"cmd", "offer"}, {"line", 0}, {"from", "0301234"}});
    ASSERT_TRUE(reply.value("ok").toBool()) << reply.value("error").toString().toStdString();
    EXPECT_NE(offeredOn(take(), 1), 0u);
    for (const auto& c : sim().calls())
        sim().idleCall(c.callId);
    take();

    ASSERT_EQ(lineClose(line1), 0);
    take();
    const qsizetype calls = sim().calls().size();
    reply = TapiControlServer::handle({{"cmd", "offer"}, {"line", 0}, {"from", "0301234"}});
    EXPECT_FALSE(reply.value("ok").toBool());
    EXPECT_EQ(reply.value("error").toString().toStdString(), "line 0 is not open; lines shows which are");
    EXPECT_EQ(sim().calls().size(), calls);
}

TEST_F(ForwardTest, BusyForwardAppliesOnlyWhileTheLineIsInUse)
{
    ASSERT_GT(forward(line0, LINEFORWARDMODE_BUSY, "5552"), 0);
    take();
    ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    EXPECT_NE(offeredOn(take(), 0), 0u);
    ASSERT_NE(sim().offerCall(0, offerFrom("0309999")), 0u);
    const HCALL moved = offeredOn(take(), 1);
    ASSERT_NE(moved, 0u);
    LINECALLINFO info;
    info.dwTotalSize = 3397;
    ASSERT_EQ(lineGetCallInfo(moved, &info), 0);
    EXPECT_EQ(info.dwReason, LINECALLREASON_FWDBUSY);
}

struct NoAnswerCase
{
    const char* name;
    DWORD mode;
    bool fromLine2;   // the caller is a third line of this provider, not an outside number
    bool secondInUse; // the destination line already has a call
    int rings;
    bool moves;
};

class NoAnswerForwardTest : public ForwardTest, public ::testing::WithParamInterface<NoAnswerCase>
{
};

TEST_P(NoAnswerForwardTest, RingingCallMovesAfterTheRingCount)
{
    const NoAnswerCase& c = GetParam();
    SimLineConfig third;
    third.name = "Third";
    third.addresses = {"5553"};
    sim().addLine(third);
    const HLINE line2 = open(2);
    ASSERT_GT(forward(line0, c.mode, "5552"), 0); // three rings
    if (c.secondInUse) {
        ASSERT_NE(sim().offerCall(1, offerFrom("0409999")), 0u);
    }
    take();

    HCALL caller = 0;
    if (c.fromLine2) {
        ASSERT_GT(lineMakeCall(line2, &caller, "5551", 0, nullptr), 0);
    } else {
        ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    }
    const HCALL ringing = offeredOn(take(), 0);
    ASSERT_NE(ringing, 0u);
    for (int i = 0; i < c.rings; ++i)
        ASSERT_TRUE(sim().ringLine(0));
    const auto msgs = take();
    const HCALL moved = offeredOn(msgs, 1);
    std::vector<DWORD> ringingStates;
    for (const TapiMsg& m : msgs)
        if (m.message == LINE_CALLSTATE && m.hDevice == ringing)
            ringingStates.push_back(static_cast<DWORD>(m.p1));
    if (!c.moves) {
        EXPECT_EQ(moved, 0u);
        EXPECT_TRUE(ringingStates.empty());
        return;
    }
    ASSERT_NE(moved, 0u);
    EXPECT_THAT(ringingStates, ::testing::ElementsAre(LINECALLSTATE_DISCONNECTED, LINECALLSTATE_IDLE));
    LINECALLINFO info;
    info.dwTotalSize = 3397;
    ASSERT_EQ(lineGetCallInfo(moved, &info), 0);
    EXPECT_EQ(info.dwReason, LINECALLREASON_FWDNOANSWER);
    EXPECT_EQ(info.redirectingID, QByteArray("5551") + '\0');
    EXPECT_EQ(info.callerID, QByteArray(c.fromLine2 ? "5553" : "0301234") + '\0');
    if (!c.fromLine2)
        return;
    // The caller stays in its call and follows the line the call moved to.
    ASSERT_GT(lineAnswer(moved, nullptr, 0), 0);
    bool connected = false;
    for (const TapiMsg& m : take())
        connected |= m.message == LINE_CALLSTATE && m.hDevice == caller && m.p1 == LINECALLSTATE_CONNECTED;
    EXPECT_TRUE(connected);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoAnswerForwardTest,
    ::testing::Values(NoAnswerCase{"OutsideCallAfterThreeRings", LINEFORWARDMODE_NOANSW, false, false, 3, true},
                      NoAnswerCase{"OutsideCallAfterTwoRings", LINEFORWARDMODE_NOANSW, false, false, 2, false},
                      NoAnswerCase{"InternalCallKeepsItsCaller", LINEFORWARDMODE_NOANSWINTERNAL, true, false, 3, true},
                      NoAnswerCase{"OutsideCallToAnInternalOnlyForward", LINEFORWARDMODE_NOANSWINTERNAL, false, false,
                                   3, false},
                      NoAnswerCase{"BusyOrNoAnswerForward", LINEFORWARDMODE_BUSYNA, false, false, 3, true},
                      NoAnswerCase{"BusyOnlyForwardIgnoresRings", LINEFORWARDMODE_BUSY, false, false, 3, false},
                      NoAnswerCase{"DestinationInUseKeepsItRinging", LINEFORWARDMODE_NOANSW, false, true, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForwardTest, AnsweredCallIsNeverForwardedOnNoAnswer)
{
    ASSERT_GT(forward(line0, LINEFORWARDMODE_NOANSW, "5552"), 0);
    take();
    ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    const HCALL ringing = offeredOn(take(), 0);
    ASSERT_GT(lineAnswer(ringing, nullptr, 0), 0);
    take();
    // The call was answered before the rings, so no ring count moves it. It stays the only call,
    // and it stays connected.
    for (int i = 0; i < 4; ++i)
        sim().ringLine(0);
    EXPECT_EQ(offeredOn(take(), 1), 0u);
    ASSERT_EQ(sim().calls().size(), 1);
    EXPECT_EQ(sim().calls().first().state, LINECALLSTATE_CONNECTED);
}

struct TimeoutCase
{
    const char* name;
    // The first-digit and between-digit time-outs passed to lineGatherDigits.
    DWORD first, inter;
    const char* digits; // sent before waiting
    DWORD termination;
};

// Built on TapiTest directly, so it has none of ForwardTest's forwarding setup.
class GatherTimeoutTest : public TapiTest, public ::testing::WithParamInterface<TimeoutCase>
{
};

TEST_P(GatherTimeoutTest, GatheringEndsOnItsTimeOut)
{
    init();
    const HLINE line = open(0);
    ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    HCALL call = 0;
    for (const TapiMsg& m : take())
        if (m.message == LINE_APPNEWCALL)
            call = static_cast<HCALL>(m.p2);
    ASSERT_NE(call, 0u);
    (void)line;
    char buffer[8] = {};
    // An 8-byte buffer, with # as the terminating digit.
    ASSERT_EQ(lineGatherDigits(call, LINEDIGITMODE_DTMF, buffer, 8, "#", GetParam().first, GetParam().inter), 0);
    // NoFirstDigit sends nothing, so the 50 ms first-digit time-out ends gathering.
    // PauseAfterDigits sends 12 and then pauses, so the 50 ms between-digit time-out ends it long
    // before the 5000 ms first-digit time-out would.
    if (*GetParam().digits)
        sim().sendDigits(sim().calls().first().callId, GetParam().digits);
    DWORD termination = 0;
    // Waits up to 5 seconds for the gather-digits message, whose p1 is the termination reason.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TapiMsg& m : take())
                if (m.message == LINE_GATHERDIGITS)
                    termination = static_cast<DWORD>(m.p1);
            return termination != 0;
        },
        5000));
    EXPECT_EQ(termination, GetParam().termination);
    // The buffer starts zeroed, so it holds exactly the digits sent, and is empty when none were.
    EXPECT_EQ(QByteArray(buffer), QByteArray(GetParam().digits));
}

INSTANTIATE_TEST_SUITE_P(Cases, GatherTimeoutTest,
                         ::testing::Values(TimeoutCase{"NoFirstDigit", 50, 0, "", LINEGATHERTERM_FIRSTTIMEOUT},
                                           TimeoutCase{"PauseAfterDigits", 5000, 50, "12",
                                                       LINEGATHERTERM_INTERTIMEOUT}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
