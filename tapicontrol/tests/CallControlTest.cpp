// Operations on calls: their default calls, the roads of the dial, the waits of the conference set-ups, digit
// gathering, and what each reports.

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Tests the call operations of the control against the simulated provider. It covers which call
// handle each operation uses by default, how TapiLineDial picks between making a call, dialling on
// the current call and dialling on a given handle, how conference set-up waits for its reply, and
// digit gathering. Messages read device|call|result|entry name|code. The fixture helpers bring a
// line into a known state: offered() has the provider offer a call, connected() dials and has the
// far end answer, and idleAll() idles every call. Each helper pumps the loop and discards the
// events, so a test sees only the events of its own steps.
class CallControlTest : public TelwickTest
{
protected:
    // An incoming call offered on an open line, its events taken.
    tapi::HCALL offered(int device)
    {
        // offerCall gives 0 when the offer fails. The handle returned below is the one the control
        // recorded as offered, not the provider's call id.
        const tapi::DWORD id = sim().offerCall(device, offerFrom("0301234", "Ann"));
        EXPECT_NE(id, 0u);
        pump();
        take();
        return line(device).offeredCall;
    }
    // An outgoing call made on an idle line and answered by the far end.
    tapi::HCALL connected(int device, const QString& number = "0407777")
    {
        qint32 id = device, address = 0;
        QString n = number;
        control->TapiLineDial(id, n, address);
        pump();
        // madeCall is set only once the asynchronous lineMakeCall reply has been pumped.
        const tapi::HCALL made = line(device).madeCall;
        EXPECT_NE(made, 0u);
        const auto calls = sim().calls();
        // Every outgoing call on this line is connected, not only the one just made.
        for (const SimCallView& c : calls)
            if (c.line == device && c.outgoing)
                sim().connectCall(c.callId);
        pump();
        take();
        return made;
    }
    // Every call the provider still knows goes idle.
    void idleAll()
    {
        // Idles calls in every state, including ones already idle, then discards the call-state
        // events that result.
        for (const SimCallView& c : sim().calls())
            sim().idleCall(c.callId);
        pump();
        take();
    }
    QString lastArg(const QString& function, const QString& arg)
    {
        const auto entries = sim().journalOf(function);
        return entries.isEmpty() ? QStringLiteral("<none>") : entries.last().arg(arg).toString();
    }
};

// Answer and drop take no handle, so both use the offered call of device 1. The loop is pumped
// only after both requests, so both asynchronous replies arrive together. Afterwards no call the
// provider knows may be anything but idle or disconnected.
TEST_F(CallControlTest, RejectAnswersAndDropsTheOfferedCallOnItsOwnDevice)
{
    start();
    openLine(1);
    const tapi::HCALL call = offered(1);
    ASSERT_NE(call, 0u);
    qint32 device = 1;
    control->TapiLineAnswer(device);
    control->TapiLineDrop(device);
    pump();
    const QString handle = QString::number(call);
    // Both replies name the line that asked, not device 0.
    EXPECT_THAT(messages(take()), ::testing::IsSupersetOf({"1|" + handle + "|SUCCESS|TapiLineAnswer|1001",
                                                           "1|" + handle + "|SUCCESS|TapiLineDrop|1001"}));
    EXPECT_EQ(lastArg("lineAnswer", "hCall"), handle);
    EXPECT_EQ(lastArg("lineDrop", "hCall"), handle);
    const auto calls = sim().calls();
    for (const SimCallView& c : calls)
        EXPECT_TRUE(c.state & (tapi::LINECALLSTATE_IDLE | tapi::LINECALLSTATE_DISCONNECTED)) << c.state;
}

// Device 7 has no configured line. The control reports device -1 at once and never calls lineHold.
TEST_F(CallControlTest, OperationsOnAnUnknownDeviceReportItOutOfRange)
{
    start();
    qint32 device = 7;
    control->TapiLineHold(device);
    EXPECT_THAT(messages(take()), ElementsAre("-1|0|DEVICEID_OUTOFRANGE|TapiLineHold|1014"));
    EXPECT_TRUE(sim().journalOf("lineHold").isEmpty());
}

struct DialCase
{
    const char* name;
    qint32 mediaMode, bearerMode, addressMode;
    tapi::DWORD lineAddressModes;
    const char* params; // journal text of lpCallParams of lineMakeCall
};

class DialParametersTest : public CallControlTest, public ::testing::WithParamInterface<DialCase>
{
protected:
    SimDeviceConfig config() const override
    {
        SimDeviceConfig c = SimDeviceConfig::defaults();
        c.lines[0].addressModes = GetParam().lineAddressModes;
        return c;
    }
};

// The address id property is set to -1 before the dial, so the test can see whether the dial
// resets it.
TEST_P(DialParametersTest, NewCallCarriesParametersOnlyWhenAPropertyIsSet)
{
    const DialCase& c = GetParam();
    start();
    openLine(0);
    control->setTAPI_LINEMEDIAMODE(c.mediaMode);
    control->setTAPI_LINEBEARERMODE(c.bearerMode);
    control->setTAPI_LINEADDRESSMODE(c.addressMode);
    control->setAddressId(-1);
    qint32 device = 0, address = 0;
    QString number = "0407777";
    control->TapiLineDial(device, number, address);
    EXPECT_EQ(number, "0407777"); // handed back as given, no NUL
    EXPECT_EQ(lastArg("lineMakeCall", "lpCallParams"), QString::fromLatin1(c.params));
    EXPECT_EQ(lastArg("lineMakeCall", "lpszDestAddress"), "0407777");
    // A chosen address mode resets a negative address id property.
    EXPECT_EQ(control->addressId(), c.addressMode == 0xFFFF && c.lineAddressModes ? 0 : -1);
}

// With all properties 0, no parameters are passed at all. In ChosenDialable, addressMode 0xFFFF
// and a line that offers only dialable addresses give addressMode=2, and the address id goes back
// to 0. In ChosenAddressId the line offers both modes and the parameters carry addressMode=1.
INSTANTIATE_TEST_SUITE_P(Cases, DialParametersTest,
                         ::testing::Values(DialCase{"NoProperties", 0, 0, 0, tapi::LINEADDRESSMODE_ADDRESSID, "NULL"},
                                           DialCase{"MediaMode", 4, 0, 0, tapi::LINEADDRESSMODE_ADDRESSID,
                                                    "bearer=0 media=4 addressMode=0 addressID=0 flags=0 target="},
                                           DialCase{"MainProgram", 4, 1, 1, tapi::LINEADDRESSMODE_ADDRESSID,
                                                    "bearer=1 media=4 addressMode=1 addressID=0 flags=0 target="},
                                           DialCase{"ChosenDialable", 4, 1, 0xFFFF, tapi::LINEADDRESSMODE_DIALABLEADDR,
                                                    "bearer=1 media=4 addressMode=2 addressID=0 flags=0 target="},
                                           DialCase{"ChosenAddressId", 0, 0, 0xFFFF,
                                                    tapi::LINEADDRESSMODE_ADDRESSID |
                                                        tapi::LINEADDRESSMODE_DIALABLEADDR,
                                                    "bearer=0 media=0 addressMode=1 addressID=0 flags=0 target="}),
                         [](const auto& info) { return std::string(info.param.name); });

// The road follows the line's last call state and the handle argument. With no call yet, a new
// call is made (TapiLineDialMK, reported after pump). With a connected current call, lineDial goes
// to that call (TapiLineDialD). With an explicit handle, the dial goes to that call
// (TapiLineDial). Only the first road creates a call, so lineMakeCall is journalled once.
TEST_F(CallControlTest, DialRoadsFollowTheLinesLastCallState)
{
    start();
    openLine(0);
    qint32 device = 0, address = 0;
    QString number = "0407777";
    control->TapiLineDial(device, number, address);
    pump();
    const tapi::HCALL made = line(0).madeCall;
    ASSERT_NE(made, 0u);
    // The reply of a made call reports it under the table's name.
    EXPECT_THAT(messages(take()), Contains("0|0|SUCCESS|TapiLineDialMK|1001"));

    // A call in progress: dialled on the current call, entered as TapiLineDialD.
    ASSERT_FALSE(sim().calls().isEmpty());
    // Connecting the made call sets lastCallState to CONNECTED, which selects the second road.
    sim().connectCall(sim().calls().first().callId);
    pump();
    take();
    ASSERT_EQ(line(0).lastCallState, tapi::LINECALLSTATE_CONNECTED);
    QString more = "55";
    control->TapiLineDial(device, more, address);
    EXPECT_EQ(lastArg("lineDial", "hCall"), QString::number(line(0).currentCall));
    pump();
    EXPECT_THAT(messages(take()),
                Contains("0|" + QString::number(line(0).currentCall) + "|SUCCESS|TapiLineDialD|1001"));

    // A call handle of its own: dialled on that call, named TapiLineDial.
    qint32 handle = static_cast<qint32>(made);
    QString digits = "9";
    control->TapiLineDial(device, digits, address, handle);
    pump();
    EXPECT_THAT(messages(take()), Contains("0|" + QString::number(made) + "|SUCCESS|TapiLineDial|1001"));
    EXPECT_EQ(sim().journalOf("lineMakeCall").size(), 1);
}

// A synchronous lineMakeCall failure is reported without pumping, under TapiLineDialMk with a
// lower-case k, unlike the success name TapiLineDialMK.
TEST_F(CallControlTest, AFailedMakeCallIsReportedAtOnceAsDialMk)
{
    start();
    openLine(0);
    sim().failNext("lineMakeCall", tapi::LINEERR_CALLUNAVAIL);
    qint32 device = 0, address = 0;
    QString number = "1";
    control->TapiLineDial(device, number, address);
    EXPECT_THAT(messages(take()), ElementsAre("0|0|LINEERR_CALLUNAVAIL|TapiLineDialMk|-2147483643"));
}

// After the call goes idle the control still keeps it as its current call, so a second drop names
// the same handle.
TEST_F(CallControlTest, SecondDropAfterIdleStillUsesTheCurrentCall)
{
    start();
    openLine(0);
    const tapi::HCALL call = connected(0);
    qint32 device = 0;
    control->TapiLineDrop(device);
    pump();
    idleAll();
    ASSERT_EQ(line(0).lastCallState, tapi::LINECALLSTATE_IDLE);
    control->TapiLineDrop(device);
    EXPECT_EQ(lastArg("lineDrop", "hCall"), QString::number(call));
}

// The line is opened with 27 with bit 0x8 cleared, so the idle call stays allocated until
// TapilineDeallocCall. That call clears currentCall, so a later hold goes to handle 0 and its
// LINEERR_INVALCALLHANDLE is reported at once.
TEST_F(CallControlTest, DeallocatingTheCurrentCallLeavesHoldWithoutACall)
{
    start();
    openLine(0, 27 & ~0x8); // the control must not deallocate idle calls itself
    const tapi::HCALL call = connected(0);
    qint32 device = 0;
    control->TapiLineDrop(device);
    pump();
    idleAll();
    control->TapilineDeallocCall(device);
    EXPECT_THAT(messages(take()), ElementsAre("0|" + QString::number(call) + "|SUCCESS|TapilineDeallocCall|1001"));
    EXPECT_EQ(line(0).currentCall, 0u);
    control->TapiLineHold(device);
    EXPECT_EQ(lastArg("lineHold", "hCall"), "0");
    EXPECT_THAT(messages(take()), ElementsAre("0|0|LINEERR_INVALCALLHANDLE|TapiLineHold|-2147483624"));
}

// 0x777 is 1911 in decimal: the failure message carries the device first and the given call handle
// second.
TEST_F(CallControlTest, FailedDeallocationNamesDeviceAndCallInTheirPlaces)
{
    start();
    openLine(0);
    qint32 device = 0, call = 0x777;
    control->TapilineDeallocCall(device, call);
    EXPECT_THAT(messages(take()), ElementsAre("0|1911|LINEERR_INVALCALLHANDLE|TapilineDeallocCall|-2147483624"));
}

// Status 3 is refused without any TAPI call and reported as TAPIERR_CONNECTED. Status 1 sends
// fStatus 1 and status 2 sends fStatus 0, both with dwStatusToChange 2.
TEST_F(CallControlTest, MessageIndicatorSwitchesOnlyForOneAndTwo)
{
    start();
    openLine(0);
    qint32 device = 0, status = 3;
    control->TapiLineSetMessageIndicator(device, status);
    EXPECT_THAT(messages(take()), ElementsAre("0|0|TAPIERR_CONNECTED|setMessageIndicator|0"));
    EXPECT_TRUE(sim().journalOf("lineSetLineDevStatus").isEmpty());
    for (qint32 on : {1, 2}) {
        control->TapiLineSetMessageIndicator(device, on);
        EXPECT_EQ(lastArg("lineSetLineDevStatus", "dwStatusToChange"), "2");
        EXPECT_EQ(lastArg("lineSetLineDevStatus", "fStatus"), on == 1 ? "1" : "0");
    }
}

// Hicomdial hands lineDevSpecific a fixed 105-byte block: a four-byte head, the number, one NUL,
// then spaces. For "123" that is 4 + 3 + 1 + 97 = 105 bytes.
TEST_F(CallControlTest, HicomDialSendsTheNumberBlockToTheDriver)
{
    start();
    openLine(0);
    qint32 device = 0;
    QString number = "123";
    control->Hicomdial(device, number);
    const auto entries = sim().journalOf("lineDevSpecific");
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].arg("dwSize").toUInt(), 105u);
    const QByteArray block = QByteArray::fromHex(entries[0].arg("lpParams").toByteArray());
    EXPECT_EQ(block, QByteArray("\x01\x00\x00\x00"
                                "123",
                                7) +
                         QByteArray(1, '\0') + QByteArray(97, ' '));
    pump();
    EXPECT_THAT(messages(take()), ElementsAre("0|0|SUCCESS|HicomDial|1001"));
}

// With no termination digits the control passes "0". A five-digit gather therefore ends at the "0"
// of "120", reported as TERMDIGIT on the connected call, with the gathered text starting with
// "120".
TEST_F(CallControlTest, GatheringEndsAtZeroWithoutTerminationDigits)
{
    start();
    openLine(0);
    const tapi::HCALL call = connected(0);
    qint32 device = 0, digits = 5, first = 0, inter = 0;
    QString none;
    control->TapiLineGatherDigits(device, digits, none, first, inter);
    EXPECT_EQ(lastArg("lineGatherDigits", "lpszTerminationDigits"), "0");
    EXPECT_EQ(lastArg("lineGatherDigits", "dwNumDigits"), "5");
    EXPECT_THAT(messages(take()), ElementsAre("0|0|SUCCESS|TapiLineGatherDigits|1001"));
    ASSERT_FALSE(sim().calls().isEmpty());
    sim().sendDigits(sim().calls().first().callId, "120");
    pump();
    const auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "OnDigitGathering");
    EXPECT_EQ(events[0].args[1].toUInt(), call);
    EXPECT_EQ(events[0].args[2].toUInt(), tapi::LINEGATHERTERM_TERMDIGIT);
    EXPECT_TRUE(events[0].args[3].toString().startsWith("120"));
}

// A second gather on the same call cancels the first, and each keeps its own buffer. The first
// ends CANCEL with its 3 bytes; the second ends on "#" with its 8 bytes, "12#" followed by five
// NULs.
TEST_F(CallControlTest, ANewGatheringLeavesTheRunningOneItsBuffer)
{
    start();
    openLine(0);
    connected(0);
    qint32 device = 0, three = 3, eight = 8, first = 0, inter = 0;
    QString term = "#";
    control->TapiLineGatherDigits(device, three, term, first, inter);
    control->TapiLineGatherDigits(device, eight, term, first, inter);
    ASSERT_FALSE(sim().calls().isEmpty());
    sim().sendDigits(sim().calls().first().callId, "12#");
    pump();
    QList<qint32> terminations;
    QStringList gathered;
    // Only OnDigitGathering events count; call-state and other events on the same pump are
    // skipped.
    for (const SeenEvent& e : take()) {
        if (e.name != "OnDigitGathering")
            continue;
        terminations << e.args[2].toInt();
        gathered << e.args[3].toString();
    }
    // The first ends cancelled with its own three bytes, the second with eight.
    EXPECT_EQ(terminations, QList<qint32>({tapi::LINEGATHERTERM_CANCEL, tapi::LINEGATHERTERM_TERMDIGIT}));
    ASSERT_EQ(gathered.size(), 2);
    EXPECT_EQ(gathered[0].size(), 3);
    EXPECT_EQ(gathered[1], QString::fromLatin1("12#\0\0\0\0\0", 8));
}

// A count of -1 is refused with LINEERR_INVALPARAM before lineGatherDigits is called.
TEST_F(CallControlTest, GatheringWithANegativeCountIsRefused)
{
    start();
    openLine(0);
    connected(0);
    qint32 device = 0, digits = -1, first = 0, inter = 0;
    QString term;
    control->TapiLineGatherDigits(device, digits, term, first, inter);
    EXPECT_THAT(messages(take()), ElementsAre("0|0|LINEERR_INVALPARAM|TapiLineGatherDigits|-2147483598"));
    EXPECT_TRUE(sim().journalOf("lineGatherDigits").isEmpty());
}

// Set-up without a target passes no call parameters. Once its reply is pumped, the consultation
// call becomes the current call in DIALTONE, so a plain dial goes to it. Completing the transfer
// names the first call as hCall and the consultation call as hConsultCall.
TEST_F(CallControlTest, TransferDialsOnTheConsultationCallAndCompletesWithIt)
{
    start();
    openLine(0);
    const tapi::HCALL first = connected(0);
    qint32 device = 0;
    control->TapiLineSetupTransfer(device);
    EXPECT_EQ(lastArg("lineSetupTransfer", "lpCallParams"), "NULL");
    pump();
    const tapi::HCALL consultation = line(0).consultationCall;
    ASSERT_NE(consultation, 0u);
    EXPECT_EQ(line(0).currentCall, consultation);
    EXPECT_EQ(line(0).lastCallState, tapi::LINECALLSTATE_DIALTONE);
    take();

    qint32 address = 0;
    QString number = "0409999";
    control->TapiLineDial(device, number, address);
    EXPECT_EQ(lastArg("lineDial", "hCall"), QString::number(consultation));
    pump();
    take();
    qint32 mode = tapi::LINETRANSFERMODE_TRANSFER;
    control->TapiLineCompleteTransfer(device, mode);
    const auto complete = sim().journalOf("lineCompleteTransfer");
    ASSERT_EQ(complete.size(), 1);
    EXPECT_EQ(complete[0].arg("hCall").toUInt(), first);
    EXPECT_EQ(complete[0].arg("hConsultCall").toUInt(), consultation);
    pump();
    EXPECT_THAT(messages(take()), Contains("0|" + QString::number(first) + "|SUCCESS|TapiLineCompleteTransfer|1001"));
}

TEST_F(CallControlTest, TransferToAnotherLineHandsItTheFarEnd)
{
    start();
    openLine(0);
    openLine(1);
    connected(0, "0407777");
    qint32 device = 0, address = 0;
    control->TapiLineSetupTransfer(device);
    pump();
    QString number = "5552";
    control->TapiLineDial(device, number, address);
    pump();
    take();
    qint32 mode = tapi::LINETRANSFERMODE_TRANSFER;
    control->TapiLineCompleteTransfer(device, mode);
    pump();
    take();
    // The party of the first call now rings the second line; the first line is out of it.
    const auto calls = sim().calls();
    QStringList left;
    for (const SimCallView& c : calls)
        if (c.state != tapi::LINECALLSTATE_IDLE)
            left << QStringLiteral("%1 %2").arg(c.line).arg(c.caller);
    EXPECT_THAT(left, ElementsAre("1 0407777"));
}

// With a target, setup transfer passes parameters with flags=128 and the target followed by a NUL.
TEST_F(CallControlTest, OneStepTransferPutsTheTargetIntoTheParameters)
{
    start();
    openLine(0);
    connected(0);
    qint32 device = 0;
    QString target = "5552";
    control->TapiLineSetupTransfer(device, target);
    EXPECT_EQ(lastArg("lineSetupTransfer", "lpCallParams"),
              QString("bearer=1 media=4 addressMode=0 addressID=0 flags=128 target=5552") + QChar(0));
}

// TapiLineSetupConference waits for its asynchronous reply, which creates the conference and
// consultation calls. Only then does it dial the number on the consultation call, so no pump is
// needed before the journal is checked. lineAddToConference later uses both stored handles.
TEST_F(CallControlTest, ConferenceSetupWaitsForItsReplyThenDialsTheNextParty)
{
    start();
    openLine(0);
    connected(0);
    qint32 device = 0;
    QString number = "0405555";
    control->TapiLineSetupConference(device, number);
    // The reply came during the wait: the dial went to the consultation call TAPI created.
    const tapi::HCALL consultation = line(0).consultationCall;
    ASSERT_NE(consultation, 0u);
    EXPECT_NE(line(0).conferenceCall, 0u);
    EXPECT_EQ(lastArg("lineDial", "hCall"), QString::number(consultation));
    EXPECT_EQ(lastArg("lineDial", "lpszDestAddress"), "0405555");
    pump();
    EXPECT_THAT(messages(take()), Contains("0|" + QString::number(consultation) + "|SUCCESS|TapiLineDial|1001"));

    qint32 none = 0;
    control->TapiLineAddToConference(device, none, none);
    const auto add = sim().journalOf("lineAddToConference");
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(add[0].arg("hConfCall").toUInt(), line(0).conferenceCall);
    EXPECT_EQ(add[0].arg("hConsultCall").toUInt(), consultation);
}

// With the Never policy the wait gives up after a second without a consultation call. The dial
// still happens, on handle 0, and its synchronous error is reported at once.
TEST_F(CallControlTest, ConferenceWaitEndsAfterASecondWithoutReply)
{
    start();
    openLine(0);
    connected(0);
    sim().setReplyPolicy("lineSetupConference", TapiReplyPolicy::Never);
    qint32 device = 0;
    QString number = "0405555";
    control->TapiLineSetupConference(device, number);
    // No consultation call yet: the dial goes to handle 0 and its error is reported.
    EXPECT_EQ(lastArg("lineDial", "hCall"), "0");
    EXPECT_THAT(messages(take()), Contains("0|0|LINEERR_INVALCALLHANDLE|TapiLineDial|-2147483624"));
}

// function is the TAPI function expected in the journal, operation is the entry name of the
// success message, and call invokes the control member on the given device.
struct SyncCase
{
    const char* name;
    const char* function; // the TAPI function journalled
    const char* operation;
    std::function<void(Telwick&, qint32&)> call;
};

class SyncOperationTest : public CallControlTest, public ::testing::WithParamInterface<SyncCase>
{
};

// These operations complete synchronously: the SUCCESS message is there without pumping and names
// the connected call, which is also the hCall journalled.
TEST_P(SyncOperationTest, ReportsSuccessAtOnceOnTheCurrentCall)
{
    start();
    openLine(0);
    const tapi::HCALL call = connected(0);
    qint32 device = 0;
    GetParam().call(*control, device);
    EXPECT_EQ(lastArg(GetParam().function, "hCall"), QString::number(call));
    EXPECT_THAT(messages(take()),
                ElementsAre("0|" + QString::number(call) + "|SUCCESS|" + GetParam().operation + "|1001"));
}

// With default settings TapiLineMonitorMedia asks for media modes 48. The voice line refuses them,
// and the non-zero result is reported at once as an error on the connected call.
TEST_F(CallControlTest, MediaMonitoringReportsAnyResultButZeroAsTheError)
{
    start();
    openLine(0);
    const tapi::HCALL call = connected(0);
    qint32 device = 0;
    // The voice line knows neither modem nor fax.
    control->TapiLineMonitorMedia(device);
    EXPECT_EQ(lastArg("lineMonitorMedia", "dwMediaModes"), "48");
    EXPECT_THAT(messages(take()),
                ElementsAre("0|" + QString::number(call) + "|LINEERR_INVALMEDIAMODE|TapiLineMonitorMedia|-2147483601"));
}

// Each case builds its own arguments on the stack and passes the fixture's device by reference.
INSTANTIATE_TEST_SUITE_P(Cases, SyncOperationTest,
                         ::testing::Values(SyncCase{"MonitorDigits", "lineMonitorDigits", "TapiLineMonitorDigits",
                                                    [](Telwick& t, qint32& d) {
                                                        qint32 mode = tapi::LINEDIGITMODE_DTMF;
                                                        t.TapiLineMonitorDigits(d, mode);
                                                    }},
                                           SyncCase{"GenerateTone", "lineGenerateTone", "TapiLineGenerateTone",
                                                    [](Telwick& t, qint32& d) {
                                                        qint32 mode = tapi::LINETONEMODE_BEEP, duration = 100;
                                                        t.TapiLineGenerateTone(d, mode, duration);
                                                    }},
                                           SyncCase{"GenerateDigits", "lineGenerateDigits", "TapiLineGenerateDigits",
                                                    [](Telwick& t, qint32& d) {
                                                        QString digits = "12";
                                                        t.TapiLineGenerateDigits(d, digits);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
