/*
 * Fixture support for tests of the simulated TAPI layer. Each test starts and ends with the
 * simulator reset. init registers an application whose callback appends every message to received,
 * and open negotiates and opens a line, then enables all its status messages. Messages arrive
 * through posted Qt events, so take pumps the event loop and hands back only what arrived since
 * the previous take. msgName and names turn messages into strings so whole sequences can be
 * compared.
 */
#include "platform/tapi/tests/TapiTestSupport.h"

#include <QCoreApplication>
#include <map>
#include <string>

using namespace tapi;

void TapiTest::SetUp()
{
    // Reset comes before setConfig so nothing of a previous test remains; config() is virtual, so
    // a fixture can replace the default devices.
    sim().reset();
    sim().setConfig(config());
}

void TapiTest::TearDown()
{
    sim().reset();
    // Pumping after the reset delivers whatever it queued while this fixture, which the recording
    // callback captures, still exists.
    pump();
}

HLINEAPP TapiTest::init(DWORD* numDevs)
{
    DWORD devices = 0;
    DWORD version = TAPI_VERSION3_1;
    LINEINITIALIZEEXPARAMS params;
    const LONG r = lineInitializeEx(
        &app, nullptr,
        [this](DWORD hDevice, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
            // Each record keeps the six callback arguments and the simulator's insideTapiCall()
            // flag as it stood at delivery.
            received.push_back({hDevice, message, instance, p1, p2, p3, SimTapi::instance().insideTapiCall()});
        },
        "Test", &devices, &version, &params);
    // EXPECT rather than ASSERT: a failed initialisation marks the test failed, yet the handle is
    // still returned and numDevs still set.
    EXPECT_EQ(r, 0);
    if (numDevs)
        *numDevs = devices;
    return app;
}

HLINE TapiTest::open(DWORD device, DWORD privileges, DWORD mediaModes)
{
    DWORD version = 0;
    LINEEXTENSIONID ext;
    EXPECT_EQ(lineNegotiateAPIVersion(app, device, TAPI_VERSION1_0, TAPI_VERSION3_1, &version, &ext), 0);
    HLINE line = 0;
    EXPECT_EQ(lineOpen(app, device, &line, version, 0, device, privileges, mediaModes, nullptr), 0);
    // Turning on every line and address state message lets the tests see LINEDEVSTATE and
    // ADDRESSSTATE traffic in received.
    EXPECT_EQ(lineSetStatusMessages(line, LINEDEVSTATE_ALL, LINEADDRESSSTATE_ALL), 0);
    return line;
}

// Ten rounds bound a chain of callbacks; a chain longer than that leaves its tail queued for the
// next pump.
void TapiTest::pump()
{
    // Delivering one message may queue the next (a callback that calls the layer); run until quiet.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents();
}

std::vector<TapiMsg> TapiTest::take()
{
    pump();
    // taken is the index of the first message not yet returned: with five received and taken 3,
    // this returns messages 3 and 4 and sets taken to 5.
    std::vector<TapiMsg> fresh(received.begin() + static_cast<std::ptrdiff_t>(taken), received.end());
    taken = received.size();
    return fresh;
}

// An unknown message number is written in decimal; for LINE_CALLSTATE the state from p1 follows,
// so a connected call reads "CALLSTATE CONNECTED" and an unlisted state shows its decimal number.
std::string msgName(const TapiMsg& m)
{
    static const std::map<DWORD, const char*> names = {{LINE_ADDRESSSTATE, "ADDRESSSTATE"},
                                                       {LINE_CALLINFO, "CALLINFO"},
                                                       {LINE_CALLSTATE, "CALLSTATE"},
                                                       {LINE_CLOSE, "CLOSE"},
                                                       {LINE_GATHERDIGITS, "GATHERDIGITS"},
                                                       {LINE_GENERATE, "GENERATE"},
                                                       {LINE_LINEDEVSTATE, "LINEDEVSTATE"},
                                                       {LINE_MONITORDIGITS, "MONITORDIGITS"},
                                                       {LINE_MONITORMEDIA, "MONITORMEDIA"},
                                                       {LINE_REPLY, "REPLY"},
                                                       {LINE_REQUEST, "REQUEST"},
                                                       {LINE_CREATE, "CREATE"},
                                                       {LINE_AGENTSTATUS, "AGENTSTATUS"},
                                                       {LINE_APPNEWCALL, "APPNEWCALL"},
                                                       {LINE_REMOVE, "REMOVE"},
                                                       {PHONE_BUTTON, "PHONE_BUTTON"},
                                                       {PHONE_REPLY, "PHONE_REPLY"},
                                                       {PHONE_STATE, "PHONE_STATE"},
                                                       {PHONE_CLOSE, "PHONE_CLOSE"}};
    static const std::map<DWORD, const char*> states = {{LINECALLSTATE_IDLE, "IDLE"},
                                                        {LINECALLSTATE_OFFERING, "OFFERING"},
                                                        {LINECALLSTATE_ACCEPTED, "ACCEPTED"},
                                                        {LINECALLSTATE_DIALTONE, "DIALTONE"},
                                                        {LINECALLSTATE_DIALING, "DIALING"},
                                                        {LINECALLSTATE_RINGBACK, "RINGBACK"},
                                                        {LINECALLSTATE_BUSY, "BUSY"},
                                                        {LINECALLSTATE_CONNECTED, "CONNECTED"},
                                                        {LINECALLSTATE_PROCEEDING, "PROCEEDING"},
                                                        {LINECALLSTATE_ONHOLD, "ONHOLD"},
                                                        {LINECALLSTATE_CONFERENCED, "CONFERENCED"},
                                                        {LINECALLSTATE_ONHOLDPENDCONF, "ONHOLDPENDCONF"},
                                                        {LINECALLSTATE_ONHOLDPENDTRANSFER, "ONHOLDPENDTRANSFER"},
                                                        {LINECALLSTATE_DISCONNECTED, "DISCONNECTED"}};
    const auto it = names.find(m.message);
    std::string name = it == names.end() ? std::to_string(m.message) : it->second;
    if (m.message == LINE_CALLSTATE) {
        const auto s = states.find(static_cast<DWORD>(m.p1));
        name += " " + (s == states.end() ? std::to_string(m.p1) : std::string(s->second));
    }
    return name;
}

std::vector<std::string> TapiTest::names(const std::vector<TapiMsg>& msgs)
{
    std::vector<std::string> list;
    // One name per message, in the order received, so a test can compare a whole sequence at once.
    for (const TapiMsg& m : msgs)
        list.push_back(msgName(m));
    return list;
}
