#include "pluginhost/CConnection.h"

#include "common/LogFile.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/ProtocolMessage.h"
#include "pluginhost/SendBatch.h"
#include "pluginhost/TrafficLog.h"

#include <QTcpSocket>

CConnection::CConnection(CallServerSite& site, QTcpSocket* socket, const QString& key, const QDateTime& now)
    : dtConnected(now), dtLastPing(now), m_site(site), m_socket(socket), m_key(key), m_reader(kLoginMessageBytes)
{
    if (socket)
        IP = addressText(socket->peerAddress());
}

QString CConnection::addressText(const QHostAddress& address)
{
    // A listener on every address sees IPv4 peers in IPv6 form; they are shown as the IPv4 address.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool CConnection::SendData(const QString& command, const QStringList& Data)
{
    const ProtocolMessage message(command, Data);
    return SendEncoded(message, message.encode());
}

bool CConnection::SendEncoded(const ProtocolMessage& message, const QByteArray& bytes)
{
    const QString& command = message.word();
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_overflowed) {
        if (basFuncs::logFlags().log && loud()) {
            // The old socket control's state numbers: 0 closed ... 7 connected, 9 error.
            const int state = m_socket && !m_overflowed ? static_cast<int>(m_socket->state()) : 0;
            m_site.LogStr(protocol::unableToSendLogLine(command, HostName, state,
                                                        QStringLiteral("Unable to send \"%s\" to %s. State: %s")));
        }
        return false;
    }
    if (m_socket->bytesToWrite() > kMaxSendBacklog) {
        m_overflowed = true;
        m_site.LogStr(
            QStringLiteral("Client %1 (%2) does not read what is sent to it; disconnecting").arg(HostName, IP));
        // Ended from the event loop: whoever is sending (a loop over all clients) must not see the entry go
        // away under it.
        QMetaObject::invokeMethod(
            m_socket.data(),
            [socket = m_socket] {
                if (socket)
                    socket->abort();
            },
            Qt::QueuedConnection);
        return false;
    }
    if ((basFuncs::logFlags().debug || basFuncs::logFlags().log) && loud())
        m_site.LogStr(
            protocol::sendingLogLine(HostName, message, m_site.getTranslation(QStringLiteral("Sending \"%s\" to %s"))));
    // Handed to the system at once rather than when the event loop next runs: the client hears of the call
    // while the rest of the call's handling goes on, and what stays behind is what the client did not take.
    // While one message goes out to many clients, a batch collects it and writes them all together.
    if (SendBatch* batch = SendBatch::active();
        batch && (batch->holds(m_socket.data()) || m_socket->bytesToWrite() == 0)) {
        batch->add(m_socket.data(), bytes);
        return true;
    }
    // With nothing queued before it, the message goes straight to the system. Through the socket's own
    // buffer every message switched the socket's write watch on and off again in the event loop, which
    // cost more than the write itself once a call went to many clients.
    const qsizetype sent = m_socket->bytesToWrite() == 0 ? SendBatch::sendNow(m_socket->socketDescriptor(), bytes) : 0;
    SendBatch::writeRest(*m_socket, bytes, sent);
    return true;
}
