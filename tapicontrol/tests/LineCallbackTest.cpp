// The line callback: call states, call information, line states and the other messages.

#include "platform/ansi/FieldSizes.h"
#include "tapicontrol/tests/TelwickTestSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class LineCallbackTest : public TelwickTest
{
};

class NoAcceptToAlertTest : public TelwickTest
{
protected:
    SimDeviceConfig config() const override
    {
        SimDeviceConfig c = SimDeviceConfig::defaults();
        c.lines[0].addrCapFlags = tapi::LINEADDRCAPFLAGS_DIALED;
        return c;
    }
};

class AgentLineTest : public TelwickTest
{
protected:
    SimDeviceConfig config() const override
    {
        SimDeviceConfig c = SimDeviceConfig::defaults();
        SimLineConfig& l = c.lines[0];
        l.hasAgent = true;
        l.agentFeatures = 0x3F;
        l.agentStates = 0x7;
        l.agentNextStates = 0x6;
        l.agentActivity = "Sales";
        l.agentActivityId = 4;
        return c;
    }
};

// Opening with flags 27 makes an offered call be accepted on its own. OnCallState must come
// directly before OnOffering. Its arguments are line, call handle, call id and state 2. One
// lineAccept must be sent for that handle.
TEST_F(LineCallbackTest, OfferedCallIsAcceptedOnALineOpenedWithFlags27)
{
    start();
    openLine(1, 27);
    const tapi::DWORD callId = sim().offerCall(1, offerFrom("0301234", "Ann"));
    pump();
    const auto events = take();
    QStringList order;
    for (const SeenEvent& e : events)
        order << e.name;
    // indexOf returns -1 when the event is missing; the ASSERT stops the test before events is
    // indexed with it. order.value returns an empty string past the end instead of failing.
    const qsizetype state = order.indexOf("OnCallState");
    ASSERT_GE(state, 0);
    EXPECT_EQ(order.value(state + 1), "OnOffering");
    const SeenEvent& callState = events[static_cast<std::size_t>(state)];
    const tapi::HCALL call = line(1).currentCall;
    EXPECT_THAT(callState.args, ElementsAre(1, static_cast<qint32>(call), static_cast<qint32>(callId), 2));
    // One offered call is expected to be stored in offeredCall, activeCall and currentCall alike.
    EXPECT_EQ(line(1).offeredCall, call);
    EXPECT_EQ(line(1).activeCall, call);
    EXPECT_EQ(sim().journalOf("lineAccept").size(), 1);
    EXPECT_EQ(sim().journalOf("lineAccept").first().arg("hCall").toUInt(), call);
    EXPECT_TRUE(messages(events).contains("1|0|SUCCESS|lineAccept|1001"));
}

TEST_F(NoAcceptToAlertTest, OfferedCallIsNotAcceptedWhenTheAddressCannotAlert)
{
    start();
    openLine(0, 27);
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    EXPECT_TRUE(names().contains("OnOffering"));
    EXPECT_TRUE(sim().journalOf("lineAccept").isEmpty());
}

// Each call state is delivered directly as LINE_CALLSTATE for one fixed handle. For each one, the
// test checks the events raised in order, the state reported in the first event, lastCallState,
// and exactly which call fields of the line record then hold that handle.
TEST_F(LineCallbackTest, EveryCallStateSetsItsCallsAndRaisesItsEvents)
{
    using C = tapi::DWORD LineRecord::*;
    // Each case lists the states it delivers, the expected event names in order, the fields that
    // must hold the call afterwards (all others must be 0) and the state value expected in
    // argument 3 of OnCallState.
    struct Case
    {
        tapi::DWORD state;
        QStringList events;
        std::vector<C> set;
        tapi::DWORD reported;
    } cases[] = {
        {0x1, {"OnCallState"}, {&LineRecord::idleCall}, 0x1},
        {0x2,
         {"OnCallState", "OnOffering"},
         {&LineRecord::offeredCall, &LineRecord::activeCall, &LineRecord::currentCall},
         0x2},
        {0x4, {"OnCallState"}, {&LineRecord::offeredCall, &LineRecord::activeCall, &LineRecord::currentCall}, 0x4},
        {0x8,
         {"OnCallState", "OnDialtone", "OnCallPrivilege"},
         {&LineRecord::currentCall, &LineRecord::activeCall},
         0x8},
        {0x10, {"OnCallState"}, {&LineRecord::currentCall, &LineRecord::activeCall}, 0x10},
        {0x20, {"OnCallState"}, {&LineRecord::currentCall, &LineRecord::activeCall}, 0x20},
        {0x40, {"OnCallState", "OnBusy"}, {&LineRecord::currentCall, &LineRecord::activeCall}, 0x40},
        {0x80, {"OnCallState", "OnSpecialinfo"}, {&LineRecord::currentCall}, 0x80},
        {0x100, {"OnCallState", "OnConnected"}, {&LineRecord::currentCall, &LineRecord::activeCall}, 0x100},
        {0x200, {"OnCallState"}, {&LineRecord::currentCall, &LineRecord::activeCall}, 0x200},
        {0x400, {"OnCallState"}, {&LineRecord::heldCall, &LineRecord::pendingCall, &LineRecord::activeCall}, 0x400},
        {0x800, {"OnCallState", "OnConferenceChanged"}, {&LineRecord::activeCall, &LineRecord::conferencedCall}, 0x800},
        {0x1000, {"OnCallState"}, {&LineRecord::pendingCall, &LineRecord::activeCall}, 0x1000},
        {0x2000, {"OnCallState"}, {&LineRecord::heldCall, &LineRecord::pendingCall, &LineRecord::activeCall}, 0x2000},
        {0x4000, {"OnCallState", "OnDisconnected"}, {&LineRecord::activeCall}, 0x4000},
        {0x8000, {"OnCallState"}, {}, 0x8000},
        {0x30, {"OnCallState"}, {}, 0x8000},
    };
    // Through pointers to members, one loop can reset and check every call field of LineRecord.
    const C all[] = {&LineRecord::currentCall, &LineRecord::offeredCall,     &LineRecord::heldCall,
                     &LineRecord::pendingCall, &LineRecord::conferencedCall, &LineRecord::activeCall,
                     &LineRecord::idleCall};
    start();
    openLine(0, 0);
    const tapi::HCALL call = 0x777;
    for (const Case& c : cases) {
        // The fields are cleared before each case, so a handle left by the previous state cannot
        // pass as set by this one.
        for (C field : all)
            line(0).*field = 0;
        deliver(call, tapi::LINE_CALLSTATE, 0, c.state, 3);
        const auto events = take();
        QStringList got;
        for (const SeenEvent& e : events)
            got << e.name;
        // The last case delivers 0x30, which is 0x10 | 0x20, two bits at once. It must still raise
        // OnCallState, but it is reported as 0x8000 and sets no call field.
        EXPECT_EQ(got, c.events) << std::hex << c.state;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].args.value(3).toUInt(), c.reported) << std::hex << c.state;
        EXPECT_EQ(line(0).lastCallState, c.state);
        for (C field : all) {
            const bool expected = std::find(c.set.begin(), c.set.end(), field) != c.set.end();
            EXPECT_EQ(line(0).*field, expected ? call : 0u) << std::hex << c.state;
        }
        // The mode check is skipped for single-event states and for 0x800, whose second event is
        // OnConferenceChanged.
        if (events.size() > 1 && c.state != 0x800) {
            EXPECT_EQ(events[1].args.last().toInt(), 3) << "mode of " << std::hex << c.state;
        }
    }
}

// Open flags alone decide whether the callback sends a request. 0x2 drops a disconnected call, 0x4
// drops a busy call, and 0x8 deallocates an idle one. Without flags, none of these states sends
// anything.
TEST_F(LineCallbackTest, FlagsDropAndDeallocateCallsOnTheirOwn)
{
    struct Case
    {
        tapi::DWORD flags;
        tapi::DWORD state;
        const char* function;
    } cases[] = {
        {0x2, tapi::LINECALLSTATE_DISCONNECTED, "lineDrop"},
        {0x4, tapi::LINECALLSTATE_BUSY, "lineDrop"},
        {0x8, tapi::LINECALLSTATE_IDLE, "lineDeallocateCall"},
        {0x0, tapi::LINECALLSTATE_DISCONNECTED, nullptr},
        {0x0, tapi::LINECALLSTATE_IDLE, nullptr},
    };
    start();
    openLine(0, 0);
    for (const Case& c : cases) {
        // The flags are written straight into the line record instead of reopening the line. The
        // journal is cleared so that only this delivery's requests are counted.
        line(0).lineOpenFlags = c.flags;
        sim().clearJournal();
        deliver(0x778, tapi::LINE_CALLSTATE, 0, c.state);
        const int drops = static_cast<int>(sim().journalOf("lineDrop").size());
        const int deallocs = static_cast<int>(sim().journalOf("lineDeallocateCall").size());
        EXPECT_EQ(drops, c.function && QString(c.function) == "lineDrop" ? 1 : 0) << c.flags;
        EXPECT_EQ(deallocs, c.function && QString(c.function) == "lineDeallocateCall" ? 1 : 0) << c.flags;
    }
}

// The party id is derived from what the caller id holds: 8 for a number, 4 for a name, 12 (8 + 4)
// for both, and no OnCallerID for neither. The shown values are also checked after control
// characters are removed and the fields are cut to length.
TEST_F(LineCallbackTest, CallerIdGivesPartyIdByWhatItHoldsCleanedAndCutToItsColumns)
{
    // U+202E is the Unicode right-to-left override, one of the direction marks that must be
    // removed.
    const QString rlo(QChar(0x202E));
    struct Case
    {
        QString number;
        QString name;
        int partyId; // -1: no event
        QString shownNumber;
        QString shownName;
    } cases[] = {
        {"0301234", "", 8, "0301234", ""},
        {"0301234", "Ann", 12, "0301234", "Ann"},
        {"", "Ann", 4, "", "Ann"},
        {"", "", -1, "", ""},
        // The caller chooses these: controls (an escape sequence whole) and direction overrides go, a tab is a
        // blank, a name is cut to the column it is stored in, and a number only past any number's length.
        {"0301\x1b[0m"
         "234" +
             rlo,
         "A\x07nn" + rlo + "\tX\x7f", 12, "0301234", "Ann X"},
        {QString(3000, QLatin1Char('5')), QString(500, QLatin1Char('n')), 12,
         QString(fieldsize::kNumberAsItCame, QLatin1Char('5')), QString(100, QLatin1Char('n'))},
    };
    start();
    openLine(0, 27);
    for (const Case& c : cases) {
        // Only the first 20 characters go into the trace, so a failure in the 3000-character case
        // stays readable.
        SCOPED_TRACE(c.number.left(20).toStdString() + " " + c.name.left(20).toStdString());
        SimOffer offer;
        // The call is offered without caller id. The id arrives later through setCallerId as its
        // own change, and the offering events are discarded first.
        offer.callerIdLater = true;
        const tapi::DWORD callId = sim().offerCall(0, offer);
        pump();
        take();
        sim().setCallerId(callId, c.number, c.name);
        pump();
        const auto events = take();
        std::vector<SeenEvent> callerIds;
        for (const SeenEvent& e : events)
            if (e.name == "OnCallerID")
                callerIds.push_back(e);
        if (c.partyId < 0) {
            EXPECT_TRUE(callerIds.empty());
            continue;
        }
        ASSERT_EQ(callerIds.size(), 1u);
        // Arguments are the line, the call handle, the call id, the cleaned number, the cleaned
        // name and the party id.
        EXPECT_THAT(callerIds[0].args, ElementsAre(0, static_cast<qint32>(line(0).currentCall),
                                                   static_cast<qint32>(callId), c.shownNumber, c.shownName, c.partyId));
    }
}

// Call info reports are filtered. OnCallOrigin appears only when open flag 0x80 is set. Charging
// info and redirection id are reported here only after eventLogMask is set to 0x50 and charging
// info exists. Reason and caller id are reported with flags 27 alone.
TEST_F(LineCallbackTest, CallInfoIsTakenByTheMaskOrByFlag0x80)
{
    start();
    openLine(0, 27);
    const tapi::DWORD callId = sim().offerCall(0, offerFrom("0301234"));
    pump();
    const tapi::HCALL call = line(0).currentCall;
    take();
    struct Case
    {
        tapi::DWORD flags;
        tapi::DWORD states;
        QStringList events;
    } cases[] = {
        {27, tapi::LINECALLINFOSTATE_ORIGIN, {}},
        {27 | 0x80, tapi::LINECALLINFOSTATE_ORIGIN, {"OnCallOrigin"}},
        {27, tapi::LINECALLINFOSTATE_REDIRECTIONID, {}},
        // Without charging information the pass stops before the redirection id.
        {27, tapi::LINECALLINFOSTATE_CHARGINGINFO | tapi::LINECALLINFOSTATE_REDIRECTIONID, {}},
        {27, tapi::LINECALLINFOSTATE_REASON | tapi::LINECALLINFOSTATE_CALLERID, {"OnCallReason", "OnCallerID"}},
    };
    // The redirection id is set before the cases, so the cases that stay silent do so even though
    // a redirection id exists. The events raised by setting it are discarded.
    sim().setRedirectionId(callId, "0409876", "Bob");
    pump();
    take();
    for (const Case& c : cases) {
        line(0).lineOpenFlags = c.flags;
        deliver(call, tapi::LINE_CALLINFO, 0, c.states);
        EXPECT_EQ(names(), c.events) << std::hex << c.states;
    }
    sim().setChargingInfo(callId, "1.20 EUR");
    pump();
    take();
    // With mask 0x40 | 0x10, both the charging info and the redirection id are expected as events
    // and as two log entries.
    line(0).eventLogMask = 0x40 | 0x10;
    // The log is cleared, so exactly the two entries of this delivery are counted.
    logged.clear();
    deliver(call, tapi::LINE_CALLINFO, 0, tapi::LINECALLINFOSTATE_CHARGINGINFO | tapi::LINECALLINFOSTATE_REDIRECTIONID);
    EXPECT_EQ(names(), QStringList({"OnChargeInfo", "OnRedirectionID"}));
    EXPECT_EQ(record(0).chargeInfo, "1.20 EUR");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].column(16), "1.20 EUR");
    EXPECT_EQ(logged[1].name(), "OnRedirectionId");
    EXPECT_EQ(logged[1].column(5), "0409876");
    EXPECT_EQ(logged[1].column(6), "Bob");
    // Column 7 holds 12, the same party id the caller-id test expects when a number and a name are
    // both present. The logged name is spelled "OnRedirectionId", unlike the event
    // "OnRedirectionID".
    EXPECT_EQ(logged[1].column(7), "12");
    EXPECT_EQ(logged[1].column(4), QString::number(callId));
}

// Each line device state must raise its own event. RINGING passes parameters 2 and 3.
// OUT-OF-SERVICE and the unlisted bit 0x200000 are reported through OnLineDevState with their bit.
// The message-waiting states give 1 and 2. 0x1000 and 0x4000 raise nothing.
TEST_F(LineCallbackTest, LineStatesRaiseTheirEvents)
{
    start();
    openLine(0, 27);
    openLine(1, 27);
    struct Case
    {
        tapi::DWORD state, p2, p3;
        QStringList events;
        QVariantList args; // of the first event
    } cases[] = {
        {tapi::LINEDEVSTATE_RINGING, 1, 3, {"OnRinging"}, {0, 1, 3}},
        {tapi::LINEDEVSTATE_OUTOFSERVICE, 0, 0, {"OnLineDevState"}, {0, 0x80}},
        {0x200000, 0, 0, {"OnLineDevState"}, {0, 0x200000}},
        {tapi::LINEDEVSTATE_MSGWAITON, 0, 0, {"OnMessageWait"}, {0, 1}},
        {tapi::LINEDEVSTATE_MSGWAITOFF, 0, 0, {"OnMessageWait"}, {0, 2}},
        {tapi::LINEDEVSTATE_NUMCALLS, 0, 0, {"OnNumCalls"}, {0, 0, 0, 0}},
        {tapi::LINEDEVSTATE_DEVSPECIFIC, 0, 0, {"OnLineDevSpecific"}, {0, 0x55}},
        {0x1000, 0, 0, {}, {}},
        {0x4000, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // Handle 0x55 is passed as hDevice. Of the cases, only the device-specific one must carry
        // it, as argument 2.
        deliver(0x55, tapi::LINE_LINEDEVSTATE, 0, c.state, c.p2, c.p3);
        const auto events = take();
        QStringList got;
        for (const SeenEvent& e : events)
            got << e.name;
        EXPECT_EQ(got, c.events) << std::hex << c.state;
        if (!events.empty()) {
            EXPECT_EQ(events[0].args, c.args) << std::hex << c.state;
        }
    }

    // REINIT: TAPI forgets every open line, the last one too; the count stays.
    deliver(0, tapi::LINE_LINEDEVSTATE, 1, tapi::LINEDEVSTATE_REINIT);
    // REINIT, delivered with instance 1, must clear the handles of both open lines. openLineCount
    // is expected to keep its value of 2.
    EXPECT_EQ(names(), QStringList({"OnLineDevState"}));
    EXPECT_EQ(line(0).lineHandle, 0u);
    EXPECT_EQ(line(1).lineHandle, 0u);
    EXPECT_EQ(module().openLineCount, 2);
}

TEST_F(LineCallbackTest, LineCloseCreateAndRemoveAreReported)
{
    start();
    openLine(0, 27);
    openLine(1, 27);
    sim().closeLine(1);
    pump();
    const auto events = take();
    EXPECT_THAT(messages(events), ElementsAre("1|0|LINE_CLOSED_FROM_TSP|0|1013"));
    ASSERT_EQ(events.back().name, "OnNumLinesOpen");
    EXPECT_EQ(events.back().args, QVariantList({1}));
    EXPECT_EQ(line(1).lineHandle, 0u);
    EXPECT_NE(line(0).lineHandle, 0u);

    // LINE_CREATE and LINE_REMOVE are expected only as messages 1030 and 1031. DeviceCount is
    // checked to remain 2 afterwards.
    deliver(0, tapi::LINE_CREATE, 0, 2);
    deliver(0, tapi::LINE_REMOVE, 0, 1);
    EXPECT_THAT(messages(take()), ElementsAre("0|0|MSG_LINE_CREATE|0|1030", "0|0|MSG_LINE_REMOVE|0|1031"));
    EXPECT_EQ(control->DeviceCount(), 2);
}

TEST_F(LineCallbackTest, NothingHappensWhileMutedOrForUnknownLines)
{
    start();
    openLine(0, 27);
    QStringList traced;
    module().outputs.writeTrace = [&](const QString& l) { traced << l; };
    module().traceLevel = 1;
    module().eventsEnabled = false;
    // Trace level 1 is set before this, so the empty trace shows that muting also suppresses
    // tracing.
    deliver(0x700, tapi::LINE_CALLSTATE, 0, tapi::LINECALLSTATE_OFFERING);
    deliver(0, tapi::LINE_CLOSE, 0);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(traced.isEmpty());
    EXPECT_NE(line(0).lineHandle, 0u);

    module().eventsEnabled = true;
    // Instance 2 lies just past the two lines, 7 far past them, and -1 below them.
    for (int device : {2, 7, -1})
        deliver(0x700, tapi::LINE_CALLSTATE, device, tapi::LINECALLSTATE_OFFERING);
    EXPECT_TRUE(take().empty());
    ASSERT_EQ(traced.size(), 3);
    // The trace prints each parameter in decimal: handle 0x700 is 7 × 256 = 1792. The instance and
    // param1 come from the first delivery, device 2.
    EXPECT_TRUE(traced[0].endsWith(";LineCallBack;HDEVICE: 1792;DWMESSAGE: 2;DWINSTANCE: 2;DWPARAM1: 2;DWPARAM2: 0;"
                                   "DWPARAM3: 0"));
}

TEST_F(LineCallbackTest, OtherMessagesCarryTheirParameters)
{
    start();
    openLine(0, 27);
    // For each message, the test checks the one event it must raise and all of its arguments. The
    // handle 0x99 appears as argument 2 wherever the event carries it. Queue and group status
    // share OnCallCenterMessage and are told apart by 28 and 30.
    struct Case
    {
        tapi::DWORD message, p1, p2, p3;
        const char* event;
        QVariantList args;
    } cases[] = {
        {tapi::LINE_DEVSPECIFIC, 1, 2, 3, "OnDeviceSpecific", {0, 0x99, 1, 2, 3}},
        {tapi::LINE_DEVSPECIFICFEATURE, 4, 5, 6, "OnDeviceSpecificFeature", {0, 0x99, 4, 5, 6}},
        {tapi::LINE_MONITORDIGITS, '7', 0, 1234, "OnDigitMonitoring", {0, 0x99, 0, "7", 1234}},
        {tapi::LINE_MONITORMEDIA, 0x10, 0, 0, "OnMediaMonitoring", {0, 0x99, 0x10}},
        {tapi::LINE_QUEUESTATUS, 7, 8, 9, "OnCallCenterMessage", {0, 28, 7, 8, 9}},
        {tapi::LINE_GROUPSTATUS, 1, 0, 0, "OnCallCenterMessage", {0, 30, 1, 0, 0}},
        {tapi::LINE_ADDRESSSTATE, 0, tapi::LINEADDRESSSTATE_FORWARD, 0, "OnLineForward", {0, 0}},
        {tapi::LINE_ADDRESSSTATE, 0, tapi::LINEADDRESSSTATE_DEVSPECIFIC, 0, "OnLineAddrSpecific", {0, 0, 0x99}},
        {tapi::LINE_ADDRESSSTATE, 0, tapi::LINEADDRESSSTATE_CAPSCHANGE, 0, nullptr, {}},
        {tapi::LINE_GENERATE, 1, 0, 0, nullptr, {}},
        {tapi::LINE_PROXYREQUEST, 1, 0, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        deliver(0x99, c.message, 0, c.p1, c.p2, c.p3);
        const auto events = take();
        if (!c.event) {
            EXPECT_TRUE(events.empty()) << c.message;
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.message;
        EXPECT_EQ(events[0].name, c.event);
        EXPECT_EQ(events[0].args, c.args) << c.event;
    }

    // Gathered digits: every byte of the buffer, NULs included.
    record(0).digitBuffer = QByteArray("12#\0", 4);
    deliver(0x99, tapi::LINE_GATHERDIGITS, 0, tapi::LINEGATHERTERM_TERMDIGIT);
    const auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args, QVariantList({0, 0x99, 2, QString::fromLatin1("12#\0", 4)}));
}

TEST_F(LineCallbackTest, RequestOfAnotherProgramArrivesAsOnLineRequest)
{
    qint32 flags = 0x10, param = 0;
    // Flags 0x10 are passed to TapiLineInitEx before any line is opened, after which another
    // program's call request must reach this program.
    control->TapiLineInitEx(flags, param);
    take();
    // TAPIERR_CONNECTED returned to the requesting side means the request found this program. The
    // arguments of OnLineRequest repeat the request's four strings in the same order.
    EXPECT_EQ(sim().requestMakeCall("0301234", "Dialer", "Ann", "call back"), tapi::TAPIERR_CONNECTED);
    pump();
    const auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "OnLineRequest");
    EXPECT_EQ(events[0].args, QVariantList({0, 1, "0301234", "Dialer", "Ann", "call back"}));
}

// A change of agent state makes the program read the agent status, then raise OnAgentStatus and
// log it, since mask 0x200000 is set. When the reply never comes, the wait ends after
// agentStatusWaitMs and OnAgentStatus is still raised. The late reply then frees its table entry
// and buffers without raising anything more.
TEST_F(AgentLineTest, AgentStatusIsReadAfterItsReplyAndTheWaitIsBounded)
{
    start();
    openLine(0, 27);
    line(0).eventLogMask = 0x200000;
    sim().setAgentState(0, tapi::LINEAGENTSTATE_READY, 0);
    pump();
    auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "OnAgentStatus");
    EXPECT_EQ(events[0].args, QVariantList({0, 0, 4, 4, "Sales", "", 0x3F, 0, 7, 4, 6}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].column(13), "4");

    // A reply that never comes ends the wait at its limit; the late reply is reported like any other.
    sim().setReplyPolicy("lineGetAgentStatus", TapiReplyPolicy::Never);
    // The wait is shortened to 20 ms, which keeps the test from blocking long on a reply that
    // never comes.
    module().agentStatusWaitMs = 20;
    sim().setAgentState(0, tapi::LINEAGENTSTATE_NOTREADY, 0);
    pump();
    events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "OnAgentStatus");
    // The unanswered request keeps its place in the table until the reply arrives.
    EXPECT_EQ(module().pending->inUse(), 1);
    // completeAllRequests returns 1, which confirms exactly that one request was still pending.
    EXPECT_EQ(sim().completeAllRequests(), 1);
    pump();
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(module().pending->inUse(), 0);
    EXPECT_TRUE(module().agentStatusBuffers.empty());
}

} // namespace
