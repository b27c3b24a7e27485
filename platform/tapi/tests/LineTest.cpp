// Start-up, version negotiation, capabilities and line open/close.

#include "platform/tapi/tests/TapiTestSupport.h"

#include <QFile>
#include <gmock/gmock.h>

using namespace tapi;
using ::testing::ElementsAre;

namespace {

// Exercises the simulated TAPI line functions: initialisation, API and extension version
// negotiation, device and address capabilities, buffer sizing, open and close, closes, creates and
// removes driven by the provider, status-message filtering, lineGetID and reading of the device
// file. Each test uses the TapiTest fixture's init(), open(), take(), app and sim(). init() must
// run before any call that uses app. take() drains the callbacks collected so far, so later checks
// see only newer messages. sim() both drives the simulated hardware and reports its state, such as
// open counts and errors. nul() appends the terminating zero byte that the variable-length string
// fields carry, so expected strings compare byte for byte.
QByteArray nul(const char* text)
{
    return QByteArray(text) + '\0';
}

class LineTest : public TapiTest
{
};

TEST_F(LineTest, InitialisationReportsTheLinesAndTheHighestVersion)
{
    DWORD devices = 0;
    // In-out argument: the application offers TAPI 3.1, with the major version in the high word
    // and the minor in the low word, and gets back the version granted.
    DWORD version = 0x00030001;
    HLINEAPP h = 0;
    LINEINITIALIZEEXPARAMS params;
    ASSERT_EQ(lineInitializeEx(
                  &h, nullptr, [](DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, "Telwick", &devices,
                  &version, &params),
              0);
    EXPECT_NE(h, 0u);
    // The default configuration has two lines, device IDs 0 and 1.
    EXPECT_EQ(devices, 2u);
    EXPECT_EQ(version, TAPI_VERSION3_1);
    EXPECT_EQ(params.dwNeededSize, 24u);
    // The control socket exists only while an application is initialised.
    EXPECT_FALSE(sim().controlSocketPath().isEmpty());

    // Only the callback (hidden-window) notification exists; event handles are refused.
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    HLINEAPP other = 0;
    // A refused initialisation must not disturb the application already running under h.
    EXPECT_EQ(lineInitializeEx(
                  &other, nullptr, [](DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, "x", &devices,
                  &version, &params),
              LINEERR_INVALPARAM);
    EXPECT_EQ(lineShutdown(h), 0);
    // Shutdown forgets the handle, so a second shutdown of it fails like the never-valid handle 0.
    EXPECT_EQ(lineShutdown(h), LINEERR_INVALAPPHANDLE);
    EXPECT_EQ(lineShutdown(0), LINEERR_INVALAPPHANDLE);
}

TEST_F(LineTest, ApiVersionNegotiationTakesTheHighestCommonVersion)
{
    init();
    // Each case is a requested [low, high] range, the expected result, and the version granted on
    // success.
    struct Case
    {
        DWORD low, high;
        LONG result;
        DWORD version;
    } cases[] = {
        {0x00010003, 0x00030001, 0, 0x00030001},                     // the control's range
        {0x00010003, 0x00020002, 0, 0x00020002},                     // the phone range of the control
        {0x00010004, 0x00040000, 0, 0x00030001},                     // above what TAPI speaks
        {0x00010000, 0x00010002, LINEERR_INCOMPATIBLEAPIVERSION, 0}, // below the device
        {0x00030002, 0x00040000, LINEERR_INCOMPATIBLEAPIVERSION, 0}, // above the device
        {0x00030001, 0x00020000, LINEERR_INCOMPATIBLEAPIVERSION, 0}, // low above high
    };
    for (const Case& c : cases) {
        // The sentinel shows whether a failing call wrote to the output anyway.
        DWORD version = 0xDEAD;
        LINEEXTENSIONID ext;
        EXPECT_EQ(lineNegotiateAPIVersion(app, 0, c.low, c.high, &version, &ext), c.result) << std::hex << c.low;
        if (c.result == 0) {
            EXPECT_EQ(version, c.version);
            // The extension ID is only checked on success, because a failed negotiation may leave
            // ext unset.
            EXPECT_EQ(ext.dwExtensionID0, 0x43414C49u);
        } else {
            EXPECT_EQ(version, 0xDEADu) << "a failed negotiation writes nothing";
        }
    }
    DWORD version = 0;
    LINEEXTENSIONID ext;
    // Device 2 lies outside the two default lines, so it is rejected by ID before any version
    // check.
    EXPECT_EQ(lineNegotiateAPIVersion(app, 2, 0x00010003, 0x00030001, &version, &ext), LINEERR_BADDEVICEID);
}

TEST_F(LineTest, ExtensionVersionNegotiationAndRefusal)
{
    init();
    DWORD ext = 0;
    // The widest extension range, 0 to 0xFFFFFFFF, yields the device's single extension version
    // 1.0.
    EXPECT_EQ(lineNegotiateExtVersion(app, 0, 0x00030001, 0, 0xFFFFFFFF, &ext), 0);
    EXPECT_EQ(ext, 0x00010000u);
    EXPECT_EQ(lineNegotiateExtVersion(app, 0, 0x00030001, 0x00020000, 0xFFFFFFFF, &ext),
              LINEERR_INCOMPATIBLEEXTVERSION);

    sim().refuseExtVersion(1);
    ext = 0;
    EXPECT_EQ(lineNegotiateExtVersion(app, 1, 0x00030001, 0, 0xFFFFFFFF, &ext), LINEERR_INCOMPATIBLEEXTVERSION);
    // Capability queries and opens with the refused version fail; with extension version 0 they succeed.
    LINEDEVCAPS caps;
    // A buffer larger than the structure needs, so that the variable part fits too.
    caps.dwTotalSize = 3317;
    EXPECT_EQ(lineGetDevCaps(app, 1, 0x00030001, 0x00010000, &caps), LINEERR_INCOMPATIBLEEXTVERSION);
    EXPECT_EQ(lineGetDevCaps(app, 1, 0x00030001, 0, &caps), 0);
    HLINE line = 0;
    EXPECT_EQ(lineOpen(app, 1, &line, 0x00030001, 0x00010000, 1, LINECALLPRIVILEGE_MONITOR, 4, nullptr),
              LINEERR_INCOMPATIBLEEXTVERSION);
    EXPECT_EQ(lineOpen(app, 1, &line, 0x00030001, 0, 1, LINECALLPRIVILEGE_MONITOR, 4, nullptr), 0);
}

TEST_F(LineTest, DeviceCapabilitiesOfTheDefaultLines)
{
    init();
    LINEDEVCAPS caps;
    caps.dwTotalSize = 3317;
    ASSERT_EQ(lineGetDevCaps(app, 0, 0x00030001, 0x00010000, &caps), 0);
    EXPECT_EQ(caps.lineName, nul("ISDN Line 1"));
    EXPECT_EQ(caps.providerInfo, nul("Calindo simulated ISDN provider"));
    EXPECT_EQ(caps.switchInfo, nul("ISDN basic rate interface"));
    EXPECT_EQ(caps.dwPermanentLineID, 1u);
    EXPECT_TRUE(caps.dwMediaModes & LINEMEDIAMODE_INTERACTIVEVOICE);
    EXPECT_EQ(caps.dwBearerModes, LINEBEARERMODE_VOICE | LINEBEARERMODE_SPEECH);
    EXPECT_EQ(caps.dwAddressModes, LINEADDRESSMODE_ADDRESSID);
    EXPECT_EQ(caps.dwNumAddresses, 1u);
    EXPECT_EQ(caps.dwLineFeatures & LINEFEATURE_MAKECALL, LINEFEATURE_MAKECALL);
    EXPECT_EQ(caps.dwStringFormat, STRINGFORMAT_ASCII);
    EXPECT_LE(caps.dwNeededSize, caps.dwTotalSize);
    // When the whole structure fits, used and needed sizes agree. Compare the too-small case
    // below.
    EXPECT_EQ(caps.dwUsedSize, caps.dwNeededSize);

    LINEADDRESSCAPS address;
    address.dwTotalSize = 8421;
    ASSERT_EQ(lineGetAddressCaps(app, 1, 0, 0x00030001, 0, &address), 0);
    EXPECT_EQ(address.address, nul("5552"));
    EXPECT_EQ(address.dwLineDeviceID, 1u);
    EXPECT_TRUE(address.dwAddrCapFlags & LINEADDRCAPFLAGS_ACCEPTTOALERT);
    EXPECT_TRUE(address.dwCallFeatures & LINECALLFEATURE_ANSWER);
    // The line has a single address, so address ID 1 is out of range.
    EXPECT_EQ(lineGetAddressCaps(app, 1, 1, 0x00030001, 0, &address), LINEERR_INVALADDRESSID);
}

TEST_F(LineTest, TooSmallBuffersGetTheFixedPartAndTheNeededSize)
{
    init();
    LINEDEVCAPS caps;
    // One byte short of the fixed part is refused outright, with no partial fill.
    caps.dwTotalSize = LINEDEVCAPS::kFixedSize - 1;
    EXPECT_EQ(lineGetDevCaps(app, 0, 0x00030001, 0, &caps), LINEERR_STRUCTURETOOSMALL);
    caps.dwTotalSize = LINEDEVCAPS::kFixedSize;
    // Exactly the fixed part succeeds. The strings are left out, and dwNeededSize tells the caller
    // how much to allocate for a retry.
    ASSERT_EQ(lineGetDevCaps(app, 0, 0x00030001, 0, &caps), 0);
    EXPECT_TRUE(caps.lineName.isEmpty());
    EXPECT_GT(caps.dwNeededSize, caps.dwTotalSize);
    EXPECT_EQ(caps.dwUsedSize, LINEDEVCAPS::kFixedSize);
    EXPECT_TRUE(caps.dwMediaModes & LINEMEDIAMODE_INTERACTIVEVOICE) << "the fixed part is filled";
}

TEST_F(LineTest, OpenChecksItsArgumentsAndCloseForgetsTheHandle)
{
    init();
    HLINE line = 0;
    struct Case
    {
        // Each case gives the device (also passed as the callback instance), the API version, the
        // privileges, the media modes and the expected result.
        DWORD device, api, privileges, media;
        LONG result;
    } cases[] = {
        {5, 0x00030001, LINECALLPRIVILEGE_MONITOR, 4, LINEERR_BADDEVICEID},
        {0, 0x00040000, LINECALLPRIVILEGE_MONITOR, 4, LINEERR_INCOMPATIBLEAPIVERSION},
        {0, 0x00030001, 8, 4, LINEERR_INVALPRIVSELECT},
        {0, 0x00030001, LINECALLPRIVILEGE_OWNER, 0, LINEERR_INVALMEDIAMODE},
        {0, 0x00030001, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_G3FAX, LINEERR_INVALMEDIAMODE},
        {0, 0x00030001, LINECALLPRIVILEGE_MONITOR, 4, 0},
        {0, 0x00030001, LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR, 0x10 | 4, LINEERR_INVALMEDIAMODE},
        {0, 0x00030001, LINECALLPRIVILEGE_OWNER | LINECALLPRIVILEGE_MONITOR, 4, 0},
    };
    // Every successful open writes line. After the loop it holds the handle of the last open, and
    // the earlier successful open on device 0 stays open.
    for (const Case& c : cases)
        EXPECT_EQ(lineOpen(app, c.device, &line, c.api, 0, c.device, c.privileges, c.media, nullptr), c.result)
            << c.device << " " << c.privileges << " " << c.media;
    // Two cases succeed on device 0, so it has two opens. Closing one leaves the other, and the
    // handle is then unknown.
    EXPECT_EQ(sim().openCount(0), 2);
    EXPECT_EQ(lineClose(line), 0);
    EXPECT_EQ(lineClose(line), LINEERR_INVALLINEHANDLE);
    EXPECT_EQ(sim().openCount(0), 1);
}

TEST_F(LineTest, ProviderClosesARemovedAndAddedLine)
{
    init();
    const HLINE line = open(1);
    // Drains the messages from opening, so that only the provider close is seen below.
    take();
    ASSERT_TRUE(sim().closeLine(1));
    auto msgs = take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, LINE_CLOSE);
    EXPECT_EQ(msgs[0].hDevice, line);
    EXPECT_EQ(msgs[0].instance, 1u);
    // After a provider close the handle is already gone, so the application's own close is
    // rejected.
    EXPECT_EQ(lineClose(line), LINEERR_INVALLINEHANDLE);

    SimLineConfig extra;
    extra.name = "Extra";
    // The new line takes the next free device ID, 2.
    EXPECT_EQ(sim().addLine(extra), 2);
    EXPECT_TRUE(sim().removeLine(0));
    msgs = take();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].message, LINE_CREATE);
    EXPECT_EQ(msgs[0].p1, 2u);
    // Messages arrive in the order of the actions: LINE_CREATE names the new ID, and LINE_REMOVE
    // names the removed one.
    EXPECT_EQ(msgs[1].message, LINE_REMOVE);
    EXPECT_EQ(msgs[1].p1, 0u);
    HLINE again = 0;
    EXPECT_EQ(lineOpen(app, 0, &again, 0x00030001, 0, 0, LINECALLPRIVILEGE_MONITOR, 4, nullptr), LINEERR_NODEVICE);
    EXPECT_FALSE(sim().closeLine(7));
    EXPECT_EQ(sim().lastError(), "No line 7: the lines are 0 to 2");
}

TEST_F(LineTest, LineStatesFollowTheStatusMessageMask)
{
    init();
    const HLINE line = open(0);
    // Only message-waiting changes are asked for. No address states are requested.
    ASSERT_EQ(lineSetStatusMessages(line, LINEDEVSTATE_MSGWAITON, 0), 0);
    sim().ringLine(0, 1);
    sim().lineDevState(0, LINEDEVSTATE_MSGWAITON);
    sim().lineDevState(0, LINEDEVSTATE_REINIT);
    auto msgs = take();
    // The ring is filtered out by the mask, while REINIT passes regardless of it.
    ASSERT_EQ(msgs.size(), 2u) << "ringing is not asked for, REINIT always arrives";
    EXPECT_EQ(msgs[0].p1, LINEDEVSTATE_MSGWAITON);
    EXPECT_EQ(msgs[1].p1, LINEDEVSTATE_REINIT);

    ASSERT_EQ(lineSetStatusMessages(line, LINEDEVSTATE_ALL, LINEADDRESSSTATE_ALL), 0);
    sim().ringLine(0, 1);
    sim().ringLine(0, 1);
    msgs = take();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[1].p1, LINEDEVSTATE_RINGING);
    EXPECT_EQ(msgs[1].p2, 1u);
    // p3 is the ring count, which also counts filtered rings: the earlier unreported ring makes
    // the first reported one 2 and the next 3.
    EXPECT_EQ(msgs[0].p3, 2u) << "the ring that was not reported counts";
    EXPECT_EQ(msgs[1].p3, 3u);
    // A bit outside the accepted line-state set is rejected as a whole.
    EXPECT_EQ(lineSetStatusMessages(line, 0x2000000, 0), LINEERR_INVALLINESTATE);
}

TEST_F(LineTest, GetIdAnswersTheClassesTheLineHas)
{
    SimDeviceConfig cfg = SimDeviceConfig::defaults();
    cfg.phones.append(SimPhoneConfig{});
    cfg.lines[0].phone = 0;
    sim().setConfig(cfg);
    init();
    const HLINE line = open(0);
    const HLINE second = open(1);
    VARSTRING v;
    v.dwTotalSize = 4097;
    ASSERT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, &v, "tapi/phone"), 0);
    EXPECT_EQ(v.dwStringFormat, STRINGFORMAT_BINARY);
    // The phone ID comes back as four binary bytes, all zero for phone 0.
    EXPECT_EQ(v.string, QByteArray(4, '\0'));
    ASSERT_EQ(lineGetID(second, 0, 0, LINECALLSELECT_LINE, &v, "wave/out"), 0);
    EXPECT_EQ(static_cast<unsigned char>(v.string.at(0)), 1);
    EXPECT_EQ(lineGetID(second, 0, 0, LINECALLSELECT_LINE, &v, "tapi/phone"), LINEERR_NODEVICE);
    EXPECT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, &v, "comm/datamodem"), LINEERR_NODEVICE);
    EXPECT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, &v, "no/such"), LINEERR_INVALDEVICECLASS);
    // With LINECALLSELECT_CALL the call handle is checked, and an unknown handle fails before the
    // class is looked at.
    EXPECT_EQ(lineGetID(line, 0, 0x7777, LINECALLSELECT_CALL, &v, "wave/in"), LINEERR_INVALCALLHANDLE);
    EXPECT_EQ(lineGetID(line, 0, 0, 8, &v, "wave/in"), LINEERR_INVALCALLSELECT);
}

TEST_F(LineTest, DeviceFileIsReadAtTheFirstInitialisation)
{
    // reset() drops the injected configuration, so that init() goes back to reading the device
    // file.
    sim().reset(); // back to the device file
    ASSERT_TRUE(SimDeviceConfig::defaults().save(SimDeviceConfig::defaultPath()));
    DWORD devices = 0;
    init(&devices);
    EXPECT_EQ(devices, 2u);
    EXPECT_EQ(sim().lineName(1), "ISDN Line 2");
    // A file that parses leaves configError empty.
    EXPECT_TRUE(sim().configError().isEmpty());
}

TEST_F(LineTest, UnreadableDeviceFileGivesNoLinesAndSaysWhy)
{
    sim().reset();
    QFile file(SimDeviceConfig::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"lines": [{"name": "A", "mediaModes": "lots"}]})");
    file.close();
    // Starts at 7, so a count left unwritten would not pass as 0.
    DWORD devices = 7;
    init(&devices);
    // A bad field makes the whole file unusable: no lines at all, rather than the lines that did
    // parse.
    EXPECT_EQ(devices, 0u);
    EXPECT_THAT(sim().configError().toStdString(), ::testing::HasSubstr("\"mediaModes\" is not a 32-bit number"));
}

} // namespace
