// The receiving half of the server link: the server's messages turned into calls for the host.
#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/db/DbValues.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/OutgoingDeviceEntry.h"
#include "pluginhost/ProtocolDates.h"
#include "plugins/serverlink/Connection.h"
#include "plugins/serverlink/ServerMessageDecoder.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

using namespace basCalindoServerConnection;

namespace ClxConnectionTapiServer {

namespace {

constexpr int kLoggedLength = 256;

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
    handleWaiting();
}

void Connection::readArrived()
{
    const frmMessageWindow* w = frmMessageWindow::loaded();
    while (w && m_pending.size() < kWaitingMessages && w->wsConnection->bytesAvailable() > 0)
        take(w->wsConnection->read(kReadChunk));
}

void Connection::takeRest()
{
    if (const frmMessageWindow* w = frmMessageWindow::loaded())
        take(w->wsConnection->readAll());
}

void Connection::take(const QByteArray& bytes)
{
    const MessageReader::Result result = m_reader.append(bytes);
    if (result.overflow)
        log(T(QStringLiteral("Calindo Server sent a message longer than %s bytes; it was dropped"),
              {QString::number(kMessageLimit)}));
    m_pending += result.messages;
}

void Connection::handleWaiting()
{
    readArrived();
    // Handling may let events run (a box's loop): a message arriving meanwhile waits for the handling
    // that is running, which goes on with it in order, so one message's handling never runs inside
    // another's.
    if (m_handling > 0)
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
    const qint64 turnStart = m_turnClock();
    for (int n = 0; n < kMessagesPerTurn && !m_pending.isEmpty() && (n == 0 || m_turnClock() - turnStart < kTurnMs);
         ++n) {
        {
            const Handling handling(self);
            handleMessage(m_pending.takeFirst());
        }
        if (!self)
            return;
        readArrived();
    }
    if (!m_pending.isEmpty())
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
    for (qsizetype i = 0; self && i + 1 < pieces.size(); ++i)
        if (!pieces[i].isEmpty())
            handleMessage(ProtocolMessage::parse(pieces[i]));
}

void Connection::handleMessage(const ProtocolMessage& message)
{
    if (basFuncs::logFlags().log) {
        QString shown = message.text();
        if (shown.size() > kLoggedLength)
            shown = shown.left(kLoggedLength) + QStringLiteral("...");
        log(T(QStringLiteral("Received: %s"), {shown}));
    }
    const QString& word = message.word();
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
        else if (word == QLatin1String("wrongpass"))
            refused(T(QStringLiteral("The Calindo server rejected the password")));
        else if (word == QLatin1String("wrongprotocol"))
            refused(T(QStringLiteral("Wrong protocol version (Client: %s vs. Server: %s).{\\r}Please make sure that "
                                     "the server and the client have the same version of Calindo installed."),
                      {basCalindo::GetRegSetting(QString(), QStringLiteral("InstalledVersion"), QString()).toString(),
                       message.field(1)}));
        else if (word == QLatin1String("maxreached"))
            refused(T(QStringLiteral("The maximum number of clients has reached.{\\r}Please try again later.")));
        else if (word == QLatin1String("outgoingdevices"))
            outgoingDevices(message);
        else if (word == QLatin1String("timeout"))
            serverTimeout();
        else
            log(T(QStringLiteral("Calindo Server sent an unknown command: %s"), {word}));
    } catch (const std::exception& e) {
        // What the host or its database failed at; the server's own data never gets here.
        basFuncs::RaiseError(QString(), errInfo(e), true);
    }
}

void Connection::login()
{
    QString acceptedNumbers;
    if (QObject* host = hostForm())
        if (QObject* box = latebind::getObject(host, QStringLiteral("txtAcceptedNumber")))
            acceptedNumbers = latebind::get(box, QStringLiteral("Text")).toString();
    const QString password = basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Password"), QString(), true,
                                                       basCalindo::MissingScrambled::ReadsDefault)
                                 .toString();
    QString lastCall = basCalindo::GetRegSetting(QString(), QStringLiteral("LastCall"), QString()).toString();
    if (lastCall.isEmpty())
        lastCall = protocol::serverDate(m_now());
    const QString version =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstalledVersion"), QString()).toString();
    SendData(QStringLiteral("listen"), {acceptedNumbers, password, QHostInfo::localHostName(), lastCall, version});
}

void Connection::accepted(const ProtocolMessage& message)
{
    bConnected = true;
    m_boxShown = false;
    wake();
    const QString list = message.field(1);
    if (!list.isEmpty()) {
        QObject* host = hostForm();
        gCallsConn = host ? latebind::getObject(host, QStringLiteral("objDataConn")) : nullptr;
        // Only a list with at least one ended record is replayed.
        const QList<QStringList> records = serverlink::replayRecords(list);
        if (!records.isEmpty()) {
            QPointer<Connection> self(this);
            replay(records);
            if (!self)
                return;
        }
    }
    log(T(QStringLiteral("Connected to %s"),
          {basCalindo::GetRegSetting(kSettingsSection, QStringLiteral("Server"), QString()).toString()}));
}

void Connection::replay(const QList<QStringList>& records)
{
    // The host's reverse lookup is off while old calls go in, and comes back whatever happens.
    QPointer<QObject> box;
    if (QObject* host = hostForm())
        box = latebind::getObject(host, QStringLiteral("cbReverseLookup"));
    const bool wasOn = box && latebind::get(box, QStringLiteral("Value")).toInt() == 1;
    if (wasOn)
        latebind::set(box, QStringLiteral("Value"), 0);
    struct Restore
    {
        QPointer<QObject>& box;
        bool wasOn;
        ~Restore()
        {
            if (wasOn && box) {
                try {
                    latebind::set(box, QStringLiteral("Value"), 1);
                } catch (const std::exception&) {
                    // The box went away with its window.
                }
            }
        }
    } restore{box, wasOn};

    // Storing many calls keeps the host busy for longer than the server waits for a ping: without one
    // meanwhile the server drops the link halfway, and the calls it had not sent yet are lost (the host's
    // last call has moved on). So the replay pings the server itself, at the ping timer's pace.
    QDateTime nextPing = m_now().addMSecs(m_timings.pingIntervalMs);
    QPointer<Connection> self(this);
    for (const QStringList& record : records) {
        if (!self)
            return;
        try {
            replayRecord(record);
        } catch (const std::exception& e) {
            if (self)
                log(T(QStringLiteral("Unable to store old call: %s"), {describe(e)}));
        }
        if (self && m_now() >= nextPing) {
            SendPing();
            // Written now: the event loop that would write it does not run until the replay is over.
            if (frmMessageWindow* w = frmMessageWindow::loaded())
                w->wsConnection->flush();
            nextPing = m_now().addMSecs(m_timings.pingIntervalMs);
        }
    }
}

void Connection::replayRecord(const QStringList& record)
{
    QString problem;
    const std::optional<serverlink::ReplayRow> row = serverlink::replayRow(record, &problem);
    if (!row) {
        log(T(QStringLiteral("Skipped an old call that cannot be read (%s): %s"),
              {problem, record.join(QLatin1Char('|'))}));
        return;
    }
    QObject* conn = gCallsConn;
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
    QVariantList values{
        db::toDbDate(row->callDate),
        row->callEnd ? db::toDbDate(*row->callEnd) : QVariant(),
        row->callEnd ? QVariant(db::daysBetween(row->callDate, *row->callEnd)) : QVariant(),
        cut(QStringLiteral("CalledDevice"), row->calledDevice),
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
    // comes again: a call the host holds already (same start, direction and parties) is not stored twice.
    const QVariantList held =
        latebind::call(conn, QStringLiteral("Execute"),
                       QVariantList{QStringLiteral("SELECT CallID FROM Calls WHERE CallDate=? AND ") +
                                        (row->incoming ? QStringLiteral("Incoming<>0") : QStringLiteral("Incoming=0")) +
                                        QStringLiteral(" AND COALESCE(CallerID, '')=? AND COALESCE(CalledID, '')=? "
                                                       "LIMIT 1"),
                                    QVariantList{db::toDbDate(row->callDate), callerId, calledId}})
            .toList();
    if (!held.isEmpty()) {
        log(QStringLiteral("[%1] ").arg(held.first().toMap().value(QStringLiteral("CallID")).toString()) +
            T(QStringLiteral("Old call already stored: on %s, %s (%s) called %s (%s)"),
              {basFuncs::GeneralDate(row->callDate), callerId, callerName, calledId, calledName}));
        return;
    }

    // The next key and the row in one transaction, so no other writer takes the same key.
    qint32 callId = 1;
    latebind::call(conn, QStringLiteral("BeginTrans"));
    try {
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
        latebind::call(
            conn, QStringLiteral("Execute"),
            QVariantList{QStringLiteral("INSERT INTO Calls (CallID, CallDate, CallEnd, CallDuration, "
                                        "CalledDevice, Incoming, Answered, CallerID, CallerName, CallerGUID, "
                                        "CallerExtra, CalledID, CalledName, CalledGUID, CalledExtra, \"New\") "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         values});
        latebind::call(conn, QStringLiteral("CommitTrans"));
    } catch (...) {
        try {
            latebind::call(conn, QStringLiteral("RollbackTrans"));
        } catch (const std::exception&) {
            // The first error is the one to report.
        }
        throw;
    }

    QPointer<Connection> self(this);
    if (QObject* host = hostForm()) {
        QVariantList args{row->incoming ? callerId : calledId, callId};
        latebind::call(host,
                       row->incoming ? QStringLiteral("IncomingCallHandling") : QStringLiteral("OutgoingCallHandling"),
                       args);
    }
    if (!self)
        return;
    // The host notes the time it handled the call, now, as its last call, and the server replays from there at
    // the next login: a replay broken off here would lose every call not sent yet. The old call's own time keeps
    // them coming (the server replays in the order of time); the call stored here comes again and is found held.
    basCalindo::SaveRegSetting(QString(), QStringLiteral("LastCall"), protocol::serverDate(row->callDate));
    log(QStringLiteral("[%1] ").arg(callId) +
        T(QStringLiteral("Received old call: on %s, %s (%s) called %s (%s)"),
          {basFuncs::GeneralDate(row->callDate), callerId, callerName, calledId, calledName}));
}

void Connection::incomingCall(const ProtocolMessage& message)
{
    const std::optional<qint32> id = serverlink::leadingInt32(message.field(1));
    if (!id) {
        log(T(QStringLiteral("Calindo Server sent a call with an invalid identifier: %s"), {message.field(1)}));
        return;
    }
    sCallerExtra = message.field(7);
    const QString picture = pictureFile(message, protocol::kIncomingPictureExtensionField);
    bCanReject = basFuncs::TextToBoolean(message.field(6));
    if (objEvents)
        objEvents->RaiseIncomingCall(kProgId, *id, message.field(2), message.field(5), QString(), picture,
                                     message.field(3), message.field(4));
}

void Connection::outgoingCall(const ProtocolMessage& message)
{
    const std::optional<qint32> id = serverlink::leadingInt32(message.field(1));
    if (!id) {
        log(T(QStringLiteral("Calindo Server sent a call with an invalid identifier: %s"), {message.field(1)}));
        return;
    }
    sCallerExtra = message.field(7);
    const QString picture = pictureFile(message, protocol::kOutgoingPictureExtensionField);
    if (objEvents)
        objEvents->RaiseOutgoingCall(kProgId, *id, message.field(2), message.field(3), QString(), message.field(4),
                                     message.field(5), QString(), picture);
}

void Connection::callState(const ProtocolMessage& message, bool answered)
{
    const std::optional<qint32> id = serverlink::leadingInt32(message.field(1));
    if (!id) {
        log(T(QStringLiteral("Calindo Server sent a call with an invalid identifier: %s"), {message.field(1)}));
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
        log(T(QStringLiteral("Calindo Server sent a picture with an invalid extension: %s"), {picture.extension}));
        return QString();
    case serverlink::Picture::BadEncoding:
        log(T(QStringLiteral("Calindo Server sent a picture that cannot be decoded")));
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
    for (OutgoingDeviceEntry entry : OutgoingDeviceEntry::parseList(message.field(1)))
        objOutgoingDevices->Add(entry.id, entry.name);
    m_devicesRequested = false;
    bDevicesReceived = true;
    wake();
}

void Connection::refused(const QString& text)
{
    QPointer<Connection> self(this);
    if (m_boxShown)
        log(text);
    else
        showOnce(text);
    if (self)
        CancelConnectionInit();
}

void Connection::serverTimeout()
{
    log(T(QStringLiteral("Calindo Server kicked me (timeout)")));
    Disconnect();
    raiseDisconnected();
}

QString Connection::ParseServerDate(const QString& sText, bool bWithTime)
{
    const std::optional<QDateTime> when = serverlink::parseServerDateTime(sText, bWithTime);
    return when ? basFuncs::GeneralDate(*when) : QString();
}

} // namespace ClxConnectionTapiServer
