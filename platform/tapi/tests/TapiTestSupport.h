#pragma once

#include "platform/tapi/SimTapi.h"
#include "platform/tapi/Tapi.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>
#include <vector>

// One message as the application's callback received it.
struct TapiMsg
{
    tapi::DWORD hDevice = 0;
    tapi::DWORD message = 0;
    tapi::DWORD_PTR instance = 0, p1 = 0, p2 = 0, p3 = 0;
    bool insideTapiCall = false;
};

// A fresh provider with the installer's two lines (or the devices of config()) and a recording application.
class TapiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual SimDeviceConfig config() const { return SimDeviceConfig::defaults(); }

    SimTapi& sim() { return SimTapi::instance(); }
    // lineInitializeEx with a callback that records every message.
    tapi::HLINEAPP init(tapi::DWORD* numDevs = nullptr);
    // Negotiates and opens a line; the callback instance is the device id.
    tapi::HLINE open(tapi::DWORD device,
                     tapi::DWORD privileges = tapi::LINECALLPRIVILEGE_OWNER | tapi::LINECALLPRIVILEGE_MONITOR,
                     tapi::DWORD mediaModes = tapi::LINEMEDIAMODE_INTERACTIVEVOICE);
    // Runs the event loop until the queued messages are delivered; returns what arrived since the last take.
    std::vector<TapiMsg> take();
    // The message numbers of a list, with the call state for LINE_CALLSTATE ("2:0x2"), for sequence checks.
    static std::vector<std::string> names(const std::vector<TapiMsg>& msgs);
    static void pump();

    TempHome home;
    tapi::HLINEAPP app = 0;
    std::vector<TapiMsg> received;
    size_t taken = 0;
};

std::string msgName(const TapiMsg& m);

// An offer from a caller number to a called number.
inline SimOffer offerFrom(const QString& from, const QString& to = {})
{
    SimOffer o;
    o.from = from;
    o.to = to;
    return o;
}
