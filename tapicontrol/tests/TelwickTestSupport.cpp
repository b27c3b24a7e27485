/*
 * Records every signal a Telwick control raises into `seen`, as its name and its arguments turned
 * into QVariants, and puts the simulated provider and the module state back to a fresh start
 * around each test. The tests drive the control through start, openLine and deliver, and call pump
 * so that the provider's posted callbacks reach the control before they read events. take() hands
 * out only the events raised since the previous take, through the `taken` cursor into the
 * ever-growing `seen`, and names() and messages() format those slices. Event log writes go to
 * `logged`.
 */
#include "tapicontrol/tests/TelwickTestSupport.h"

#include <QCoreApplication>

namespace {

// One toVariant overload per argument type the recorded signals carry; a signal with any other
// argument type would not compile in recordSignal.
QVariant toVariant(qint32 v)
{
    return v;
}

QVariant toVariant(const QString& v)
{
    return v;
}

// A list argument becomes a QVariantList, element by element, so that it compares and prints like
// the scalar arguments.
QVariant toVariant(const QList<qint32>& v)
{
    QVariantList list;
    for (qint32 x : v)
        list << x;
    return list;
}

// Args is deduced from the signal pointer, and the pack expansion keeps the arguments in their
// declared order. Using the control as the context object ends the connection when the control is
// destroyed.
template <typename... Args>
void recordSignal(Telwick* control, std::vector<SeenEvent>* seen, const char* name, void (Telwick::*signal)(Args...))
{
    QObject::connect(control, signal, control, [seen, name](Args... args) {
        seen->push_back({QString::fromLatin1(name), QVariantList{toVariant(args)...}});
    });
}

} // namespace

// The provider is reset and given this fixture's config before the module state is cleared. The
// event log hook is set before the control exists, so that any entry written from then on lands in
// `logged`.
void TelwickTest::SetUp()
{
    sim().reset();
    sim().setConfig(config());
    modTelwick::resetModule();
    module().outputs.writeEventLog = [this](qint32, const EventLogEntry& entry) { logged.push_back(entry); };
    control = std::make_unique<Telwick>();
    control->setObjectName(QStringLiteral("Telwick1"));
    watch(control.get());
}

// The control goes first, then the provider is reset and pumped so that its leftover queued
// callbacks run while no control exists, and only then is the module state cleared.
void TelwickTest::TearDown()
{
    control.reset();
    sim().reset();
    pump();
    modTelwick::resetModule();
}

void TelwickTest::watch(Telwick* c)
{
// The macro stringizes the signal's name, so each record carries the exact member name.
#define TW_RECORD(name) recordSignal(c, &seen, #name, &Telwick::name)
    TW_RECORD(PHONEOnPhoneDisplay);
    TW_RECORD(PHONEOnPhoneLamp);
    TW_RECORD(PHONEOnPhoneHook);
    TW_RECORD(PHONEOnPhoneRing);
    TW_RECORD(PHONEOnPhoneButton);
    TW_RECORD(PHONEOnTapiMessage);
    TW_RECORD(OnLineForward);
    TW_RECORD(OnLineRequest);
    TW_RECORD(OnLineDevState);
    TW_RECORD(OnCallCenterMessage);
    TW_RECORD(OnDeviceSpecificFeature);
    TW_RECORD(OnMediaMonitoring);
    TW_RECORD(OnDigitGathering);
    TW_RECORD(OnConferenceChanged);
    TW_RECORD(OnPhoneButton);
    TW_RECORD(OnCallInfoDevSpecific);
    TW_RECORD(OnLineDevSpecific);
    TW_RECORD(OnLineAddrSpecific);
    TW_RECORD(OnDeviceSpecific);
    TW_RECORD(OnLineOpen);
    TW_RECORD(OnCallPrivilege);
    TW_RECORD(OnNumCalls);
    TW_RECORD(OnNumLinesOpen);
    TW_RECORD(OnCallData);
    TW_RECORD(OnMessageWait);
    TW_RECORD(OnAgentStatus);
    TW_RECORD(OnPhoneRing);
    TW_RECORD(OnDigitMonitoring);
    TW_RECORD(OnPhoneHook);
    TW_RECORD(OnPhoneDisplay);
    TW_RECORD(OnPhoneLamp);
    TW_RECORD(OnRinging);
    TW_RECORD(OnDialtone);
    TW_RECORD(OnBusy);
    TW_RECORD(OnSpecialinfo);
    TW_RECORD(OnConnected);
    TW_RECORD(OnRedirectionID);
    TW_RECORD(OnRedirectingID);
    TW_RECORD(OnCallOrigin);
    TW_RECORD(OnCallReason);
    TW_RECORD(OnChargeInfo);
    TW_RECORD(OnDisconnected);
    TW_RECORD(OnOffering);
    TW_RECORD(OnTapiMessage);
    TW_RECORD(OnConnectedID);
    TW_RECORD(OnCalledID);
    TW_RECORD(OnCallerID);
    TW_RECORD(OnCallState);
#undef TW_RECORD
}

// The take() drops whatever the start raised, so that later checks see only their own events.
void TelwickTest::start()
{
    control->TapiLineInit();
    pump();
    take();
}

tapi::HLINE TelwickTest::openLine(int device, tapi::DWORD flags)
{
    // The handle that the control stored in the module's line record is what the test gets back; a
    // zero handle fails the test but is still returned.
    qint32 id = device, media = tapi::LINEMEDIAMODE_INTERACTIVEVOICE, privileges = 6;
    auto stored = static_cast<qint32>(flags);
    control->TapiLineOpen(id, media, privileges, stored);
    pump();
    take();
    EXPECT_NE(line(device).lineHandle, 0u);
    return line(device).lineHandle;
}

void TelwickTest::pump()
{
    // Ten rounds, because a delivered event may post further events; the loop runs a fixed count,
    // not until the queue is empty.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents();
}

void TelwickTest::deliver(tapi::DWORD hDevice, tapi::DWORD message, int device, tapi::DWORD p1, tapi::DWORD p2,
                          tapi::DWORD p3)
{
    // The device number travels as the callback's instance data, in the place TAPI passes it.
    modTelwick::LineCallBack(hDevice, message, static_cast<tapi::DWORD_PTR>(device), p1, p2, p3);
}

std::vector<SeenEvent> TelwickTest::take()
{
    // Only the slice past `taken` is copied. For example, with five events seen and three taken,
    // the call returns the last two and moves `taken` to five.
    std::vector<SeenEvent> fresh(seen.begin() + static_cast<std::ptrdiff_t>(taken), seen.end());
    taken = seen.size();
    return fresh;
}

QStringList TelwickTest::names()
{
    QStringList list;
    for (const SeenEvent& e : take())
        list << e.name;
    return list;
}

// Events of other names are skipped, and the arguments of each OnTapiMessage are joined with '|'
// in their signal order.
QStringList TelwickTest::messages(const std::vector<SeenEvent>& events)
{
    QStringList list;
    for (const SeenEvent& e : events) {
        if (e.name != QLatin1String("OnTapiMessage"))
            continue;
        QStringList parts;
        for (const QVariant& a : e.args)
            parts << a.toString();
        list << parts.join(QLatin1Char('|'));
    }
    return list;
}
