#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A dbus-daemon of the test's own, so that tests running side by side never meet on one bus. Connections
// made through it are closed when it goes.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isValid() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    // A new connection to the bus under a name of its own.
    QDBusConnection connect();
    // Ends the bus now, as a session's bus ends under the programs that use it.
    void stop();

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
