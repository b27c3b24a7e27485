#pragma once

#include "pluginhost/MessageReader.h"
#include "pluginhost/MissedCallReplay.h"
#include "pluginhost/ProtocolMessage.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class CallServerSite;
#include <QTcpSocket>

// One client of the call server: the socket that serves it and what its login told.
class CConnection
{
public:
    CConnection(CallServerSite& site, QTcpSocket* socket, const QString& key, const QDateTime& now);

    QString HostName;
    QDateTime dtConnected;
    QDateTime dtLastPing;
    // The peer's address.
    QString IP;
    // The ";"-separated called numbers the client listens to, empty for all.
    QString ListenNumber;
    bool Verified = false;
    // Before its login a connection has the log to itself for one message only; a peer must not be able
    // to fill the log (and hold up the server writing it) with what it sends without a password.
    bool loggedBeforeLogin = false;
    // Not the first connection from its address in the minute: nothing of it is logged until it logs in,
    // and when it ends without login it is counted instead.
    bool quiet = false;
    // Whether what happens to the connection is logged: not while a quiet one has not logged in.
    bool loud() const { return Verified || !quiet; }

    // What a connection may send at once before it has logged in: a login, with room for a long list of numbers.
    // Neither its socket nor its reader holds more for it until then; a peer that sends more is no client.
    static constexpr qsizetype kLoginMessageBytes = 8 * 1024;

    // What the peer's wrong passwords and logins count under: its address (WrongPasswords::sourceOf).
    QString source;
    // Messages read and not handled yet: until its login, a whole login waiting for its source's turn and whatever
    // came after it in the same reads.
    QList<ProtocolMessage> inbox;
    // When its time to log in is up, on the server's steady clock.
    qint64 loginDueMs = 0;
    // What it sent waits for the next turn of the event loop: this one has read its share from peers.
    bool readDeferred = false;

    QTcpSocket* wsConnection() const { return m_socket; }
    // The entry's key in the client list: one per connection, so clients behind one address stay apart.
    const QString& key() const { return m_key; }
    // Cuts this connection's arrivals into messages.
    MessageReader& reader() { return m_reader; }

    // The missed calls of the login still to go; each part is read and built once the client has taken most of
    // the one before it, so that a long replay neither piles up in the server nor trips kMaxSendBacklog.
    std::unique_ptr<MissedCallReplay> replay;
    QMetaObject::Connection answerPacing;

    // Writes the word and its fields as one message while the socket is connected; false otherwise.
    bool SendData(const QString& command, const QStringList& Data = {});
    // The same for a message encoded once for all the clients it goes to (`bytes` is message.encode()):
    // every client is handed the one byte array.
    bool SendEncoded(const ProtocolMessage& message, const QByteArray& bytes);

    // Data for this client that the system has not taken yet, from messages before the current one. A
    // client that lets more than this pile up does not read: its connection is ended, so that it
    // neither holds the server's memory nor delays anyone else.
    static constexpr qint64 kMaxSendBacklog = 1 << 20;
    // True once the connection is being ended for that reason; nothing more is sent to it.
    bool overflowed() const { return m_overflowed; }

    // An address as the log, the grid and the key show it.
    static QString addressText(const QHostAddress& address);

private:
    CallServerSite& m_site;
    QPointer<QTcpSocket> m_socket;
    QString m_key;
    MessageReader m_reader;
    bool m_overflowed = false;
};
