/*
 * Implements the test client of the automation API. The constructor hooks the six event signals of
 * /Application to slots that append to the shared events list. callOn sends a call without
 * blocking, then spins the event loop until the reply arrives, so the program under test, on the
 * same thread, can answer it. call and property both go through callOn, and eventsNamed and
 * waitFor only read events.
 */
#include "monitor/tests/AutomationTestSupport.h"

#include <QDBusPendingCallWatcher>
#include <QTest>

namespace {
const QString kService = QStringLiteral("com.veloran.Calindo");
const QString kPath = QStringLiteral("/Application");
const QString kInterface = QStringLiteral("com.veloran.Calindo.Application");
} // namespace

ApiClient::ApiClient(QDBusConnection connection) : m_connection(std::move(connection))
{
    const struct
    {
        const char* name;
        const char* slot;
    } signalsToSlots[] = {
        {"evtIncomingCall", SLOT(onIncomingCall(int))},
        {"evtOutgoingCall", SLOT(onOutgoingCall(int))},
        {"evtCallDisconnected", SLOT(onCallDisconnected(int))},
        {"evtCallAnswered", SLOT(onCallAnswered(int))},
        {"evtLog", SLOT(onLog(QString))},
        {"evtExit", SLOT(onExit())},
    };
    // The empty service name takes each signal from any sender on this path and interface.
    for (const auto& hook : signalsToSlots)
        m_connection.connect(QString(), kPath, kInterface, QString::fromLatin1(hook.name), this, hook.slot);
}

QDBusMessage ApiClient::callOn(const QString& path, const QString& interface, const QString& member,
                               const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, member);
    message.setArguments(arguments);
    // A blocking call would stop this thread's loop, so the program could never reply; asyncCall
    // lets the wait below keep the loop running, with a 20-second timeout.
    QDBusPendingCallWatcher watcher(m_connection.asyncCall(message, 20000));
    // The watcher's signal comes through the same queue as the events, so the order is the wire's.
    bool replied = false;
    connect(&watcher, &QDBusPendingCallWatcher::finished, this, [this, member, &replied] {
        events << "reply " + member;
        replied = true;
    });
    // When no reply comes in time, a test.Timeout error is returned in place of the still-pending
    // reply.
    if (!QTest::qWaitFor([&] { return replied; }, 20000))
        return QDBusMessage::createError(QStringLiteral("test.Timeout"), "No reply to " + member);
    return watcher.reply();
}

QDBusMessage ApiClient::call(const QString& member, const QVariantList& arguments)
{
    return callOn(kPath, kInterface, member, arguments);
}

QVariant ApiClient::property(const QString& name)
{
    const QDBusMessage reply =
        callOn(kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {kInterface, name});
    // Properties.Get returns the value wrapped in a QDBusVariant; a reply without arguments gives
    // an invalid QVariant.
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().at(0).value<QDBusVariant>().variant();
}

QStringList ApiClient::eventsNamed(const QString& name) const
{
    QStringList found;
    // This is a prefix match: "evtIncomingCall" finds "evtIncomingCall 12", and "reply Log" would
    // also find any reply whose member starts with Log.
    for (const QString& event : events)
        if (event.startsWith(name))
            found << event;
    return found;
}

bool ApiClient::waitFor(const QString& start)
{
    return QTest::qWaitFor([&] { return !eventsNamed(start).isEmpty(); }, 20000);
}
