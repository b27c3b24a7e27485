// Forwarding through the helper module twHelper, over the program's own TAPI layer.

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::Not;

namespace {

class ForwardingTest : public TelwickTest
{
};

TEST_F(ForwardingTest, ForwardIsSetThroughTheHelperAndReadBack)
{
    start();
    openLine(0);
    qint32 device = 0, address = 0, mode = tapi::LINEFORWARDMODE_UNCOND;
    bool allAddresses = false;
    QString destination = "5552";
    control->TapiLineForward(device, allAddresses, address, destination, mode);
    const auto requests = sim().journalOf("lineForward");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].arg("dwNumRingsNoAnswer").toUInt(), 3u); // rings before a call counts as unanswered
    EXPECT_EQ(requests[0].arg("lpForwardList").toStringList(), QStringList({"1:5552"}));
    // The success message and OnLineForward are looked for only after pump, so they are expected
    // to arrive with the queued reply rather than during TapiLineForward itself.
    pump();
    const auto events = take();
    EXPECT_THAT(messages(events), Contains("0|0|SUCCESS|TapiLineForward|1001"));
    // OnLineForward may sit anywhere among the events, so every event is OR-ed into one flag
    // instead of checking a fixed position.
    bool announced = false;
    for (const SeenEvent& e : events)
        announced |= e.name == "OnLineForward";
    EXPECT_TRUE(announced);

    QString readDestination;
    qint32 readMode = 0;
    control->getForwardStatus(device, address, readDestination, readMode);
    EXPECT_EQ(readDestination, "5552");
    EXPECT_EQ(readMode, static_cast<qint32>(tapi::LINEFORWARDMODE_UNCOND));
    EXPECT_EQ(sim().forwardingText(0), "5551>5552");

    // A call from outside now rings the second line.
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    const auto calls = sim().calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].line, 1);
}

TEST_F(ForwardingTest, UnansweredCallMovesToTheDestinationAfterTheHelpersRings)
{
    start();
    openLine(0);
    openLine(1);
    qint32 device = 0, address = 0, mode = tapi::LINEFORWARDMODE_NOANSW;
    bool allAddresses = false;
    QString destination = "5552";
    control->TapiLineForward(device, allAddresses, address, destination, mode);
    pump();
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    // This discards the events of the first offering, so the lambda below sees only what the rings
    // cause.
    take();
    const auto stateEvents = [this] {
        QStringList states;
        for (const SeenEvent& e : take())
            if (e.name == "OnCallState")
                states << QStringLiteral("%1:%2").arg(e.args[0].toInt()).arg(e.args[3].toInt());
        return states;
    };
    for (int ring = 0; ring < 2; ++ring)
        sim().ringLine(0);
    pump();
    EXPECT_THAT(stateEvents(), Not(Contains("1:2")));
    sim().ringLine(0);
    pump();
    const QStringList states = stateEvents();
    EXPECT_THAT(states, Contains("0:1")); // idle where it rang
    EXPECT_THAT(states, Contains("1:2")); // offered at the destination
    QStringList ringing;
    for (const SimCallView& c : sim().calls())
        if (c.state != tapi::LINECALLSTATE_IDLE)
            ringing << QStringLiteral("%1 %2").arg(c.line).arg(c.caller);
    EXPECT_THAT(ringing, ::testing::ElementsAre("1 0301234"));
}

// Setting forwarding and then calling TapiLineForward again with an empty destination must clear
// it. This time allAddresses is true.
TEST_F(ForwardingTest, EmptyDestinationCancelsForwarding)
{
    start();
    openLine(0);
    qint32 device = 0, address = 0, mode = tapi::LINEFORWARDMODE_UNCOND;
    bool allAddresses = true;
    QString destination = "5552";
    control->TapiLineForward(device, allAddresses, address, destination, mode);
    pump();
    QString none;
    control->TapiLineForward(device, allAddresses, address, none, mode);
    // The journal is read before pump, because the request is recorded when TapiLineForward is
    // called. The empty destination is expected to go out as a forward list of "NULL".
    EXPECT_EQ(sim().journalOf("lineForward").last().arg("lpForwardList").toString(), "NULL");
    pump();
    EXPECT_TRUE(sim().forwardingText(0).isEmpty());
}

} // namespace
