// The events as the host receives them: names, order, copies and references.

#include "tapicontrol/tests/TelwickTestSupport.h"

#include <QMetaMethod>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Checks how the control's Qt signals reach the host. It compares the event table with the
// meta-object, expects one event per delivered TAPI message, and tests the flags that choose
// between the Qt event and the IP text. It also shows that handlers get their arguments by
// reference, so their assignments flow back into the control's event record. Tests feed raw LINE_
// messages through deliver() or let the simulator offer calls, then read what take() and names()
// collected.
class EventBridgeTest : public TelwickTest
{
};

TEST(TelwickEventTable, EverySignalExistsWithTheDeviceFirst)
{
    const QMetaObject& mo = Telwick::staticMetaObject;
    for (const TelwickEventInfo& info : kTelwickEvents) {
        int found = -1;
        // Scanning from methodOffset counts only Telwick's own signals, not those inherited from
        // QObject.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
            if (mo.method(i).methodType() == QMetaMethod::Signal && mo.method(i).name() == info.name)
                found = i;
        ASSERT_GE(found, 0) << info.name;
        const QMetaMethod m = mo.method(found);
        const QByteArray first = m.parameterNames().value(0);
        // OnNumLinesOpen leads with the count of open lines instead of a device.
        if (QByteArray(info.name) == "OnNumLinesOpen")
            EXPECT_EQ(first, "CNum");
        else
            EXPECT_TRUE(first == "CDeviceId" || first == "PDeviceId") << info.name;
        // Every argument is handed out by reference.
        for (const QByteArray& type : m.parameterTypes())
            EXPECT_TRUE(type.endsWith('&')) << info.name << " " << type.constData();
    }
}

TEST_F(EventBridgeTest, TwoCallStatesInARowAreTwoEvents)
{
    start();
    openLine(0, 0);
    // The same state twice on the same handle is not merged: two events follow.
    deliver(0x700, tapi::LINE_CALLSTATE, 0, tapi::LINECALLSTATE_CONNECTED);
    deliver(0x700, tapi::LINE_CALLSTATE, 0, tapi::LINECALLSTATE_CONNECTED);
    int states = 0;
    for (const SeenEvent& e : take())
        states += e.name == "OnCallState" ? 1 : 0;
    EXPECT_EQ(states, 2);
}

TEST_F(EventBridgeTest, ApplicationReportsCarryDeviceMinusOne)
{
    // Reports go out at module level, with no start() needed, and the device -1 becomes the first
    // argument.
    modTelwick::reportTapiMessage(TapiMessageCode::SUCCESS, "TapiLineInit", -1, 0);
    const auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].args.value(0).toInt(), -1);
}

TEST_F(EventBridgeTest, CallStateFlagsChooseBetweenEventAndIpText)
{
    // The 0x400 bit adds the IP text and the 0x800 bit suppresses the Qt event; the rows show the
    // two bits act independently.
    struct Case
    {
        tapi::DWORD flags;
        bool event;
        bool ip;
    } cases[] = {
        {0, true, false},
        {0x400, true, true},
        {0x800, false, false},
        {0x800 | 0x400, false, true},
    };
    start();
    QList<TelwickEvent> sent;
    // Capturing the IP sender shows which events would go out as text.
    module().outputs.sendIpEvent = [&](TelwickEvent e, qint32) { sent << e; };
    for (const Case& c : cases) {
        line(0).lineOpenFlags = c.flags;
        sent.clear();
        deliver(0x700, tapi::LINE_CALLSTATE, 0, tapi::LINECALLSTATE_PROCEEDING);
        EXPECT_EQ(names().contains("OnCallState"), c.event) << c.flags;
        EXPECT_EQ(sent.contains(TelwickEvent::OnCallState), c.ip) << c.flags;
    }
}

TEST_F(EventBridgeTest, HandlerAssigningAnArgumentChangesWhatTheControlKeeps)
{
    start();
    openLine(0, 0);
    // As if the IP transport were installed (an open without it drops the flag).
    line(0).lineOpenFlags = 0x400;
    QString numberSent;
    module().outputs.sendIpEvent = [&](TelwickEvent e, qint32 device) {
        if (e == TelwickEvent::OnCallerID)
            numberSent = modTelwick::eventRecord(device).partyNumber;
    };
    QObject::connect(control.get(), &Telwick::OnCallerID,
                     [](qint32& device, qint32&, qint32&, QString& number, QString& name, qint32& partyId) {
                         // "0301234" becomes "+49301234".
                         number = "+49" + number.mid(1);
                         name = "Rewritten";
                         partyId = 99;
                         device = 5; // a copy: the control keeps its own
                     });
    SimOffer offer = offerFrom("0301234");
    offer.callerIdLater = true;
    const tapi::DWORD call = sim().offerCall(0, offer);
    pump();
    sim().setCallerId(call, "0301234", "");
    pump();
    // The record keeps the handler's values rather than the ones the party event delivered.
    EXPECT_EQ(record(0).partyNumber, "+49301234");
    EXPECT_EQ(record(0).partyName, "Rewritten");
    EXPECT_EQ(record(0).partyId, 99);
    // The IP text is built after the handler runs, so it carries the rewritten number.
    EXPECT_EQ(numberSent, "+49301234");
    for (const SeenEvent& e : take())
        if (e.name == "OnCallerID") {
            EXPECT_EQ(e.args[0].toInt(), 0);
        }

    // The same holds for the reports: the record keeps the handler's text.
    QObject::connect(control.get(), &Telwick::OnTapiMessage,
                     [](qint32&, qint32&, QString& text, QString& proc, qint32&) {
                         text = "changed";
                         // Appending to the operation name shows that the record takes the
                         // handler's string back, not only a replaced one.
                         proc += "!";
                     });
    modTelwick::reportTapiMessage(TapiMessageCode::SUCCESS, "TapiLineInit", -1, 0);
    EXPECT_EQ(record(-1).messageText, "changed");
    EXPECT_EQ(record(-1).operationName, "TapiLineInit!");
}

TEST_F(EventBridgeTest, HandlerThatStopsTapiEndsTheMessageSafely)
{
    start();
    openLine(0, 27);
    // Shutting TAPI down and resetting the module from inside the handler must let the running
    // dispatch return, and the event is still recorded.
    QObject::connect(control.get(), &Telwick::OnCallState, control.get(), [this](qint32&, qint32&, qint32&, qint32&) {
        control->TapiLineShutdown();
        modTelwick::resetModule();
    });
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    EXPECT_TRUE(names().contains("OnCallState"));
}

} // namespace
