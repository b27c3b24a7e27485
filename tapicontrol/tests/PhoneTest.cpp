// Phones: the phone of a line and the host's own phones, their setters, queries, callbacks and reporter.

#include "tapicontrol/Phone.h"

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <functional>
#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Line 0 with phone 0 (Unicode display), line 1 without a phone; phone 1 stands alone.
SimDeviceConfig phoneLines()
{
    SimDeviceConfig c = SimDeviceConfig::defaults();
    c.lines[0].phone = 0;
    SimPhoneConfig desk;
    desk.name = "Desk handset";
    desk.displayRows = 3;
    desk.displayColumns = 24;
    desk.unicodeDisplay = true;
    c.phones.append(desk);
    SimPhoneConfig second;
    second.name = "Second handset";
    second.displayRows = 1;
    second.displayColumns = 16;
    c.phones.append(second);
    return c;
}

class PhoneTest : public TelwickTest
{
protected:
    // Every PhoneTest, and HostPhoneLogTest which derives from it, runs against this device set
    // instead of the base fixture's.
    SimDeviceConfig config() const override { return phoneLines(); }

    // The host's phones started and phone 1 open, events taken.
    void openHostPhone(qint32 phone = 1)
    {
        // Init must come before the open. The pump and take then drain whatever the open raised,
        // so each test starts with an empty event queue.
        control->PHONE_PhoneInit();
        qint32 privilege = tapi::PHONEPRIVILEGE_OWNER;
        control->PHONE_PhoneOpen(phone, privilege);
        pump();
        take();
    }
    // Keeps only PHONEOnTapiMessage events and joins each one's arguments with '|', so a report
    // reads like "1|SUCCESS|PHONE_PhoneOpen|1001": phone id, message name, reporting member and
    // code.
    static QStringList phoneMessages(const std::vector<SeenEvent>& events)
    {
        QStringList list;
        for (const SeenEvent& e : events) {
            // Display, button, hook and other phone events are dropped here.
            if (e.name != QLatin1String("PHONEOnTapiMessage"))
                continue;
            QStringList parts;
            for (const QVariant& a : e.args)
                parts << a.toString();
            list << parts.join(QLatin1Char('|'));
        }
        return list;
    }
};

TEST_F(PhoneTest, SecondInitReportsAlreadyInitializedWithoutAPhone)
{
    // After the first init the count is the two configured phones.
    control->PHONE_PhoneInit();
    EXPECT_EQ(control->phoneDeviceCount(), 2);
    take();
    control->PHONE_PhoneInit();
    // A second init is refused under id -1, since it concerns no single phone. The journal count
    // of 2 at the end shows the refusal never reached phoneInitializeEx: there is one call for the
    // first init and one for the init after shutdown.
    EXPECT_THAT(phoneMessages(take()), ElementsAre("-1|TAPI_ALREADY_INITIALIZED|PHONE_phoneInit|1015"));
    // Shut down, the phones start again.
    control->PHONE_PhoneShutDown();
    take();
    control->PHONE_PhoneInit();
    // A successful init raises no report at all.
    EXPECT_THAT(phoneMessages(take()), IsEmpty());
    EXPECT_EQ(sim().journalOf("phoneInitializeEx").size(), 2);
}

TEST_F(PhoneTest, HostPhoneOpensWithAllMessagesAndReportsSuccess)
{
    control->PHONE_PhoneInit();
    take();
    qint32 phone = 1, privilege = tapi::PHONEPRIVILEGE_OWNER;
    control->PHONE_PhoneOpen(phone, privilege);
    // The open reports its success at once, with no pump needed.
    EXPECT_THAT(phoneMessages(take()), ElementsAre("1|SUCCESS|PHONE_PhoneOpen|1001"));
    const auto status = sim().journalOf("phoneSetStatusMessages");
    ASSERT_EQ(status.size(), 1);
    // The exact masks handed to phoneSetStatusMessages are pinned, and the call is made once per
    // open.
    EXPECT_EQ(status[0].arg("dwPhoneStates").toUInt(), 0x7FFFFFu);
    EXPECT_EQ(status[0].arg("dwButtonModes").toUInt(), 0x3Fu);
    EXPECT_EQ(status[0].arg("dwButtonStates").toUInt(), 0xFu);
    // Phone 1 is the second SimPhoneConfig appended, so the name comes from there.
    EXPECT_EQ(control->PHONE_getPhoneDeviceName(phone), "Second handset");

    // The display event carries the size read at the open.
    sim().setPhoneDisplay(1, "Hello");
    pump();
    const auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "PHONEOnPhoneDisplay");
    ASSERT_EQ(events[0].args.size(), 4);
    // The display text arrives padded to the display's size, so it is trimmed before comparing.
    EXPECT_EQ(events[0].args[1].toString().trimmed(), "Hello"); // the whole display, blanks included
    // Rows and columns match the second handset's 1 by 16 configuration.
    EXPECT_EQ(events[0].args[2], 1);
    EXPECT_EQ(events[0].args[3], 16);
}

TEST_F(PhoneTest, HostPhoneIdsOutsideTheCountAreRefused)
{
    control->PHONE_PhoneInit();
    take();
    // Only 0 and 1 are valid with two phones, so -1 lies below the range, 2 equals the count and
    // 99 is far out.
    for (qint32 phone : {-1, 2, 99}) {
        qint32 lamp = 0, mode = 1;
        control->PHONE_PhoneSetLamp(phone, lamp, mode);
        // Each refusal is reported under id -1, not under the bad id that was passed.
        EXPECT_THAT(phoneMessages(take()), ElementsAre("-1|PHONEERR_BADDEVICEID|PHONE_PhoneSetLamp|-1879048190"))
            << phone;
        // A query on a bad id answers 0; the take afterwards drops anything it raised, so the next
        // iteration's ElementsAre sees only the setter's message.
        EXPECT_EQ(control->PHONE_getPhoneStates(phone), 0);
        take();
    }
    // No out-of-range id reaches the simulated TAPI call.
    EXPECT_TRUE(sim().journalOf("phoneSetLamp").isEmpty());
}

TEST_F(PhoneTest, HookSwitchZeroWaitsForItsReplyLampZeroIsReportedAtOnce)
{
    openHostPhone();
    qint32 phone = 1;
    // A result of 0 stands in place of a request id. The hook switch setter keeps waiting for a
    // PHONE_REPLY and raises nothing, while the lamp setter reports the 0 at once as
    // TAPIERR_CONNECTED with code 0.
    sim().failNext("phoneSetHookSwitch", 0);
    sim().failNext("phoneSetLamp", 0);
    qint32 dev = tapi::PHONEHOOKSWITCHDEV_HANDSET, mode = tapi::PHONEHOOKSWITCHMODE_MICSPEAKER;
    control->PHONE_PhoneSetHookSwitch(phone, dev, mode);
    EXPECT_THAT(take(), IsEmpty());
    qint32 lamp = 0, lampMode = 1;
    control->PHONE_PhoneSetLamp(phone, lamp, lampMode);
    EXPECT_THAT(phoneMessages(take()), ElementsAre("1|TAPIERR_CONNECTED|PHONE_PhoneSetLamp|0"));
    // A real request is answered by its PHONE_REPLY.
    control->PHONE_PhoneSetLamp(phone, lamp, lampMode);
    pump();
    EXPECT_THAT(phoneMessages(take()), Contains("1|SUCCESS|PHONE_PhoneSetLamp|1001"));
}

TEST_F(PhoneTest, PhoneReporterHasNoTcpTexts)
{
    // Code 1050 has no text in the phone reporter, so it falls back to "Unknown TAPI Message!" and
    // keeps the raw code in the last field.
    modTelwick::reportPhoneMessage(1050, "x", -1);
    EXPECT_THAT(phoneMessages(take()), ElementsAre("-1|Unknown TAPI Message!|x|1050"));
}

TEST_F(PhoneTest, LinePhoneOnlyWithTheOpenFlag)
{
    start();
    openLine(1);
    qint32 device = 1;
    sim().clearJournal();
    EXPECT_EQ(control->getPhoneStates(device), 0);
    EXPECT_TRUE(sim().journalOf("phoneGetDevCaps").isEmpty());

    openLine(0, 27 | 0x20);
    device = 0;
    EXPECT_EQ(control->getPhoneStates(device), 0x3FFFFF);
    EXPECT_EQ(control->getPhoneFeatures(device), 0x3FFFFFF);
}

// What one phone event writes to the event log when the host's phone has its bit set: the entry's name and one
// of its columns.
struct PhoneLogCase
{
    // The fields are: name, the test-name suffix; mask, the bit passed to PHONE_setEventLog;
    // event, which drives the simulator on phone 1; entry and column, where the log line is
    // expected; value, what that column should read.
    const char* name;
    qint32 mask;
    std::function<void(SimTapi&)> event;
    const char* entry;
    int column;
    const char* value;
};

class HostPhoneLogTest : public PhoneTest, public ::testing::WithParamInterface<PhoneLogCase>
{
};

TEST_P(HostPhoneLogTest, EventIsWrittenUnderThePhonesOwnMask)
{
    const PhoneLogCase& c = GetParam();
    openHostPhone();
    qint32 phone = 1, mask = c.mask;
    control->PHONE_setEventLog(phone, mask);
    logged.clear();
    c.event(sim());
    pump();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].name(), c.entry);
    // Column 2 carries the phone id.
    EXPECT_EQ(logged[0].column(2), "1");
    EXPECT_EQ(logged[0].column(c.column).trimmed(), c.value); // a display is logged whole, blanks included

    // Without its bit nothing is written.
    mask = ~c.mask;
    control->PHONE_setEventLog(phone, mask);
    logged.clear();
    c.event(sim());
    pump();
    EXPECT_THAT(logged, IsEmpty());
}

// Each case pairs a simulator event with its mask bit and the log column that holds its value. The
// entry names and column numbers are pinned exactly as the log writes them.
INSTANTIATE_TEST_SUITE_P(
    Events, HostPhoneLogTest,
    ::testing::Values(
        PhoneLogCase{"Button", 0x20000000, [](SimTapi& s) { s.pressButton(1, 3, tapi::PHONEBUTTONSTATE_DOWN); },
                     "OnPhoneButton", 33, "3"},
        PhoneLogCase{"Ring", 0x80000, [](SimTapi& s) { s.ringPhone(1, 2); }, "PHONEOnPhoneRing", 12, "2"},
        PhoneLogCase{"HandsetHook", 0x40000,
                     [](SimTapi& s) {
                         s.setHookSwitch(1, tapi::PHONEHOOKSWITCHDEV_HANDSET, tapi::PHONEHOOKSWITCHMODE_MICSPEAKER);
                     },
                     "OnPhoneHook", 19, "512"},
        PhoneLogCase{"Lamp", 0x10000, [](SimTapi& s) { s.setPhoneLamp(1, 0, tapi::PHONELAMPMODE_FLASH); },
                     "OnPhonelamp", 26, "16"},
        PhoneLogCase{"Display", 0x20000, [](SimTapi& s) { s.setPhoneDisplay(1, "Hi"); }, "OnPhoneDisplay", 24, "Hi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneTest, HostPhoneLogMaskCoversItsReportsAndOutlivesTheOpen)
{
    openHostPhone();
    // Bit 0x1 logs this phone's own OnTapiMessage reports. Because both the close and the reopen
    // are logged, the mask outlives the close.
    qint32 phone = 1, mask = 0x1;
    control->PHONE_setEventLog(phone, mask);
    control->PHONE_PhoneClose(phone);
    qint32 privilege = tapi::PHONEPRIVILEGE_OWNER;
    control->PHONE_PhoneOpen(phone, privilege);
    QStringList reports;
    // Columns 9, 10 and 11 hold the message name, the code and the reporting member.
    for (const EventLogEntry& e : logged)
        reports << QStringList{e.name(), e.column(2), e.column(9), e.column(10), e.column(11)}.join('|');
    EXPECT_THAT(reports, ElementsAre("OnTapiMessage|1|SUCCESS|1001|PHONE_PhoneClose",
                                     "OnTapiMessage|1|SUCCESS|1001|PHONE_PhoneOpen"));

    // A phone TAPI did not count has no mask to set.
    take();
    // Phone 7 lies outside the count of two, so setting its mask reports a bad device id.
    qint32 unknown = 7;
    control->PHONE_setEventLog(unknown, mask);
    EXPECT_THAT(phoneMessages(take()), ElementsAre("-1|PHONEERR_BADDEVICEID|PHONE_setEventLog|-1879048190"));
}

// The fields are the string format passed to displayText, the raw bytes and the text expected
// afterwards.
struct DisplayCase
{
    const char* name;
    quint32 format;
    QByteArray bytes;
    const char* text;
};

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase>
{
};

TEST_P(DisplayTextTest, DecodesByStringFormat)
{
    // "before" acts as a marker: a format that is not decoded must leave the output untouched.
    QString text = "before";
    const bool taken = modTelwick::displayText(GetParam().format, GetParam().bytes, &text);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().text));
    // Only formats 1 and 3 are decoded and return true; format 4 returns false and leaves the text
    // as it was.
    EXPECT_EQ(taken, GetParam().format == 1 || GetParam().format == 3);
}

// Format 3 reads 16-bit little-endian units, so "A\0B\0" gives "AB". Format 1 is single-byte text
// cut at its first NUL, so "Hi\0there" gives "Hi".
INSTANTIATE_TEST_SUITE_P(Formats, DisplayTextTest,
                         ::testing::Values(DisplayCase{"UnicodeAB", 3, QByteArray("A\0B\0", 4), "AB"},
                                           DisplayCase{"UnicodeEuro", 3, QByteArray("\xAC\x20\0\0", 4), "€"},
                                           DisplayCase{"AsciiCutAtNul", 1, QByteArray("Hi\0there", 8), "Hi"},
                                           DisplayCase{"AnsiEuro", 1, QByteArray("\x80", 1), "€"},
                                           DisplayCase{"BinaryKeepsText", 4, QByteArray("AB"), "before"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoneTest, LinePhoneEventsCarryTheirValuesAndRingVolumeNone)
{
    start();
    openLine(0, 27 | 0x20);
    // A non-zero phone handle shows that opening the line also opened its phone.
    ASSERT_NE(line(0).phoneHandle, 0u);
    qint32 device = 0;
    sim().setPhoneDisplay(0, "€ 12");
    sim().pressButton(0, 2, tapi::PHONEBUTTONSTATE_DOWN);
    sim().setHookSwitch(0, tapi::PHONEHOOKSWITCHDEV_HANDSET, tapi::PHONEHOOKSWITCHMODE_ONHOOK);
    sim().setHookSwitch(0, tapi::PHONEHOOKSWITCHDEV_HANDSET, tapi::PHONEHOOKSWITCHMODE_MICSPEAKER);
    sim().setPhoneLamp(0, 0, tapi::PHONELAMPMODE_FLASH);
    sim().ringPhone(0, 2);
    pump();
    const auto events = take();
    QStringList seenNames;
    for (const SeenEvent& e : events)
        seenNames << e.name;
    // Events from a line's phone carry no PHONE prefix, unlike the host phone's
    // PHONEOnPhoneDisplay, and they arrive in the order the simulator raised them.
    EXPECT_EQ(seenNames, QStringList({"OnPhoneDisplay", "OnPhoneButton", "OnPhoneHook", "OnPhoneHook", "OnPhoneLamp",
                                      "OnPhoneRing"}));
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].args[1].toString().trimmed(), "€ 12");
    // 3 rows and 24 columns are the desk handset's configured display size.
    EXPECT_EQ(events[0].args[2], 3);
    EXPECT_EQ(events[0].args[3], 24);
    // Hook arguments are device, hook device and mode; lamp arguments are device, lamp index and
    // mode; ring arguments are device and ring mode.
    EXPECT_EQ(events[2].args, QVariantList({0, 0x200, static_cast<qint32>(tapi::PHONEHOOKSWITCHMODE_ONHOOK)}));
    EXPECT_EQ(events[4].args, QVariantList({0, 0, static_cast<qint32>(tapi::PHONELAMPMODE_FLASH)}));
    EXPECT_EQ(events[5].args, QVariantList({0, 2}));

    // A ring volume change raises nothing.
    modTelwick::PhoneCallBack(line(0).phoneHandle, tapi::PHONE_STATE, 0, tapi::PHONESTATE_RINGVOLUME, 5, 0);
    EXPECT_THAT(take(), IsEmpty());

    QString shown;
    // A return of 0 means success, and shown receives the padded display text.
    EXPECT_EQ(control->getPhoneDisplay(device, shown), 0);
    EXPECT_EQ(shown.trimmed(), "€ 12");
    // The lamp state starts as a string so the test can see it replaced by the numeric lamp mode.
    QVariant lampState = "old";
    qint32 lamp = 0;
    EXPECT_EQ(control->getPhoneLamp(device, lamp, lampState), 0);
    EXPECT_EQ(lampState, QVariant(static_cast<qint32>(tapi::PHONELAMPMODE_FLASH)));
}

TEST_F(PhoneTest, LinePhoneSettersReportThroughTheLine)
{
    start();
    openLine(0, 27 | 0x20);
    qint32 device = 0, row = 0, column = 0;
    QString text = "Hi";
    // Setters on a line's phone report through the line's TapiMessage, whose messages() form has
    // two leading fields, here 0 and 0.
    control->TapiPhoneSetDisplay(device, row, column, text);
    pump();
    EXPECT_THAT(messages(take()), Contains("0|0|SUCCESS|TapiPhoneSetDisplay|1001"));
    EXPECT_EQ(sim().journalOf("phoneSetDisplay").last().arg("dwSize").toUInt(), 2u);
    // A synchronous failure is reported at once, without a pump, under the error's name and its
    // numeric value.
    sim().failNext("phoneSetRing", tapi::PHONEERR_INVALRINGMODE);
    qint32 ringMode = 9, volume = 0;
    control->TapiPhoneSetRing(device, ringMode, volume);
    EXPECT_THAT(
        messages(take()),
        ElementsAre(QString("0|0|PHONEERR_INVALRINGMODE|TapiPhoneSetRing|%1").arg(tapi::PHONEERR_INVALRINGMODE)));
}

} // namespace
