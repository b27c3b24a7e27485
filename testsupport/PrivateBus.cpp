/*
 * Runs a dbus-daemon child and connects by the address it prints as its first line. stop, which
 * the destructor also runs, closes every connection that connect handed out before it ends the
 * daemon.
 */
#include "testsupport/PrivateBus.h"

#include <QAtomicInt>

namespace {
QAtomicInt g_serial;
}

PrivateBus::PrivateBus()
{
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(10000))
        return;
    // If the daemon fails to start or exits before printing, the address stays empty, which
    // isValid reports.
    while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(10000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    stop();
}

void PrivateBus::stop()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_connections.clear();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect()
{
    const QString name =
        QStringLiteral("private-bus-%1-%2").arg(reinterpret_cast<quintptr>(this)).arg(g_serial.fetchAndAddRelaxed(1));
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}
