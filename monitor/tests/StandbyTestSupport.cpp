/*
 * Plays logind's manager object on a test bus so standby handling can be driven and checked. The
 * constructor registers the object and the logind name on the given connection. Inhibit logs each
 * request and hands out the write end of a new pipe, keeping the read end. inhibitorHeld polls
 * those read ends to see whether any write end is still open. The destructor closes the read ends,
 * and announce or announceFrom sends PrepareForSleep from a chosen connection.
 */
#include "monitor/tests/StandbyTestSupport.h"

#include <QDBusMessage>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

FakeLogind::FakeLogind(QDBusConnection connection) : m_connection(std::move(connection))
{
    // Both the object and the name must register; if the object fails to register, the
    // short-circuit skips registering the name.
    m_registered = m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                   m_connection.registerService(QStringLiteral("org.freedesktop.login1"));
}

FakeLogind::~FakeLogind()
{
    m_connection.unregisterObject(kPath);
    for (int fd : std::as_const(m_readEnds))
        ::close(fd);
}

void FakeLogind::announce(bool sleeping)
{
    announceFrom(m_connection, sleeping);
}

void FakeLogind::announceFrom(QDBusConnection stranger, bool sleeping)
{
    QDBusMessage notice = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("PrepareForSleep"));
    notice << sleeping;
    stranger.send(notice);
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode)
{
    requests << QStringList{what, who, why, mode}.join(' ');
    int ends[2];
    // If the pipe cannot be made, the request stays recorded, but the reply carries an invalid
    // descriptor and no read end is kept.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return QDBusUnixFileDescriptor();
    m_readEnds << ends[0];
    // The reply carries its own copy; once the taker closes it, the read end sees the end of the pipe.
    QDBusUnixFileDescriptor handed(ends[1]);
    ::close(ends[1]);
    return handed;
}

bool FakeLogind::inhibitorHeld() const
{
    for (int fd : m_readEnds) {
        pollfd probe{fd, POLLIN, 0};
        // With a zero timeout, poll returns 0 only while the read end has neither data nor hangup,
        // so a copy of the write end is still open.
        if (::poll(&probe, 1, 0) == 0)
            return true;
    }
    return false;
}
