// The receiving half of the server link: the server's messages turned into calls for the host.
#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/db/DbValues.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/OutgoingDeviceEntry.h"
#include "pluginhost/ProtocolDates.h"
#include "pluginhost/TrafficLog.h"
#include "plugins/serverlink/Connection.h"
#include "plugins/serverlink/ServerMessageDecoder.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <poll.h>

using namespace basCalindoServerConnection;

namespace ClxConnectionTapiServer {

namespace {

constexpr int kLoggedLength = 256;
// A single value of the server's in a log line.
constexpr int kLoggedFieldLength = 64;

ErrInfo errInfo(const std::exception& e)
{
    if (const auto* com = dynamic_cast<const ComError*>(&e))
        return ErrInfo{com->description(), static_cast<int>(com->number()), com->source(), 0};
    return ErrInfo{QString::fromLocal8Bit(e.what()), 0, QString(), 0};
}

QString describe(const std::exception& e)
{
    return errInfo(e).description;
}

} // namespace

void Connection::OnSocketData(qint64)
{
    m_receivedSincePing = true;
    m_arrivedSinceCheck = true;
    handleWaiting();
}

void Connection::readArrived()
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w)
        return;
    // A ping that waits takes everything, unless a box holds the handling: see kLongestPingGapMs.
    while ((m_serverClosed || (m_catchingUp && m_handling == 0) || m_pending.size() < kWaitingMessages) &&
           w->wsConnection->bytesAvailable() > 0)
        take(w->wsConnection->read(kReadChunk));
    if (w->wsConnection->bytesAvailable() >= frmMessageWindow::kReadBufferSize)
        watchForClose();
}

void Connection::watchForClose()
{
    if (!m_closeCheck->isActive())
        m_closeCheck->start();
}

void Connection::checkServerClosed()
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    if (!w || !w->isConnected()) {
        m_closeCheck->stop();
        return;
    }
    if (m_catchingUp && !m_serverClosed) {
        catchUp();
        return;
    }
    if (!m_serverClosed) {
        // A socket with room in its buffer reads on by itself and sees the close.
        if (w->wsConnection->bytesAvailable() < frmMessageWindow::kReadBufferSize) {
            if (m_handling == 0)
                m_closeCheck->stop();
            return;
        }
        // The system marks the server's close as soon as it holds all that came before it, read or not.
        if ((pollSocket(POLLRDHUP) & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
            return;
        m_serverClosed = true;
    }
    // Each tick takes what the socket holds, until it has read up to the close and reports it: a handling that began
    // at the socket's report of new bytes holds its further reports.
    handleWaiting();
}

void Connection::takeRest()
{
    if (const frmMessageWindow* w = frmMessageWindow::loaded())
        take(w->wsConnection->readAll());
}

void Connection::take(const QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        m_receivedSincePing = true;
        if (m_catchingUp)
            m_caughtUpBytes += bytes.size();
        if (m_inLoginWait) {
            m_lastArrivalMs = m_turnClock();
            m_loginWaitBytes += bytes.size();
        }
    }
    const bool answerBefore = m_inLoginWait && answerInProgress();
    const MessageReader::Result result = m_reader.append(bytes);
    if (result.overflow)
        logOften(Often::Unreadable,
                 T(QStringLiteral("Calindo Server sent a message longer than %s bytes; it was dropped"),
                   {QString::number(kMessageLimit)}));
    if (m_inLoginWait && !bConnected) {
        // Only the answer's own bytes count for its rate: messages of other kinds are no answer, however many come.
        for (const ProtocolMessage& message : result.messages)
            m_answerArrived = m_answerArrived || isLoginAnswer(message.word());
        if (result.overflow && ((answerBefore && !answerInProgress()) || isAnswerHead(result.droppedHead))) {
            m_answerDropped = true;
            // Given up at the bound, but the calls that came whole before it are kept, so that the next try asks only
            // for the rest.
            m_droppedAnswerCalls += keepCallsOf(result.droppedHead);
        }
        m_answerBytes = answerInProgress() ? m_reader.pending() : 0;
    }
    m_pending += result.messages;
}

void Connection::handleWaiting()
{
    readArrived();
    // A missed-call list on its way into the host goes first; the messages after it wait.
    if (m_replay)
        return;
    // Handling may let events run (a box's loop): a message arriving meanwhile waits for the handling
    // that is running, which goes on with it in order, so one message's handling never runs inside
    // another's. Only a login under way is not held: the server expects its greeting and answer taken in time.
    if (m_handling > 0 && m_attempt != Attempt::Login)
        return;
    QPointer<Connection> self(this);
    struct Handling
    {
        QPointer<Connection>& self;
        explicit Handling(QPointer<Connection>& s) : self(s) { ++self->m_handling; }
        ~Handling()
        {
            if (self)
                --self->m_handling;
        }
    };
    // A handling may let events run (a box) for as long as the user takes.
    if (!m_pending.isEmpty())
        watchForClose();
    const qint64 turnStart = m_turnClock();
    for (int n = 0;
         n < kMessagesPerTurn && !m_pending.isEmpty() && !m_replay && (n == 0 || m_turnClock() - turnStart < kTurnMs);
         ++n) {
        {
            const Handling handling(self);
            handleMessage(m_pending.takeFirst());
        }
        if (!self)
            return;
        readArrived();
    }
    if (!m_pending.isEmpty() && !m_replay)
        handleLater();
}

void Connection::handleLater()
{
    if (m_handleLater)
        return;
    m_handleLater = true;
    QTimer::singleShot(0, this, [this] {
        m_handleLater = false;
        handleWaiting();
    });
}

void Connection::HandleServerMessage(const QString& text)
{
    const QStringList pieces = (text + QChar(0)).split(QChar(0));
    QPointer<Connection> self(this);
    for (qsizetype i = 0; self && i + 1 < pieces.size(); ++i) {
        if (pieces[i].isEmpty())
            continue;
        // Behind a missed-call list that is still going in, in order.
        if (m_replay)
            m_pending << ProtocolMessage::parse(pieces[i]);
        else
            handleMessage(ProtocolMessage::parse(pieces[i]));
    }
}

void Connection::handleMessage(const ProtocolMessage& message)
{
    const QString& word = message.word();
    // An unknown message, or a call without a readable identifier, has a line of its own that says what it was, and a
    // flood of them is summed up there: its trace goes with that line, the first few in a while.
    static const QStringList known{"connect",    "accepted",        "wrongpass", "wrongprotocol",
                                   "maxreached", "outgoingdevices", "timeout"};
    static const QStringList calls{"incomingcall", "outgoingcall", "disconnect", "answered"};
    if (basFuncs::logFlags().log) {
        const bool isCall = calls.contains(word);
        const bool usable = known.contains(word) || (isCall && serverlink::leadingInt32(message.field(1)));
        if (usable || oftenRoom(isCall ? Often::Unreadable : Often::Unknown))
            log(T(QStringLiteral("Received: %s"), {serverlink::shownMessage(message, kLoggedLength)}));
    }
    try {
        if (word == QLatin1String("connect"))
            login();
        else if (word == QLatin1String("accepted"))
            accepted(message);
        else if (word == QLatin1String("incomingcall"))
            incomingCall(message);
        else if (word == QLatin1String("outgoingcall"))
            outgoingCall(message);
        else if (word == QLatin1String("disconnect"))
            callState(message, false);
        else if (word == QLatin1String("answered"))
            callState(message, true);
        else if (word == QLatin1String("wrongpass")) {
            m_wrongPasswordSent = true;
            refused(T(QStringLiteral("The Calindo server rejected the password.{\\r}Enter the server's password in the "
                                     "settings of Calindo Server-Connection (main window, Connection page).")),
                    T(QStringLiteral("wrong password: enter it on the Connection page (Calindo Server-Connection's "
                                     "settings)")),
                    basFuncs::ReportSign::Warning);
        } else if (word == QLatin1String("wrongprotocol"))
            // The server's version is its own text: shown cleaned and cut, in the box and the log alike.
            refused(
                T(QStringLiteral("Wrong protocol version (Client: %s vs. Server: %s).{\\r}Please make sure that "
                                 "the server and the client have the same version of Calindo installed."),
                  {basCalindo::GetRegSetting(QString(), QStringLiteral("InstalledVersion"), QString()).toString(),
                   protocol::shownField(message.field(1), kLoggedFieldLength)}),
                T(QStringLiteral("the server runs another version of Calindo: install the same version on both PCs")));
        else if (word == QLatin1String("maxreached"))
            refused(T(QStringLiteral("The maximum number of clients has reached.{\\r}Please try again later.")),
                    T(QStringLiteral("the server takes no more clients now: press Start later")));
        else if (word == QLatin1String("outgoingdevices"))
            outgoingDevices(message);
        else if (word == QLatin1String("timeout"))
            serverTimeout();
        else
            logOften(Often::Unknown, T(QStringLiteral("Calindo Server sent an unknown command: %s"),
                                       {protocol::shownField(word, kLoggedFieldLength)}));
    } catch (const std::exception& e) {
        // What the host or its database failed at; the server's own data never gets here.
        basFuncs::RaiseError(QString(), errInfo(e), true);
    }
}

void Connection::login()
{
    // A new login's list starts again from the host's last call.
    m_replaySecond = QDateTime();
    m_replayedInSecond.clear();
    QString acceptedNumbers;
    if (QObject* host = hostForm())
        if (QObject* box = latebind::getObject(host, QStringLiteral("txtAcceptedNumber")))
            acceptedNumbers = latebind::get(box, QStringLiteral("Text")).toString();
    const QString password = basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Password"), QString(), true,
                                                       basCalindo::MissingScrambled::ReadsDefault)
                                 .toString();
    const QString lastCall = lastCallForLogin();
    const QString version =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstalledVersion"), QString()).toString();
    m_loginSent =
        SendData(QStringLiteral("listen"), {acceptedNumbers, password, QHostInfo::localHostName(), lastCall, version});
}

QString Connection::lastCallForLogin()
{
    const QString stored = basCalindo::GetRegSetting(kSettingsSection, kLastCallValue, QString()).toString();
    if (!stored.isEmpty())
        return serverlink::lastCallForLogin(stored, m_now());
    // A version that kept no last call of its own asked from the host's: the first login after it does so once, and
    // the link keeps that time as its own from then on.
    const QString taken = serverlink::lastCallForLogin(
        basCalindo::GetRegSetting(QString(), QStringLiteral("LastCall"), QString()).toString(), m_now());
    basCalindo::SaveRegSetting(kSettingsSection, kLastCallValue, taken);
    return taken;
}

void Connection::noteLastCall(const QDateTime& callDate)
{
    // A call dated ahead of the clock leaves the present: the calls until its date must still come.
    basCalindo::SaveRegSetting(kSettingsSection, kLastCallValue,
                               protocol::serverDate(serverlink::lastCallAt(callDate, m_now())));
}

void Connection::accepted(const ProtocolMessage& message)
{
    const bool wasUp = std::exchange(bConnected, true);
    // An answer taken in the background: the link is up now, and pings from here on.
    if (m_answerInBackground) {
        endLoginWait();
        startPinging();
    }
    m_boxShown = false;
    m_wrongPasswordSent = false;
    wake();
    // The link is up now, not when the socket connected: until the server accepts, the host says it connects.
    if (!wasUp && objEvents)
        objEvents->RaiseConnected(kProgId);
    const QString list = message.field(1);
    if (!list.isEmpty()) {
        QObject* host = hostForm();
        gCallsConn = host ? latebind::getObject(host, QStringLiteral("objDataConn")) : nullptr;
        // Only a list with at least one ended record is replayed.
        if (serverlink::hasReplayRecord(list)) {
            // "Connected to" comes with the last of them.
            startReplay(list);
            return;
        }
    }
    log(T(QStringLiteral("Connected to %s"),
          {basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Server"), QString()).toString()}));
}

void Connection::startReplay(const QString& list, bool partial)
{
    Replay replay;
    replay.partial = partial;
    replay.list = list;
    // The name the host gives the link, which it stores the link's live calls under.
    replay.linkName = basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Name"), QString()).toString();
    if (QObject* host = hostForm())
        replay.lookupBox = latebind::getObject(host, QStringLiteral("cbReverseLookup"));
    replay.lookupWasOn = replay.lookupBox && latebind::get(replay.lookupBox, QStringLiteral("Value")).toInt() == 1;
    if (replay.lookupWasOn) {
        latebind::set(replay.lookupBox, QStringLiteral("Value"), 0);
        // The user's choice is still on: a program ending during the list saves that, not the held box.
        replay.lookupBox->setProperty("HeldValue", 1);
    }
    // Storing many calls may take longer than the server waits for a ping; the pings go on meanwhile.
    replay.nextPing = m_now().addMSecs(m_timings.pingIntervalMs);
    m_replay = std::move(replay);
    replayLater();
}

void Connection::replayLater()
{
    if (m_replayLater)
        return;
    m_replayLater = true;
    QTimer::singleShot(0, this, [this] {
        m_replayLater = false;
        replayTurn();
    });
}

void Connection::replayTurn()
{
    if (!m_replay)
        return;
    QPointer<Connection> self(this);
    const qint64 turnStart = m_turnClock();
    if (m_replay->stored.isEmpty()) {
        storeRecords(turnStart);
    } else {
        // The host takes up the calls stored before, as many as the turn has time for.
        do {
            handOver();
            if (!self || !m_replay)
                return;
        } while (!m_replay->stored.isEmpty() && m_turnClock() - turnStart < kTurnMs);
    }
    if (m_replay->stored.isEmpty() && m_replay->next >= m_replay->list.size())
        finishReplay();
    else
        replayLater();
}

void Connection::storeRecords(qint64 turnStart, int most)
{
    Replay& replay = *m_replay;
    // This turn's records, cut off the list as they are due.
    QList<QStringList> records;
    while (records.size() < most && (records.isEmpty() || m_turnClock() - turnStart < kTurnMs)) {
        std::optional<QStringList> record = serverlink::nextReplayRecord(replay.list, replay.next);
        if (!record)
            break;
        records << std::move(*record);
    }
    QObject* conn = gCallsConn;
    // The next login asks from the last call the host holds now, never past one that failed to go in: that one comes
    // again, and the calls after it that are in are found held.
    const auto noteHeld = [&] {
        if (!replay.failed && replay.lastHeld.isValid())
            noteLastCall(replay.lastHeld);
    };
    const auto storeEach = [&] {
        for (const QStringList& record : std::as_const(records)) {
            const qsizetype had = replay.stored.size();
            const QDateTime heldBefore = replay.lastHeld;
            try {
                if (conn)
                    latebind::call(conn, QStringLiteral("BeginTrans"));
                storeRecord(conn, record);
                if (conn)
                    latebind::call(conn, QStringLiteral("CommitTrans"));
            } catch (const std::exception& e) {
                replay.stored.resize(had);
                replay.lastHeld = heldBefore;
                noteHeld();
                replay.failed = true;
                try {
                    if (conn)
                        latebind::call(conn, QStringLiteral("RollbackTrans"));
                } catch (const std::exception&) {
                    // The first error is the one that counts.
                }
                log(T(QStringLiteral("Unable to store old call: %s"), {describe(e)}));
            }
        }
        noteHeld();
    };
    if (!conn) {
        storeEach();
        return;
    }
    // One transaction, so one sync, for the turn's calls.
    const QDateTime second = m_replaySecond;
    const QHash<QString, QSet<QString>> inSecond = m_replayedInSecond;
    const QDateTime heldBefore = replay.lastHeld;
    try {
        latebind::call(conn, QStringLiteral("BeginTrans"));
        for (const QStringList& record : std::as_const(records))
            storeRecord(conn, record);
        latebind::call(conn, QStringLiteral("CommitTrans"));
        noteHeld();
        return;
    } catch (const std::exception&) {
        try {
            latebind::call(conn, QStringLiteral("RollbackTrans"));
        } catch (const std::exception&) {
            // The first error is the one that counts.
        }
    }
    // One of them failed and took the others with it: each again on its own, so only the one that fails is
    // missing (and logged).
    replay.stored.clear();
    m_replaySecond = second;
    m_replayedInSecond = inSecond;
    replay.lastHeld = heldBefore;
    storeEach();
}

void Connection::storeWaitingNow()
{
    QElapsedTimer spent;
    spent.start();
    while (m_replay && m_replay->next < m_replay->list.size() && spent.elapsed() < kEndStoreMs)
        storeRecords(m_turnClock(), kEndStoreRecords);
}

bool Connection::storeRecord(QObject* conn, const QStringList& record)
{
    QString problem;
    const std::optional<serverlink::ReplayRow> row = serverlink::replayRow(record, &problem);
    if (!row) {
        QStringList shown;
        for (const QString& field : record)
            shown << field.left(fieldsize::kLongText + 1);
        logOften(Often::Unreadable, T(QStringLiteral("Skipped an old call that cannot be read (%s): %s"),
                                      {problem, protocol::shownField(shown.join(QLatin1Char('|')), kLoggedLength)}));
        return false;
    }
    if (!conn)
        throw ComError(ComError::kObjectRequired, QStringLiteral("Object required: objDataConn"));

    // Texts are cut to their columns.
    const QString table = QStringLiteral("Calls");
    auto cut = [&](const QString& column, const std::optional<QString>& value) -> QVariant {
        if (!value)
            return QVariant();
        const int size = latebind::call(conn, QStringLiteral("DefinedSize"), QVariantList{table, column}).toInt();
        return size > 0 ? value->left(size) : *value;
    };
    const QString callerId = cut(QStringLiteral("CallerID"), row->callerId).toString();
    const QString callerName = cut(QStringLiteral("CallerName"), row->callerName).toString();
    const QString calledId = cut(QStringLiteral("CalledID"), row->calledId).toString();
    const QString calledName = cut(QStringLiteral("CalledName"), row->calledName).toString();
    // Stored under the link's name, as the host stores the server's live calls: the server's own line name would
    // make it look like a call on one of this machine's lines.
    const QVariant calledDevice = cut(QStringLiteral("CalledDevice"), m_replay->linkName);
    QVariantList values{
        db::toDbDate(row->callDate),
        row->callEnd ? db::toDbDate(*row->callEnd) : QVariant(),
        row->callEnd ? QVariant(db::daysBetween(row->callDate, *row->callEnd)) : QVariant(),
        calledDevice,
        db::toDbBool(row->incoming),
        db::toDbBool(row->answered),
        callerId,
        callerName,
        cut(QStringLiteral("CallerGUID"), row->callerGuid),
        cut(QStringLiteral("CallerExtra"), row->callerExtra),
        calledId,
        calledName,
        cut(QStringLiteral("CalledGUID"), row->calledGuid),
        cut(QStringLiteral("CalledExtra"), row->calledExtra),
        db::toDbBool(true),
    };

    // The replay starts at the second of the last call the host handled, so after every new link that call
    // comes again: a call the host holds already (same start, direction and parties) is not stored twice. The host
    // stores the server's calls under the link's name, so two calls from one number to one number in one second on
    // two of the server's devices are told apart by their number only: a call counts as held as long as the host
    // holds as many of them as the list has brought devices for them so far. An earlier version of this link stored
    // them under the server's device: a row of that device holds the call whatever the count.
    if (!m_replaySecond.isValid() || m_replaySecond != row->callDate) {
        m_replaySecond = row->callDate;
        m_replayedInSecond.clear();
    }
    const QString key =
        (row->incoming ? QStringLiteral("1|") : QStringLiteral("0|")) + callerId + QLatin1Char('|') + calledId;
    const QString serverDevice = cut(QStringLiteral("CalledDevice"), row->calledDevice).toString();
    QSet<QString>& devices = m_replayedInSecond[key];
    devices.insert(serverDevice);
    const qsizetype brought = devices.size();
    const QVariantList held =
        latebind::call(conn, QStringLiteral("Execute"),
                       QVariantList{QStringLiteral("SELECT CallID, COALESCE(CalledDevice, '')=? AS sameDevice "
                                                   "FROM Calls WHERE CallDate=? AND ") +
                                        (row->incoming ? QStringLiteral("Incoming<>0") : QStringLiteral("Incoming=0")) +
                                        QStringLiteral(" AND COALESCE(CallerID, '')=? AND COALESCE(CalledID, '')=? "
                                                       "ORDER BY sameDevice DESC, CallID"),
                                    QVariantList{serverDevice, db::toDbDate(row->callDate), callerId, calledId}})
            .toList();
    if (!held.isEmpty() &&
        (held.first().toMap().value(QStringLiteral("sameDevice")).toInt() != 0 || held.size() >= brought)) {
        log(QStringLiteral("[%1] ").arg(held.first().toMap().value(QStringLiteral("CallID")).toString()) +
            T(QStringLiteral("Old call already stored: on %s, %s (%s) called %s (%s)"),
              {basFuncs::GeneralDate(row->callDate), callerId, callerName, calledId, calledName}));
        m_replay->lastHeld = row->callDate;
        return false;
    }

    // The next key and the row in the turn's transaction, so no other writer takes the same key.
    qint32 callId = 1;
    const QVariantList rows =
        latebind::call(conn, QStringLiteral("Execute"),
                       QVariantList{QStringLiteral("SELECT MAX(CallID) + 1 AS maxid FROM Calls"), QVariantList()})
            .toList();
    if (!rows.isEmpty()) {
        const QVariant next = rows.first().toMap().value(QStringLiteral("maxid"));
        if (!next.isNull() && next.toLongLong() > 1) {
            if (next.toLongLong() > std::numeric_limits<qint32>::max())
                throw ComError(6, QStringLiteral("Overflow"));
            callId = static_cast<qint32>(next.toLongLong());
        }
    }
    values.prepend(callId);
    latebind::call(conn, QStringLiteral("Execute"),
                   QVariantList{QStringLiteral("INSERT INTO Calls (CallID, CallDate, CallEnd, CallDuration, "
                                               "CalledDevice, Incoming, Answered, CallerID, CallerName, CallerGUID, "
                                               "CallerExtra, CalledID, CalledName, CalledGUID, CalledExtra, \"New\") "
                                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                values});
    m_replay->lastHeld = row->callDate;
    m_replay->stored << StoredCall{
        callId,     row->incoming, row->callDate, callerId,
        callerName, calledId,      calledName,    row->incoming ? row->callerId : row->calledId};
    return true;
}

void Connection::handOver()
{
    const StoredCall call = m_replay->stored.takeFirst();
    QPointer<Connection> self(this);
    // The list goes in over many turns, and the box may be ticked again meanwhile: the host would then ask a
    // directory for each old call and wait for it. It stays off until the last call and comes back then.
    if (m_replay->lookupBox && latebind::get(m_replay->lookupBox, QStringLiteral("Value")).toInt() == 1) {
        latebind::set(m_replay->lookupBox, QStringLiteral("Value"), 0);
        m_replay->lookupBox->setProperty("HeldValue", 1);
        m_replay->lookupWasOn = true;
    }
    try {
        // The host's handling may let events run (a box), as a live call's does.
        ++m_handling;
        struct Handling
        {
            QPointer<Connection>& self;
            ~Handling()
            {
                if (self)
                    --self->m_handling;
            }
        } const handling{self};
        if (QObject* host = hostForm()) {
            QVariantList args{call.numberAsItCame, call.callId};
            latebind::call(
                host, call.incoming ? QStringLiteral("IncomingCallHandling") : QStringLiteral("OutgoingCallHandling"),
                args);
        }
    } catch (const std::exception& e) {
        if (self)
            log(T(QStringLiteral("Unable to store old call: %s"), {describe(e)}));
    }
    if (!self)
        return;
    log(QStringLiteral("[%1] ").arg(call.callId) +
        T(QStringLiteral("Received old call: on %s, %s (%s) called %s (%s)"),
          {basFuncs::GeneralDate(call.callDate), call.callerId, call.callerName, call.calledId, call.calledName}));
    if (m_replay && m_now() >= m_replay->nextPing) {
        // The host may be slow to take calls up; the server must hear from the link meanwhile. As the ping timer's,
        // the ping goes once the link has taken what the system holds.
        pingWhenCaughtUp();
        if (frmMessageWindow* w = frmMessageWindow::loaded())
            w->wsConnection->flush();
        if (m_replay)
            m_replay->nextPing = m_now().addMSecs(m_timings.pingIntervalMs);
    }
}

void Connection::finishReplay()
{
    const Replay replay = std::move(*m_replay);
    m_replay.reset();
    if (replay.lookupWasOn && replay.lookupBox) {
        replay.lookupBox->setProperty("HeldValue", QVariant());
        try {
            latebind::set(replay.lookupBox, QStringLiteral("Value"), 1);
        } catch (const std::exception&) {
            // The box went away with its window.
        }
    }
    if (!replay.partial)
        log(T(QStringLiteral("Connected to %s"),
              {basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Server"), QString()).toString()}));
    // The server's messages that came meanwhile.
    if (!m_pending.isEmpty())
        handleLater();
}

void Connection::incomingCall(const ProtocolMessage& message)
{
    const std::optional<qint32> id = serverlink::leadingInt32(message.field(1));
    if (!id) {
        logOften(Often::Unreadable, T(QStringLiteral("Calindo Server sent a call with an invalid identifier: %s"),
                                      {protocol::shownField(message.field(1), kLoggedFieldLength)}));
        return;
    }
    const serverlink::IncomingCall call = serverlink::incomingCall(message);
    // A call the server sends as it comes: the link holds the server's calls until now.
    noteLastCall(m_now());
    sCallerExtra = call.callerExtra;
    const QString picture = pictureFile(message, protocol::kIncomingPictureExtensionField);
    bCanReject = basFuncs::TextToBoolean(message.field(6));
    if (objEvents)
        objEvents->RaiseIncomingCall(kProgId, *id, call.callerId, call.callerName, QString(), picture, call.calledId,
                                     call.calledName);
}

void Connection::outgoingCall(const ProtocolMessage& message)
{
    const std::optional<qint32> id = serverlink::leadingInt32(message.field(1));
    if (!id) {
        logOften(Often::Unreadable, T(QStringLiteral("Calindo Server sent a call with an invalid identifier: %s"),
                                      {protocol::shownField(message.field(1), kLoggedFieldLength)}));
        return;
    }
    const serverlink::OutgoingCall call = serverlink::outgoingCall(message);
    noteLastCall(m_now());
    sCallerExtra = call.callerExtra;
    const QString picture = pictureFile(message, protocol::kOutgoingPictureExtensionField);
    if (objEvents)
        objEvents->RaiseOutgoingCall(kProgId, *id, call.callerId, call.callerName, QString(), call.calledId,
                                     call.calledName, QString(), picture);
}

void Connection::callState(const ProtocolMessage& message, bool answered)
{
    const std::optional<qint32> id = serverlink::leadingInt32(message.field(1));
    if (!id) {
        logOften(Often::Unreadable, T(QStringLiteral("Calindo Server sent a call with an invalid identifier: %s"),
                                      {protocol::shownField(message.field(1), kLoggedFieldLength)}));
        return;
    }
    if (!objEvents)
        return;
    if (answered)
        objEvents->RaiseCallAnswered(kProgId, *id);
    else
        objEvents->RaiseCallDisconnected(kProgId, *id);
}

QString Connection::pictureFile(const ProtocolMessage& message, int extensionField)
{
    const serverlink::Picture picture = serverlink::pictureOf(message, extensionField);
    switch (picture.status) {
    case serverlink::Picture::None:
        return QString();
    case serverlink::Picture::BadExtension:
        logOften(Often::Unreadable, T(QStringLiteral("Calindo Server sent a picture with an invalid extension: %s"),
                                      {protocol::shownField(picture.extension, kLoggedFieldLength)}));
        return QString();
    case serverlink::Picture::BadEncoding:
        logOften(Often::Unreadable, T(QStringLiteral("Calindo Server sent a picture that cannot be decoded")));
        return QString();
    case serverlink::Picture::Valid:
        break;
    }
    // A fresh name in the program's private temporary folder: the extension is all the server chooses.
    const QString path = m_FileSystem::GetTempFile(picture.extension);
    if (!m_FileSystem::WriteBinaryFile(path, picture.bytes)) {
        log(T(QStringLiteral("Unable to write the picture %s"), {path}));
        return QString();
    }
    return path;
}

void Connection::outgoingDevices(const ProtocolMessage& message)
{
    if (!m_devicesRequested) {
        log(T(QStringLiteral("Calindo Server sent devices that were not asked for")));
        return;
    }
    // The names go into the host's device list, its settings and the log: cleaned and cut like a device's name.
    for (OutgoingDeviceEntry entry : OutgoingDeviceEntry::parseList(message.field(1))) {
        entry.name = plaintext::outsideText(entry.name, fieldsize::kLongText);
        objOutgoingDevices->Add(entry.id, entry.name);
    }
    m_devicesRequested = false;
    bDevicesReceived = true;
    wake();
}

void Connection::refused(const QString& text, const QString& status, basFuncs::ReportSign sign)
{
    QPointer<Connection> self(this);
    // The log keeps the box's lines on one line, and so does the host's status, which goes on saying it after a box
    // that closed by itself.
    failed(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified(), status);
    showOnce(text, sign);
    if (!self)
        return;
    CancelConnectionInit();
    // A refusal that came after the attempt returned: the host hears of a lost link and tries again, as after a start
    // that was refused.
    if (m_answerInBackground) {
        endLoginWait();
        raiseDisconnected();
    }
}

void Connection::serverTimeout()
{
    log(T(QStringLiteral("Calindo Server kicked me (timeout)")));
    closeLink();
    raiseDisconnected();
}

QString Connection::ParseServerDate(const QString& sText, bool bWithTime)
{
    const std::optional<QDateTime> when = serverlink::parseServerDateTime(sText, bWithTime);
    return when ? basFuncs::GeneralDate(*when) : QString();
}

} // namespace ClxConnectionTapiServer
