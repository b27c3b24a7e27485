// Forwarding of an address: set and read back, announced as LINE_ADDRESSSTATE, and followed by offered calls.
// Digit gathering ends on its time-outs.

#include "platform/tapi/tests/TapiTestSupport.h"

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
    LONG forward(HLINE line, DWORD mode, const char* destination)
    {
        LINEFORWARDLIST list;
        list.dwTotalSize = 1024;
        if (destination) {
            LINEFORWARD f;
            f.dwForwardMode = mode;
            f.destAddress = QByteArray(destination) + '\0';
            list.list.push_back(f);
            list.dwNumEntries = 1;
        }
        return lineForward(line, 0, 0, destination ? &list : nullptr, 3, &consult, nullptr);
    }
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

TEST_F(ForwardTest, BusyForwardAppliesOnlyWhileTheLineIsInUse)
{
    ASSERT_GT(forward(line0, LINEFORWARDMODE_BUSY, "5552"), 0);
    take();
    ASSERT_NE(sim().offerCall(0, offerFrom("0301234")), 0u);
    EXPECT_NE(offeredOn(take(), 0), 0u);
    ASSERT_NE(sim().offerCall(0, offerFrom("0309999")), 0u);
    EXPECT_NE(offeredOn(take(), 1), 0u);
}

struct TimeoutCase
{
    const char* name;
    DWORD first, inter;
    const char* digits; // sent before waiting
    DWORD termination;
};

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
    ASSERT_EQ(lineGatherDigits(call, LINEDIGITMODE_DTMF, buffer, 8, "#", GetParam().first, GetParam().inter), 0);
    if (*GetParam().digits)
        sim().sendDigits(sim().calls().first().callId, GetParam().digits);
    DWORD termination = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TapiMsg& m : take())
                if (m.message == LINE_GATHERDIGITS)
                    termination = static_cast<DWORD>(m.p1);
            return termination != 0;
        },
        5000));
    EXPECT_EQ(termination, GetParam().termination);
    EXPECT_EQ(QByteArray(buffer), QByteArray(GetParam().digits));
}

INSTANTIATE_TEST_SUITE_P(Cases, GatherTimeoutTest,
                         ::testing::Values(TimeoutCase{"NoFirstDigit", 50, 0, "", LINEGATHERTERM_FIRSTTIMEOUT},
                                           TimeoutCase{"PauseAfterDigits", 5000, 50, "12",
                                                       LINEGATHERTERM_INTERTIMEOUT}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
