// Device and address capabilities, names, versions, the devices of a line and TAPI's own functions.

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class DeviceCapsTest : public TelwickTest
{
protected:
    SimDeviceConfig config() const override
    {
        SimDeviceConfig c = SimDeviceConfig::defaults();
        SimLineConfig plain; // no phone, wave or comm device
        plain.name = "ISDN Line 1";
        plain.provider = QString();
        plain.waveIn = -1;
        plain.waveOut = -1;
        c.lines.append(plain);
        c.lines[1].waveIn = 300;
        c.lines[1].waveOut = 301;
        c.lines[1].comm = "ttyS0";
        c.lines[1].phone = 0;
        c.phones.append(SimPhoneConfig{});
        return c;
    }
    using Member = qint32 (Telwick::*)(qint32&);
    qint32 ask(Member member, qint32 device) { return (control.get()->*member)(device); }
    QString name(qint32 device) { return control->getDeviceName(device); }
    qint32 idOf(QString name) { return control->getDeviceIdFromName(name); }
};

class NoDevicesTest : public TelwickTest
{
protected:
    SimDeviceConfig config() const override { return SimDeviceConfig{}; }
};

struct NumberMember
{
    const char* name;
    qint32 (Telwick::*member)(qint32&);
    qint32 expected;      // for line 0 of the installer's lines
    const char* reported; // operation name when both queries fail
};

// -1 for getCallFeatures is every bit set, read back as a signed 32-bit value.
const NumberMember kNumberMembers[] = {
    {"getMediaModes", &Telwick::getMediaModes, 0xC, "getDevCapsMediaModes"},
    {"getBearerModes", &Telwick::getBearerModes, 0x3, "getDevCapsBearerModes"},
    {"getAddressModes", &Telwick::getAddressModes, 0x1, "getDevCapsAddresssModes"},
    {"getNumAddresses", &Telwick::getNumAddresses, 1, "getDevCapsNumAddresses"},
    {"getPermanentLineId", &Telwick::getPermanentLineId, 1, "getDevCapsPermanentLineId"},
    {"getCallFeatures", &Telwick::getCallFeatures, -1, "getAddressCapsCallFeatures"},
    {"getCallStates", &Telwick::getCallStates, 0xFFFF, "getAddressCapsCallStates"},
    {"getCallinfoStates", &Telwick::getCallinfoStates, 0x4117FFFF, "getAddressCapsCallInfoStates"},
    {"getParkModes", &Telwick::getParkModes, 0x1, "getAddressCapsParkModes"},
    {"getDialtoneModes", &Telwick::getDialtoneModes, 0x1, "getAddressCapsDialToneModes"},
    {"getBusyModes", &Telwick::getBusyModes, 0x1, "getAddressCapsBusyModes"},
    {"getDisconnectModes", &Telwick::getDisconnectModes, 0x7FF, "getAddressCapsDisconnectModes"},
    {"getCallCompletionModes", &Telwick::getCallCompletionModes, 0x2, "getAddressCapsCallCompletion"},
};

TEST_F(DeviceCapsTest, CapabilityMembersAnswerFromTheirQuery)
{
    start();
    for (const NumberMember& m : kNumberMembers)
        EXPECT_EQ(ask(m.member, 0), m.expected) << m.name;
    qint32 device = 0, address = 0;
    EXPECT_EQ(name(0), "ISDN Line 1");
    EXPECT_EQ(control->getProviderInfo(device), "Calindo simulated ISDN provider");
    EXPECT_EQ(control->getSwitchInfo(device), "ISDN basic rate interface");
    EXPECT_EQ(control->getAddress(device, address), "5551");
    // Device 2 has no provider text: both infos read "n/a" and raise no report.
    device = 2;
    EXPECT_EQ(control->getProviderInfo(device), "n/a");
    EXPECT_EQ(control->getSwitchInfo(device), "n/a");
    EXPECT_TRUE(take().empty());
}

TEST_F(DeviceCapsTest, RefusedExtensionVersionRecoversSilently)
{
    start();
    sim().refuseExtVersion(0);
    sim().clearJournal();
    for (const NumberMember& m : kNumberMembers)
        EXPECT_EQ(ask(m.member, 0), m.expected) << m.name;
    EXPECT_EQ(name(0), "ISDN Line 1");
    EXPECT_TRUE(take().empty());
    // Each asked twice: with the line's extension version, then with none.
    const auto devCaps = sim().journalOf("lineGetDevCaps");
    // At least two device caps queries: the first with version 0x00010000, the retry with 0.
    ASSERT_GE(devCaps.size(), 2);
    EXPECT_EQ(devCaps[0].arg("dwExtVersion").toUInt(), 0x00010000u);
    EXPECT_EQ(devCaps[1].arg("dwExtVersion").toUInt(), 0u);
}

TEST_F(DeviceCapsTest, BothQueriesFailingReportOnceAndGiveTheFailureValue)
{
    start();
    // The third argument limits the failure to device 1, the device queried below.
    sim().failAlways("lineGetDevCaps", tapi::LINEERR_NODRIVER, 1);
    sim().failAlways("lineGetAddressCaps", tapi::LINEERR_NODRIVER, 1);
    for (const NumberMember& m : kNumberMembers) {
        EXPECT_EQ(ask(m.member, 1), 0) << m.name;
        // Each getter reports exactly once under its own operation name, although both queries
        // failed.
        EXPECT_THAT(messages(take()), ElementsAre(QString("1|0|LINEERR_NODRIVER|%1|-2147483581").arg(m.reported)));
    }
    qint32 device = 1, address = 0;
    // An unreadable name reads empty and reports once.
    EXPECT_EQ(name(1), "");
    EXPECT_THAT(messages(take()), ElementsAre("1|0|LINEERR_NODRIVER|getDevCapsDeviceName|-2147483581"));
    EXPECT_EQ(control->getProviderInfo(device), "n/a");
    EXPECT_EQ(control->getSwitchInfo(device), "n/a");
    EXPECT_EQ(control->getAddress(device, address), "");
    EXPECT_THAT(messages(take()), ElementsAre("1|0|LINEERR_NODRIVER|getDevCapsProviderInfo|-2147483581",
                                              "1|0|LINEERR_NODRIVER|getSwitchInfo|-2147483581",
                                              "1|0|LINEERR_NODRIVER|getAddress|-2147483581"));
}

TEST_F(DeviceCapsTest, DeviceIdFromNameTakesTheFirstExactMatch)
{
    start();
    struct Case
    {
        const char* name;
        qint32 id;
    } cases[] = {
        {"ISDN Line 1", 0}, // lines 0 and 2 share it
        {"ISDN Line 2", 1}, {"isdn line 2", -1}, {"ISDN Line", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idOf(c.name), c.id) << c.name;

    // A device whose name cannot be read answers to the empty name.
    sim().failAlways("lineGetDevCaps", tapi::LINEERR_NODRIVER, 1);
    // Device 1's name now fails and counts as empty, so the empty name finds it, while device 0
    // still reads its own name.
    EXPECT_EQ(idOf(""), 1);
}

TEST_F(NoDevicesTest, DeviceIdFromNameWithoutDevicesIsMinusOne)
{
    start();
    QString name = "ISDN Line 1";
    EXPECT_EQ(control->getDeviceIdFromName(name), -1);
    EXPECT_TRUE(take().empty());
}

TEST_F(DeviceCapsTest, TapiVersionIsTheHexDigitsReadAsDecimal)
{
    start();
    qint32 device = 0;
    // The version's hex digits are read as a decimal number: 0x00030001 reads 30001, and
    // TAPI_VERSION1_4 (0x00010004) reads 10004.
    EXPECT_EQ(control->getTapiVersion(device), 30001);
    line(0).apiVersion = tapi::TAPI_VERSION1_4;
    EXPECT_EQ(control->getTapiVersion(device), 10004);
    // Both versions come from the line record, not from a device caps query.
    EXPECT_TRUE(sim().journalOf("lineGetDevCaps").isEmpty());
}

TEST_F(DeviceCapsTest, DevicesBelongingToTheLine)
{
    start();
    openLine(1, 0);
    openLine(2, 0);
    qint32 withDevices = 1, plain = 2;
    EXPECT_TRUE(control->hasPhoneDevice(withDevices));
    EXPECT_FALSE(control->hasPhoneDevice(plain));
    // Wave ids are whole 32-bit numbers.
    EXPECT_EQ(control->getWaveRecDeviceId(withDevices), 300);
    EXPECT_EQ(control->getWavePlayDeviceId(withDevices), 301);
    EXPECT_TRUE(take().empty());
    sim().clearJournal();
    // The plain line has no wave device. The control asks first with the line selector and then
    // with the call selector, and reports LINEERR_INVALCALLHANDLE once.
    EXPECT_EQ(control->getWaveRecDeviceId(plain), -1);
    EXPECT_THAT(messages(take()), ElementsAre("2|0|LINEERR_INVALCALLHANDLE|getWaveID|-2147483624"));
    const auto ids = sim().journalOf("lineGetID");
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0].arg("dwSelect").toUInt(), tapi::LINECALLSELECT_LINE);
    EXPECT_EQ(ids[1].arg("dwSelect").toUInt(), tapi::LINECALLSELECT_CALL);

    // The comm handle needs a call on the line.
    EXPECT_EQ(control->getCommHandle(withDevices), 0);
    // Without a call there is exactly one report.
    EXPECT_EQ(messages(take()).size(), 1);
    sim().offerCall(1, offerFrom("0301234"));
    pump();
    take();
    qint32 ignored = 123;
    // With a call, the handle still reads 0 but no report is raised, and the second argument
    // changes nothing.
    EXPECT_EQ(control->getCommHandle(withDevices, ignored), 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(DeviceCapsTest, ConfigurationAndTranslationReportTheirOutcome)
{
    start();
    qint32 device = 0;
    control->TapiLineConfigDialog(device);
    control->TapiLineTranslateDialog(device);
    QString number = "+49 (30) 1234-5";
    // Translation yields the dialable form, "+49 (30) 1234-5" to "00493012345", and leaves the
    // caller's string untouched.
    EXPECT_EQ(control->TapiLineTranslateAddress(number, device), "00493012345");
    EXPECT_EQ(number, "+49 (30) 1234-5");
    // The simulated provider has neither settings nor dialing locations to show.
    EXPECT_THAT(messages(take()), ElementsAre("0|0|LINEERR_OPERATIONUNAVAIL|TapiLineConfigDialog|-2147483575",
                                              "0|0|LINEERR_OPERATIONUNAVAIL|TapiLineTranslateDialog|-2147483575",
                                              "0|0|SUCCESS|TapiLineTranslateAddress|1001"));
    const auto dialogs = sim().journalOf("lineConfigDialog");
    ASSERT_EQ(dialogs.size(), 1);
    // The config dialog is asked for the "tapi/line" device class.
    EXPECT_EQ(dialogs[0].arg("lpszDeviceClass").toString(), "tapi/line");
    // failNext fails only the next translation, which then reads empty and reports the error.
    sim().failNext("lineTranslateAddress", tapi::LINEERR_INVALADDRESS);
    EXPECT_EQ(control->TapiLineTranslateAddress(number, device), "");
    EXPECT_THAT(messages(take()), ElementsAre("0|0|LINEERR_INVALADDRESS|TapiLineTranslateAddress|-2147483632"));
}

TEST_F(DeviceCapsTest, DeviceSpecificFeaturePassesItsParameterBlockAndWaitsForTheReply)
{
    start();
    openLine(0, 0);
    struct Case
    {
        qint32 param;
        const char* block;
        unsigned size;
    } cases[] = {{0, "NULL", 0}, {0x0A0B0C0D, "0d0c0b0a", 4}};
    for (const Case& c : cases) {
        sim().clearJournal();
        qint32 device = 0, feature = 7, param = c.param;
        control->TapiDevSpecificFeature(device, feature, param);
        const auto calls = sim().journalOf("lineDevSpecificFeature");
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].arg("lpParams").toString(), c.block);
        EXPECT_EQ(calls[0].arg("dwSize").toUInt(), c.size);
        // Nothing is reported until the asynchronous reply is pumped; then one success follows.
        EXPECT_TRUE(take().empty());
        pump();
        EXPECT_THAT(messages(take()), ElementsAre("0|0|SUCCESS|TapiDevSpecificFeature|1001"));
    }
    qint32 function = 1, device = 0, app = 0, ext = 0, pointer = 0, version = 0x00020000, p1 = 0, p2 = 0;
    // This section answers 0 and raises nothing.
    EXPECT_EQ(control->DeviceSpecificSection(function, device, app, ext, pointer, version, p1, p2), 0);
    EXPECT_TRUE(take().empty());
}

} // namespace
