#pragma once

// A client of the automation API on a private bus: calls without blocking the program it talks to (both
// live on this thread), and the events as they arrive, in order.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantList>

class ApiClient : public QObject
{
    Q_OBJECT
public:
    explicit ApiClient(QDBusConnection connection);

    // The reply (or error) of a member of /Application; "reply <member>" joins the event list when it came.
    QDBusMessage call(const QString& member, const QVariantList& arguments = {});
    QDBusMessage callOn(const QString& path, const QString& interface, const QString& member,
                        const QVariantList& arguments = {});
    // A property of /Application.
    QVariant property(const QString& name);

    // "evtIncomingCall 12", "evtLog <line>", "reply ShowIncomingCall", ... in the order they arrived.
    QStringList events;
    QStringList eventsNamed(const QString& name) const;
    // Waits until an event starting with the text has arrived.
    bool waitFor(const QString& start);

public slots:
    void onIncomingCall(int id) { events << QStringLiteral("evtIncomingCall %1").arg(id); }
    void onOutgoingCall(int id) { events << QStringLiteral("evtOutgoingCall %1").arg(id); }
    void onCallDisconnected(int id) { events << QStringLiteral("evtCallDisconnected %1").arg(id); }
    void onCallAnswered(int id) { events << QStringLiteral("evtCallAnswered %1").arg(id); }
    void onLog(const QString& line) { events << QStringLiteral("evtLog ") + line; }
    void onExit() { events << QStringLiteral("evtExit"); }

private:
    QDBusConnection m_connection;
};
