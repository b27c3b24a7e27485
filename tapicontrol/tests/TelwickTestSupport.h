#pragma once

#include "platform/tapi/SimTapi.h"
#include "platform/tapi/Tapi.h"
#include "tapicontrol/Telwick.h"
#include "tapicontrol/TelwickModule.h"
#include "testsupport/TempHome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// One event as the host saw it.
struct SeenEvent
{
    QString name;
    QVariantList args;
};

// A fresh provider (the installer's two voice lines unless config() says otherwise), a fresh module state
// and one control whose events are recorded in the order they were raised.
class TelwickTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual SimDeviceConfig config() const { return SimDeviceConfig::defaults(); }

    SimTapi& sim() { return SimTapi::instance(); }
    TelwickState& module() { return modTelwick::state(); }
    LineRecord& line(int device) { return module().lines[device]; }
    LineEventRecord& record(int device) { return modTelwick::eventRecord(device); }

    // Starts TAPI through the control and forgets the start's events.
    void start();
    // Opens the line for monitoring and control as the main program does, with these LineOpenFlags.
    tapi::HLINE openLine(int device, tapi::DWORD flags = 27);
    // Lets the provider's queued callbacks run until it is quiet.
    static void pump();
    // Hands a message to the control's line callback as TAPI would.
    static void deliver(tapi::DWORD hDevice, tapi::DWORD message, int device, tapi::DWORD p1 = 0, tapi::DWORD p2 = 0,
                        tapi::DWORD p3 = 0);

    // The events seen since the last take, and their names.
    std::vector<SeenEvent> take();
    QStringList names();
    // The OnTapiMessage events among a list, as "device|call|text|operation|code".
    static QStringList messages(const std::vector<SeenEvent>& events);
    void watch(Telwick* control);

    TempHome home;
    std::unique_ptr<Telwick> control;
    std::vector<SeenEvent> seen;
    std::size_t taken = 0;
    std::vector<EventLogEntry> logged;
};

inline SimOffer offerFrom(const QString& from, const QString& name = {})
{
    SimOffer o;
    o.from = from;
    o.name = name;
    return o;
}
