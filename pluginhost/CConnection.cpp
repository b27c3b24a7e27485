#include "pluginhost/CConnection.h"

#include "common/LogFile.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/ProtocolMessage.h"
#include "pluginhost/TrafficLog.h"

#include <QTcpSocket>

CConnection::CConnection(CallServerSite& site, QTcpSocket* socket, const QString& key, const QDateTime& now)
    : dtConnected(now), dtLastPing(now), m_site(site), m_socket(socket), m_key(key)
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
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        if (basFuncs::logFlags().log) {
            // The old socket control's state numbers: 0 closed ... 7 connected, 9 error.
            const int state = m_socket ? static_cast<int>(m_socket->state()) : 0;
            m_site.LogStr(protocol::unableToSendLogLine(command, HostName, state,
                                                        QStringLiteral("Unable to send \"%s\" to %s. State: %s")));
        }
        return false;
    }
    if (basFuncs::logFlags().debug || basFuncs::logFlags().log)
        m_site.LogStr(
            protocol::sendingLogLine(HostName, message, m_site.getTranslation(QStringLiteral("Sending \"%s\" to %s"))));
    m_socket->write(message.encode());
    return true;
}
