#pragma once

#include "pluginhost/ColConnections.h"
#include "pluginhost/LoginGate.h"
#include "pluginhost/ProtocolMessage.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <limits>
#include <map>
#include <optional>

class CallServerSite;
#include <QTableWidget>
class QTcpSocket;

// The call server for client instances: one listening socket, one socket per client, the list of connected
// clients with its grid, the reading and dispatch of their messages, the login and requests, and the
// clean-up of clients that stopped pinging. Everything runs on the thread that owns the object.
class CallServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxClients = 256;
    // Connections that have not sent their login: at most this many at once (the oldest goes for a new one), and
    // each for this long. Without a limit idle connections took every file descriptor of the program. As many
    // as the server serves, so a full house of clients connecting at once (after a restart) all get in. Those of
    // addresses that logged in lately are a crowd of their own, bounded alike (LoginGate).
    static constexpr int kMaxWaitingForLogin = LoginGate::kMaxIdle;
    static_assert(kMaxWaitingForLogin >= kMaxClients);
    static constexpr int kLoginTimeLimitMs = 10000;
    // Connections the system queues for the server before it takes them: the most Linux takes by default
    // (net.core.somaxconn). A crowd of peers that fills a smaller queue left a known PC's connect to the system's
    // resends of its first packet, a second and three seconds later.
    static constexpr int kListenBacklog = 4096;
    static constexpr int kPingTimeoutSeconds = 120;
    // The span in which connections from one address that do not log in are logged once.
    static constexpr int kQuietPeerSeconds = 60;
    // A peer's name (its host name, its version) as the server keeps and logs it: as long as a host name may be.
    static constexpr int kPeerNameLength = 255;
    // A client's list of the numbers it listens to, ";"-separated: room for some eighty numbers.
    static constexpr int kListenNumberLength = 1024;
    // The longest all replays together read and build in one turn of the event loop: however many clients take
    // theirs at once, the lines, the popup and the logins are served in between.
    static constexpr int kReplayTurnMs = 20;
    // The calls of a replay that are logged one by one; the rest are counted in one line at its end.
    static constexpr int kLoggedOldCalls = 20;
    // The grid column that shows a client's address; the item there also carries the client's key.
    static constexpr int kAddressColumn = 2;
    // After a wrong password, the next password of its source (one address) is not checked before its delay
    // (WrongPasswords::kFirstDelayMs after its first failure, twice as long after each further one, at most
    // WrongPasswords::kMaxDelayMs). Beyond that, the passwords checked from every source that has not logged in lately
    // are bounded for the whole server (LoginGate), however many sources there are and whatever any table holds. A
    // whole login that may not be checked yet waits for its turn, and nothing after it on its connection is read.
    static constexpr int kHeldPerSource = LoginGate::kHeldPerSource;
    static constexpr int kMaxHeldLogins = LoginGate::kMaxHeld;
    // The new connections taken in one turn of the event loop, and the bytes read from peers that have not logged
    // in; the rest wait for the next turn (the connections in the system's queue), so that a flood of peers never
    // holds the window, the lines or a client's login for long.
    static constexpr int kConnectionsPerTurn = 32;
    static constexpr qint64 kPeerBytesPerTurn = 256 * 1024;
    // What the system takes in for a connection before the server reads it (the system doubles it for its own
    // bookkeeping): room for a login.
    static constexpr qint64 kPeerReceiveBytes = 2 * CConnection::kLoginMessageBytes;
    // The sources whose connections that do not log in are logged in full in a minute; the others are counted.
    static constexpr int kLoggedPeersPerMinute = 64;

    // `grdClients` is the window's client grid (three columns); without one the server keeps its own.
    CallServer(CallServerSite& site, QTableWidget* grdClients = nullptr, QObject* parent = nullptr);
    ~CallServer() override;

    // "Now", for the ping times; tests move it.
    void setClock(std::function<QDateTime()> now)
    {
        m_now = std::move(now);
        m_nowMs = [this] { return m_now().toMSecsSinceEpoch(); };
    }
    // How long a connection may stay without logging in; tests shorten it.
    void setLoginTimeLimit(int milliseconds) { m_loginTimeLimitMs = milliseconds; }
    // The delays after wrong passwords; tests shorten them.
    void setPasswordDelays(int firstMs, int maxMs) { m_gate.wrongPasswords().setDelays(firstMs, maxMs); }
    // The passwords checked in a second from sources that have not logged in lately (0: no bound), after a first
    // burst of `burst`, and the connections that may wait for their source's turn.
    void setLoginCheckBounds(int perSecond, int burst, int maxHeld)
    {
        m_gate.setCheckBounds(perSecond, burst, maxHeld);
    }
    // The steady clock of the delays, in milliseconds; tests move it.
    void setSteadyClock(std::function<qint64()> nowMs) { m_steadyNow = std::move(nowMs); }
    // The address a peer's wrong passwords count under; tests stand other addresses in for loopback ones.
    void setSourceAddress(std::function<QHostAddress(const QHostAddress& peer)> address)
    {
        m_sourceAddress = std::move(address);
    }
    // The sources whose wrong passwords are counted at once; tests make it small.
    void setWrongPasswordCapacity(int capacity) { m_gate.wrongPasswords().setCapacity(capacity); }
    // The wrong passwords counted for the source of an address, as its delay reads them.
    int passwordFailures(const QHostAddress& address) const;
    // The logins waiting for their source's turn.
    int heldLogins() const { return m_gate.waiting(); }

    // The port of the port box: its leading whole number, only 1 to 65535 (an empty box, 0 or a larger
    // number would let the system choose a port that no client knows).
    static std::optional<quint16> portFromText(const QString& text);

    // Listens on every address of this machine (0 lets the system choose, for tests) and logs "Enabled
    // server". Throws ErrInfo when the port cannot be taken.
    void startListening(quint16 port);
    bool isListening() const { return m_listener.isListening(); }
    quint16 serverPort() const { return m_listener.serverPort(); }
    // The stop of the monitor: every client is told goodbye in the log and closed, then the listener.
    void stopServer();
    // The program's exit: "Disconnected: %s" for every client, its socket closed, then the listener.
    void closeServerSockets();

    QString LocalHostName() const;
    QString LocalIP() const;

    ColConnections& clients() { return m_clients; }
    QTableWidget* grdClients() const { return grid(); }
    // Logged-in clients: the grid's rows.
    int loggedInCount() const;

    // Every 10 s while monitoring runs.
    void tmrCleanClients_Timer();

    // The socket handlers, reachable for tests.
    void wsConnection_ConnectionRequest();
    void wsConnection_DataArrival(QTcpSocket* socket);
    void wsConnection_Close(QTcpSocket* socket);
    void wsConnection_Error(QTcpSocket* socket);
    // Decides the waiting logins whose source's turn has come, as many as the bound on checks allows, then waits
    // for the next turn; reachable for tests that move the steady clock.
    void checkHeldLogins();
    // Ends the connections whose time to log in is up, then waits for the next one's; reachable for tests that move
    // the steady clock.
    void loginTimesUp();

private:
    // Logs `goodbye` for every logged-in client and one count for the connections that had not logged in, and
    // closes all of their sockets.
    void closeEveryConnection(const QString& goodbye);
    void handleMessage(const QString& key, const ProtocolMessage& message);
    void listen(const QString& key, const ProtocolMessage& message);
    void ping(CConnection& client);
    void rejectcall(CConnection& client, const ProtocolMessage& message);
    void getoutgoingdevices(CConnection& client);
    void startcall(CConnection& client, const ProtocolMessage& message);
    void unknownCommand(CConnection& client, const QString& word);
    // Reads and sends the missed calls of a login, part by part while the client's socket has room for them and
    // `timeUp` allows. At the login itself a database error goes to the handling of the arrival; later it ends the
    // replay and is logged.
    void sendReplay(const QString& key, const std::function<bool()>& timeUp, bool atLogin = false);
    // The replay goes on from the event loop, in the replays' next turn: from a write's report of bytes written
    // (which a write may give at once, inside the replay's own send) and once a turn's time is up.
    void replayLater(const QString& key);
    // One turn of the event loop for every replay that can go on, in the order they came to it, until
    // kReplayTurnMs is spent; those left go on in the next.
    void replayTurn();
    // Closes the connections that the crowd of those waiting for their login pushes out.
    void trimCrowd();
    // Closes a connection that the crowd of those waiting for their login pushed out. A login it has sent (read into
    // the socket, not yet handled for the turn's share of reads) is decided first.
    void closeForCrowd(const QString& key);
    // The connection's time to log in is up at `dueMs` (on steadyMs), in place of any set before.
    void loginDueAt(CConnection& client, qint64 dueMs);
    void armLoginTimer();
    // Tells the client it timed out and ends its connection.
    void timeOut(CConnection& client);
    // Reads what a connection sent into its inbox; false when the connection went for what it sent.
    bool takeIn(const QString& key);
    // Reads what a connection sent and hands each message to its handler.
    void readArrival(const QString& key);
    // Hands each message of the connection's inbox to its handler, in order. Until the connection has logged in, a
    // whole login first asks the gate for its turn (`admitted`: it had its turn already) and what follows it waits.
    void serveInbox(const QString& key, bool admitted = false);
    // A wrong password on the connection: counted for its source, answered and the connection ended.
    void wrongPassword(const QString& key, const QString& hostName);
    // Whether the connection's whole login may be decided now; otherwise it waits for its turn, or was closed for
    // want of a place.
    bool loginTurnNow(const QString& key);
    // Closes, unanswered, a waiting login that gave up its place.
    void closeHeld(const QString& key);
    // The time of day in milliseconds since the epoch, on the clock of setClock: what a login lately is counted on.
    qint64 wallMs() const;
    // Writes the sources that logged in lately to the settings, for the next start.
    void saveRecentLogins();
    // Waits for the next waiting login's turn.
    void armHeldLogins();
    // Work of this turn of the event loop beyond its share (new connections, reads from peers) goes on in the next.
    void nextTurn();
    void deferRead(CConnection& client);
    qint64 steadyMs() const;
    // Logs the counts of wrong passwords that had no line of their own (`all`: also of the minute running).
    void reportWrongPasswords(bool all);
    // The counts of the minute of wrong passwords, when it is over (`all`: now).
    void reportWrongPasswordMinute(bool all);
    // Logs what the cap on connections waiting for their login closed since the last time.
    void reportCrowdedOut();
    // False for a connection that has not logged in and has had its one log line.
    bool mayLog(CConnection& client);
    // Answers a login with the refusal `word` and ends the connection; `reason`, when there is one, is logged first.
    void refuse(const QString& key, const QString& reason, const QString& word, const QStringList& fields = {});
    // Whether a new connection from the source (its address) is the first of its minute, which is
    // logged in full. Peers that connect again and again without logging in (a wrong password, a port scan) are
    // otherwise logged once per source and minute, with a count; beyond kLoggedPeersPerMinute sources in a minute,
    // the others are counted together.
    bool firstOfTheMinute(const QString& source);
    struct QuietPeer
    {
        // The start of the address's minute, in milliseconds since the epoch (wallMs): a local time asked of the
        // system once for each address at every new connection of a crowd from thousands of addresses took most of
        // the time the server had for taking connections.
        qint64 sinceMs = 0;
        int unlogged = 0; // connections of the minute that ended without login and were not logged
    };
    void reportQuietPeer(const QString& address, const QuietPeer& peer);
    // The count of every address whose minute is over (`all`: of every address).
    void reportQuietPeers(bool all);

    // Closes the client's socket and forgets the client (entry and grid rows).
    void dropClient(const QString& key);
    void closeSocket(QTcpSocket* socket);
    void removeGridRows(const QString& key);
    // The row of a client logged in at `now`.
    void addGridRow(const CConnection& client, const QDateTime& now);

    QString T(const QString& text, const QStringList& params = {}) const;
    void log(const QString& text) const;
    void logError(const QString& description) const;
    bool trafficLogging() const;

    QTableWidget* grid() const;

    CallServerSite& m_site;
    mutable QPointer<QTableWidget> m_grid;
    mutable std::unique_ptr<QTableWidget> m_ownGrid;
    QTcpServer m_listener;
    ColConnections m_clients;
    std::function<QDateTime()> m_now;
    // The same clock in milliseconds since the epoch; unless a test set the clock, without the local time's work.
    std::function<qint64()> m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    int m_cleanTicks = 0;
    int m_loginTimeLimitMs = kLoginTimeLimitMs;
    struct LoginDeadline
    {
        QString key;
        // The connection it was set for; a key may come back with a new connection.
        QPointer<QTcpSocket> socket;
    };
    // When each connection's time to log in is up (on steadyMs), soonest first. One timer serves them all, firing
    // at the soonest: a timer per connection made every other timer of the program (the grid's among them) wait in
    // line behind hundreds of them when a full house connected at once.
    std::multimap<qint64, LoginDeadline> m_loginDue;
    QTimer m_loginTimer;
    LoginGate m_gate;
    // Logins that changed the list wait this long for the others of the while before it is written.
    static constexpr int kRecentLoginsSaveMs = 5000;
    QTimer m_recentLoginsTimer;
    // What was logged of the list of recent logins that could not be read at the last start; empty when it was read.
    QString m_unreadableRecentLogins;
    QTimer m_heldTimer;
    // Connections closed unanswered by the bounds on those waiting, since it was last logged.
    int m_heldCrowdedOut = 0;
    // This turn's share of new connections and of bytes from peers that have not logged in.
    int m_connectionsThisTurn = 0;
    qint64 m_peerBytesThisTurn = 0;
    bool m_nextTurnQueued = false;
    QList<QPointer<QTcpSocket>> m_deferredReads;
    // The keys of the clients whose replay can go on, in the order they came to it, and the replays' next turn.
    QStringList m_replaysWaiting;
    QTimer m_replayTimer;
    std::function<qint64()> m_steadyNow;
    std::function<QHostAddress(const QHostAddress&)> m_sourceAddress;
    // Connections closed by the cap on those waiting for their login since it was last logged.
    int m_crowdedOut = 0;
    QElapsedTimer m_sinceStart;
    // The "Connected" text of the grid for the second and locale it was made for.
    struct ConnectedText
    {
        QDate date;
        QTime second;
        int offsetFromUtc = 0;
        QLocale locale;
        QString text;
    };
    ConnectedText m_connectedText;
    // The keys this server gave a grid row that has not been removed since (the window may clear its grid
    // itself: a key here may have lost its row, never the other way round).
    QSet<QString> m_rowKeys;
    // Whether the handler of the message at hand may log what it does (see mayLog).
    bool m_logThisMessage = true;
    QHash<QString, QuietPeer> m_quietPeers;
    // Connections of sources beyond kLoggedPeersPerMinute that ended without login, and since when they are counted.
    QuietPeer m_quietOthers;
};
