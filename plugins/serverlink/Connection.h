#pragma once

#include "common/ErrorReport.h"
#include "common/LocGuru.h"
#include "plugin-interfaces/Connection.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "pluginhost/WrongPasswords.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class ConnectionEvents;
class OutgoingDeviceList;
class QEventLoop;
class QTimer;

// The contract under a name that does not clash with the plug-in's own class. moc knows interfaces only
// by the name they were declared with, so it is told of this one; the compiler already has it.
using ConnectionContract = ::Connection;
#ifdef Q_MOC_RUN
Q_DECLARE_INTERFACE(ConnectionContract, CALINDO_IID_CONNECTION)
#endif

namespace ClxConnectionTapiServer {

// How long the link's waits last: passes of a fixed length, ended early when the awaited state is reached. The
// attempt's waits run in the background (nothing holds the host meanwhile); the wait for the device list is blocking.
// Tests shorten them.
struct LinkTimings
{
    int connectPasses = 10;
    int connectPassMs = 500;
    // The wait for the greeting and the login's answer ends after its length (passes times pass) with nothing received:
    // an answer that is still arriving (a long list of missed calls over a slow network) is waited for.
    int loginPasses = 10;
    int loginPassMs = 300;
    // A server that greeted and has the login, but has not answered it within the wait above, may hold it: after
    // wrong passwords from an address it reads that address's next login only after a delay, up to half a minute.
    // The link goes on waiting until it has received nothing for this long, and says so.
    int heldLoginPasses = 70;
    int heldLoginPassMs = 500;
    // Those two waits together are the login's usual wait. The whole attempt runs in the background, and the host says
    // the link is connecting until it is up or says why not. But an answer that trickles, that never ends or that never
    // comes (the server sends other messages) must not keep the link connecting for ever: from the start of the login's
    // wait, the link waits no longer than the usual wait and a second for each so many bytes of the answer itself that
    // arrived meanwhile. An answer that comes at this rate or faster is waited for however long it is; one slower is
    // given up, its calls that arrived whole are kept, and the next attempt asks for the calls after them.
    int answerBytesPerSecond = 1024;
    int devicePasses = 20;
    int devicePassMs = 500;
    int pingIntervalMs = 30000;
    // How often the lines of a server's unknown or unreadable messages beyond the first few are summed up.
    int logSumMs = 60000;
};

// The server-link plug-in: a client of another Calindo's call server. It logs in, keeps the link alive
// with pings, turns the server's messages into calls for its host, replays the calls the host missed
// into the host's calls database, and sends the host's requests (reject, drop, start a call, list the
// devices) to the server. Everything runs on the host's user-interface thread.
class Connection : public QObject, public ConnectionContract
{
    Q_OBJECT
    Q_INTERFACES(ConnectionContract)
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    void setTimings(const LinkTimings& timings) { m_timings = timings; }
    // "Now", for the login's last-call time when the host has none and the pings of a long replay.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // A steady count of milliseconds, for the length of a turn of message handling.
    void setTurnClock(std::function<qint64()> elapsedMs) { m_turnClock = std::move(elapsedMs); }

    // The contract.
    bool Init(ConnectionEvents* EventObject) override;
    bool IsConnected() const override { return bConnected; }
    bool HasSettings() const override { return true; }
    bool CanReject() const override { return bCanReject; }
    OutgoingDeviceList* OutgoingCallDevices() override;
    bool Connect() override;
    bool Disconnect() override;
    void ShowSettings() override;
    void ShowHelp() override {}
    void ShowAbout() override;
    bool RejectCall(qint32& CallID) override;
    bool DropCall(qint32& CallID) override;
    bool StartCall(qint32& DeviceID, QString& CallID) override;
    QString CallerExtra() const override { return sCallerExtra; }
    QVariant vntUniversal(QString& sKey, const QVariant& Params) override;

    // Frames and sends one message; true when it was handed to the socket.
    Q_INVOKABLE bool SendData(const QString& command, const QVariantList& Data = {});
    // Ends a login that the server refused: the socket and the message window go, no event is raised.
    Q_INVOKABLE QVariant CancelConnectionInit();

    // The message window's events.
    void OnSocketClose();
    void OnSocketConnect();
    void OnSocketData(qint64 bytesTotal);
    // Handles the complete messages in a text (each ended by a NUL; the text after the last one too).
    void HandleServerMessage(const QString& text);
    void OnSocketError(int number, QString& description);
    void SendPing();
    // yyyymmdd[hhnnss] as a date and time in the general date form; "" for a text of fewer than six
    // characters or one that gives no date.
    static QString ParseServerDate(const QString& sText, bool bWithTime);

    // Messages handled when a message is longer than this (the reader drops it).
    static constexpr qsizetype kMessageLimit = MessageReader::kDefaultLimit;
    // A server may send calls faster than the host can take them. Messages are handled so many at a time,
    // and no more once a turn has taken kTurnMs, the rest on the next turns of the event loop, so the
    // program's other work goes on meanwhile. Bytes
    // are taken off the socket only while fewer messages than kWaitingMessages wait, kReadChunk at a
    // time; the socket keeps at most frmMessageWindow::kReadBufferSize more, and TCP holds the server back.
    static constexpr int kMessagesPerTurn = 32;
    static constexpr qint64 kTurnMs = 20;
    static constexpr qsizetype kWaitingMessages = 64;
    static constexpr qint64 kReadChunk = 16 * 1024;
    // A socket whose buffer is full reads nothing more, so it does not see the server's close behind what it holds back
    // while the messages wait for a handling that lets events run (a box of the host's); nor does it report new bytes
    // while the handling began at its last report. The link would stay up with a server that is gone, and its next
    // ping would find the connection reset and lose what the server sent before. So while a handling runs or the
    // buffer is full, the link asks the system this often whether the server has closed; once it has, the link takes
    // everything the server sent before, however much, since no more can come.
    static constexpr int kCloseCheckMs = 250;
    // A link that has received nothing for a ping interval pings, whatever it holds (part of a message, messages that
    // wait for a box of the host's). One that keeps receiving has a server that is plainly alive; but the server drops
    // a client that has not pinged for two minutes, so such a link still pings after kLongestPingGapMs.
    // A ping that reaches a server which has closed its end is answered with a reset, and both systems then throw away
    // what the server sent before that this side has not read yet. So a ping never goes while the system holds bytes
    // of the server's that the link has not taken: the link first takes all the system holds, whatever the messages
    // waiting, until a close check finds nothing more come (the server's close, if it closed, is then seen and no ping
    // goes). A server that goes on sending meanwhile is alive: after kCatchUpBytes, or kCatchUpMs, the ping goes. While
    // a box holds the handling, the link takes no more than kWaitingMessages even then: what it cannot take stays with
    // the system, and the ping waits until the handling goes on. A ping is answered by anything the server sends, or,
    // when the link holds no part of a message or has not taken all that came, by the server's system taking it. A
    // server that has not answered a ping by the next tick is given up: the link closes and the host links again.
    static constexpr qint64 kLongestPingGapMs = 55000;
    static constexpr qint64 kCatchUpBytes = 16 * 1024 * 1024;
    static constexpr qint64 kCatchUpMs = 15000;
    // Messages received and not yet handled.
    qsizetype waitingMessages() const { return m_pending.size(); }
    // The calls of a missed-call list go into the host's database over turns of the event loop, at most
    // kReplayRecordsPerTurn and no more once a turn has taken kTurnMs, each turn's in one transaction; the
    // host then takes them up one by one, again no longer than kTurnMs a turn. The server's later messages
    // wait until the list is through.
    static constexpr int kReplayRecordsPerTurn = 32;
    bool replaying() const { return m_replay.has_value(); }
    // The host ends the link, and the program may end right after it, its event loop with it: the calls of an answer
    // that wait to go in are stored at once, so many a transaction, for no longer than kEndStoreMs. The ones left
    // come again at the next login, which asks for the calls after the last one stored.
    static constexpr int kEndStoreRecords = 256;
    static constexpr qint64 kEndStoreMs = 400;
    // An attempt runs: Connect has returned, and the link is not up yet nor given up.
    bool attemptRunning() const { return m_answerInBackground; }

private:
    // Takes bytes off the socket while few messages wait.
    void readArrived();
    // Handles a turn's share of the waiting messages and leaves the rest for the next turn.
    void handleWaiting();
    void handleLater();
    // Takes every byte the socket still holds: it drops them when it goes.
    void takeRest();
    // Whether the server has closed its end while the socket's buffer is full; see kCloseCheckMs.
    void watchForClose();
    void checkServerClosed();
    // Cuts the bytes into messages that wait their turn.
    void take(const QByteArray& bytes);
    void handleMessage(const ProtocolMessage& message);
    void login();
    // Closes the link from inside: unlike the host's Disconnect, a box shown in this outage stays shown.
    void closeLink();
    void accepted(const ProtocolMessage& message);
    void startReplay(const QString& list, bool partial = false);
    void replayLater();
    void replayTurn();
    // Stores the next records of the list in one transaction, no more than `most` and, once one is in, not past
    // kTurnMs from `turnStart`; the ones stored wait for the host. The last call the link asks the server from
    // moves to the last of them.
    void storeRecords(qint64 turnStart, int most = kReplayRecordsPerTurn);
    // Stores one record when the host does not hold the call yet; false when it was skipped.
    bool storeRecord(QObject* conn, const QStringList& record);
    // Stores the calls of the list still to go in at once, within kEndStoreMs.
    void storeWaitingNow();
    // Hands one stored call to the host.
    void handOver();
    void finishReplay();
    void incomingCall(const ProtocolMessage& message);
    void outgoingCall(const ProtocolMessage& message);
    void callState(const ProtocolMessage& message, bool answered);
    void outgoingDevices(const ProtocolMessage& message);
    // With the warning sign where the user has to act on this PC (a password the server does not take).
    void refused(const QString& text, const QString& status,
                 basFuncs::ReportSign sign = basFuncs::ReportSign::Information);
    void serverTimeout();
    // The picture of a call message written to a fresh private file; "" when there is none or it is bad.
    QString pictureFile(const ProtocolMessage& message, int extensionField);

    // Lets events run in a nested loop until `done` or the passes are over. Only one wait runs at a time:
    // a wait asked for inside another is refused (false). False too when this object went meanwhile;
    // `alive` tells which.
    bool waitFor(int passes, int passMs, const std::function<bool()>& done, bool& alive);
    // The login's wait is over: silent for `silenceMs` (m_turnClock), or the answer is given up (too slow, never
    // begun, or longer than a message may be: see LinkTimings::answerBytesPerSecond), which it notes.
    bool answerWaitOver(qint64 silenceMs);
    static bool isLoginAnswer(const QString& word);
    // Whether the bytes are the beginning of an answer to the login.
    static bool isAnswerHead(const QByteArray& bytes);
    // Whether the bytes waiting for their NUL are the beginning of an answer to the login.
    bool answerInProgress() const;
    // The link is up: it pings from now on.
    void startPinging();
    // An attempt runs in the background from its first moment, on the ticks of m_answerWatch: the socket connects
    // (connectPasses ticks at most), then the login waits for its greeting and answer as LinkTimings says.
    void backgroundTick();
    void socketTick();
    // The socket did not connect: the log and the host's status say why, and the host hears of a lost link.
    void socketFailed();
    // The socket connected: the login's wait begins.
    void beginLogin();
    void loginTick();
    // The answer has begun and goes on arriving after the login's usual wait.
    void answerInBackground(const QString& at);
    // The attempt has failed (or the answer taken in the background): the socket goes, the log says why, and the
    // calls that arrived whole of an answer are kept. The host hears of a lost link when `report`.
    void loginFailed(const QString& at, bool report);
    // Stores the calls that arrived whole of an unfinished answer, as an accepted answer's would be; how many.
    qsizetype keepArrivedCalls();
    // The same for the bytes of an answer as they came: the ones the link holds, or the part of an answer too long to
    // take up to the bound.
    qsizetype keepCallsOf(const QByteArray& answer);
    // The time of the last call the link holds of its server, which its login asks the server to send the calls
    // from: its own, never the host's last call, which this PC's own lines move on while calls of the server have
    // not all come yet. One stored by a version that kept none is the host's, taken over once.
    QString lastCallForLogin();
    // Notes a call of the server as held: the next login asks for the calls from its time on.
    void noteLastCall(const QDateTime& callDate);
    // A reader for the server's messages: an answer too long to take still gives the calls before the bound.
    void newReader();
    void endLoginWait();
    void wake();
    void resetReceiving();
    bool socketConnected() const;
    // The socket's state with the system: the events of `events` that hold now (none when there is no socket).
    short pollSocket(short events) const;
    // Whether the system holds bytes of the server's that the socket has not read yet.
    bool systemHoldsBytes() const;
    // Whether the system holds the server's close.
    bool serverClosedHere() const;
    // Whether the socket or the system holds bytes of the server's that the link has not taken.
    bool holdsUntaken() const;
    // Whether the server's system has taken all the link sent.
    bool sentAllTaken() const;
    // Sends a ping unless the server is known to have closed.
    void pingNow();
    // A ping is due: it goes once the link has taken what the system holds (see kLongestPingGapMs).
    void pingWhenCaughtUp();
    void catchUp();
    // The server did not answer the ping: the link is closed and the host links again.
    void serverSilent();
    // "server:port" of the link, for its log lines.
    QString where() const;

    QObject* hostForm() const;
    void log(const QString& text) const;
    // Tells the host why the link is down and what to do, for its status line: a box about it may close by itself, and
    // the log is not where a user looks. Empty once the link is up or its settings changed.
    void tellWhyDown(const QString& why) const;
    // Why an attempt failed: a line in the log, and its short form in the host's status (which a window keeps to one
    // line: what happened and where to mend it, lower case, as the status's other parts are).
    void failed(const QString& line, const QString& status) const;
    // A server may send unknown or unreadable messages by the million: only the first few of each kind in a while
    // are logged one by one, the rest are counted and summed up in one line when the while is over.
    enum class Often
    {
        Unknown,
        Unreadable
    };
    static constexpr int kOftenLines = 5;
    void logOften(Often kind, const QString& text);
    // Whether the next line of the kind is logged in full.
    bool oftenRoom(Often kind) const { return m_oftenLogged[static_cast<int>(kind)] < kOftenLines; }
    void sumOften();
    QString T(const QString& text, const QVariantList& params = {}) const;
    void raiseDisconnected();
    void showOnce(const QString& text, basFuncs::ReportSign sign = basFuncs::ReportSign::Information);

    bool bConnected = false;
    QPointer<ConnectionEvents> objEvents;
    bool bCanReject = false;
    QString sCallerExtra;
    std::unique_ptr<OutgoingDeviceList> objOutgoingDevices;
    std::unique_ptr<OutgoingDeviceList> m_emptyDevices;
    bool bDevicesReceived = false;
    bool m_devicesRequested = false;
    // sReceiveBuffer: the bytes after the last NUL wait in the reader; messages already cut wait here,
    // in order, for their turn.
    MessageReader m_reader{kMessageLimit};
    QList<ProtocolMessage> m_pending;
    // Messages being handled: one inside another's handling (a box's loop) waits instead.
    int m_handling = 0;
    bool m_handleLater = false;
    // The server has closed this link: what it sent before is taken whole.
    bool m_serverClosed = false;
    QTimer* m_closeCheck = nullptr;

    // A missed-call list on its way into the host.
    struct StoredCall
    {
        qint32 callId = 0;
        bool incoming = false;
        QDateTime callDate;
        QString callerId, callerName, calledId, calledName;
        // The other party's number as it came, which the host looks up: the stored one may be cut to its column.
        QString numberAsItCame;
    };
    struct Replay
    {
        // The calls that arrived whole of an answer that was given up: no "Connected" follows them.
        bool partial = false;
        // The list as it came, read a few records a turn: cut up whole, a list of a million records would hold the
        // window and take many times its size.
        QString list;
        qsizetype next = 0;
        // What the calls are stored under as their device.
        QString linkName;
        QList<StoredCall> stored;
        // The host's reverse lookup is off while old calls go in, and comes back after the last one.
        QPointer<QObject> lookupBox;
        bool lookupWasOn = false;
        QDateTime nextPing;
        // The start of the last record the host holds now (stored, or found held), and whether a record failed to go
        // in: the last call the link asks from then stays before it for the rest of the list.
        QDateTime lastHeld;
        bool failed = false;
    };
    std::optional<Replay> m_replay;
    // The start (to the second) of the last record of the list so far, and the server's devices of the records of
    // that second, by direction and parties.
    QDateTime m_replaySecond;
    QHash<QString, QSet<QString>> m_replayedInSecond;
    bool m_replayLater = false;

    mutable LocGuru m_loc;
    LinkTimings m_timings;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    std::function<qint64()> m_turnClock;
    QEventLoop* m_waitLoop = nullptr;
    std::function<bool()> m_waitDone;
    // A refusal or socket error shows a box only in an attempt the user asked for (the host ends the link before it:
    // a start, or the first one), once; the attempts of the host's reconnect timer, and a link lost, only log.
    bool m_boxAllowed = true;
    bool m_boxShown = false;
    // The last socket error of the attempt (the old control's number), 0 for none.
    int m_socketError = 0;
    // The socket's own words for its last error.
    QString m_socketErrorText;
    // The server greeted this link and the login went out.
    bool m_loginSent = false;
    // The server refused this PC's password and no login has succeeded since: the server may hold the next one.
    bool m_wrongPasswordSent = false;
    // Bytes came since the ping timer's last tick; when the last ping went (m_turnClock); a ping went at the last tick
    // and nothing answered it yet.
    bool m_receivedSincePing = false;
    qint64 m_lastPingMs = 0;
    bool m_pingUnanswered = false;
    // The unanswered ping went at a tick of the ping timer, not between two; a tick runs.
    bool m_pingAtTick = false;
    bool m_inPingTick = false;
    // A ping waits until the link has taken what the system holds: since when (m_turnClock), the bytes taken since,
    // and whether bytes came since the last close check.
    bool m_catchingUp = false;
    qint64 m_catchUpSinceMs = 0;
    qint64 m_caughtUpBytes = 0;
    bool m_arrivedSinceCheck = false;
    // The login's wait: whether it runs, whether an attempt runs at all (from Connect until the link is up or failed),
    // when it began and when the
    // last bytes came (m_turnClock), the bytes taken since it began, the bytes of the answer so far (only these count
    // for its rate: other messages are no answer), whether a whole answer has come and waits to be handled, whether
    // the answer was too long to be taken, and whether the answer was given up.
    bool m_inLoginWait = false;
    bool m_answerInBackground = false;
    qint64 m_loginWaitSinceMs = 0;
    qint64 m_lastArrivalMs = 0;
    qint64 m_loginWaitBytes = 0;
    qint64 m_answerBytes = 0;
    bool m_answerArrived = false;
    bool m_answerDropped = false;
    bool m_answerTooSlow = false;
    // The calls kept of an answer that was too long to take.
    qsizetype m_droppedAnswerCalls = 0;
    QString m_loginAt;
    QTimer* m_answerWatch = nullptr;
    // Where the attempt under way is: its socket connecting (and the ticks it has taken), or its login waiting for the
    // answer: the login's usual wait, a login the server holds, an answer that goes on arriving.
    enum class Attempt
    {
        None,
        Socket,
        Login
    };
    enum class LoginStage
    {
        First,
        Held,
        Answer
    };
    Attempt m_attempt = Attempt::None;
    LoginStage m_loginStage = LoginStage::First;
    int m_socketTicks = 0;
    // Lines of each kind of logOften in the running while, and the ones not logged.
    int m_oftenLogged[2] = {};
    qint64 m_oftenUnlogged[2] = {};
    QTimer* m_oftenTimer = nullptr;
};

// A link that keeps receiving pings at the first tick after the longest gap, and a ping waits at most kCatchUpMs for
// the link to catch up: well before the server drops a client that has not pinged.
static_assert(Connection::kLongestPingGapMs + LinkTimings{}.pingIntervalMs + Connection::kCatchUpMs + 10000 <=
                  CallServer::kPingTimeoutSeconds * 1000,
              "a link that is behind still pings before the server gives it up");
static_assert(LinkTimings{}.heldLoginPasses * LinkTimings{}.heldLoginPassMs > WrongPasswords::kMaxDelayMs,
              "the link waits for a login the server holds as long as the server may hold it");

} // namespace ClxConnectionTapiServer
