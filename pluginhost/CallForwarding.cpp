/*
 * Turns the call server's logged-in connections into ForwardingClient views and sends each call's
 * messages to the views whose filters admit it. ForwardingClients caches the views and makes them
 * again only when the listed server or its logged-in connections' keys and fields change.
 * incomingCall and outgoingCall build one message at the first admitted client, encode it at most
 * once, and record the keys they told in m_recipients, with m_order holding the oldest call first
 * for eviction. answered and disconnect reach those keys plus whoever admits the called number
 * then, and disconnect forgets the call.
 */
#include "pluginhost/CallForwarding.h"

#include "common/ErrInfo.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/SendBatch.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

// Only Verified connections become views. The senders capture the getter and the key rather than
// the connection, so a client that ended, or a server that stopped, between listing and sending
// just drops the message.
QList<ForwardingClient> forwardingClientsOf(const std::function<CallServer*()>& server)
{
    QList<ForwardingClient> result;
    CallServer* listing = server();
    if (!listing)
        return result;
    // Each message goes to the client found by its key when it is sent, on the server there is then.
    const auto target = [server](const QString& key) -> CConnection* {
        CallServer* now = server();
        return now ? now->clients().find(key) : nullptr;
    };
    for (CConnection* connection : listing->clients().NewEnum()) {
        // A connection that has not logged in is no client of a call: with a crowd of them, every call walked, and
        // logged, each one.
        if (!connection->Verified)
            continue;
        ForwardingClient client;
        client.key = connection->key();
        client.IP = connection->IP;
        client.HostName = connection->HostName;
        client.ListenNumber = connection->ListenNumber;
        client.Verified = connection->Verified;
        // No connection under the key any more: nothing is sent and nothing is reported.
        client.SendData = [target, key = client.key](const QString& command, const QStringList& fields) {
            if (CConnection* to = target(key))
                to->SendData(command, fields);
        };
        client.SendEncoded = [target, key = client.key](const ProtocolMessage& message, const QByteArray& bytes) {
            if (CConnection* to = target(key))
                to->SendEncoded(message, bytes);
        };
        result << client;
    }
    return result;
}

// The cached list is made again only when current() rejects it; for example, a connection that
// logs in adds a Verified entry the views lack, so current() fails.
QList<ForwardingClient> ForwardingClients::operator()()
{
    CallServer* server = m_server();
    if (!current(server)) {
        m_clients = forwardingClientsOf(m_server);
        m_listed = server;
    }
    return m_clients;
}

bool ForwardingClients::current(CallServer* server) const
{
    if (server != m_listed)
        return false;
    // The same null server as listed: the cache holds only while it is empty, as it is from
    // construction, so a missing server gives no clients without any rebuild.
    if (!server)
        return m_clients.isEmpty();
    // The logged-in connections, in order, against the views: those that have not logged in are not listed.
    qsizetype i = 0;
    for (const CConnection* connection : server->clients().NewEnum()) {
        if (!connection->Verified)
            continue;
        // More logged-in connections than views, so the cache is stale.
        if (i >= m_clients.size())
            return false;
        const ForwardingClient& view = m_clients[i++];
        // The senders find their client by its key when they send, so a view of the same key and fields serves
        // a new connection as well as the one it was made for.
        if (view.key != connection->key() || view.IP != connection->IP || view.HostName != connection->HostName ||
            view.ListenNumber != connection->ListenNumber)
            return false;
    }
    // Fewer logged-in connections than views makes the cache stale as well.
    return i == m_clients.size();
}

CallForwarding::CallForwarding(Site site) : m_site(std::move(site)) {}

bool CallForwarding::passesFilter(const QString& number, const ForwardingClient& client) const
{
    // Unlike admits, this also rejects a client that has not logged in.
    return client.Verified && admits(number, client);
}

bool CallForwarding::admits(const QString& number, const ForwardingClient& client) const
{
    // Without the subscriber-number hook, no number is admitted for any client.
    if (!m_site.clientGetsNotification || !m_site.clientGetsNotification(number, client))
        return false;
    if (client.ListenNumber.isEmpty())
        return true;
    // Both sides are wrapped in ';' so only whole entries match: with ListenNumber "123;456",
    // "456" finds ";456;" but "12" does not find ";12;".
    const QString listened = QLatin1Char(';') + client.ListenNumber + QLatin1Char(';');
    return listened.contains(QLatin1Char(';') + number + QLatin1Char(';'), Qt::CaseInsensitive);
}

QByteArray CallForwarding::readPicture(const QString& fileName, bool& present)
{
    present = false;
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return {};
    QFile file(fileName);
    // A path that exists but is not a regular file, or will not open, throws ErrInfo, so the
    // caller's message is never built.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw ErrInfo{QStringLiteral("Path/File access error"), 75, QStringLiteral("Calindo"), 0};
    present = true;
    return file.readAll();
}

void CallForwarding::send(const ForwardingClient& client, const ProtocolMessage& message, QByteArray& encoded)
{
    // The message is encoded on first use into the caller's buffer, which then serves every later
    // client of the same fan-out. Without SendEncoded, the word and fields go through SendData,
    // and with neither sender nothing is sent.
    if (client.SendEncoded) {
        if (encoded.isEmpty())
            encoded = message.encode();
        client.SendEncoded(message, encoded);
    } else if (client.SendData) {
        client.SendData(message.word(), message.fields());
    }
}

void CallForwarding::incomingCall(const ForwardedCall& call, bool canReject)
{
    QSet<QString> told;
    // No clients hook gives an empty list: nothing is sent, and remember drops any earlier
    // recipients of this CallID.
    const QList<ForwardingClient> clients = m_site.clients ? m_site.clients() : QList<ForwardingClient>{};
    // The clients' copies are written together, by several threads for many clients (see SendBatch).
    const SendBatch batch(clients.size());
    told.reserve(clients.size());
    // One message for every client of the call, built (and its picture read) when the first one is admitted.
    std::optional<ProtocolMessage> built;
    QByteArray encoded;
    for (const ForwardingClient& client : clients) {
        // Not logged in: not considered, and nothing said of it.
        if (!client.Verified)
            continue;
        if (admits(call.CalledID, client)) {
            // Built, with the picture read, at the first admitted client only; a throw from
            // readPicture leaves before anything is sent or remembered.
            if (!built) {
                protocol::IncomingCallMessage message;
                message.CallID = call.CallID;
                message.callerId = call.CallerID;
                message.calledId = call.CalledID;
                message.calledName = call.CalledName;
                message.callerName = call.CallerName;
                message.canReject = canReject;
                message.callerExtra = call.CallerExtra;
                bool present = false;
                const QByteArray bytes = readPicture(call.PictureFilename, present);
                if (present)
                    message.picture = protocol::CallPicture{call.PictureFilename, bytes};
                built = protocol::incomingCall(message);
            }
            // The key counts as told even when its sender finds no connection, so answered and
            // disconnect still try it.
            told.insert(client.key);
            send(client, *built, encoded);
        } else if (m_site.log) {
            // Example: CalledID "100" with ListenNumber "200" logs "[id] host does not match
            // filter for 100 (Listen: 200)" when there is no translate hook.
            QString number = call.CalledID;
            if (!client.ListenNumber.isEmpty())
                number += QStringLiteral(" (Listen: ") + client.ListenNumber + QLatin1Char(')');
            const QString text =
                m_site.translate
                    ? m_site.translate(QStringLiteral("%s does not match filter for %s"), {client.HostName, number})
                    : client.HostName + QStringLiteral(" does not match filter for ") + number;
            m_site.log(QLatin1Char('[') + call.CallID + QStringLiteral("] ") + text);
        }
    }
    // An empty set removes the call, so its end messages then go by the filter alone.
    remember(call.CallID, told);
}

void CallForwarding::outgoingCall(const ForwardedCall& call)
{
    QSet<QString> told;
    const QList<ForwardingClient> clients = m_site.clients ? m_site.clients() : QList<ForwardingClient>{};
    const SendBatch batch(clients.size());
    std::optional<ProtocolMessage> built;
    QByteArray encoded;
    for (const ForwardingClient& client : clients) {
        // Filtered on the caller's number and, unlike incomingCall, with no log line for skipped
        // clients.
        if (!passesFilter(call.CallerID, client))
            continue;
        if (!built) {
            protocol::OutgoingCallMessage message;
            message.CallID = call.CallID;
            message.callerId = call.CallerID;
            message.callerName = call.CallerName;
            message.calledId = call.CalledID;
            message.calledName = call.CalledName;
            bool present = false;
            const QByteArray bytes = readPicture(call.PictureFilename, present);
            if (present)
                message.picture = protocol::CallPicture{call.PictureFilename, bytes};
            built = protocol::outgoingCall(message);
        }
        told.insert(client.key);
        send(client, *built, encoded);
    }
    remember(call.CallID, told);
}

void CallForwarding::answered(const ForwardedCall& call)
{
    endMessage(QStringLiteral("answered"), call, false);
}

void CallForwarding::disconnect(const ForwardedCall& call)
{
    endMessage(QStringLiteral("disconnect"), call, true);
}

void CallForwarding::endMessage(const QString& word, const ForwardedCall& call, bool forget)
{
    // The keys told by incomingcall or outgoingcall; empty when the call was never remembered or
    // has been evicted.
    const QSet<QString> told = m_recipients.value(call.CallID);
    const QList<ForwardingClient> clients = m_site.clients ? m_site.clients() : QList<ForwardingClient>{};
    const ProtocolMessage message(word, {ProtocolMessage::cleanField(call.CallID)});
    QByteArray encoded;
    const SendBatch batch(clients.size());
    for (const ForwardingClient& client : clients) {
        if (!client.Verified)
            continue;
        // admits checks CalledID here in either direction, so a told client hears the end even
        // when its filter no longer admits the number.
        if (told.contains(client.key) || admits(call.CalledID, client))
            send(client, message, encoded);
    }
    // Only disconnect forgets the call: answered keeps the recipients so the later disconnect
    // reaches the same clients.
    if (forget) {
        m_recipients.remove(call.CallID);
        m_order.removeAll(call.CallID);
    }
}

void CallForwarding::remember(const QString& CallID, const QSet<QString>& keys)
{
    // Removing first lets a repeated CallID move to the newest place instead of appearing twice in
    // m_order.
    m_order.removeAll(CallID);
    m_recipients.remove(CallID);
    if (keys.isEmpty())
        return;
    m_recipients.insert(CallID, keys);
    m_order.append(CallID);
    // Example: with 256 calls kept, remembering a 257th takes the oldest CallID off m_order and
    // drops its recipients.
    while (m_order.size() > kRememberedCalls)
        m_recipients.remove(m_order.takeFirst());
}
