// Result texts, OnTapiMessage and the table of pending requests.

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class MessagesTest : public TelwickTest
{
};

// Texts exist only for the program's own codes and for the TAPIERR, LINEERR and PHONEERR ranges,
// and each range has gaps. Codes 1002, -20, 0x80000004, 0x80000031, the values past 0x8000005C and
// past 0x90000023, and 0x9000001E all give "Unknown TAPI Message!".
TEST(TapiMessageText, NamesOwnCodesAndTapiResultsAndNothingElse)
{
    struct Case
    {
        qint64 code;
        const char* text;
    } cases[] = {
        {1001, "SUCCESS"},
        {1003, "READONLY"},
        {1006, "NO_DEVICE_OPENED"},
        {1010, "DRIVER_ALREADY_OPENED "},
        {1012, "EVLOG_ERROR_WRITE_FILE"},
        {1013, "LINE_CLOSED_FROM_TSP"},
        {1014, "DEVICEID_OUTOFRANGE"},
        {1015, "TAPI_ALREADY_INITIALIZED"},
        {1020, "EVLOG_ERROR_ACCESS_DENIED"},
        {1024, "DBLOG_ERROR_WRITE_FILE"},
        {1030, "MSG_LINE_CREATE"},
        {1031, "MSG_LINE_REMOVE"},
        {1050, "TCP_CONNECTED"},
        {1051, "TCP_DISCONNECTED"},
        {1002, "Unknown TAPI Message!"},
        {0, "TAPIERR_CONNECTED"},
        {-1, "TAPIERR_DROPPED"},
        {-2, "TAPIERR_NOREQUESTRECIPIENT"},
        {-3, "TAPIERR_REQUESTQUEUEFULL"},
        {-19, "TAPIERR_NOTADMIN"},
        {-20, "Unknown TAPI Message!"},
        {0x80000001, "LINEERR_ALLOCATED"},
        {0x80000004, "Unknown TAPI Message!"},
        {0x8000000C, "LINEERR_INCOMPATIBLEAPIVERSION"},
        {0x80000031, "Unknown TAPI Message!"},
        {0x80000032, "LINEERR_INVALPARAM"},
        {0x8000005C, "LINEERR_DIALVOICEDETECT"},
        {0x8000005D, "Unknown TAPI Message!"},
        {0x80000100, "Unknown TAPI Message!"},
        {0x90000001, "PHONEERR_ALLOCATED"},
        {0x9000001E, "Unknown TAPI Message!"},
        {0x90000023, "PHONEERR_REINIT"},
        {0x90000024, "Unknown TAPI Message!"},
    };
    // The cast wraps the values from 0x80000000 up into negative qint32, as they arrive from TAPI.
    // For example, 0x8000000C becomes -2147483636.
    for (const Case& c : cases)
        EXPECT_EQ(modTelwick::tapiMessageText(static_cast<qint32>(c.code)), c.text) << std::hex << c.code;
}

TEST_F(MessagesTest, ReportRaisesOnTapiMessageAndLogsForLinesOnly)
{
    start();
    line(1).eventLogMask = 0x1;
    modTelwick::reportTapiMessage(tapi::LINEERR_INCOMPATIBLEAPIVERSION, "TapiLineOpen", 1, 0);
    modTelwick::reportTapiMessage(TapiMessageCode::SUCCESS, "TapiLineInit", -1, 0);
    modTelwick::reportTapiMessage(1002, "x", 0, 9);
    EXPECT_THAT(messages(take()), ElementsAre("1|0|LINEERR_INCOMPATIBLEAPIVERSION|TapiLineOpen|-2147483636",
                                              "-1|0|SUCCESS|TapiLineInit|1001", "0|9|Unknown TAPI Message!|x|1002"));
    EXPECT_EQ(record(1).resultCode, static_cast<qint32>(0x8000000C));
    EXPECT_EQ(record(1).operationName, "TapiLineOpen");
    ASSERT_EQ(logged.size(), 1u);
    // The entry holds the device in column 2 and the param in column 3. Columns 9, 10 and 11 hold
    // the text, the signed decimal code and the operation.
    const EventLogEntry& entry = logged.front();
    EXPECT_EQ(entry.name(), "OnTapiMessage");
    EXPECT_EQ(entry.column(2), "1");
    EXPECT_EQ(entry.column(3), "0");
    EXPECT_EQ(entry.column(9), "LINEERR_INCOMPATIBLEAPIVERSION");
    EXPECT_EQ(entry.column(10), "-2147483636");
    EXPECT_EQ(entry.column(11), "TapiLineOpen");
}

TEST_F(MessagesTest, ReplyIsMatchedToItsRequestAndFreesIt)
{
    start();
    // The recorded param 0x10042 is reported back in decimal as 65602.
    ASSERT_TRUE(modTelwick::recordRequest(41, "TapiLineHold", 0x10042, 1));
    EXPECT_EQ(module().pending->inUse(), 1);
    // The reply arrives with the line's callback instance.
    deliver(0, tapi::LINE_REPLY, 1, 41, 0);
    EXPECT_THAT(messages(take()), ElementsAre("1|65602|SUCCESS|TapiLineHold|1001"));
    EXPECT_EQ(module().pending->inUse(), 0);
    EXPECT_EQ(line(1).lastReplyRequestId, 41);

    // An id that was never recorded is reported with the id itself in place of the operation. A
    // failed request gives its error text and code. A successful agent-status request reports
    // nothing, but a failed one does.
    struct Case
    {
        const char* name;
        tapi::LONG request;
        bool recorded;
        tapi::DWORD result;
        int instance;
        const char* reported; // nullptr: nothing reported
    } cases[] = {
        {"unrecorded", 77, false, 0, 0, "0|0|SUCCESS|77|1001"},
        {"failed", 42, true, 0x80000018, 1, "1|5|LINEERR_INVALCALLHANDLE|TapiLineDrop|-2147483624"},
        {"agent status answered", 43, true, 0, 1, nullptr},
        {"agent status failed", 44, true, 0x80000048, 1, "1|0|LINEERR_OPERATIONFAILED|linegetAgentStatus|-2147483576"},
    };
    for (const Case& c : cases) {
        if (c.recorded) {
            const bool agent = QString(c.name).startsWith("agent");
            modTelwick::recordRequest(c.request, agent ? "linegetAgentStatus" : "TapiLineDrop", agent ? 0 : 5, 1);
        }
        deliver(0, tapi::LINE_REPLY, c.instance, static_cast<tapi::DWORD>(c.request), c.result);
        const QStringList seenMessages = messages(take());
        if (c.reported)
            EXPECT_THAT(seenMessages, ElementsAre(c.reported)) << c.name;
        else
            EXPECT_TRUE(seenMessages.isEmpty()) << c.name;
        // lastReplyRequestId is set for every reply, recorded or not.
        EXPECT_EQ(line(c.instance).lastReplyRequestId, c.request) << c.name;
    }
}

TEST_F(MessagesTest, RequestTableHoldsOnlyLiveRequestsAndNoMoreThanItsSize)
{
    start();
    PendingRequestTable& table = *module().pending;
    // Errors in place of a request id are never answered: they take no entry.
    EXPECT_FALSE(modTelwick::recordRequest(tapi::LINEERR_INVALCALLHANDLE, "lineAccept", 0, 0));
    EXPECT_FALSE(modTelwick::recordRequest(0, "lineAccept", 0, 0));
    EXPECT_EQ(table.inUse(), 0);

    // Ids 501 and 502 below fit a table of 501 entries: 501 is the last id stored and 502 the
    // first one refused.
    for (int id = 1; id <= PendingRequestTable::kSize; ++id)
        ASSERT_TRUE(modTelwick::recordRequest(id, "TapiLineHold", 0, 0));
    EXPECT_FALSE(modTelwick::recordRequest(502, "TapiLineUnhold", 0, 0));
    // The refused request's reply is reported like an unrecorded id, with "502" as the operation.
    deliver(0, tapi::LINE_REPLY, 1, 502, 0);
    EXPECT_THAT(messages(take()), ElementsAre("1|0|SUCCESS|502|1001"));
    deliver(0, tapi::LINE_REPLY, 0, 501, 0);
    EXPECT_THAT(messages(take()), ElementsAre("0|0|SUCCESS|TapiLineHold|1001"));
    // Answering 501 frees one entry, so kSize - 1 remain.
    EXPECT_EQ(table.inUse(), PendingRequestTable::kSize - 1);
}

TEST_F(MessagesTest, SameRequestIdTwiceIsAnsweredTwice)
{
    start();
    // A freed entry keeps its old id; it must not hide a later live entry with the same id.
    modTelwick::recordRequest(7, "TapiLineHold", 1, 0);
    // The same id is recorded twice, and each reply must be answered by its own entry.
    modTelwick::recordRequest(7, "TapiLineUnhold", 2, 1);
    deliver(0, tapi::LINE_REPLY, 0, 7, 0);
    deliver(0, tapi::LINE_REPLY, 1, 7, 0);
    // By the third reply, both entries are freed, so it is reported as an unrecorded id.
    deliver(0, tapi::LINE_REPLY, 1, 7, 0);
    EXPECT_THAT(messages(take()),
                ElementsAre("0|1|SUCCESS|TapiLineHold|1001", "1|2|SUCCESS|TapiLineUnhold|1001", "1|0|SUCCESS|7|1001"));
}

// A successful reply to TapiLineSetupTransfer makes the consultation call current and sets the
// state to DIALTONE. A failed one leaves the current call as it was.
TEST_F(MessagesTest, TransferReplyMakesTheConsultationCallCurrent)
{
    start();
    line(0).currentCall = 100;
    line(0).consultationCall = 200;
    modTelwick::recordRequest(9, "TapiLineSetupTransfer", 100, 0);
    // The third parameter of a reply means nothing and is not taken for a call.
    deliver(0, tapi::LINE_REPLY, 0, 9, 0, 0xDEAD);
    EXPECT_EQ(line(0).currentCall, 200u);
    EXPECT_EQ(line(0).lastCallState, tapi::LINECALLSTATE_DIALTONE);

    line(0).currentCall = 100;
    modTelwick::recordRequest(10, "TapiLineSetupTransfer", 100, 0);
    // 0x80000048 is LINEERR_OPERATIONFAILED in the messages test above, so the swap must not
    // happen.
    deliver(0, tapi::LINE_REPLY, 0, 10, 0x80000048);
    EXPECT_EQ(line(0).currentCall, 100u);
}

// Of two devices, only 0 and 1 are valid. Every refused id is reported as device -1 with code
// 1014, while a valid id passes silently.
TEST_F(MessagesTest, OutOfRangeDevicesAreRefused)
{
    start();
    for (qint32 device : {-2, -1, 2, 3}) {
        EXPECT_FALSE(modTelwick::checkDevice(device, "TapiLineClose")) << device;
        EXPECT_THAT(messages(take()), ElementsAre("-1|0|DEVICEID_OUTOFRANGE|TapiLineClose|1014")) << device;
    }
    EXPECT_TRUE(modTelwick::checkDevice(1, "TapiLineClose"));
    EXPECT_TRUE(take().empty());
}

} // namespace
