#include "pluginhost/CallServer.h"

#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "common/ServerPassword.h"
#include "common/Settings.h"
#include "platform/ansi/PlainText.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/MissedCallReplay.h"
#include "pluginhost/TrafficLog.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QHostInfo>
#include <QLocale>
#include <QNetworkInterface>
#include <QPointer>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <sys/socket.h>
#include <utility>

namespace {

const QString kListen = QStringLiteral("listen");
// Where the sources that logged in lately are kept between starts.
const QString kServerSection = QStringLiteral("Options\\Server");
const QString kRecentClients = QStringLiteral("RecentClients");
const QString kPing = QStringLiteral("ping");

// An error in the handling of one message; it ends the handling of that arrival.
ErrInfo failure(const QString& description)
{
    ErrInfo err;
    err.description = description;
    return err;
}

// One part of a yyyymmddhhnnss text as a whole number.
int datePart(const QString& text, int from, int length)
{
    const QString piece = text.mid(from, length);
    bool ok = false;
    const int value = piece.toInt(&ok);
    if (piece.isEmpty() || !ok)
        throw failure(QStringLiteral("Type mismatch"));
    return value;
}

QDateTime lastCallMoment(const QString& text)
{
    const QDate date(datePart(text, 0, 4), datePart(text, 4, 2), datePart(text, 6, 2));
    const QTime time(datePart(text, 8, 2), datePart(text, 10, 2), datePart(text, 12, 2));
    if (!date.isValid() || !time.isValid())
        throw failure(QStringLiteral("Invalid date: %1").arg(text));
    return QDateTime(date, time);
}

bool skippedLineName(const QString& name)
{
    return name.startsWith(QLatin1String("IPCONF")) || name.startsWith(QLatin1String("H323"));
}

// Whether the password given is the server's, exactly. Every unit of what was given is compared, whatever the first
// difference: how long the comparison takes tells nothing of where the two differ. The server has a password: a login
// to a server without one is refused before it is compared (listen).
bool samePassword(const QString& given, const QString& password)
{
    const qsizetype length = password.size();
    Q_ASSERT(length > 0);
    unsigned difference = given.size() == length ? 0u : 1u;
    for (qsizetype i = 0; i < given.size(); ++i) {
        const char16_t theirs = given.at(i).unicode();
        const char16_t ours = password.at(i % length).unicode();
        difference |= unsigned(theirs ^ ours);
    }
    return difference == 0;
}

} // namespace

CallServer::CallServer(CallServerSite& site, QTableWidget* grdClients, QObject* parent)
    : QObject(parent), m_site(site), m_grid(grdClients), m_now([] { return QDateTime::currentDateTime(); })
{
    grid();
    connect(&m_listener, &QTcpServer::newConnection, this, &CallServer::wsConnection_ConnectionRequest);
    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, &CallServer::loginTimesUp);
    m_heldTimer.setSingleShot(true);
    m_heldTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_heldTimer, &QTimer::timeout, this, &CallServer::checkHeldLogins);
    m_recentLoginsTimer.setSingleShot(true);
    connect(&m_recentLoginsTimer, &QTimer::timeout, this, &CallServer::saveRecentLogins);
    // A timer, not a posted call: the sockets, the other timers and the posted events all have their turn before the
    // replays' next one.
    m_replayTimer.setSingleShot(true);
    connect(&m_replayTimer, &QTimer::timeout, this, &CallServer::replayTurn);
    // The system queues what the server has not taken; Qt takes no more of them in one go than a turn's share.
    m_listener.setMaxPendingConnections(kConnectionsPerTurn);
    m_sinceStart.start();
}

QTableWidget* CallServer::grid() const
{
    // The window's grid may be destroyed before the server (a window closed without its unload);
    // the server then keeps its rows in a grid of its own instead of touching a dead one.
    if (!m_grid) {
        m_ownGrid = std::make_unique<QTableWidget>(0, 3);
        m_grid = m_ownGrid.get();
    }
    return m_grid;
}

CallServer::~CallServer()
{
    for (CConnection* client : m_clients.NewEnum()) {
        if (QTcpSocket* socket = client->wsConnection()) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Start and stop

std::optional<quint16> CallServer::portFromText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    qint64 value = 0;
    bool digits = false;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        digits = true;
        value = value * 10 + text[i].digitValue();
        if (value > 65535)
            return std::nullopt;
    }
    if (!digits || value < 1)
        return std::nullopt;
    return static_cast<quint16>(value);
}

void CallServer::startListening(quint16 port)
{
    if (m_listener.isListening())
        m_listener.close();
    // Room for every client of a full server to connect at once, and as many again reconnecting: a
    // connection the queue cannot take waits for its resend, a second or more.
    m_listener.setListenBacklogSize(kListenBacklog);
    if (!m_listener.listen(QHostAddress::Any, port)) {
        // The socket's own words say what went wrong; no number goes with them, since none would tell a user more.
        ErrInfo err = failure(m_listener.errorString());
        err.source = QStringLiteral("wsConnection");
        // The box says it once; the log keeps it for whoever looks later why no client got in.
        log(T(QStringLiteral("Server could not listen on port %s: %s"), {QString::number(port), err.description}));
        throw err;
    }
    // Every connection starts with the listening socket's receive buffer: sized for a login, so that a peer that
    // never logs in cannot make the system hold megabytes for it (each of them read through or thrown away on the
    // window's thread when it goes). A logged-in client sends little: pings and requests.
    const int receiveBytes = int(kPeerReceiveBytes);
    ::setsockopt(int(m_listener.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
    // The sources that logged in lately, as the last start left them (and this one, when it started before).
    if (m_recentLoginsTimer.isActive())
        saveRecentLogins();
    // A list, or the part of it, that cannot be read is an empty one: its clients log in as newcomers once. Whoever
    // wonders why they waited finds it in the log, once for what was read: the server starts again and again (every
    // reconnect of the monitor) and reads the same list until a login writes it anew.
    QString unreadable;
    try {
        const QString text = basCalindo::GetRegSetting(kServerSection, kRecentClients, QString()).toString();
        if (const int pieces = m_gate.recentLogins().fromText(text, wallMs()); pieces == 1)
            unreadable = T(QStringLiteral("1 entry of the list of addresses that logged in lately could not be read; "
                                          "its PC logs in as a newcomer once"));
        else if (pieces > 1)
            unreadable = T(QStringLiteral("%s entries of the list of addresses that logged in lately could not be "
                                          "read; their PCs log in as newcomers once"),
                           {QString::number(pieces)});
    } catch (const std::exception& err) {
        unreadable = T(QStringLiteral("The list of addresses that logged in lately could not be read: %s"),
                       {QString::fromLocal8Bit(err.what())});
    } catch (const ErrInfo& err) {
        unreadable =
            T(QStringLiteral("The list of addresses that logged in lately could not be read: %s"), {err.description});
    } catch (...) {
        unreadable = T(QStringLiteral("The list of addresses that logged in lately could not be read: %s"),
                       {QStringLiteral("unknown error")});
    }
    if (!unreadable.isEmpty() && unreadable != m_unreadableRecentLogins)
        log(unreadable);
    m_unreadableRecentLogins = unreadable;
    log(T(QStringLiteral("Enabled server %s (%s)"), {LocalHostName(), LocalIP()}));
}

void CallServer::stopServer()
{
    closeEveryConnection(QStringLiteral("Disconnected %s"));
    m_listener.close();
    if (m_recentLoginsTimer.isActive())
        saveRecentLogins();
    reportQuietPeers(true);
    reportWrongPasswords(true);
    log(T(QStringLiteral("Stopped server %s (%s)"), {LocalHostName(), LocalIP()}));
    for (int row = grid()->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem* item = grid()->item(row, kAddressColumn);
        if (item)
            m_clients.Remove(item->data(Qt::UserRole).toString());
        grid()->removeRow(row);
    }
    m_rowKeys.clear();
    // Clients that never logged in have no row but go as well.
    for (CConnection* client : m_clients.NewEnum())
        m_clients.Remove(client->key());
    m_gate.forgetConnections();
    m_heldTimer.stop();
    m_deferredReads.clear();
    m_replaysWaiting.clear();
    m_replayTimer.stop();
}

void CallServer::closeServerSockets()
{
    closeEveryConnection(QStringLiteral("Disconnected: %s"));
    m_listener.close();
    if (m_recentLoginsTimer.isActive())
        saveRecentLogins();
}

void CallServer::closeEveryConnection(const QString& goodbye)
{
    // Each client has its line; connections that never logged in are nobody to say goodbye to, and a crowd of them
    // wrote a line each: they are counted in one.
    int strangers = 0;
    for (CConnection* client : m_clients.NewEnum()) {
        try {
            if (client->Verified)
                log(T(goodbye, {client->HostName}));
            else
                ++strangers;
            closeSocket(client->wsConnection());
        } catch (...) {
            // The loop closes every client whatever one of them does.
        }
    }
    if (strangers == 1)
        log(T(QStringLiteral("1 connection that had not logged in was closed")));
    else if (strangers > 1)
        log(T(QStringLiteral("%s connections that had not logged in were closed"), {QString::number(strangers)}));
}

QString CallServer::LocalHostName() const
{
    return QHostInfo::localHostName();
}

QString CallServer::LocalIP() const
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

int CallServer::loggedInCount() const
{
    return grid()->rowCount();
}

// ---------------------------------------------------------------------------------------------------
// Sockets

void CallServer::wsConnection_ConnectionRequest()
{
    // A turn's share at most: each new connection may close an older one, and a flood of them took seconds of the
    // window's thread in one go. The rest are taken on the next turns.
    while (m_connectionsThisTurn < kConnectionsPerTurn) {
        QTcpSocket* socket = m_listener.nextPendingConnection();
        if (!socket)
            return;
        ++m_connectionsThisTurn;
        nextTurn();
        try {
            const QString address = CConnection::addressText(socket->peerAddress());
            const QString host = socket->peerName().isEmpty() ? address : socket->peerName();
            const QString source = WrongPasswords::sourceOf(m_sourceAddress ? m_sourceAddress(socket->peerAddress())
                                                                            : socket->peerAddress());
            const bool quiet = !firstOfTheMinute(source);
            if (!quiet)
                log(T(QStringLiteral("Connection request: %s (%s)"), {host, address}));
            socket->setParent(this);
            // Every message is handed over whole in one write; holding a small one back until the client has
            // acknowledged the one before it (a call's end, then the next call) only delays the next call.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Until its login the peer is nobody: the socket takes no more of what it sends than a login.
            socket->setReadBufferSize(CConnection::kLoginMessageBytes);
            // One entry per connection: the port tells two clients of one address apart.
            const QString key = address + QLatin1Char(':') + QString::number(socket->peerPort());
            // An entry left under the key by a connection that is gone (its close not handled yet) waits no more.
            m_gate.forget(key);
            m_clients.Remove(key);
            CConnection* client = m_clients.Add(std::make_unique<CConnection>(m_site, socket, key, m_now()));
            client->quiet = quiet;
            client->source = source;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { wsConnection_DataArrival(socket); });
            // A write that fails (a peer gone while a call is fanned out) reports the close from inside the write;
            // handled from the event loop, so no sender sees its connection deleted under it.
            connect(
                socket, &QTcpSocket::disconnected, this,
                [this, socket = QPointer<QTcpSocket>(socket)] {
                    if (socket && m_clients.find(socket.data()))
                        wsConnection_Close(socket.data());
                },
                Qt::QueuedConnection);
            connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { wsConnection_Error(socket); });
            m_gate.connected(key, source, wallMs());
            loginDueAt(*client, steadyMs() + m_loginTimeLimitMs);
            client->SendData(QStringLiteral("connect"));
            trimCrowd();
        } catch (const std::exception& err) {
            logError(QString::fromLocal8Bit(err.what()));
            closeSocket(socket);
        } catch (const ErrInfo& err) {
            logError(err.description);
            closeSocket(socket);
        }
    }
}

void CallServer::trimCrowd()
{
    // Each one that goes leaves the crowd, whatever becomes of it.
    while (const std::optional<QString> crowded = m_gate.crowdedOut())
        closeForCrowd(*crowded);
}

void CallServer::closeForCrowd(const QString& keyRef)
{
    // The key may live in the connection that is closed below.
    const QString key = keyRef;
    // A login it has sent that waits in the socket for the next turn's share of reads is decided first: a client with
    // the right password is never closed for the crowd. Only what the socket holds already is read: a wait for more
    // would hand the socket's data to its handlers on the spot, which may close this connection or any other.
    if (CConnection* client = m_clients.find(key); client && !client->Verified && m_site.serverEnabled()) {
        if (const QTcpSocket* socket = client->wsConnection(); socket && socket->bytesAvailable() > 0) {
            client->readDeferred = false;
            readArrival(key);
        }
    }
    // Decided, waiting for its turn, or gone meanwhile: no longer in the crowd.
    if (!m_gate.isIdle(key))
        return;
    m_gate.forget(key);
    CConnection* client = m_clients.find(key);
    if (!client)
        return;
    // The first of a while is logged at once, the rest counted (reportCrowdedOut): a flood of connections must not
    // write a line each.
    if (m_crowdedOut++ == 0)
        log(T(QStringLiteral("More than %s connections are waiting for their login; the oldest are closed"),
              {QString::number(m_gate.maxIdle())}));
    if (mayLog(*client))
        log(T(QStringLiteral("Client disconnected: %s (%s)"), {client->HostName, client->IP}));
    dropClient(key);
}

void CallServer::reportCrowdedOut()
{
    if (m_crowdedOut == 0)
        return;
    log(T(QStringLiteral("%s connections that had not logged in were closed to make room for new ones"),
          {QString::number(m_crowdedOut)}));
    m_crowdedOut = 0;
}

void CallServer::loginDueAt(CConnection& client, qint64 dueMs)
{
    client.loginDueMs = dueMs;
    const auto due =
        m_loginDue.emplace(dueMs, LoginDeadline{client.key(), QPointer<QTcpSocket>(client.wsConnection())});
    if (!m_loginTimer.isActive() || due == m_loginDue.begin())
        armLoginTimer();
}

void CallServer::armLoginTimer()
{
    if (m_loginDue.empty()) {
        m_loginTimer.stop();
        return;
    }
    const qint64 wait = std::max<qint64>(0, m_loginDue.begin()->first - steadyMs());
    // As a timer of its own would have been: precise when short, coarse from two seconds on.
    m_loginTimer.setTimerType(wait >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
    m_loginTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

void CallServer::loginTimesUp()
{
    while (!m_loginDue.empty()) {
        const auto first = m_loginDue.begin();
        const qint64 dueMs = first->first;
        if (dueMs > steadyMs())
            break;
        const LoginDeadline due = first->second;
        m_loginDue.erase(first);
        // Only for the connection it was set for, and only the time set last: one that went is not followed by a new
        // one under its key, and a connection read after it waited has its time from then.
        CConnection* client = due.socket ? m_clients.find(due.key) : nullptr;
        if (!client || client->wsConnection() != due.socket || client->loginDueMs != dueMs || client->Verified)
            continue;
        // A login that waits for its source's turn has come in time; its time runs again from its turn.
        if (m_gate.waits(due.key))
            continue;
        timeOut(*client);
    }
    armLoginTimer();
}

int CallServer::passwordFailures(const QHostAddress& address) const
{
    return m_gate.failures(WrongPasswords::sourceOf(address), wallMs());
}

qint64 CallServer::wallMs() const
{
    return m_nowMs();
}

void CallServer::saveRecentLogins()
{
    m_recentLoginsTimer.stop();
    try {
        basCalindo::SaveRegSetting(kServerSection, kRecentClients, m_gate.recentLogins().toText());
    } catch (const std::exception& err) {
        logError(QString::fromLocal8Bit(err.what()));
    } catch (const ErrInfo& err) {
        logError(err.description);
    }
}

void CallServer::wrongPassword(const QString& key, const QString& hostName)
{
    CConnection* client = m_clients.find(key);
    if (!client)
        return;
    // A minute that is over is summed up before the next begins with this one.
    reportWrongPasswordMinute(false);
    const WrongPasswords::Failure failure = m_gate.wrongPassword(client->source, steadyMs(), m_now(), wallMs());
    // The first of a source in the minute has its line; the others are counted (reportWrongPasswords).
    if (failure.logged)
        log(T(QStringLiteral("Wrong password from: %s"), {hostName}));
    // Answered at once: what a guesser learns is bounded by the passwords read, one per delay of its source.
    refuse(key, QString(), QStringLiteral("wrongpass"));
}

qint64 CallServer::steadyMs() const
{
    return m_steadyNow ? m_steadyNow() : m_sinceStart.elapsed();
}

bool CallServer::loginTurnNow(const QString& keyRef)
{
    const QString key = keyRef;
    const CConnection* client = m_clients.find(key);
    if (!client)
        return false;
    const LoginGate::Arrival arrival = m_gate.loginArrived(key, client->source, steadyMs(), wallMs());
    for (const QString& other : arrival.closed)
        closeHeld(other);
    switch (arrival.turn) {
    case LoginGate::Turn::Now:
        return true;
    case LoginGate::Turn::Waits:
        armHeldLogins();
        return false;
    case LoginGate::Turn::Closed:
        closeHeld(key);
        return false;
    }
    return false;
}

void CallServer::closeHeld(const QString& key)
{
    // Its login is not decided, and it gets no answer: closing early teaches a guesser nothing either.
    if (m_heldCrowdedOut++ == 0)
        log(T(QStringLiteral("More connections wait for their address's turn to log in than %s a source or %s "
                             "in all; the newest are closed unanswered"),
              {QString::number(kHeldPerSource), QString::number(m_gate.maxHeld())}));
    dropClient(key);
}

void CallServer::checkHeldLogins()
{
    while (const std::optional<QString> key = m_gate.takeTurn(steadyMs(), wallMs())) {
        CConnection* client = m_clients.find(*key);
        if (!client)
            continue;
        // Its time to log in stood still while it waited: it runs again from its turn.
        loginDueAt(*client, steadyMs() + m_loginTimeLimitMs);
        serveInbox(*key, true);
        // What its peer sent meanwhile waited in the socket.
        client = m_clients.find(*key);
        if (QTcpSocket* socket = client ? client->wsConnection() : nullptr; socket && socket->bytesAvailable() > 0)
            wsConnection_DataArrival(socket);
    }
    armHeldLogins();
}

void CallServer::armHeldLogins()
{
    const qint64 nowMs = steadyMs();
    const std::optional<qint64> atMs = m_gate.nextTurnMs(nowMs, wallMs());
    if (!atMs) {
        m_heldTimer.stop();
        return;
    }
    m_heldTimer.start(int(std::clamp<qint64>(*atMs - nowMs, 0, std::numeric_limits<int>::max())));
}

void CallServer::nextTurn()
{
    if (std::exchange(m_nextTurnQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_nextTurnQueued = false;
            m_connectionsThisTurn = 0;
            m_peerBytesThisTurn = 0;
            wsConnection_ConnectionRequest();
            const QList<QPointer<QTcpSocket>> deferred = std::exchange(m_deferredReads, {});
            for (const QPointer<QTcpSocket>& socket : deferred) {
                CConnection* client = socket ? m_clients.find(socket.data()) : nullptr;
                if (!client || !client->readDeferred)
                    continue;
                client->readDeferred = false;
                wsConnection_DataArrival(socket.data());
            }
        },
        Qt::QueuedConnection);
}

void CallServer::deferRead(CConnection& client)
{
    if (!std::exchange(client.readDeferred, true))
        m_deferredReads << QPointer<QTcpSocket>(client.wsConnection());
    nextTurn();
}

void CallServer::reportWrongPasswords(bool all)
{
    if (m_heldCrowdedOut > 0) {
        log(T(QStringLiteral("%s connections waiting for their address's turn to log in were closed unanswered"),
              {QString::number(m_heldCrowdedOut)}));
        m_heldCrowdedOut = 0;
    }
    reportWrongPasswordMinute(all);
}

void CallServer::reportWrongPasswordMinute(bool all)
{
    const std::optional<WrongPasswords::Summary> minute = m_gate.wrongPasswords().endOfMinute(m_now(), all);
    if (!minute)
        return;
    for (const auto& [source, count] : minute->named)
        log(T(QStringLiteral("%s more wrong passwords from %s in the last minute"), {QString::number(count), source}));
    if (minute->others > 0)
        log(T(QStringLiteral("%s wrong passwords from other addresses in the last minute"),
              {QString::number(minute->others)}));
}

void CallServer::timeOut(CConnection& client)
{
    if (client.loud())
        log(T(QStringLiteral("Client %s timed out, disconnecting"), {client.HostName}));
    client.SendData(QStringLiteral("timeout"));
    dropClient(client.key());
}

bool CallServer::mayLog(CConnection& client)
{
    if (client.Verified)
        return true;
    if (client.quiet || client.loggedBeforeLogin)
        return false;
    client.loggedBeforeLogin = true;
    return true;
}

void CallServer::wsConnection_DataArrival(QTcpSocket* socket)
{
    if (!m_site.serverEnabled())
        return;
    CConnection* client = m_clients.find(socket);
    if (!client) {
        // Nobody to serve the data (the client was dropped meanwhile): it is thrown away.
        socket->readAll();
        logError(QStringLiteral("No client for the data from %1").arg(CConnection::addressText(socket->peerAddress())));
        return;
    }
    // What waits for the next turn of the event loop is read then.
    if (client->readDeferred)
        return;
    if (!client->Verified) {
        // Behind a login that waits for its source's turn, the rest waits unread.
        if (m_gate.waits(client->key()))
            return;
        if (m_peerBytesThisTurn >= kPeerBytesPerTurn) {
            deferRead(*client);
            return;
        }
    }
    readArrival(client->key());
}

bool CallServer::takeIn(const QString& keyRef)
{
    const QString key = keyRef;
    CConnection* client = m_clients.find(key);
    QTcpSocket* socket = client ? client->wsConnection() : nullptr;
    if (!socket)
        return false;
    const QByteArray bytes = socket->readAll();
    if (!client->Verified) {
        m_peerBytesThisTurn += bytes.size();
        nextTurn();
    }
    const MessageReader::Result read = client->reader().append(bytes);
    if (read.overflow && !client->Verified) {
        // More at once than any login: no client of this server. It goes before it costs more.
        if (mayLog(*client))
            log(T(QStringLiteral("Client %s sent more than %s bytes without logging in; disconnecting"),
                  {client->IP, QString::number(CConnection::kLoginMessageBytes)}));
        dropClient(key);
        return false;
    }
    if (read.overflow)
        logError(QStringLiteral("A message from %1 was too long and was dropped").arg(client->IP));
    client->inbox += read.messages;
    return true;
}

void CallServer::readArrival(const QString& key)
{
    if (takeIn(key))
        serveInbox(key);
}

void CallServer::serveInbox(const QString& keyRef, bool admitted)
{
    const QString key = keyRef;
    const CConnection* first = m_clients.find(key);
    if (!first)
        return;
    // The log names the sender as it was when its messages came.
    const QString hostName = first->HostName;
    for (;;) {
        CConnection* client = m_clients.find(key);
        if (!client || client->inbox.isEmpty())
            return;
        // Bytes that are no whole login cost no check; a whole one is decided in its source's turn, and what came
        // after it waits with it.
        if (!client->Verified && client->inbox.first().word() == kListen) {
            if (!std::exchange(admitted, false) && !loginTurnNow(key))
                return;
            client = m_clients.find(key);
            if (!client)
                return;
        }
        const ProtocolMessage message = client->inbox.takeFirst();
        // A login is always logged; anything else before it only once per connection.
        const bool logIt = message.word() == kListen ? client->loud() : mayLog(*client);
        if (logIt && trafficLogging()) {
            if (const auto line = protocol::dataFromLogLine(hostName, message, T(QStringLiteral("Data from %s: %s"))))
                log(*line);
        }
        m_logThisMessage = logIt;
        const auto logAgain = qScopeGuard([this] { m_logThisMessage = true; });
        bool failed = false;
        try {
            handleMessage(key, message);
        } catch (const ErrInfo& err) {
            logError(err.description);
            failed = true;
        } catch (const std::exception& err) {
            logError(QString::fromLocal8Bit(err.what()));
            failed = true;
        }
        // An error ends the handling of what came with the message: the rest is dropped. A login that failed so
        // leaves its connection waiting for a login again, among the crowd.
        if (failed) {
            CConnection* sender = m_clients.find(key);
            if (!sender)
                return;
            sender->inbox.clear();
            if (!sender->Verified && !m_gate.isIdle(key) && !m_gate.waits(key)) {
                m_gate.connected(key, sender->source, wallMs());
                trimCrowd();
            }
            return;
        }
    }
}

void CallServer::wsConnection_Close(QTcpSocket* socket)
{
    CConnection* client = m_clients.find(socket);
    if (!client) {
        logError(QStringLiteral("Object variable not set"));
        closeSocket(socket);
        return;
    }
    if (client->loud())
        log(T(QStringLiteral("Client disconnected: %s (%s)"), {client->HostName, client->IP}));
    dropClient(client->key());
}

void CallServer::wsConnection_Error(QTcpSocket* socket)
{
    // A peer that closes reports itself through the close handling.
    if (socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    // A peer without the password has the log to itself once, and only the first of its address in the minute: a
    // crowd of them is counted when they go (reportQuietPeers).
    if (CConnection* client = m_clients.find(socket); client && !mayLog(*client))
        return;
    log(QStringLiteral("socket-error: ") + socket->errorString());
}

void CallServer::dropClient(const QString& keyRef)
{
    // The key may live in the connection that is removed below.
    const QString key = keyRef;
    CConnection* client = m_clients.find(key);
    if (!client)
        return;
    QTcpSocket* socket = client->wsConnection();
    m_gate.forget(key);
    client->readDeferred = false;
    if (client->quiet && !client->Verified) {
        // Its minute may have been reported already while it was open: it is counted in a new one.
        auto peer = m_quietPeers.find(client->source);
        if (peer == m_quietPeers.end() && m_quietPeers.size() < kLoggedPeersPerMinute)
            peer = m_quietPeers.insert(client->source, QuietPeer{wallMs(), 0});
        if (peer != m_quietPeers.end()) {
            ++peer->unlogged;
        } else {
            if (m_quietOthers.unlogged == 0)
                m_quietOthers.sinceMs = wallMs();
            ++m_quietOthers.unlogged;
        }
    }
    m_clients.Remove(key);
    removeGridRows(key);
    closeSocket(socket);
}

bool CallServer::firstOfTheMinute(const QString& source)
{
    const qint64 now = wallMs();
    const auto peer = m_quietPeers.constFind(source);
    if (peer != m_quietPeers.constEnd() && now - peer->sinceMs < kQuietPeerSeconds * 1000)
        return false;
    if (peer != m_quietPeers.constEnd()) {
        reportQuietPeer(source, *peer);
    } else if (m_quietPeers.size() >= kLoggedPeersPerMinute) {
        // Many sources at once: the log names the first of the minute, the rest are counted together.
        reportQuietPeers(false);
        if (m_quietPeers.size() >= kLoggedPeersPerMinute)
            return false;
    }
    m_quietPeers.insert(source, QuietPeer{now, 0});
    return true;
}

void CallServer::reportQuietPeer(const QString& address, const QuietPeer& peer)
{
    if (peer.unlogged > 0)
        log(T(QStringLiteral("%s more connections from %s did not log in within a minute"),
              {QString::number(peer.unlogged), address}));
}

void CallServer::reportQuietPeers(bool all)
{
    const qint64 now = wallMs();
    if (m_quietOthers.unlogged > 0 && (all || now - m_quietOthers.sinceMs >= kQuietPeerSeconds * 1000)) {
        log(T(QStringLiteral("%s more connections from other addresses did not log in within a minute"),
              {QString::number(m_quietOthers.unlogged)}));
        m_quietOthers = QuietPeer{};
    }
    for (auto peer = m_quietPeers.begin(); peer != m_quietPeers.end();) {
        if (all || now - peer->sinceMs >= kQuietPeerSeconds * 1000) {
            reportQuietPeer(peer.key(), *peer);
            peer = m_quietPeers.erase(peer);
        } else {
            ++peer;
        }
    }
}

void CallServer::closeSocket(QTcpSocket* socket)
{
    if (!socket)
        return;
    socket->disconnect(this);
    // What was written before (a refusal, "timeout") still goes out before the connection ends.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

void CallServer::removeGridRows(const QString& key)
{
    // Most keys never had a row (a login that is not a repeat): no need to read every row for them.
    if (!m_rowKeys.remove(key))
        return;
    for (int row = grid()->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem* item = grid()->item(row, kAddressColumn);
        if (item && item->data(Qt::UserRole).toString() == key)
            grid()->removeRow(row);
    }
}

void CallServer::addGridRow(const CConnection& client, const QDateTime& now)
{
    const QLocale locale;
    // A local time may work out each of its parts again when asked: each is asked for once.
    const QDate date = now.date();
    const QTime time = now.time();
    const int offsetFromUtc = now.offsetFromUtc();
    // Clients logging in within one second share the text; the system locale is asked once for them.
    const QTime second(time.hour(), time.minute(), time.second());
    ConnectedText& cached = m_connectedText;
    if (cached.text.isEmpty() || cached.date != date || cached.second != second ||
        cached.offsetFromUtc != offsetFromUtc || cached.locale != locale) {
        cached = ConnectedText{date, second, offsetFromUtc, locale,
                               locale.toString(date, QLocale::ShortFormat) + QLatin1Char(' ') +
                                   locale.toString(time, QLocale::LongFormat)};
    }
    const int row = grid()->rowCount();
    grid()->insertRow(row);
    grid()->setItem(row, 0, new QTableWidgetItem(cached.text));
    grid()->setItem(row, 1, new QTableWidgetItem(client.HostName));
    auto* address = new QTableWidgetItem(client.IP);
    address->setData(Qt::UserRole, client.key());
    grid()->setItem(row, kAddressColumn, address);
    m_rowKeys.insert(client.key());
}

// ---------------------------------------------------------------------------------------------------
// Clean-up of silent clients

void CallServer::tmrCleanClients_Timer()
{
    const QDateTime limit = m_now().addSecs(-kPingTimeoutSeconds);
    QStringList silent;
    for (const CConnection* client : m_clients.NewEnum())
        if (client->dtLastPing < limit)
            silent << client->key();
    for (const QString& key : silent) {
        try {
            if (CConnection* client = m_clients.find(key))
                timeOut(*client);
        } catch (...) {
            // One client's trouble does not keep the others from being cleaned.
        }
    }
    reportQuietPeers(false);
    reportCrowdedOut();
    reportWrongPasswords(false);
    m_gate.wrongPasswords().forgetOld(steadyMs());
    if (++m_cleanTicks >= 12) {
        m_cleanTicks = 0;
        const QString hide = basCalindo::GetRegSetting(QString(), QStringLiteral("HideTrayIcon"), 0).toString();
        if (hide.trimmed() != QLatin1String("1"))
            m_site.refreshTrayTip();
    }
}

// ---------------------------------------------------------------------------------------------------
// Messages

void CallServer::handleMessage(const QString& key, const ProtocolMessage& message)
{
    CConnection* client = m_clients.find(key);
    if (!client)
        return;
    const QString& word = message.word();
    if (word == kListen) {
        listen(key, message);
        return;
    }
    if (word == kPing) {
        ping(*client);
        return;
    }
    const bool request = word == QLatin1String("rejectcall") || word == QLatin1String("getoutgoingdevices") ||
                         word == QLatin1String("startcall");
    if (request && !client->Verified) {
        // Requests reach the server's lines and plug-ins: only a client that gave the password may make them.
        if (m_logThisMessage)
            log(T(QStringLiteral("Client %s is not logged in; request ignored: %s"), {client->IP, word}));
        return;
    }
    if (word == QLatin1String("rejectcall"))
        rejectcall(*client, message);
    else if (word == QLatin1String("getoutgoingdevices"))
        getoutgoingdevices(*client);
    else if (word == QLatin1String("startcall"))
        startcall(*client, message);
    else
        unknownCommand(*client, word);
}

void CallServer::listen(const QString& key, const ProtocolMessage& message)
{
    CConnection* client = m_clients.find(key);
    // What the peer says of itself goes into the log and the grid: cleaned and cut as it comes.
    const QString hostName = plaintext::outsideText(message.field(3), kPeerNameLength);
    const QString clientVersion = plaintext::outsideText(message.field(5), kPeerNameLength);

    const QString password = m_site.serverPassword();
    if (basFuncs::NoServerPassword(password)) {
        // Without a password anyone on the network would get every call and could dial through the line: a server
        // that has none lets nobody in, whatever the login sends. Nothing is guessed here, so nothing is counted.
        refuse(key,
               T(QStringLiteral("Client %s refused: this server has no password. Set one on the Server page of the "
                                "main window; clients log in with it."),
                 {hostName}),
               QStringLiteral("wrongpass"));
        return;
    }
    if (!samePassword(message.field(2), password)) {
        wrongPassword(key, hostName);
        return;
    }
    // Only the password makes a source one whose logins are read at once, also after a start again: the list is
    // kept in the settings, written once for the logins of a while.
    if (m_gate.rightPassword(client->source, wallMs()) && !m_recentLoginsTimer.isActive())
        m_recentLoginsTimer.start(kRecentLoginsSaveMs);

    // A client that logs in again keeps one row and does not count against the capacity.
    removeGridRows(key);

    const QString serverVersion =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstalledVersion"), QString()).toString();
    // Made only for a client that is refused.
    const auto wrongVersion = [&] {
        return T(QStringLiteral("Client %s rejected: Wrong protocol version (Client: %s vs. Server: %s)"),
                 {client->IP, clientVersion, serverVersion});
    };
    if (message.field(5) != serverVersion) {
        refuse(key, wrongVersion(), QStringLiteral("wrongprotocol"), {serverVersion});
        return;
    }

    if (loggedInCount() >= kMaxClients) {
        refuse(key, T(QStringLiteral("Client %s rejected: Maximum number of clients reached"), {hostName}),
               QStringLiteral("maxreached"));
        return;
    }

    // A last-call date that cannot be read is a client that does not speak this protocol: it is refused
    // like one, before it takes a place among the logged-in clients.
    const QString lastCall = message.field(4);
    QDateTime since;
    if (!lastCall.isEmpty()) {
        try {
            since = lastCallMoment(lastCall);
        } catch (const ErrInfo& err) {
            if (client->loud())
                logError(err.description);
            refuse(key, wrongVersion(), QStringLiteral("wrongprotocol"), {serverVersion});
            return;
        }
    }

    client->ListenNumber = plaintext::outsideNumber(message.field(1), kListenNumberLength);
    // A client now: its messages may be as long as any.
    client->reader().setLimit(MessageReader::kDefaultLimit);
    if (QTcpSocket* socket = client->wsConnection())
        socket->setReadBufferSize(0);
    // One reading of the clock serves the ping time and the grid's "Connected", the same moment: the local
    // time is dear to ask for (a large share of a login's work in a profile).
    const QDateTime loggedIn = m_now();
    client->dtLastPing = loggedIn;
    client->Verified = true;
    client->HostName = hostName;
    addGridRow(*client, loggedIn);

    client = m_clients.find(key);
    if (!client || !client->wsConnection())
        return;
    // A login again while an earlier answer is still going replaces it.
    disconnect(client->answerPacing);
    client->replay.reset();
    if (lastCall.isEmpty()) {
        client->SendData(QStringLiteral("accepted"), {QString()});
        client->dtLastPing = m_now();
        log(T(QStringLiteral("Client connected: %s (%s)"), {hostName, client->IP}));
        return;
    }
    // The missed calls are read and sent part by part as the client takes them. The first page is read here, so
    // that a database that fails ends the login before anything is answered; the rest in the replays' turns.
    client->replay = std::make_unique<MissedCallReplay>(since);
    client->answerPacing =
        connect(client->wsConnection(), &QTcpSocket::bytesWritten, this, [this, key] { replayLater(key); });
    const auto afterOnePage = [] { return true; };
    sendReplay(key, afterOnePage, true);
}

void CallServer::replayLater(const QString& key)
{
    CConnection* client = m_clients.find(key);
    if (!client || !client->replay || std::exchange(client->replay->turnQueued, true))
        return;
    m_replaysWaiting << key;
    if (!m_replayTimer.isActive())
        m_replayTimer.start(0);
}

void CallServer::replayTurn()
{
    // On the steady clock, which tests move as a slow database would.
    const qint64 startMs = steadyMs();
    const auto timeUp = [this, startMs] { return steadyMs() - startMs >= kReplayTurnMs; };
    // Those that wait now, each once: one that asks again goes last, in the next turn if this one's time is spent.
    for (qsizetype due = m_replaysWaiting.size(); due > 0 && !m_replaysWaiting.isEmpty() && !timeUp(); --due) {
        const QString key = m_replaysWaiting.takeFirst();
        CConnection* client = m_clients.find(key);
        if (!client || !client->replay)
            continue;
        client->replay->turnQueued = false;
        sendReplay(key, timeUp);
    }
    if (!m_replaysWaiting.isEmpty())
        m_replayTimer.start(0);
}

void CallServer::sendReplay(const QString& key, const std::function<bool()>& timeUp, bool atLogin)
{
    CConnection* client = m_clients.find(key);
    if (!client || !client->replay)
        return;
    QTcpSocket* socket = client->wsConnection();
    MissedCallReplay& replay = *client->replay;
    const auto listed = [this, &replay](const QVariantMap& row) {
        // The first calls of a replay are logged one by one; the rest are counted at its end.
        if (replay.callsListed() > kLoggedOldCalls)
            return;
        const auto text = [&row](const char* column) { return row.value(QString::fromLatin1(column)).toString(); };
        log(QLatin1Char('[') + text("CallID") + QStringLiteral("] ") +
            T(QStringLiteral("Sending old call: on %s, %s (%s) called %s (%s)"),
              {text("CallDate"), text("CallerID"), text("CallerName"), text("CalledID"), text("CalledName")}));
    };
    bool stop = false;
    for (bool first = true; !replay.finished() && socket && socket->bytesToWrite() < protocol::kAcceptedPartBytes;
         first = false) {
        if (!first && timeUp()) {
            replayLater(key);
            return;
        }
        std::optional<ProtocolMessage> part;
        if (atLogin) {
            // An error here goes to the handling of the arrival: no answer, and the rest of the arrival dropped.
            try {
                part = replay.nextPart(m_site, *client, timeUp, listed);
            } catch (...) {
                disconnect(client->answerPacing);
                client->replay.reset();
                throw;
            }
        } else {
            try {
                part = replay.nextPart(m_site, *client, timeUp, listed);
            } catch (const ErrInfo& err) {
                logError(err.description);
                stop = true;
            } catch (const std::exception& err) {
                logError(QString::fromLocal8Bit(err.what()));
                stop = true;
            }
        }
        atLogin = false;
        if (stop)
            break;
        if (!part) {
            if (replay.finished())
                break;
            // The turn is over before the part is full: the rest in the replays' next turn.
            replayLater(key);
            return;
        }
        if (!client->SendEncoded(*part, part->encode())) {
            stop = true;
            break;
        }
        // A write may report its bytes written at once; the replay goes on from the event loop then (replayLater).
        // Should anything else have ended it meanwhile, this call leaves it be.
        if (m_clients.find(key) != client || client->replay.get() != &replay)
            return;
        // The client is heard of again once it has the part.
        client->dtLastPing = m_now();
        if (replay.partsTaken() == 1)
            log(T(QStringLiteral("Client connected: %s (%s)"), {client->HostName, client->IP}));
    }
    if (!stop && !replay.finished())
        return; // the socket's room, when the client has taken what went before
    if (replay.callsListed() > kLoggedOldCalls)
        log(T(QStringLiteral("%s more old calls sent to %s"),
              {QString::number(replay.callsListed() - kLoggedOldCalls), client->HostName}));
    disconnect(client->answerPacing);
    client->replay.reset();
}

void CallServer::refuse(const QString& key, const QString& reason, const QString& word, const QStringList& fields)
{
    CConnection* client = m_clients.find(key);
    if (!client)
        return;
    const bool logIt = client->loud();
    if (logIt && !reason.isEmpty())
        log(reason);
    client->SendData(word, fields);
    if (logIt)
        log(T(QStringLiteral("Client disconnected: %s (%s)"), {client->HostName, client->IP}));
    dropClient(key);
}

void CallServer::ping(CConnection& client)
{
    client.dtLastPing = m_now();
}

void CallServer::rejectcall(CConnection& client, const ProtocolMessage& message)
{
    // The call the client's popup showed, by the identifier it was sent; a request without one means the call in
    // progress, as the popup's own Reject does.
    const QString field = message.field(1).trimmed();
    std::optional<qint32> callId;
    if (!field.isEmpty()) {
        bool ok = false;
        const qint32 id = field.toInt(&ok);
        // An identifier that is no number names no call: nothing is rejected.
        callId = ok ? id : 0;
    }
    const RejectOutcome outcome = m_site.rejectCall(callId);
    if (outcome == RejectOutcome::Rejected || !m_logThisMessage)
        return;
    const QStringList params{client.HostName, protocol::shownField(field, protocol::kLoggedFieldLength)};
    // A call answered meanwhile is one somebody talks on: refused, so that the conversation is not cut off.
    if (outcome == RejectOutcome::Answered)
        log(T(QStringLiteral("%s asked to reject call %s, but somebody has answered it meanwhile: it was not rejected "
                             "and goes on"),
              params));
    else
        log(T(QStringLiteral("%s asked to reject call %s, which is not in progress here or cannot be rejected"),
              params));
}

void CallServer::getoutgoingdevices(CConnection& client)
{
    QList<OutgoingDeviceEntry> entries;
    const qint32 lines = m_site.DeviceCount();
    for (qint32 i = 0; i < lines; ++i) {
        if (!(m_site.getAdvancedFeatures(i, 0, 6) & 8))
            continue;
        const QString name = m_site.getDeviceName(i);
        if (skippedLineName(name))
            continue;
        entries << OutgoingDeviceEntry{i + 500, T(QStringLiteral("%s (Calindo Server)"), {name})};
    }
    if (const colConnectionPlugins* plugins = m_site.connectionPlugins()) {
        for (int j = 1; j <= plugins->Count(); ++j) {
            const CConnectionPlugin* holder = plugins->Item(j);
            Connection* connection = holder ? holder->objConnection() : nullptr;
            const OutgoingDeviceList* devices = connection ? connection->OutgoingCallDevices() : nullptr;
            if (!devices)
                continue;
            for (qint32 k = 1; k <= devices->Count(); ++k)
                if (const OutgoingDeviceItem* item = devices->Item(k))
                    entries << OutgoingDeviceEntry{j, T(QStringLiteral("%s (Calindo Server)"), {item->Name()})};
        }
    }
    client.SendData(QStringLiteral("outgoingdevices"), protocol::outgoingDevices(entries).fields());
}

void CallServer::startcall(CConnection& client, const ProtocolMessage& message)
{
    (void)client;
    m_site.StartCall(message.field(2));
}

void CallServer::unknownCommand(CConnection& client, const QString& word)
{
    if (m_logThisMessage)
        log(T(QStringLiteral("Calindo Server %s sent an unknown command: %s"),
              {client.IP, protocol::shownField(word, protocol::kLoggedFieldLength)}));
}

// ---------------------------------------------------------------------------------------------------

QString CallServer::T(const QString& text, const QStringList& params) const
{
    return m_site.getTranslation(text, params);
}

void CallServer::log(const QString& text) const
{
    m_site.LogStr(text);
}

void CallServer::logError(const QString& description) const
{
    // Errors caused by what a peer sends are logged only; no peer can put up a box on this machine.
    log(T(QStringLiteral("Error ocured: %s (line %s)"), {description, QStringLiteral("0")}));
}

bool CallServer::trafficLogging() const
{
    return basFuncs::logFlags().debug || basFuncs::logFlags().log;
}
