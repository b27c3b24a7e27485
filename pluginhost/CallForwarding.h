#pragma once

#include "pluginhost/ProtocolMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class CallServer;

// One client of the call server as forwarding sees it; the call server's list is turned into these.
struct ForwardingClient
{
    QString key; // one per connection
    QString IP;
    QString HostName;
    QString ListenNumber;
    bool Verified = false;
    // CConnection.SendData; its result is not used.
    std::function<void(const QString& command, const QStringList& fields)> SendData;
    // CConnection.SendEncoded: a message built and encoded once for all its clients. Used instead of
    // SendData when given.
    std::function<void(const ProtocolMessage& message, const QByteArray& bytes)> SendEncoded = {};
};

// The logged-in clients of the server that `server` gives, in its order, as forwarding sees them. Each message goes
// to the client looked up by its key when it is sent, on the server `server` gives then: an earlier
// client's write may have ended it, or the server may have stopped (no server: no clients, nothing sent).
QList<ForwardingClient> forwardingClientsOf(const std::function<CallServer*()>& server);

// forwardingClientsOf, kept from one call to the next and made again only when the server, its clients or
// what forwarding reads of them changed. Making every client's view (two senders each) on every call cost a
// tenth of a fan-out to many clients.
class ForwardingClients
{
public:
    explicit ForwardingClients(std::function<CallServer*()> server) : m_server(std::move(server)) {}
    QList<ForwardingClient> operator()();

private:
    bool current(CallServer* server) const;

    std::function<CallServer*()> m_server;
    CallServer* m_listed = nullptr;
    QList<ForwardingClient> m_clients;
};

// What the call server tells its clients about one call: the numbers as the call pipeline completed them.
struct ForwardedCall
{
    QString CallID;
    QString CallerID;
    QString CalledID;
    QString CallerName;
    QString CalledName;
    QString CallerExtra;
    // The picture of the caller (of the called party on an outgoing call); empty when there is none.
    QString PictureFilename;
};

// Passes the calls of this PC on to the logged-in clients whose filters admit them: new incoming and
// outgoing calls with the picture, and the answer and the end of a call. A client that was told of a
// call also hears its answer and its end, whatever the filter says of the called number then.
class CallForwarding
{
public:
    struct Site
    {
        // The client list in its order.
        std::function<QList<ForwardingClient>()> clients;
        // ColMSNs.ClientGetsNotification for the number and the client.
        std::function<bool(const QString& number, const ForwardingClient& client)> clientGetsNotification;
        // The main window's LogStr.
        std::function<void(const QString&)> log;
        // The translation, "%s" filled in order.
        std::function<QString(const QString&, const QStringList&)> translate;
    };

    // Calls whose recipients are remembered at most; the oldest is forgotten first.
    static constexpr int kRememberedCalls = 256;

    explicit CallForwarding(Site site);

    // Logged in, admitted by the subscriber-number list, and the number among the listened ones (or none
    // listed). The listened numbers are compared without regard to case.
    bool passesFilter(const QString& number, const ForwardingClient& client) const;

    // "incomingcall" to each client that the called number admits; the other logged-in ones get a log line. Throws
    // ErrInfo when the picture file exists but cannot be read.
    void incomingCall(const ForwardedCall& call, bool canReject);
    // "outgoingcall" to each client that the caller number admits, the others silently skipped.
    void outgoingCall(const ForwardedCall& call);
    // "answered" and "disconnect": the clients the called number admits and those told of the call.
    void answered(const ForwardedCall& call);
    void disconnect(const ForwardedCall& call);

    // Keys of the clients told of the call by incomingcall or outgoingcall.
    QSet<QString> recipients(const QString& CallID) const { return m_recipients.value(CallID); }

private:
    // The filters of a logged-in client: the subscriber-number list and its listened numbers.
    bool admits(const QString& number, const ForwardingClient& client) const;
    void endMessage(const QString& word, const ForwardedCall& call, bool forget);
    void remember(const QString& CallID, const QSet<QString>& keys);
    static QByteArray readPicture(const QString& fileName, bool& present);
    // Sends the message, encoded at most once, to one client.
    static void send(const ForwardingClient& client, const ProtocolMessage& message, QByteArray& encoded);

    Site m_site;
    QHash<QString, QSet<QString>> m_recipients;
    QStringList m_order;
};
