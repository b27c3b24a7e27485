/*
 * Gives each test a fresh home holding a calls database built from the shared schema script, opens
 * a connection to it and hands that connection to the fake main window. The host builds
 * FakeCallRecord objects on demand; each reads and writes one row of table Calls by CallID and
 * bumps the fixture's shared save counter. Tests seed rows with addCall or addCalls, which share
 * lastId so that ids never collide. A record must load successfully before it saves, because it
 * only learns its row id in LoadCall.
 */
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/paths/Paths.h"
#include "testsupport/FakeCallWindowsHost.h"
#include "testsupport/TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <gtest/gtest.h>

// A call record as the windows reach it by name: the row's parties, loaded from and saved to table Calls.
class FakeCallRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString CallerID MEMBER CallerID)
    Q_PROPERTY(QString CalledID MEMBER CalledID)
    Q_PROPERTY(QString CallerGUID MEMBER CallerGUID)
    Q_PROPERTY(QString CallerName MEMBER CallerName)
    Q_PROPERTY(QString CallerExtra MEMBER CallerExtra)
    Q_PROPERTY(QString CalledGUID MEMBER CalledGUID)
    Q_PROPERTY(QString CalledName MEMBER CalledName)
    Q_PROPERTY(QString CalledExtra MEMBER CalledExtra)

public:
    FakeCallRecord(std::shared_ptr<db::Connection> conn, int* saves, QObject* parent)
        : QObject(parent), m_conn(std::move(conn)), m_saves(saves)
    {
    }
    QString CallerID, CalledID, CallerGUID, CallerName, CallerExtra, CalledGUID, CalledName, CalledExtra;

    // When no row matches, returns false and leaves both the fields and the row id unchanged, so a
    // later save still targets the previously loaded row.
    Q_INVOKABLE bool LoadCall(qint32 id)
    {
        const db::Recordset rs = m_conn->execute("SELECT * FROM Calls WHERE CallID=?", {id});
        if (rs.eof())
            return false;
        m_id = id;
        const auto t = [&rs](const char* f) { return rs.value(QLatin1String(f)).toString(); };
        CallerID = t("CallerID"), CalledID = t("CalledID"), CallerGUID = t("CallerGUID"), CallerName = t("CallerName");
        CallerExtra = t("CallerExtra"), CalledGUID = t("CalledGUID"), CalledName = t("CalledName");
        CalledExtra = t("CalledExtra");
        return true;
    }
    // Counts every attempt, including ones that update nothing. Returns 1 when at least one row
    // changed and 0 otherwise; before any successful load the id is 0, so the save matches only
    // CallID 0.
    Q_INVOKABLE int SaveParties()
    {
        ++*m_saves;
        return int(m_conn->executeCommand("UPDATE Calls SET CallerID=?, CallerName=?, CallerGUID=?, CallerExtra=?, "
                                          "CalledID=?, CalledName=?, CalledGUID=?, CalledExtra=? WHERE CallID=?",
                                          {CallerID, CallerName, CallerGUID, CallerExtra, CalledID, CalledName,
                                           CalledGUID, CalledExtra, m_id}) > 0
                       ? 1
                       : 0);
    }

private:
    std::shared_ptr<db::Connection> m_conn;
    int* m_saves;
    qint32 m_id = 0;
};

// A fresh home with an empty calls database that the fake main window hands out.
class CallsFixture : public ::testing::Test
{
protected:
    CallsFixture()
    {
        QFile schema(paths::shareDir() + "/schema/data.sql");
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly));
        const QString file = home.dataDir() + "data.mdb";
        QString error;
        EXPECT_TRUE(db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll()), &error))
            << error.toStdString();
        host.calls = db::Connection::create();
        host.calls->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
        // Each record shares the fixture's connection and save counter; the parent passed in owns
        // it.
        host.makeCallRecord = [this](QObject* parent) { return new FakeCallRecord(host.calls, &saves, parent); };
        // Every message box answers Yes unless a test changes the answer.
        boxes.answer(msgbox::vbYes);
    }

    struct Call
    {
        QString callerId, callerName, calledId, calledName;
        // Same default as call(), so a Call built either way has the same date.
        QDateTime date = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        bool incoming = true;
        bool answered = false;
        QString callerExtra, calledExtra, callerGuid, calledGuid;
        // An invalid QVariant here is bound as a database null.
        QVariant end;
        QVariant duration;
    };

    static Call call(const QString& callerId, const QString& callerName, const QString& calledId = {},
                     const QString& calledName = {}, const QDateTime& date = QDateTime(QDate(2026, 3, 5), QTime(10, 0)),
                     bool incoming = true, bool answered = false)
    {
        Call c;
        c.callerId = callerId;
        c.callerName = callerName;
        c.calledId = calledId;
        c.calledName = calledName;
        c.date = date;
        c.incoming = incoming;
        c.answered = answered;
        return c;
    }

    qint32 addCall(const Call& c)
    {
        // Ids continue from any earlier addCalls, so rows never clash.
        const qint32 id = ++lastId;
        // The date is stored as ISO text, and empty GUIDs are stored as null rather than as empty
        // strings.
        host.calls->executeCommand(
            "INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledName, CallDate, Incoming, Answered, "
            "CallerExtra, CalledExtra, CallerGUID, CalledGUID, CallEnd, CallDuration) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, c.callerId, c.callerName, c.calledId, c.calledName, c.date.toString(Qt::ISODate), c.incoming ? 1 : 0,
             c.answered ? 1 : 0, c.callerExtra, c.calledExtra,
             c.callerGuid.isEmpty() ? QVariant() : QVariant(c.callerGuid),
             c.calledGuid.isEmpty() ? QVariant() : QVariant(c.calledGuid), c.end, c.duration});
        return id;
    }

    // n calls one minute apart, the newest last, over `days` days.
    void addCalls(int n, int days = 1)
    {
        // Row i gets id lastId+i, caller number 0301 followed by i as six digits, and answered set
        // to i%2. Its date is 08:00 on Jan 1, plus i%days days, plus i minutes. For example, with
        // n=3 and days=2, row 1 falls on Jan 2 at 08:01 and row 2 on Jan 1 at 08:02. With days=1,
        // every row falls on Jan 1.
        host.calls->executeCommand(
            "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ?) "
            "INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CallDate, Incoming, Answered) "
            "SELECT ? + i, printf('0301%06d', i), 'Name ' || i, '4711', "
            "strftime('%Y-%m-%dT%H:%M:%S', '2026-01-01 08:00:00', '+' || (i % ?) || ' days', '+' || i || ' minutes'), "
            "1, i % 2 FROM c",
            {n, lastId, days});
        // Moves lastId past the inserted block so a later addCall continues after it.
        lastId += n;
    }

    TempHome home;
    FakeCallWindowsHost host;
    MsgBoxSeam boxes;
    int saves = 0;
    qint32 lastId = 0;
};
