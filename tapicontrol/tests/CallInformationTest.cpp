// Call information, value texts, call and advanced features, new calls and forwarding.

#include "tapicontrol/TapiValueTexts.h"
#include "tapicontrol/tests/TelwickTestSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Exercises the control's per-call and per-address queries against the simulated provider. Each
// test starts the control, opens a line, has the simulator offer a call, pumps the queue and
// drains the events with take() before querying. The simulator's journal records every TAPI
// function the control calls. Tests clear it before a read and then check which function ran and
// which call handle it got. Value texts are checked without a fixture through the module-level
// getStrFromValue.
class CallInformationTest : public TelwickTest
{
protected:
    QString info(qint32 device, qint32 call, qint32 item) { return control->getCallRelevantInfos(device, call, item); }
    qint32 advanced(qint32 device, qint32 address, qint32 item)
    {
        return control->getAdvancedFeatures(device, address, item);
    }
};

TEST_F(CallInformationTest, CallRelevantInfosReadsOneFieldOfStatusOrInformation)
{
    start();
    openLine(0, 0);
    SimOffer offer = offerFrom("0301234", "Ann");
    offer.to = "5551";
    // offerCall returns the provider's call id, which item 15 expects back as decimal text.
    const tapi::DWORD callId = sim().offerCall(0, offer);
    pump();
    // Draining the offer's events here lets the final check show that the reads themselves raise
    // no event.
    take();
    sim().clearJournal();
    // Each row pairs an item with the text expected for the offered call and the one TAPI function
    // the read must issue.
    struct Case
    {
        qint32 item;
        QString value;
        const char* query; // nullptr: no TAPI call
    } cases[] = {
        {1, "2", "lineGetCallStatus"},
        {2, "0301234", "lineGetCallInfo"},
        {6, "5551", "lineGetCallInfo"},
        {8, "4", "lineGetCallInfo"},
        {9, "1", "lineGetCallInfo"},
        {11, "Ann", "lineGetCallInfo"},
        {13, "", "lineGetCallInfo"},
        {14, "0", "lineGetCallInfo"},
        {15, QString::number(callId), "lineGetCallInfo"},
        {22, "4", "lineGetCallStatus"},
        {0, "", nullptr},
        {16, "", nullptr},
        {19, "", nullptr},
        {23, "", nullptr},
    };
    for (const Case& c : cases) {
        sim().clearJournal();
        // The item is streamed into the failure message so a failing row names itself.
        EXPECT_EQ(info(0, 0, c.item), c.value) << c.item;
        const auto journal = sim().journal();
        if (!c.query) {
            EXPECT_TRUE(journal.isEmpty()) << c.item;
            continue;
        }
        // Exactly one journal entry per item: a read issues either the status query or the info
        // query, never both.
        ASSERT_EQ(journal.size(), 1) << c.item;
        EXPECT_EQ(journal[0].function, c.query);
        // The query must target the handle the line record holds as its current call.
        EXPECT_EQ(journal[0].arg("hCall").toUInt(), line(0).currentCall);
    }
    // None of the item reads above raises an event.
    EXPECT_TRUE(take().empty());
}

// The parties' texts come from outside: they read as the party events give them, without controls or direction
// overrides and cut to their columns.
TEST_F(CallInformationTest, PartyTextsReadCleanedAndCutToTheirColumns)
{
    start();
    openLine(0, 0);
    // U+202E is the right-to-left override; it is appended to both texts so the test can see it
    // stripped.
    const QString rlo(QChar(0x202E));
    SimOffer offer = offerFrom("0301\x1b[0m"
                               "234" +
                                   rlo,
                               "A\x07nn" + rlo + "\tX\x7f");
    offer.to = QString(200, QLatin1Char('5'));
    sim().offerCall(0, offer);
    pump();
    take();
    // The whole escape sequence goes, not only its escape byte: "0301", ESC "[0m", "234" reads
    // "0301234".
    EXPECT_EQ(info(0, 0, 2), "0301234");
    // The tab turns into a space while the bell, the override and the delete vanish, so "A\x07nn"
    // + RLO + "\tX\x7f" reads "Ann X".
    EXPECT_EQ(info(0, 0, 11), "Ann X");
    // A number is cut only past any number's length: the lookup compares it as it came.
    EXPECT_EQ(info(0, 0, 6), QString(200, QLatin1Char('5')));
}

TEST_F(CallInformationTest, TextsStopAtTheirFirstNulAndFailedQueriesReadEmpty)
{
    start();
    openLine(0, 0x10);
    SimOffer offer;
    // With callerIdLater the offer arrives without a caller id, so setCallerId can supply it
    // afterwards as a separate event.
    offer.callerIdLater = true;
    const tapi::DWORD callId = sim().offerCall(0, offer);
    pump();
    // The explicit length keeps the NUL at index 4 inside the QString, so the read must stop
    // there: "0301\0" "99" reads "0301".
    sim().setCallerId(callId,
                      QString::fromLatin1("0301\0"
                                          "99",
                                          7),
                      "");
    pump();
    take();
    sim().clearJournal();
    EXPECT_EQ(info(0, 0, 2), "0301");
    // Flag 0x10: owner privilege first.
    ASSERT_GE(sim().journal().size(), 2);
    EXPECT_EQ(sim().journal()[0].function, "lineSetCallPrivilege");
    EXPECT_EQ(sim().journal()[0].arg("dwCallPrivilege").toUInt(), tapi::LINECALLPRIVILEGE_OWNER);
    EXPECT_EQ(info(0, 0, 3), "");

    // No current call: handle 0 goes to TAPI, which fails; numbers read 0 and texts empty.
    line(0).currentCall = 0;
    sim().clearJournal();
    EXPECT_EQ(info(0, 0, 1), "0");
    EXPECT_EQ(info(0, 0, 7), "0");
    EXPECT_EQ(info(0, 0, 2), "");
    // The zero handle is passed on to TAPI rather than the query being skipped.
    EXPECT_EQ(sim().journalOf("lineGetCallStatus").first().arg("hCall").toUInt(), 0u);
    // Failed queries raise no report.
    EXPECT_TRUE(take().empty());
}

TEST(ValueTexts, EverySetNamesItsConstants)
{
    struct Case
    {
        qint32 type;
        // Held as qint64 so that literals such as 0x80000004 fit in the brace list without a
        // narrowing error.
        qint64 value;
        const char* text;
    } cases[] = {
        {1, 0x1, "<LINECALLSTATE_IDLE>"},
        {1, 0x104, "<LINECALLSTATE_ACCEPTED><LINECALLSTATE_CONNECTED>"},
        {1, 0x8000, "<LINECALLSTATE_UNKNOWN>"},
        {2, 0x8, "<LINEBUSYMODE_UNAVAIL>"},
        {3, 0x3, "<LINEADDRESSMODE_ADDRESSID><LINEADDRESSMODE_DIALABLEADDR>"},
        {4, 0x80, "<LINEBEARERMODE_RESTRICTEDDATA>"},
        {5, 0x80000004, "<LINECALLFEATURE_ANSWER><LINECALLFEATURE_SETCALLDATA>"},
        {5, 0x60000000, "<LINECALLFEATURE_SETTREATMENT>"},
        {5, 0x10000000, "<LINECALLFEATURE_RELEASEUSERUSERINFO>"},
        {6, 0x20, ""},
        {6, 0x201, "<LINECALLFEATURE2_NOHOLDCONFERENCE><LINECALLFEATURE2_PARKNONDIRECT>"},
        {7, 0x40, ""},
        {7, 0x7000, "<LINECALLREASON_CAMPEDON><LINECALLREASON_INTRUDE><LINECALLREASON_PARKED>"},
        {8, 0x80, "<LINECALLORIGIN_INBOUND>"},
        {9, 3, "<LINECONNECTEDMODE_ACTIVE><LINECONNECTEDMODE_INACTIVE>"},
        {10, 0xA0000, "<LINEDISCONNECTMODE_BLOCKED><LINEDISCONNECTMODE_CANCELLED>"},
        {11, 0x2000, "<LINEADDRFEATURE_FORWARDDND>"},
        {12, 0x70000000, "<LINECALLINFOSTATE_CALLDATA><LINECALLINFOSTATE_TREATMENT><LINECALLINFOSTATE_QOS>"},
        {13, 0x20, "<LINEDIALTONEMODE_UNAVAIL>"},
        {14, 0x1C0, "<LINEFEATURE_FORWARDDND><LINEFEATURE_FORWARDFWD><LINEFEATURE_SETDEVSTATUS>"},
        {15, 0x5, "<LINEMEDIAMODE_INTERACTIVEVOICE>"},
        {16, 0x2, "<LINEOFFERINGMODE_INACTIVE>"},
        {17, 0x1, "<LINEPARKMODE_DIRECTED>"},
        {18, 0x20, "<LINEAGENTFEATURE_GETAGENTGROUP>"},
        {19, 0x200, "<LINEAGENTSTATE_UNAVAIL>"},
        {20, 0x8, "<LINECALLCOMPLMODE_MESSAGE>"},
        {21, 0xC, "<LINECALLPARTYID_NAME><LINECALLPARTYID_ADDRESS>"},
        {22, 0x4, "<LINESPECIALINFO_REORDER>"},
        {23, 0x100, "<LINEAGENTSTATUS_VALIDNEXTSTATES>"},
        {24, 7, "<LINECALLPRIVILEGE_OWNER><LINECALLPRIVILEGE_MONITOR><LINECALLPRIVILEGE_NONE>"},
        {25, 0x40100001, "<LINEADDRCAPFLAGS_ACCEPTTOALERT><LINEADDRCAPFLAGS_ACDGROUP><LINEADDRCAPFLAGS_FWDNUMRINGS>"},
        {26, 0x2, "<PHONEBUTTONSTATE_DOWN>"},
        {27, 0x20, "<PHONEBUTTONMODE_DISPLAY>"},
        {28, 0x40, "<PHONELAMPMODE_BROKENFLUTTER>"},
        {29, 0x8000000, "<PHONEFEATURE_SETVOLUMEHEADSET>"},
        {30, 0x400000, "<PHONESTATE_CAPSCHANGE>"},
        {31, 1, ""},
        {0, 1, ""},
        {1, 0, ""},
    };
    // The cast makes masks with the top bit set reach the function as negative numbers, which must
    // still name their bits. Zero, unnamed bits and unknown set numbers (0, 31) read empty.
    for (const Case& c : cases)
        EXPECT_EQ(modTelwick::getStrFromValue(c.type, static_cast<qint32>(c.value)), c.text)
            << c.type << " " << std::hex << c.value;
}

TEST_F(CallInformationTest, ActiveCallFeaturesAskOnlyForAnActiveCall)
{
    start();
    openLine(1, 0);
    qint32 device = 1;
    // Without a call on the line the features read 0 and no status query is made.
    EXPECT_EQ(control->getActiveCallFeatures(device), 0);
    EXPECT_TRUE(sim().journalOf("lineGetCallStatus").isEmpty());
    EXPECT_TRUE(take().empty());

    sim().offerCall(1, offerFrom("0301234"));
    pump();
    take();
    // Once a call is offered, the answer bit is among the features.
    EXPECT_TRUE(control->getActiveCallFeatures(device) & tapi::LINECALLFEATURE_ANSWER);

    // 0x7777 is 30583, the handle shown second in the expected report, which opens with device 1.
    qint32 stale = 0x7777;
    EXPECT_EQ(control->getActiveCallFeatures(device, stale), 0);
    EXPECT_THAT(messages(take()), ElementsAre("1|30583|LINEERR_INVALCALLHANDLE|getActCallFeatures|-2147483624"));
}

TEST_F(CallInformationTest, AdvancedFeaturesComeFromCapabilitiesAndTheLineRecord)
{
    start();
    // Item 4 reads 0 on a freshly started control without any open line.
    EXPECT_EQ(advanced(0, 0, 4), 0);
    EXPECT_EQ(advanced(0, 0, 6), static_cast<qint32>(tapi::LINEFEATURE_MAKECALL));
    EXPECT_EQ(advanced(0, 0, 2),
              static_cast<qint32>(tapi::LINEADDRCAPFLAGS_ACCEPTTOALERT | tapi::LINEADDRCAPFLAGS_DIALED));
    EXPECT_EQ(advanced(0, 0, 3), 4096);
    EXPECT_EQ(advanced(0, 0, 7), 0x43414C49);
    EXPECT_EQ(advanced(0, 0, 10), 0x4E453031);
    EXPECT_EQ(advanced(0, 0, 13), 0);
    EXPECT_TRUE(take().empty());

    // From here on every device and address capability query on device 0 fails.
    sim().failAlways("lineGetDevCaps", tapi::LINEERR_NODRIVER);
    sim().failAlways("lineGetAddressCaps", tapi::LINEERR_NODRIVER);
    // Item 11 survives both failures, so it does not come from a capability query.
    EXPECT_EQ(advanced(0, 0, 11), 0x00010000);
    // Only the device caps failure is reported, under the operation name
    // getDevCapsAdvancedFeaturs.
    EXPECT_THAT(messages(take()), ElementsAre("0|0|LINEERR_NODRIVER|getDevCapsAdvancedFeaturs|-2147483581"));
    // Item 6 falls back to 0 once device caps cannot be read.
    EXPECT_EQ(advanced(0, 0, 6), 0);
    qint32 device = 0, address = 0, item = 11, call = 99;
    // The extra call argument, 99 here, does not change item 11.
    EXPECT_EQ(control->getAdvancedFeatures(device, address, item, call), 0x00010000);
}

TEST_F(CallInformationTest, NewCallsGiveTheFirstCallTheLineDidNotKnow)
{
    start();
    // The call is offered before the line opens, so the line record has never seen it.
    const tapi::DWORD callId = sim().offerCall(0, offerFrom("0301234"));
    openLine(0, 0);
    qint32 device = 0;
    const qint32 call = control->getNewCalls(device);
    EXPECT_NE(call, 0);
    tapi::LINECALLINFO callInfo;
    callInfo.dwTotalSize = 3397;
    // The returned value is a raw call handle that TAPI accepts; the simulator fills the structure
    // and returns 0.
    ASSERT_EQ(tapi::lineGetCallInfo(static_cast<tapi::HCALL>(call), &callInfo), 0);
    EXPECT_EQ(callInfo.dwCallID, callId);
    // A second ask returns 0: the handle became known to the line on the first.
    EXPECT_EQ(control->getNewCalls(device), 0);
    qint32 closedLine = 1;
    // Device 1 was never opened and reads 0.
    EXPECT_EQ(control->getNewCalls(closedLine), 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(CallInformationTest, ForwardStatusOfAnAddressWithoutForwardingReadsEmpty)
{
    start();
    openLine(0);
    // Mode and destination start non-empty so the test can see the call overwrite them.
    qint32 device = 0, address = 0, mode = 42;
    QString destination = "unchanged";
    // The helper module is in the plug-in folder: it answers for the program's own provider.
    control->getForwardStatus(device, address, destination, mode);
    EXPECT_EQ(destination, "");
    EXPECT_EQ(mode, 0);
    // Even an address without forwarding yields one success report.
    EXPECT_EQ(messages(take()), QStringList({"0|0|SUCCESS|getForwardStatus|1001"}));
}

} // namespace
