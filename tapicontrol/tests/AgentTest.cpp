// Call-centre agents: log-in by switch type, agent state, and the read members that wait for their reply.

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <QElapsedTimer>
#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

SimDeviceConfig agentLines()
{
    SimDeviceConfig c = SimDeviceConfig::defaults();
    SimLineConfig& l = c.lines[0];
    l.hasAgent = true;
    l.agentFeatures = 0x1F;
    l.agentStates = tapi::LINEAGENTSTATE_LOGGEDOFF | tapi::LINEAGENTSTATE_READY;
    l.agentNextStates = tapi::LINEAGENTSTATE_READY;
    l.agentStatusMessages = 0x3F;
    l.agentState = tapi::LINEAGENTSTATE_READY;
    return c;
}

class AgentTest : public TelwickTest
{
protected:
    SimDeviceConfig config() const override { return agentLines(); }
    void SetUp() override
    {
        TelwickTest::SetUp();
        start();
        openLine(0);
    }
};

// One switch type: acdTsp is passed to ACDagentInit as the switch type; function is the one TAPI
// call the log-in must journal, or empty when it must make none; tableName is the entry name its
// reply is reported under.
struct InitCase
{
    const char* name;
    qint32 acdTsp;
    const char* function; // journalled TAPI function, empty for none
    const char* tableName;
};

class AgentInitTest : public AgentTest, public ::testing::WithParamInterface<InitCase>
{
};

// The journal is cleared first, so journalOf counts only what this one ACDagentInit caused.
TEST_P(AgentInitTest, LogsInTheWayTheSwitchNeeds)
{
    const InitCase& c = GetParam();
    sim().clearJournal();
    qint32 device = 0, address = 0, tsp = c.acdTsp, p1 = 7, p2 = 0;
    QString group = "Sales";
    control->ACDagentInit(device, address, tsp, p1, p2, group);
    // An empty function string marks a switch type that must neither call TAPI nor report
    // anything, even after the loop is pumped.
    if (!*c.function) {
        EXPECT_TRUE(sim().journal().isEmpty());
        pump();
        EXPECT_THAT(take(), IsEmpty());
        return;
    }
    ASSERT_EQ(sim().journalOf(c.function).size(), 1);
    // The log-in reply is asynchronous, so its SUCCESS message appears only after pumping.
    pump();
    EXPECT_THAT(messages(take()), Contains(QString("0|0|SUCCESS|%1|1001").arg(c.tableName)));
}

// Types 3 and 4 both journal lineSetAgentGroup but report under different names; types 2 and 5 do
// nothing. Each case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(Switches, AgentInitTest,
                         ::testing::Values(InitCase{"Hicom", 1, "lineSetAgentActivity", "ACDagentInitHICOM"},
                                           InitCase{"NoLogIn", 2, "", ""},
                                           InitCase{"NortelNoGroup", 3, "lineSetAgentGroup", "ACDagentInitpNORTELAB"},
                                           InitCase{"NortelOneGroup", 4, "lineSetAgentGroup", "ACDagentInitNORTELCD"},
                                           InitCase{"Unknown", 5, "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Switch type 4 passes the group as a one-entry list. A 1538-character name is refused with
// LINEERR_INVALPARAM before any TAPI call, and 1537 characters still reach lineSetAgentGroup. The
// refusal is named ACDagentInitpNORTELCD, unlike the success name ACDagentInitNORTELCD.
TEST_F(AgentTest, OneGroupNamesItsGroupAndATooLongNameIsRefused)
{
    qint32 device = 0, address = 0, tsp = 4, p1 = 0, p2 = 0;
    QString group = "Sales";
    control->ACDagentInit(device, address, tsp, p1, p2, group);
    EXPECT_EQ(sim().journalOf("lineSetAgentGroup").last().arg("lpAgentGroupList").toStringList(),
              QStringList({"Sales"}));
    pump();
    // Discards the first log-in's reply, so the refusal below is the only message left.
    take();
    QString tooLong(1538, QLatin1Char('g'));
    control->ACDagentInit(device, address, tsp, p1, p2, tooLong);
    EXPECT_EQ(sim().journalOf("lineSetAgentGroup").size(), 1);
    EXPECT_THAT(messages(take()),
                ElementsAre(QString("0|0|LINEERR_INVALPARAM|ACDagentInitpNORTELCD|%1").arg(tapi::LINEERR_INVALPARAM)));
    QString fits(1537, QLatin1Char('g'));
    control->ACDagentInit(device, address, tsp, p1, p2, fits);
    EXPECT_EQ(sim().journalOf("lineSetAgentGroup").size(), 2);
}

// The read members wait for their replies and return exactly the values agentLines configured. The
// third journalled lineGetAgentCaps call must ask for API version 0x00020002.
TEST_F(AgentTest, ReadMembersReturnTheRepliedValues)
{
    qint32 device = 0, address = 0;
    EXPECT_EQ(control->ACDgetAgentState(device), static_cast<qint32>(tapi::LINEAGENTSTATE_READY));
    EXPECT_EQ(control->ACDgetAgentStates(device, address),
              static_cast<qint32>(tapi::LINEAGENTSTATE_LOGGEDOFF | tapi::LINEAGENTSTATE_READY));
    EXPECT_EQ(control->ACDgetNextAgentStates(device, address), static_cast<qint32>(tapi::LINEAGENTSTATE_READY));
    EXPECT_EQ(control->ACDgetAgentFeatures(device, address), 0x1F);
    EXPECT_EQ(control->ACDgetStatusMessages(device, address), 0x3F);
    EXPECT_EQ(sim().journalOf("lineGetAgentCaps")[2].arg("dwAppAPIVersion").toUInt(), 0x00020002u);
}

// When lineGetAgentCaps fails at once, ACDgetNextAgentStates returns 0, and the error is reported
// under ACDgetAgentStates rather than under its own name.
TEST_F(AgentTest, NextStatesFailingAtOnceIsReportedUnderTheStatesName)
{
    sim().failNext("lineGetAgentCaps", tapi::LINEERR_OPERATIONFAILED);
    qint32 device = 0, address = 0;
    EXPECT_EQ(control->ACDgetNextAgentStates(device, address), 0);
    EXPECT_THAT(
        messages(take()),
        ElementsAre(QString("0|0|LINEERR_OPERATIONFAILED|ACDgetAgentStates|%1").arg(tapi::LINEERR_OPERATIONFAILED)));
}

// With the Manual policy the request is held, so ACDgetAgentState returns 0 once the shortened
// wait has passed (at least 150 of its 200 ms). The buffer given to TAPI stays in
// agentStatusBuffers under the request id until the late reply arrives. That reply still reports
// SUCCESS and then frees the buffer.
TEST_F(AgentTest, LateReplyEndsTheWaitWithZeroAndIsStillReported)
{
    module().agentStatusWaitMs = 200; // stands for the two seconds
    sim().setReplyPolicy("lineGetAgentStatus", TapiReplyPolicy::Manual);
    qint32 device = 0;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(control->ACDgetAgentState(device), 0);
    EXPECT_GE(clock.elapsed(), 150);
    const auto held = sim().pendingRequests();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(module().agentStatusBuffers.count(held.first()), 1u);
    // Drops what the timed-out wait reported, so only the late reply's messages are checked.
    take();
    // TAPI answers at last and writes into the buffer it was given.
    ASSERT_TRUE(sim().completeRequest(held.first()));
    pump();
    EXPECT_THAT(messages(take()), Contains("0|0|SUCCESS|ACDgetAgentState|1001"));
    EXPECT_TRUE(module().agentStatusBuffers.empty());
}

// The reply of ACDsetAgentState is named ACDSetAgentState, with a capital S.
TEST_F(AgentTest, SetStateEntersUnderItsTableName)
{
    qint32 device = 0, address = 0, ready = tapi::LINEAGENTSTATE_READY, next = 0;
    control->ACDsetAgentState(device, address, ready, next);
    pump();
    EXPECT_THAT(messages(take()), Contains("0|0|SUCCESS|ACDSetAgentState|1001"));
}

} // namespace
