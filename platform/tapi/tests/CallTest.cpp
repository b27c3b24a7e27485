// Incoming and outgoing calls with their message sequences, call information and call control.

#include "platform/tapi/tests/TapiTestSupport.h"

#include <gmock/gmock.h>

using namespace tapi;
using ::testing::ElementsAre;

namespace {

// Text parts hold their terminating NUL, so expected values are built with it: nul("12") is the
// three bytes '1', '2', '\0'.
QByteArray nul(const char* text)
{
    return QByteArray(text) + '\0';
}

// Adds readers for call info and status, and a helper that offers a call and picks up its handle,
// to the common TAPI fixture.
class CallTest : public TapiTest
{
protected:
    LINECALLINFO info(HCALL call)
    {
        LINECALLINFO i;
        // The info checks read variable parts such as callerID, so they rely on this size holding
        // them; EXPECT_EQ only reports a failure and still returns the struct.
        i.dwTotalSize = 3397;
        EXPECT_EQ(lineGetCallInfo(call, &i), 0);
        return i;
    }
    LINECALLSTATUS status(HCALL call)
    {
        LINECALLSTATUS s;
        s.dwTotalSize = 3113;
        EXPECT_EQ(lineGetCallStatus(call, &s), 0);
        return s;
    }
    // Offers a call and returns the handle the application got from LINE_APPNEWCALL.
    HCALL offer(const SimOffer& o, DWORD* callId = nullptr)
    {
        // Offers on device 0; the simulator returns the call id, and 0 would mean no call was
        // made.
        const DWORD id = sim().offerCall(0, o);
        EXPECT_NE(id, 0u);
        if (callId)
            *callId = id;
        // Takes every pending message, so the ones that follow the APPNEWCALL are consumed too. It
        // returns 0 when no APPNEWCALL came, for example on a line without call privilege.
        for (const TapiMsg& m : take())
            if (m.message == LINE_APPNEWCALL)
                return static_cast<HCALL>(m.p2);
        return 0;
    }
};

TEST_F(CallTest, IncomingCallWithCallerIdLaterRunsFromOfferingToIdle)
{
    init();
    const HLINE line = open(0);
    // Drains the messages from opening the line, so the ElementsAre checks below see only the
    // call's messages.
    take();
    SimOffer o;
    o.callerIdLater = true;
    o.to = "5551";
    // callerIdLater holds back the caller ID until setCallerId, so the call first shows it as
    // unavailable.
    const DWORD id = sim().offerCall(0, o);
    sim().ringLine(0);
    auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("APPNEWCALL", "CALLSTATE OFFERING", "LINEDEVSTATE"));
    // APPNEWCALL carries the new call handle in p2, the address id in p1 and the privilege in p3.
    const HCALL call = static_cast<HCALL>(msgs[0].p2);
    EXPECT_EQ(msgs[0].hDevice, line);
    EXPECT_EQ(msgs[0].instance, 0u);
    EXPECT_EQ(msgs[0].p1, 0u) << "address";
    EXPECT_EQ(msgs[0].p3, LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(msgs[1].hDevice, call);
    EXPECT_EQ(msgs[1].p2, LINEOFFERINGMODE_ACTIVE);
    EXPECT_EQ(msgs[2].p1, LINEDEVSTATE_RINGING);

    LINECALLINFO i = info(call);
    EXPECT_EQ(i.dwCallID, id);
    EXPECT_TRUE(i.callerID.isEmpty());
    EXPECT_EQ(i.dwCallerIDFlags, LINECALLPARTYID_UNAVAIL);
    EXPECT_EQ(i.calledID, nul("5551"));
    EXPECT_EQ(i.dwOrigin, LINECALLORIGIN_EXTERNAL);
    EXPECT_EQ(i.dwReason, LINECALLREASON_DIRECT);
    EXPECT_EQ(i.hLine, line);

    // A later caller ID raises exactly one CALLINFO with the CALLERID state and fills both the
    // number and the name.
    ASSERT_TRUE(sim().setCallerId(id, "0301234567", "Ann Example"));
    msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("CALLINFO"));
    EXPECT_EQ(msgs[0].p1, LINECALLINFOSTATE_CALLERID);
    i = info(call);
    EXPECT_EQ(i.callerID, nul("0301234567"));
    EXPECT_EQ(i.callerIDName, nul("Ann Example"));
    EXPECT_EQ(i.dwCallerIDFlags, LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME);

    ASSERT_TRUE(sim().connectCall(id));
    ASSERT_TRUE(sim().remoteHangUp(id));
    ASSERT_TRUE(sim().idleCall(id));
    msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("CALLSTATE CONNECTED", "CALLSTATE DISCONNECTED", "CALLSTATE IDLE"));
    EXPECT_EQ(msgs[0].p2, LINECONNECTEDMODE_ACTIVE);
    EXPECT_EQ(msgs[1].p2, LINEDISCONNECTMODE_NORMAL);

    // Deallocating the last handle of an idle call removes it from the simulator, so the same
    // handle is invalid the second time.
    EXPECT_EQ(lineDeallocateCall(call), 0);
    EXPECT_FALSE(sim().call(id)) << "an idle call without handles is gone";
    EXPECT_EQ(lineDeallocateCall(call), LINEERR_INVALCALLHANDLE);
}

TEST_F(CallTest, CallerIdVariantsFillTheVariableParts)
{
    init();
    open(0);
    take();
    // Each case maps the offer's from, name and blocked inputs to the expected parts and flags; a
    // blocked call gets BLOCKED rather than UNKNOWN although both have no number.
    struct Case
    {
        QString from, name;
        bool blocked;
        QByteArray id, idName;
        DWORD flags;
    } cases[] = {
        {"0301234567", "", false, nul("0301234567"), {}, LINECALLPARTYID_ADDRESS},
        {"0301234567", "Ann", false, nul("0301234567"), nul("Ann"), LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME},
        {"", "", false, {}, {}, LINECALLPARTYID_UNKNOWN},
        {"", "", true, {}, {}, LINECALLPARTYID_BLOCKED},
    };
    for (const Case& c : cases) {
        SimOffer o;
        o.from = c.from;
        o.name = c.name;
        o.blocked = c.blocked;
        const HCALL call = offer(o);
        const LINECALLINFO i = info(call);
        EXPECT_EQ(i.callerID, c.id);
        EXPECT_EQ(i.callerIDName, c.idName);
        EXPECT_EQ(i.dwCallerIDFlags, c.flags);
    }
}

TEST_F(CallTest, MonitorSeesTheCallButCannotControlIt)
{
    init();
    open(0, LINECALLPRIVILEGE_MONITOR, LINEMEDIAMODE_INTERACTIVEVOICE);
    take();
    SimOffer o;
    o.from = "123";
    const HCALL call = offer(o);
    ASSERT_NE(call, 0u);
    const LINECALLSTATUS s = status(call);
    EXPECT_EQ(s.dwCallState, LINECALLSTATE_OFFERING);
    EXPECT_EQ(s.dwCallPrivilege, LINECALLPRIVILEGE_MONITOR);
    // A monitor handle offers no call features, which is why lineAnswer answers NOTOWNER.
    EXPECT_EQ(s.dwCallFeatures, 0u);
    EXPECT_EQ(lineAnswer(call, nullptr, 0), LINEERR_NOTOWNER);
    // Taking owner privilege makes the call answerable.
    EXPECT_EQ(lineSetCallPrivilege(call, LINECALLPRIVILEGE_OWNER), 0);
    EXPECT_TRUE(status(call).dwCallFeatures & LINECALLFEATURE_ANSWER);
    // A value that is not one of the privileges is refused.
    EXPECT_EQ(lineSetCallPrivilege(call, 3), LINEERR_INVALCALLPRIVILEGE);
}

TEST_F(CallTest, LineWithoutCallPrivilegeGetsNoCalls)
{
    init();
    open(0, LINECALLPRIVILEGE_NONE, 0);
    take();
    // No APPNEWCALL or state message reaches a line opened with LINECALLPRIVILEGE_NONE.
    sim().offerCall(0, SimOffer{});
    EXPECT_TRUE(take().empty());
}

TEST_F(CallTest, AcceptAnswerAndDropRunTheirStatesAfterTheReply)
{
    init();
    open(0);
    take();
    const HCALL call = offer(offerFrom("1", "5551"));
    struct Step
    {
        // lineAccept, lineAnswer and lineDrop share this signature, so one loop can drive all
        // three.
        LONG (*fn)(HCALL, LPCSTR, DWORD);
        const char* state;
    } steps[] = {{lineAccept, "CALLSTATE ACCEPTED"}, {lineAnswer, "CALLSTATE CONNECTED"}, {lineDrop, "CALLSTATE IDLE"}};
    for (const Step& s : steps) {
        // These calls are asynchronous: a positive request id comes back now, and the result
        // follows as a REPLY carrying that id in p1 and 0 for success in p2, before the state
        // change.
        const LONG request = s.fn(call, nullptr, 0);
        ASSERT_GT(request, 0);
        const auto msgs = take();
        EXPECT_THAT(names(msgs), ElementsAre("REPLY", s.state));
        EXPECT_EQ(msgs[0].p1, static_cast<DWORD_PTR>(request));
        EXPECT_EQ(msgs[0].p2, 0u);
        EXPECT_EQ(msgs[0].hDevice, 0u);
        EXPECT_EQ(msgs[0].instance, 0u) << "the reply carries the line's callback instance";
    }
    // Once the call is idle, accepting or dropping it again fails on the state; handle 0 fails on
    // the handle.
    EXPECT_EQ(lineAccept(call, nullptr, 0), LINEERR_INVALCALLSTATE);
    EXPECT_EQ(lineDrop(call, nullptr, 0), LINEERR_INVALCALLSTATE) << "an idle call cannot be dropped";
    EXPECT_EQ(lineDrop(0, nullptr, 0), LINEERR_INVALCALLHANDLE);
}

TEST_F(CallTest, OwnerCannotDeallocateALiveCall)
{
    init();
    open(0);
    take();
    const HCALL call = offer(offerFrom("1"));
    // Deallocating is refused while the call is offering, and allowed only after the drop has made
    // it idle.
    EXPECT_EQ(lineDeallocateCall(call), LINEERR_INVALCALLSTATE);
    ASSERT_GT(lineDrop(call, nullptr, 0), 0);
    take();
    EXPECT_EQ(lineDeallocateCall(call), 0);
}

TEST_F(CallTest, OutgoingCallRunsDialtoneProceedingRingbackConnected)
{
    init();
    const HLINE line = open(1);
    take();
    LINECALLPARAMS params;
    params.dwTotalSize = 3255;
    params.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
    params.dwBearerMode = LINEBEARERMODE_VOICE;
    params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    HCALL call = 0;
    const LONG request = lineMakeCall(line, &call, "0301234567", 0, &params);
    ASSERT_GT(request, 0);
    auto msgs = take();
    EXPECT_THAT(names(msgs),
                ElementsAre("REPLY", "CALLSTATE DIALTONE", "CALLINFO", "CALLSTATE PROCEEDING", "CALLSTATE RINGBACK"));
    EXPECT_EQ(msgs[0].p1, static_cast<DWORD_PTR>(request));
    // The reply's instance is 1 for the line opened with open(1), where the earlier tests saw 0
    // for open(0).
    EXPECT_EQ(msgs[0].instance, 1u);
    ASSERT_NE(call, 0u);
    EXPECT_EQ(msgs[1].hDevice, call);
    // Dialling the number sets the called ID, which raises CALLINFO between DIALTONE and
    // PROCEEDING.
    EXPECT_EQ(msgs[2].p1, LINECALLINFOSTATE_CALLEDID);
    LINECALLINFO i = info(call);
    EXPECT_EQ(i.dwOrigin, LINECALLORIGIN_OUTBOUND);
    EXPECT_EQ(i.calledID, nul("0301234567"));
    EXPECT_EQ(i.dwLineDeviceID, 1u);
    EXPECT_EQ(status(call).dwCallPrivilege, LINECALLPRIVILEGE_OWNER);

    ASSERT_TRUE(sim().connectCall(i.dwCallID));
    msgs = take();
    // The far end answering also fills the connected ID with the dialled number, hence the
    // CALLINFO before CONNECTED.
    EXPECT_THAT(names(msgs), ElementsAre("CALLINFO", "CALLSTATE CONNECTED"));
    EXPECT_EQ(info(call).connectedID, nul("0301234567"));
}

TEST_F(CallTest, MakeCallWithoutNumberStopsAtDialtoneAndDialGoesOn)
{
    init();
    const HLINE line = open(0);
    take();
    HCALL call = 0;
    // With no number the call stops at DIALTONE; the later lineDial runs the rest of the sequence,
    // and an empty string is refused.
    ASSERT_GT(lineMakeCall(line, &call, nullptr, 0, nullptr), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE DIALTONE"));
    ASSERT_GT(lineDial(call, "5551", 0), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLINFO", "CALLSTATE PROCEEDING", "CALLSTATE RINGBACK"));
    EXPECT_EQ(lineDial(call, "", 0), LINEERR_INVALADDRESS);
}

TEST_F(CallTest, MakeCallChecksItsParameters)
{
    init();
    const HLINE line = open(0);
    HCALL call = 0;
    LINECALLPARAMS p;
    p.dwMediaMode = LINEMEDIAMODE_G3FAX;
    // Each bad parameter fails at once with its own error: fax media on a voice line, an address
    // id beyond the line's, the dialable-address mode, a null call pointer and a null line. No
    // call handle is written for any of them.
    EXPECT_EQ(lineMakeCall(line, &call, "1", 0, &p), LINEERR_INVALMEDIAMODE);
    p = {};
    p.dwAddressID = 3;
    EXPECT_EQ(lineMakeCall(line, &call, "1", 0, &p), LINEERR_INVALADDRESSID);
    p = {};
    p.dwAddressMode = LINEADDRESSMODE_DIALABLEADDR;
    EXPECT_EQ(lineMakeCall(line, &call, "1", 0, &p), LINEERR_INVALADDRESSMODE);
    EXPECT_EQ(lineMakeCall(line, nullptr, "1", 0, nullptr), LINEERR_INVALPOINTER);
    EXPECT_EQ(lineMakeCall(0, &call, "1", 0, nullptr), LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(call, 0u);
}

TEST_F(CallTest, NoCallbackRunsInsideATapiCall)
{
    init();
    const HLINE line = open(0);
    take();
    // A callback that calls the layer itself, as the control's handlers do.
    HCALL call = 0;
    ASSERT_GT(lineMakeCall(line, &call, "123", 0, nullptr), 0);
    // received and taken are the fixture's counts; they are still equal right after lineMakeCall,
    // so no message was delivered during the call itself.
    EXPECT_EQ(received.size(), taken) << "nothing is delivered before the event loop runs";
    sim().offerCall(0, offerFrom("9"));
    const auto msgs = take();
    ASSERT_FALSE(msgs.empty());
    // Every message must be delivered outside a TAPI call, so a handler may call the layer again.
    for (const TapiMsg& m : msgs)
        EXPECT_FALSE(m.insideTapiCall) << msgName(m);
}

TEST_F(CallTest, HoldUnholdAndSwapHold)
{
    init();
    const HLINE line = open(0);
    take();
    const HCALL first = offer(offerFrom("1"));
    ASSERT_GT(lineAnswer(first, nullptr, 0), 0);
    ASSERT_GT(lineHold(first), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE CONNECTED", "REPLY", "CALLSTATE ONHOLD"));
    HCALL second = 0;
    ASSERT_GT(lineMakeCall(line, &second, "2", 0, nullptr), 0);
    take();
    sim().connectCall(info(second).dwCallID);
    take();
    // Swapping puts the active second call on hold and brings the first back, in that order of
    // messages.
    ASSERT_GT(lineSwapHold(second, first), 0);
    const auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REPLY", "CALLSTATE ONHOLD", "CALLSTATE CONNECTED"));
    EXPECT_EQ(msgs[1].hDevice, second);
    EXPECT_EQ(msgs[2].hDevice, first);
    // The first call is connected again, so unholding it fails on the state.
    EXPECT_EQ(lineUnhold(first), LINEERR_INVALCALLSTATE);
    ASSERT_GT(lineUnhold(second), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE CONNECTED"));
}

TEST_F(CallTest, TransferAndConference)
{
    init();
    const HLINE line = open(0);
    take();
    const HCALL call = offer(offerFrom("1"));
    ASSERT_GT(lineAnswer(call, nullptr, 0), 0);
    take();

    // Consultation transfer: set up, dial, complete.
    HCALL consult = 0;
    ASSERT_GT(lineSetupTransfer(call, &consult, nullptr), 0);
    auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REPLY", "CALLSTATE ONHOLDPENDTRANSFER", "CALLSTATE DIALTONE"));
    ASSERT_NE(consult, 0u);
    EXPECT_EQ(msgs[2].hDevice, consult);
    ASSERT_GT(lineDial(consult, "22", 0), 0);
    take();
    HCALL conf = 0;
    // In conference mode the two calls become CONFERENCED and a new conference handle comes out
    // CONNECTED.
    ASSERT_GT(lineCompleteTransfer(call, consult, &conf, LINETRANSFERMODE_CONFERENCE), 0);
    msgs = take();
    EXPECT_THAT(names(msgs),
                ElementsAre("REPLY", "CALLSTATE CONFERENCED", "CALLSTATE CONFERENCED", "CALLSTATE CONNECTED"));
    ASSERT_NE(conf, 0u);
    LINECALLLIST list;
    list.dwTotalSize = 1049;
    ASSERT_EQ(lineGetConfRelatedCalls(call, &list), 0);
    EXPECT_EQ(list.dwCallsNumEntries, 3u);
    // The conference handle comes first, then the parties in the order they joined.
    EXPECT_THAT(list.calls, ElementsAre(conf, call, consult));

    // A third party joins and one leaves.
    HCALL third = 0;
    ASSERT_GT(linePrepareAddToConference(conf, &third, nullptr), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE ONHOLDPENDCONF", "CALLSTATE DIALTONE"));
    ASSERT_GT(lineAddToConference(conf, third), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE CONFERENCED", "CALLSTATE CONNECTED"));
    ASSERT_GT(lineRemoveFromConference(consult), 0);
    EXPECT_THAT(names(take()), ElementsAre("REPLY", "CALLSTATE IDLE"));
    ASSERT_EQ(lineGetConfRelatedCalls(conf, &list), 0);
    // The removed consultation call drops out of the list and the third party follows the first.
    EXPECT_THAT(list.calls, ElementsAre(conf, call, third));
    HCALL none = 0;
    // call is now conferenced and consult idle, so completing a transfer fails on the state.
    EXPECT_EQ(lineCompleteTransfer(call, consult, &none, 7), LINEERR_INVALCALLSTATE);
    (void)line;
}

TEST_F(CallTest, SetupConferenceGivesBothHandles)
{
    init();
    open(0);
    take();
    const HCALL call = offer(offerFrom("1"));
    ASSERT_GT(lineAnswer(call, nullptr, 0), 0);
    take();
    HCALL conf = 0, consult = 0;
    // Sets up a conference for three parties, giving a conference handle and a consultation handle
    // together; the original call goes ONHOLDPENDCONF.
    ASSERT_GT(lineSetupConference(call, 0, &conf, &consult, 3, nullptr), 0);
    EXPECT_THAT(names(take()),
                ElementsAre("REPLY", "CALLSTATE ONHOLDPENDCONF", "CALLSTATE CONFERENCED", "CALLSTATE DIALTONE"));
    EXPECT_NE(conf, 0u);
    EXPECT_NE(consult, 0u);
}

TEST_F(CallTest, NewCallsOfALineOpenedLateArriveWithMonitorHandles)
{
    init();
    // The call is offered before any line is open, so the line that opens later gets no APPNEWCALL
    // for it.
    const DWORD id = sim().offerCall(0, offerFrom("1"));
    const HLINE line = open(0);
    take();
    LINECALLLIST list;
    list.dwTotalSize = 1049;
    ASSERT_EQ(lineGetNewCalls(line, 0, LINECALLSELECT_ADDRESS, &list), 0);
    ASSERT_EQ(list.dwCallsNumEntries, 1u);
    EXPECT_EQ(info(list.calls[0]).dwCallID, id);
    // A call found this way comes with monitor privilege, not owner.
    EXPECT_EQ(status(list.calls[0]).dwCallPrivilege, LINECALLPRIVILEGE_MONITOR);
    ASSERT_EQ(lineGetNewCalls(line, 0, LINECALLSELECT_LINE, &list), 0);
    // A handle the application already holds is not reported as new again.
    EXPECT_EQ(list.dwCallsNumEntries, 0u) << "the application has a handle now";
}

TEST_F(CallTest, DigitsMediaCallDataAndChargingInfo)
{
    init();
    open(0);
    take();
    DWORD id = 0;
    const HCALL call = offer(offerFrom("1"), &id);
    ASSERT_GT(lineAnswer(call, nullptr, 0), 0);
    take();

    EXPECT_EQ(lineMonitorDigits(call, LINEDIGITMODE_DTMF), 0);
    char digits[3] = {};
    // Gathers into a 3-byte buffer until '#' arrives, with 5000 ms for the whole and 2000 ms
    // between digits.
    EXPECT_EQ(lineGatherDigits(call, LINEDIGITMODE_DTMF, digits, 3, "#", 5000, 2000), 0);
    sim().sendDigits(id, "4#");
    auto msgs = take();
    // Each digit raises MONITORDIGITS with the digit in p1, and the terminating '#' ends gathering
    // with TERMDIGIT.
    EXPECT_THAT(names(msgs), ElementsAre("MONITORDIGITS", "MONITORDIGITS", "GATHERDIGITS"));
    EXPECT_EQ(msgs[0].p1, static_cast<DWORD_PTR>('4'));
    EXPECT_EQ(msgs[2].p1, LINEGATHERTERM_TERMDIGIT);
    // The terminating digit is stored in the buffer too.
    EXPECT_EQ(QByteArray(digits, 2), "4#");

    EXPECT_EQ(lineMonitorMedia(call, LINEMEDIAMODE_DATAMODEM | LINEMEDIAMODE_G3FAX), LINEERR_INVALMEDIAMODE)
        << "a voice line cannot detect fax";
    EXPECT_EQ(lineMonitorMedia(call, LINEMEDIAMODE_AUTOMATEDVOICE), 0);
    // Detected media raises MONITORMEDIA and then a CALLINFO for the changed media mode.
    sim().detectMedia(id, LINEMEDIAMODE_AUTOMATEDVOICE);
    EXPECT_THAT(names(take()), ElementsAre("MONITORMEDIA", "CALLINFO"));

    ASSERT_GT(lineSetCallData(call, "abc", 3), 0);
    msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REPLY", "CALLINFO"));
    EXPECT_EQ(msgs[1].p1, LINECALLINFOSTATE_CALLDATA);
    EXPECT_EQ(info(call).callData, "abc");

    sim().setChargingInfo(id, "0.12 EUR");
    take();
    EXPECT_EQ(info(call).chargingInfo, nul("0.12 EUR"));

    EXPECT_EQ(lineGenerateDigits(call, LINEDIGITMODE_DTMF, "12*", 0), 0);
    // An invalid digit fails the whole request at once, so only the valid one above produces a
    // GENERATE message.
    EXPECT_EQ(lineGenerateDigits(call, LINEDIGITMODE_DTMF, "1x", 0), LINEERR_INVALDIGITS);
    EXPECT_THAT(names(take()), ElementsAre("GENERATE"));
}

TEST_F(CallTest, DroppingTheLineDeallocatesItsHandles)
{
    init();
    const HLINE line = open(0);
    take();
    DWORD id = 0;
    const HCALL call = offer(offerFrom("1"), &id);
    // Closing the line invalidates its call handles, but the simulator still holds the call, now
    // with no handles, since it never went idle.
    ASSERT_EQ(lineClose(line), 0);
    EXPECT_EQ(lineDrop(call, nullptr, 0), LINEERR_INVALCALLHANDLE);
    ASSERT_TRUE(sim().call(id));
    EXPECT_EQ(sim().call(id)->handles, 0);
}

} // namespace
