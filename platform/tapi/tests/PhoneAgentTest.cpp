// Phones, agents and assisted-telephony requests.

#include "platform/tapi/tests/TapiTestSupport.h"

#include <gmock/gmock.h>

using namespace tapi;
using ::testing::ElementsAre;

namespace {

class PhoneAgentTest : public TapiTest
{
protected:
    SimDeviceConfig config() const override
    {
        SimDeviceConfig cfg = SimDeviceConfig::defaults();
        SimPhoneConfig ascii;
        ascii.name = "Desk phone";
        SimPhoneConfig unicode;
        unicode.name = "Unicode phone";
        unicode.unicodeDisplay = true;
        unicode.displayRows = 1;
        unicode.displayColumns = 4;
        cfg.phones = {ascii, unicode};
        cfg.lines[0].phone = 0;
        cfg.lines[1].hasAgent = true;
        // These are the only states lineSetAgentState accepts, and READY is the only permitted
        // next state.
        cfg.lines[1].agentStates = LINEAGENTSTATE_READY | LINEAGENTSTATE_NOTREADY | LINEAGENTSTATE_LOGGEDOFF;
        cfg.lines[1].agentNextStates = LINEAGENTSTATE_READY;
        cfg.lines[1].agentFeatures = LINEAGENTFEATURE_SETAGENTSTATE | LINEAGENTFEATURE_SETAGENTGROUP;
        cfg.lines[1].agentStatusMessages = LINEAGENTSTATUS_STATE;
        cfg.lines[1].agentActivity = "Hotline";
        return cfg;
    }

    HPHONEAPP initPhones(DWORD* count)
    {
        HPHONEAPP h = 0;
        // Phone version 2.2 is offered at initialisation. Each device's own version is negotiated
        // in openPhone().
        DWORD version = 0x00020002;
        PHONEINITIALIZEEXPARAMS params;
        EXPECT_EQ(
            phoneInitializeEx(
                &h, nullptr,
                [this](DWORD hDevice, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
                    // The lambda captures this, so the phone callbacks append to the fixture's
                    // shared received list.
                    received.push_back({hDevice, message, instance, p1, p2, p3, false});
                },
                "Telwick", count, &version, &params),
            0);
        return h;
    }
    HPHONE openPhone(HPHONEAPP h, DWORD device)
    {
        DWORD api = 0;
        PHONEEXTENSIONID ext;
        // The negotiated version, within 1.3 to 4.0, is the one passed to phoneOpen.
        EXPECT_EQ(phoneNegotiateAPIVersion(h, device, 0x00010003, 0x00040000, &api, &ext), 0);
        HPHONE phone = 0;
        EXPECT_EQ(phoneOpen(h, device, &phone, api, 0, device, PHONEPRIVILEGE_OWNER), 0);
        // Enables all phone states plus masks for button modes and button states, so that no
        // change made by sim() is filtered out.
        EXPECT_EQ(phoneSetStatusMessages(phone, PHONESTATE_ALL, 63, 15), 0);
        return phone;
    }
};

TEST_F(PhoneAgentTest, PhoneCapabilitiesAndDisplay)
{
    DWORD count = 0;
    const HPHONEAPP h = initPhones(&count);
    EXPECT_EQ(count, 2u);
    PHONECAPS caps;
    caps.dwTotalSize = 693;
    ASSERT_EQ(phoneGetDevCaps(h, 0, 0x00010004, 0, &caps), 0);
    EXPECT_EQ(caps.phoneName, QByteArray("Desk phone") + '\0');
    // The ASCII phone's display size was not configured, so it reports the default of two rows by
    // forty columns.
    EXPECT_EQ(caps.dwDisplayNumRows, 2u);
    EXPECT_EQ(caps.dwDisplayNumColumns, 40u);
    DWORD ext = 0;
    // Phone 0 offers no extension version, so even the widest range is refused.
    EXPECT_EQ(phoneNegotiateExtVersion(h, 0, 0x00020002, 0, 0xFFFFFFFF, &ext), PHONEERR_INCOMPATIBLEEXTVERSION);

    const HPHONE phone = openPhone(h, 1);
    take();
    ASSERT_TRUE(sim().setPhoneDisplay(1, "AB"));
    auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("PHONE_STATE"));
    EXPECT_EQ(msgs[0].p1, PHONESTATE_DISPLAY);
    VARSTRING display;
    display.dwTotalSize = 4097;
    ASSERT_EQ(phoneGetDisplay(phone, &display), 0);
    EXPECT_EQ(display.dwStringFormat, STRINGFORMAT_UNICODE);
    // The Unicode display returns UTF-16LE: four columns of two bytes each, with the unwritten
    // columns padded with spaces.
    EXPECT_EQ(display.string, QByteArray("A\0B\0 \0 \0", 8));

    // Writes "CD" at row 0, column 2. The call is asynchronous, and the positive request ID comes
    // back in the PHONE_REPLY before the resulting display change.
    const LONG request = phoneSetDisplay(phone, 0, 2, "CD", 2);
    ASSERT_GT(request, 0);
    msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("PHONE_REPLY", "PHONE_STATE"));
    EXPECT_EQ(msgs[0].p1, static_cast<DWORD_PTR>(request));
    ASSERT_EQ(phoneGetDisplay(phone, &display), 0);
    EXPECT_EQ(display.string, QByteArray("A\0B\0C\0D\0", 8));
    // Row 1 does not exist on a one-row display.
    EXPECT_EQ(phoneSetDisplay(phone, 1, 0, "x", 1), PHONEERR_INVALPARAM);
    EXPECT_EQ(phoneShutdown(h), 0);
}

TEST_F(PhoneAgentTest, LampsButtonsHookAndRing)
{
    DWORD count = 0;
    const HPHONEAPP h = initPhones(&count);
    const HPHONE phone = openPhone(h, 0);
    take();
    ASSERT_TRUE(sim().pressButton(0, 2, PHONEBUTTONSTATE_DOWN));
    ASSERT_TRUE(sim().setHookSwitch(0, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_MICSPEAKER));
    ASSERT_TRUE(sim().setPhoneLamp(0, 1, PHONELAMPMODE_FLASH));
    ASSERT_TRUE(sim().ringPhone(0, 2));
    auto msgs = take();
    // Each simulated change produces exactly one message, in the order made. Buttons have their
    // own message type, and the rest are PHONE_STATE.
    EXPECT_THAT(names(msgs), ElementsAre("PHONE_BUTTON", "PHONE_STATE", "PHONE_STATE", "PHONE_STATE"));
    EXPECT_EQ(msgs[0].hDevice, phone);
    EXPECT_EQ(msgs[0].p1, 2u);
    EXPECT_EQ(msgs[0].p3, PHONEBUTTONSTATE_DOWN);
    EXPECT_EQ(msgs[1].p1, PHONESTATE_HANDSETHOOKSWITCH);
    EXPECT_EQ(msgs[1].p2, PHONEHOOKSWITCHMODE_MICSPEAKER);
    EXPECT_EQ(msgs[2].p1, PHONESTATE_LAMP);
    EXPECT_EQ(msgs[2].p2, 1u);
    // For the ring change, p2 carries the ring mode, 2.
    EXPECT_EQ(msgs[3].p2, 2u);
    DWORD lamp = 0;
    EXPECT_EQ(phoneGetLamp(phone, 1, &lamp), 0);
    EXPECT_EQ(lamp, PHONELAMPMODE_FLASH);
    EXPECT_EQ(phoneGetLamp(phone, 9, &lamp), PHONEERR_INVALBUTTONLAMPID);

    ASSERT_GT(phoneSetLamp(phone, 0, PHONELAMPMODE_STEADY), 0);
    ASSERT_GT(phoneSetHookSwitch(phone, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHMODE_ONHOOK), 0);
    // Each asynchronous setter yields its reply before the state change it caused.
    EXPECT_THAT(names(take()), ElementsAre("PHONE_REPLY", "PHONE_STATE", "PHONE_REPLY", "PHONE_STATE"));
    // Two lamp modes at once are rejected.
    EXPECT_EQ(phoneSetLamp(phone, 0, PHONELAMPMODE_STEADY | PHONELAMPMODE_OFF), PHONEERR_INVALLAMPMODE);
    EXPECT_EQ(phoneSetHookSwitch(phone, PHONEHOOKSWITCHDEV_HEADSET, 1), PHONEERR_INVALHOOKSWITCHDEV);

    PHONESTATUS status;
    status.dwTotalSize = 1125;
    ASSERT_EQ(phoneGetStatus(phone, &status), 0);
    // Setting the speaker on-hook leaves the handset mode set earlier unchanged.
    EXPECT_EQ(status.dwHandsetHookSwitchMode, PHONEHOOKSWITCHMODE_MICSPEAKER);
    EXPECT_EQ(status.dwRingMode, 2u);
    EXPECT_EQ(status.dwNumOwners, 1u);
    EXPECT_EQ(phoneClose(phone), 0);
    EXPECT_EQ(phoneClose(phone), PHONEERR_INVALPHONEHANDLE);
}

TEST_F(PhoneAgentTest, AgentStatusIsWrittenWhenTheRequestCompletes)
{
    init();
    const HLINE line = open(1);
    const HLINE noAgent = open(0);
    take();
    LINEAGENTSTATUS status;
    status.dwTotalSize = 3132;
    EXPECT_EQ(lineGetAgentStatus(noAgent, 0, &status), LINEERR_OPERATIONUNAVAIL);

    sim().setReplyPolicy(TapiReplyPolicy::Manual);
    const LONG request = lineGetAgentStatus(line, 0, &status);
    ASSERT_GT(request, 0);
    // Under the Manual policy the output structure stays untouched until the request completes.
    // The value 0 shows nothing was written yet.
    EXPECT_EQ(status.dwState, 0u);
    sim().completeRequest(request);
    // Completing the request writes the agent's state, LOGGEDOFF, as it was configured.
    EXPECT_EQ(status.dwState, LINEAGENTSTATE_LOGGEDOFF);
    EXPECT_EQ(status.activity, QByteArray("Hotline") + '\0');
    EXPECT_EQ(status.dwValidStates, LINEAGENTSTATE_READY | LINEAGENTSTATE_NOTREADY | LINEAGENTSTATE_LOGGEDOFF);
    EXPECT_THAT(names(take()), ElementsAre("REPLY"));

    sim().setReplyPolicy(TapiReplyPolicy::Immediate);
    // BUSYACD is not among the configured states, so the call fails at once, before any request is
    // made.
    EXPECT_EQ(lineSetAgentState(line, 0, LINEAGENTSTATE_BUSYACD, 0), LINEERR_INVALAGENTSTATE);
    ASSERT_GT(lineSetAgentState(line, 0, LINEAGENTSTATE_READY, 0), 0);
    auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REPLY", "AGENTSTATUS"));
    // LINE_AGENTSTATUS carries the changed field mask in p2 and the new state in p3.
    EXPECT_EQ(msgs[1].p2, LINEAGENTSTATUS_STATE);
    EXPECT_EQ(msgs[1].p3, LINEAGENTSTATE_READY);

    LINEAGENTGROUPLIST groups;
    groups.dwNumEntries = 1;
    // One group entry with ID {7,0,0,0} named "Sales". The agent status read afterwards returns
    // it.
    groups.list.push_back({{7, 0, 0, 0}, QByteArray("Sales") + '\0'});
    ASSERT_GT(lineSetAgentGroup(line, 0, &groups), 0);
    take();
    ASSERT_GT(lineGetAgentStatus(line, 0, &status), 0);
    ASSERT_EQ(status.dwNumEntries, 1u);
    EXPECT_EQ(status.groupList[0].name, QByteArray("Sales") + '\0');

    LINEAGENTCAPS caps;
    caps.dwTotalSize = 2105;
    // Agent caps are asked for by app and device rather than by an open line, so the reply is tied
    // to no line instance.
    ASSERT_GT(lineGetAgentCaps(app, 1, 0, 0x00020002, &caps), 0);
    EXPECT_EQ(caps.dwStates, LINEAGENTSTATE_READY | LINEAGENTSTATE_NOTREADY | LINEAGENTSTATE_LOGGEDOFF);
    EXPECT_EQ(caps.dwNextStates, LINEAGENTSTATE_READY);
    EXPECT_EQ(caps.dwFeatures, LINEAGENTFEATURE_SETAGENTSTATE | LINEAGENTFEATURE_SETAGENTGROUP);
    EXPECT_EQ(caps.dwAgentStatusMessages, LINEAGENTSTATUS_STATE);
    msgs = take();
    EXPECT_EQ(msgs.back().instance, 0u) << "a request on the application carries instance 0";

    // A state change made by the simulator comes as an unsolicited LINE_AGENTSTATUS with no reply.
    ASSERT_TRUE(sim().setAgentState(1, LINEAGENTSTATE_NOTREADY, 0));
    msgs = take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, LINE_AGENTSTATUS);
    EXPECT_EQ(msgs[0].p3, LINEAGENTSTATE_NOTREADY);
}

TEST_F(PhoneAgentTest, MakeCallRequestsReachTheRegisteredRecipient)
{
    init();
    // With no registered recipient the request is refused.
    EXPECT_EQ(sim().requestMakeCall("0301234567", "Dialer", "Ann", ""), TAPIERR_NOREQUESTRECIPIENT);
    // Unregistering before any registration fails.
    EXPECT_EQ(lineRegisterRequestRecipient(app, 0, LINEREQUESTMODE_MAKECALL, 0), LINEERR_NOTREGISTERED);
    ASSERT_EQ(lineRegisterRequestRecipient(app, 0, LINEREQUESTMODE_MAKECALL, 1), 0);
    EXPECT_EQ(sim().requestMakeCall("0301234567", "Dialer", "Ann", "call back"), TAPIERR_CONNECTED);
    const auto msgs = take();
    EXPECT_THAT(names(msgs), ElementsAre("REQUEST"));
    EXPECT_EQ(msgs[0].p1, LINEREQUESTMODE_MAKECALL);
    LINEREQMAKECALL request;
    // lineGetRequest hands out the queued request's fields once. The second call finds the queue
    // empty.
    ASSERT_EQ(lineGetRequest(app, LINEREQUESTMODE_MAKECALL, &request), 0);
    EXPECT_STREQ(request.szDestAddress, "0301234567");
    EXPECT_STREQ(request.szAppName, "Dialer");
    EXPECT_STREQ(request.szCalledParty, "Ann");
    EXPECT_STREQ(request.szComment, "call back");
    EXPECT_EQ(lineGetRequest(app, LINEREQUESTMODE_MAKECALL, &request), LINEERR_NOREQUEST);
    // Unregistering succeeds here whatever instance value is passed, and afterwards requests again
    // find no recipient.
    ASSERT_EQ(lineRegisterRequestRecipient(app, 0xFFFFFFFF, LINEREQUESTMODE_MAKECALL, 0), 0);
    EXPECT_EQ(sim().requestMakeCall("1", "", "", ""), TAPIERR_NOREQUESTRECIPIENT);
}

} // namespace
