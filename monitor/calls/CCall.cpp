#include "monitor/calls/CCall.h"

#include "callwindows/frmNotification.h"
#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/CallRecordHost.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/calls/DataRoutines.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/devices/TapiDeviceNames.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValues.h"
#include "platform/db/Transaction.h"

#include <QTimer>

namespace {

const QString kTable = QStringLiteral("Calls");

db::Connection& openCallsConnection()
{
    if (!gCallsConn || !gCallsConn->isOpen())
        throw db::DbError(QStringLiteral("Operation is not allowed when the object is closed."), 3704);
    return *gCallsConn;
}

// Cuts a text to the defined size of its column, so an over-long value never makes a save fail.
QString cutToColumn(db::Connection& conn, const QString& column, const QString& value)
{
    const int size = conn.definedSize(kTable, column);
    if (size < 0 || value.size() <= size)
        return value;
    qsizetype keep = size;
    if (keep > 0 && value.at(keep - 1).isHighSurrogate())
        --keep;
    return value.left(keep);
}

QVariant requiredValue(const db::Recordset& rs, const QString& column)
{
    const QVariant v = rs.value(column);
    if (v.isNull())
        throw db::DbError(QStringLiteral("Invalid use of Null (%1)").arg(column), 94);
    return v;
}

QString textValue(const db::Recordset& rs, const QString& column)
{
    const QVariant v = rs.value(column);
    return v.isNull() ? QString() : v.toString();
}

// How long a save waits for another writer of the calls database: briefly for the first failure, not
// at all while an outage is known. Whatever fails is tried again in the background.
constexpr int kSaveWaitMs = 50;
// What the connection waits for everyone else, as it was opened.
constexpr int kOtherWaitMs = 5000;

class ShortBusyWait
{
public:
    ShortBusyWait(db::Connection& conn, int milliseconds) : m_conn(conn) { set(milliseconds); }
    ~ShortBusyWait() { set(kOtherWaitMs); }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    void set(int milliseconds)
    {
        try {
            m_conn.applyBusyTimeout(milliseconds);
        } catch (const db::DbError&) {
            // The save itself says what is wrong with the connection.
        }
    }
    db::Connection& m_conn;
};

} // namespace

CCall::CCall(QObject* parent) : QObject(parent) {}

void CCall::AnswerCall()
{
    m_answered = true;
    m_isConnected = true;
    SaveCall();
}

QString CCall::CallerID() const
{
    return m_callerID.trimmed();
}

void CCall::setCallerID(const QString& value)
{
    m_callerID = value.trimmed();
}

QString CCall::CalledID() const
{
    return m_calledID.trimmed();
}

void CCall::setCalledID(const QString& value)
{
    m_calledID = value.trimmed();
}

void CCall::HideNotification()
{
    // Forgotten before the popup closes: its fade-out lets other handlers run, and one of them may
    // show the call again.
    const QPointer<QWidget> popup = frmNotification;
    frmNotification = nullptr;
    m_showing = false;
    if (popup)
        popup->close();
}

void CCall::ShowCall(const QString& CallerID, const QString& CalledID, const QString& firstName,
                     const QString& lastName, const QString& sExtra, const QString& pathToPic,
                     const QString& strActions, QObject* oContact)
{
    PictureFilename = pathToPic;
    m_showing = true;
    auto* popup = new ::frmNotification();
    frmNotification = popup;
    popup->ShowCall(
        NotificationCall{CallerID, CalledID, firstName, lastName, sExtra, pathToPic, strActions, oContact, CallerGUID});
}

void CCall::RemoveNotificationAction(const QString& caption, const QString& shownInstead)
{
    if (auto* popup = qobject_cast<::frmNotification*>(frmNotification.data()))
        popup->RemoveAction(caption, shownInstead);
}

void CCall::SaveCall()
{
    CallRecordHost& host = CallRecordHost::current();
    CallSaveRetry& retry = CallSaveRetry::instance();
    if (!m_stored && !m_rowStart.isValid())
        m_rowStart = callclock::now();
    if (endsNow() && !m_rowEnd.isValid())
        m_rowEnd = callclock::now();
    if (const QString line = CallsDatabase::reopenIfFileGone(); !line.isEmpty())
        basFuncs::LogToFile(QStringLiteral("[") + CallID + QStringLiteral("] ") + line);
    // The row went with a file that was removed: the call is written anew, dated when it came.
    if (m_stored && m_storedGeneration != CallsDatabase::fileGeneration()) {
        m_stored = false;
        m_saveFailed = true;
    }
    try {
        db::Connection& conn = openCallsConnection();
        // The road saves a call again once its parties are settled, and mostly they are as first saved: a
        // row that would be written as it stands needs no statement, no transaction and no sync.
        std::optional<QVariantList> texts;
        if (m_stored && !m_saveFailed && !endsNow() && !m_savedTexts.isEmpty()) {
            texts = rowTexts(conn);
            if (*texts == m_savedTexts)
                return;
        }
        const ShortBusyWait wait(conn, retry.inOutage() ? 0 : kSaveWaitMs);
        // The row's sync runs beside the rest of the call's handling, which waits for it before anyone outside
        // the program hears of the call (CallsDatabase::waitUntilCallsAreOnDisk).
        const db::LaterSync later(conn);
        if (host.addToCallHistTicked() && !saveRow(std::move(texts))) {
            retry.saved(*this);
            return;
        }
    } catch (const db::DbError& error) {
        saveFailed(error);
        return;
    }
    const bool late = m_saveFailed;
    m_saveFailed = false;
    m_storedGeneration = CallsDatabase::fileGeneration();
    if (late)
        basFuncs::LogToFile(QStringLiteral("[") + CallID + QStringLiteral("] Call stored after a delay: ") +
                            QString::number(DBCallID));
    // The entry's share of the call goes later, never under the caller.
    retry.saved(*this);
    host.refreshVisibleCallHistory();
}

void CCall::saveFailed(const db::DbError& failure)
{
    CallSaveRetry& retry = CallSaveRetry::instance();
    const bool firstForCall = !m_saveFailed;
    m_saveFailed = true;
    retry.add(*this);
    const ErrInfo error = monitormsg::errInfo(failure);
    // Shown once the call road has gone on: the call is told to the clients and shown first, and the box's own
    // loop never runs inside the road.
    const CallSaveRetry::Cause cause = failure.diskFull() ? CallSaveRetry::Cause::DiskFull
                                       : failure.held()   ? CallSaveRetry::Cause::Held
                                                          : CallSaveRetry::Cause::Other;
    switch (retry.failed(cause)) {
    case CallSaveRetry::Report::Error:
        QTimer::singleShot(0, &retry, [error] { monitormsg::RaiseError(QString(), error, true); });
        return;
    case CallSaveRetry::Report::DiskFull: {
        const QString said = CallSaveRetry::diskFullText(CallsDatabase::folder());
        basFuncs::LogToFile(QStringLiteral("[") + CallID + QStringLiteral("] ") + said.simplified());
        QTimer::singleShot(0, &retry, [said] { monitormsg::RaiseWarning(said); });
        return;
    }
    case CallSaveRetry::Report::Held: {
        const QString said = CallSaveRetry::heldText(CallsDatabase::file());
        basFuncs::LogToFile(QStringLiteral("[") + CallID + QStringLiteral("] ") + said.simplified());
        QTimer::singleShot(0, &retry, [said] { monitormsg::RaiseWarning(said); });
        return;
    }
    case CallSaveRetry::Report::None:
        break;
    }
    if (firstForCall)
        basFuncs::LogToFile(QStringLiteral("[") + CallID + QStringLiteral("] Call not stored yet, trying again: ") +
                            (failure.diskFull() ? QStringLiteral("the disk is full")
                             : failure.held()   ? QStringLiteral("another program holds the calls database")
                                                : error.description));
}

QVariantList CCall::rowTexts(db::Connection& conn)
{
    // A caller name "0" stands for no name, here too.
    if (CallerName == QLatin1String("0"))
        CallerName.clear();
    return QVariantList{
        cutToColumn(conn, "CallerID", CallerID()),
        cutToColumn(conn, "CallerName", CallerName),
        cutToColumn(conn, "CallerGUID", CallerGUID),
        cutToColumn(conn, "CallerExtra", CallerExtra),
        cutToColumn(conn, "CalledID", CalledID()),
        cutToColumn(conn, "CalledName", CalledName),
        cutToColumn(conn, "CalledGUID", CalledGUID),
        cutToColumn(conn, "CalledExtra", CalledExtra),
        db::toDbBool(m_answered),
        db::toDbBool(!Outgoing),
    };
}

bool CCall::saveRow(std::optional<QVariantList> known)
{
    db::Connection& conn = openCallsConnection();
    CallRecordHost& host = CallRecordHost::current();
    const auto textsNow = [&] { return known ? std::move(*known) : rowTexts(conn); };

    if (!m_stored) {
        // The key and the row are taken in one transaction, so two writers cannot take the same key, and
        // the record counts as stored only once the row is really there.
        db::Transaction transaction(conn);
        const qint32 id = basDataFuncs::GetNextID(kTable, QStringLiteral("CallID"), 1);
        const QString device = !ReporterDevice.isEmpty() ? ReporterDevice
                               : lDeviceID >= 1000       ? host.connectionPluginName(lDeviceID - 1000)
                                                         : host.Telwick1().getDeviceName(lDeviceID);
        QVariantList values = {id, db::toDbBool(true), device};
        const QVariantList texts = textsNow();
        values += texts;
        const QString columns = QStringLiteral("CallID, \"New\", CalledDevice, CallerID, CallerName, CallerGUID, "
                                               "CallerExtra, CalledID, CalledName, CalledGUID, CalledExtra, Answered, "
                                               "Incoming");
        if (m_saveFailed && m_rowStart.isValid()) {
            // Written late: dated when the call came, not when the database let us write.
            conn.executeCommand(QStringLiteral("INSERT INTO Calls (") + columns +
                                    QStringLiteral(", CallDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                values << db::toDbDate(m_rowStart));
        } else {
            conn.executeCommand(QStringLiteral("INSERT INTO Calls (") + columns +
                                    QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                values);
        }
        const db::Recordset row = conn.execute(QStringLiteral("SELECT CallDate FROM Calls WHERE CallID=?"), {id});
        const QDateTime created = row.eof() ? callclock::now() : db::fromDbDate(row.value(0));
        QDateTime end;
        if (endsNow()) {
            end = m_rowEnd.isValid() ? m_rowEnd : callclock::now();
            conn.executeCommand(QStringLiteral("UPDATE Calls SET CallEnd=?, CallDuration=? WHERE CallID=?"),
                                {db::toDbDate(end), db::daysBetween(created, end), id});
        }
        transaction.commit();
        m_savedTexts = texts;
        DBCallID = id;
        CallStart = created;
        if (end.isValid())
            CallEnd = end;
        m_stored = true;
        return true;
    }

    const db::Recordset row =
        conn.execute(QStringLiteral("SELECT CallDate, CallEnd FROM Calls WHERE CallID=?"), {DBCallID});
    if (row.eof()) {
        m_savedTexts.clear();
        basFuncs::LogToFile(QStringLiteral("Saved call not found: ") + QString::number(DBCallID));
        return false;
    }
    const QVariantList texts = textsNow();
    QVariantList values = texts;
    QString sql = QStringLiteral("UPDATE Calls SET CallerID=?, CallerName=?, CallerGUID=?, CallerExtra=?, "
                                 "CalledID=?, CalledName=?, CalledGUID=?, CalledExtra=?, Answered=?, Incoming=?");
    const QVariant rowEnd = row.value(QStringLiteral("CallEnd"));
    QDateTime end;
    if (endsNow() && (rowEnd.isNull() || rowEnd.toString().trimmed().isEmpty())) {
        end = m_rowEnd.isValid() ? m_rowEnd : callclock::now();
        sql += QStringLiteral(", CallEnd=?, CallDuration=?");
        values << db::toDbDate(end) << db::daysBetween(db::fromDbDate(row.value(QStringLiteral("CallDate"))), end);
    }
    sql += QStringLiteral(" WHERE CallID=?");
    values << DBCallID;
    conn.executeCommand(sql, values);
    m_savedTexts = texts;
    if (end.isValid())
        CallEnd = end;
    m_stored = true;
    return true;
}

int CCall::SaveParties()
{
    if (!m_stored || DBCallID == 0)
        return 0;
    // Whatever this writes, the next SaveCall writes the row whole again.
    m_savedTexts.clear();
    try {
        db::Connection& conn = openCallsConnection();
        const qint64 changed = conn.executeCommand(
            QStringLiteral("UPDATE Calls SET CallerID=?, CallerName=?, CallerGUID=?, CallerExtra=?, CalledID=?, "
                           "CalledName=?, CalledGUID=?, CalledExtra=? WHERE CallID=?"),
            {cutToColumn(conn, "CallerID", CallerID()), cutToColumn(conn, "CallerName", CallerName),
             cutToColumn(conn, "CallerGUID", CallerGUID), cutToColumn(conn, "CallerExtra", CallerExtra),
             cutToColumn(conn, "CalledID", CalledID()), cutToColumn(conn, "CalledName", CalledName),
             cutToColumn(conn, "CalledGUID", CalledGUID), cutToColumn(conn, "CalledExtra", CalledExtra), DBCallID});
        if (changed == 0) {
            basFuncs::LogToFile(QStringLiteral("Saved call not found: ") + QString::number(DBCallID));
            return 0;
        }
    } catch (const db::DbError& error) {
        monitormsg::RaiseError(QString(), monitormsg::errInfo(error), true);
        return -1;
    }
    CallRecordHost::current().refreshVisibleCallHistory();
    return 1;
}

bool CCall::LoadCall(qint32 dbID)
{
    db::Connection& conn = openCallsConnection();
    const db::Recordset rs = conn.execute(QStringLiteral("SELECT * FROM Calls WHERE CallID=?"), {dbID});
    if (rs.eof())
        return false;

    // Everything is read before anything is set, so a row that cannot be read leaves the record as it was.
    const QString device = textValue(rs, QStringLiteral("CalledDevice"));
    const bool answered = db::fromDbBool(requiredValue(rs, QStringLiteral("Answered")));
    const bool incoming = db::fromDbBool(requiredValue(rs, QStringLiteral("Incoming")));
    const QDateTime callDate = db::fromDbDate(requiredValue(rs, QStringLiteral("CallDate")));
    if (!callDate.isValid())
        throw db::DbError(QStringLiteral("Type mismatch (CallDate)"), 13);
    const QDateTime callEnd = db::fromDbDate(rs.value(QStringLiteral("CallEnd")));
    const qint32 deviceId = CallRecordHost::current().Telwick1().getDeviceIdFromName(device);

    DBCallID = dbID;
    lDeviceID = deviceId;
    setCallerID(textValue(rs, QStringLiteral("CallerID")));
    CallerName = textValue(rs, QStringLiteral("CallerName"));
    CallerGUID = textValue(rs, QStringLiteral("CallerGUID"));
    CallerExtra = textValue(rs, QStringLiteral("CallerExtra"));
    setCalledID(textValue(rs, QStringLiteral("CalledID")));
    CalledName = textValue(rs, QStringLiteral("CalledName"));
    CalledGUID = textValue(rs, QStringLiteral("CalledGUID"));
    CalledExtra = textValue(rs, QStringLiteral("CalledExtra"));
    m_answered = answered;
    Outgoing = !incoming;
    CallStart = callDate;
    if (callEnd.isValid())
        CallEnd = callEnd;
    m_savedTexts.clear();
    m_stored = true;
    return true;
}
