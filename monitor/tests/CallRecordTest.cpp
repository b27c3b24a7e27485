/*
 * Exercises CCall, one call's record, and how SaveCall, AnswerCall and LoadCall map it onto a row
 * of table Calls through gCallsConn. The CallsDbTest fixture gives a host, whose `ticked` gates
 * writing and whose device and plug-in tables name the called device. It also counts refreshes and
 * collects error reports, which appear only once letBoxesShow runs. The tests cover trimmed
 * numbers, key and New handling, writing the end once, skipping writes that change nothing,
 * cut-down texts, loading, and how failing or locked databases are reported.
 */
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/tests/CallsTestSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValues.h"

#include <QFile>
#include <functional>

namespace {

// An unknown id gives an empty recordset, which is at eof.
db::Recordset row(qint32 id)
{
    return gCallsConn->execute("SELECT * FROM Calls WHERE CallID=?", {id});
}

TEST(CallRecord, FreshRecordIsEmptyAndNumbersAreTrimmed)
{
    CCall call;
    EXPECT_FALSE(call.Outgoing);
    EXPECT_FALSE(call.Answered());
    EXPECT_FALSE(call.IsConnected());
    EXPECT_FALSE(call.Showing());
    EXPECT_EQ(call.DBCallID, 0);
    EXPECT_FALSE(call.isStored());

    // The setters strip spaces and tabs at both ends.
    for (const QString& number :
         {QStringLiteral("  0301234 "), QStringLiteral("\t0301234"), QStringLiteral("0301234")}) {
        call.setCallerID(number);
        call.setCalledID(number);
        EXPECT_EQ(call.CallerID(), "0301234");
        EXPECT_EQ(call.CalledID(), "0301234");
    }
    // The members are reachable by name, as the late-bound callers use them.
    call.setProperty("CallerName", "Ann");
    // Setting by name goes through the same trimming setter, so " 42 " reads back as "42".
    call.setProperty("CallerID", " 42 ");
    EXPECT_EQ(call.CallerName, "Ann");
    EXPECT_EQ(call.property("CallerID").toString(), "42");
}

class CallRecordDb : public CallsDbTest
{
};

TEST_F(CallRecordDb, UntickedHistoryWritesNothingButStillRefreshes)
{
    // With history unticked, SaveCall writes no row and takes no key, but still refreshes the host
    // once.
    host.ticked = false;
    CCall call;
    call.setCallerID("0301234");
    call.SaveCall();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(call.DBCallID, 0);
    EXPECT_FALSE(call.isStored());
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CallRecordDb, FirstSaveCreatesTheRowLaterSavesKeepKeyNewAndDevice)
{
    struct Case
    {
        qint32 deviceId;
        QString expectedDevice;
    };
    host.devices = {{0, "ISDN line 1"}, {3, "Analog"}};
    host.plugins = {{1, "Fritz!Box"}, {2, "SIP"}};
    // Ids under 1000 name a device. 1002 is plug-in 2, so it gives "SIP". Unknown ids 7 and 1009
    // give an empty name.
    const Case cases[] = {{0, "ISDN line 1"}, {3, "Analog"}, {1002, "SIP"}, {7, ""}, {1009, ""}};
    // Keys start at 1 and grow by one per inserted row, across all cases.
    qint32 expectedKey = 0;
    for (const Case& c : cases) {
        CCall call;
        call.lDeviceID = c.deviceId;
        call.setCallerID(" 0301234 ");
        call.CalledName = "Office";
        call.SaveCall();
        ++expectedKey;
        ASSERT_TRUE(call.isStored());
        EXPECT_EQ(call.DBCallID, expectedKey);
        db::Recordset r = row(call.DBCallID);
        ASSERT_FALSE(r.eof());
        EXPECT_TRUE(db::fromDbBool(r.value("New")));
        EXPECT_TRUE(r.isNull("CallEnd"));
        EXPECT_TRUE(r.isNull("CallDuration"));
        EXPECT_EQ(r.value("CalledDevice").toString(), c.expectedDevice);
        EXPECT_EQ(r.value("CallerID").toString(), "0301234");
        EXPECT_TRUE(db::fromDbBool(r.value("Incoming")));
        EXPECT_EQ(call.CallStart, db::fromDbDate(r.value("CallDate")));

        // Nothing in the program clears New; a later save must not set it again, nor move key or device.
        gCallsConn->executeCommand("UPDATE Calls SET \"New\"=0 WHERE CallID=?", {call.DBCallID});
        // The device changes after the first save, yet CalledDevice must keep the name from the
        // insert.
        call.lDeviceID = 3;
        call.Outgoing = true;
        call.CallerName = "Bob";
        call.SaveCall();
        r = row(call.DBCallID);
        EXPECT_FALSE(db::fromDbBool(r.value("New")));
        EXPECT_EQ(r.value("CalledDevice").toString(), c.expectedDevice);
        EXPECT_EQ(r.value("CallerName").toString(), "Bob");
        EXPECT_FALSE(db::fromDbBool(r.value("Incoming")));
        EXPECT_EQ(rowCount(), expectedKey);
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CallRecordDb, AnsweredCallGetsItsEndOnceUnansweredNever)
{
    // An hour ahead, so the end written is after the start and the duration is positive.
    const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
    CCall answered;
    answered.SaveCall();
    answered.AnswerCall();
    EXPECT_TRUE(row(answered.DBCallID).isNull("CallEnd")); // still connected
    answered.setIsConnected(false);
    {
        // The save that sees the call no longer connected takes its end from this clock.
        callclock::Override clock([&] { return later; });
        answered.SaveCall();
    }
    db::Recordset r = row(answered.DBCallID);
    const QVariant end = r.value("CallEnd");
    const double duration = r.value("CallDuration").toDouble();
    // The stored end drops milliseconds: `later` less its msec part.
    EXPECT_EQ(db::fromDbDate(end), later.addMSecs(-later.time().msec()));
    EXPECT_GT(duration, 0.0);
    EXPECT_EQ(answered.CallEnd, later);
    {
        // Ten minutes later, a second save must leave the end and the duration as first written.
        callclock::Override clock([&] { return later.addSecs(600); });
        answered.SaveCall();
    }
    r = row(answered.DBCallID);
    EXPECT_EQ(r.value("CallEnd"), end);
    EXPECT_DOUBLE_EQ(r.value("CallDuration").toDouble(), duration);

    // A call never answered gets no end and no duration, in the row or in the record.
    CCall unanswered;
    unanswered.SaveCall();
    unanswered.setIsConnected(false);
    unanswered.SaveCall();
    r = row(unanswered.DBCallID);
    EXPECT_TRUE(r.isNull("CallEnd"));
    EXPECT_TRUE(r.isNull("CallDuration"));
    EXPECT_FALSE(unanswered.CallEnd.isValid());
}

// A save that would write the row as it stands runs no statement; whatever changes what it writes, and
// whatever after which the row's content is no longer known, makes the next save write the whole row. A mark
// left in the row after the change tells which: only a save that writes the row takes it away.
TEST_F(CallRecordDb, SaveWritesTheRowOnlyWhenItWouldChange)
{
    struct Case
    {
        const char* name;
        std::function<void(CCall&)> change;
        bool writes;
    };
    const Case cases[] = {
        {"nothing changed", [](CCall&) {}, false},
        {"name zero, stored as no name", [](CCall& c) { c.CallerName = "0"; }, false},
        {"caller name", [](CCall& c) { c.CallerName = "Bob"; }, true},
        {"called number", [](CCall& c) { c.setCalledID("5552"); }, true},
        {"direction", [](CCall& c) { c.Outgoing = true; }, true},
        {"answered and ended",
         [](CCall& c) {
             c.AnswerCall();
             c.setIsConnected(false);
         },
         true},
        {"parties saved", [](CCall& c) { c.SaveParties(); }, true},
        {"loaded again", [](CCall& c) { c.LoadCall(c.DBCallID); }, true},
    };
    for (const Case& c : cases) {
        CCall call;
        call.setCallerID("0301234");
        call.CalledName = "Office";
        call.SaveCall();
        ASSERT_TRUE(call.isStored()) << c.name;
        c.change(call);
        gCallsConn->executeCommand("UPDATE Calls SET CalledExtra='mark' WHERE CallID=?", {call.DBCallID});
        // Taken before the save: a write refreshes the host, a skipped save does not.
        const int refreshes = host.refreshes;
        call.SaveCall();
        const db::Recordset r = row(call.DBCallID);
        // Any write sets CalledExtra from the record, which replaces the mark.
        EXPECT_EQ(r.value("CalledExtra").toString() != "mark", c.writes) << c.name;
        EXPECT_EQ(host.refreshes > refreshes, c.writes) << c.name;
        EXPECT_EQ(r.value("CallerName").toString(), call.CallerName) << c.name;
        EXPECT_EQ(r.value("CalledID").toString(), call.CalledID()) << c.name;
        EXPECT_EQ(db::fromDbBool(r.value("Incoming")), !call.Outgoing) << c.name;
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CallRecordDb, AnswerCallOnANeverStoredCallCreatesItsRow)
{
    CCall call;
    // AnswerCall saves by itself, so a call never saved gets its row here, answered and without an
    // end.
    call.AnswerCall();
    ASSERT_TRUE(call.isStored());
    db::Recordset r = row(call.DBCallID);
    ASSERT_FALSE(r.eof());
    EXPECT_TRUE(db::fromDbBool(r.value("Answered")));
    EXPECT_TRUE(r.isNull("CallEnd"));
}

TEST_F(CallRecordDb, NamesZeroAndOverlongTexts)
{
    // The column's size bounds what the row keeps of a name.
    const int nameSize = gCallsConn->definedSize("Calls", "CallerName");
    ASSERT_GT(nameSize, 0);
    const QString longName = QString(nameSize + 20, 'x');
    struct Case
    {
        QString name;
        QString stored;
        QString kept;
    };
    const Case cases[] = {
        {"0", "", ""},
        {longName, longName.left(nameSize), longName},
        {"00", "00", "00"},
    };
    for (const Case& c : cases) {
        CCall call;
        call.CallerName = c.name;
        call.CalledExtra = QString(1000, 'e');
        call.SaveCall();
        ASSERT_TRUE(call.isStored()) << c.name.toStdString();
        db::Recordset r = row(call.DBCallID);
        EXPECT_EQ(r.value("CallerName").toString(), c.stored);
        EXPECT_EQ(call.CallerName, c.kept);
        // A 1000-character CalledExtra is cut to its column's size.
        EXPECT_EQ(r.value("CalledExtra").toString().size(), gCallsConn->definedSize("Calls", "CalledExtra"));
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CallRecordDb, LoadCallFillsTheRecordOrLeavesItAlone)
{
    host.devices = {{2, "ISDN line 1"}};
    host.plugins = {{1, "Fritz!Box"}};
    CCall stored;
    stored.lDeviceID = 2;
    stored.setCallerID("030111");
    stored.CallerName = "Ann";
    stored.CallerGUID = "{G}";
    stored.CallerExtra = "ACME";
    stored.setCalledID("4711");
    stored.CalledName = "Office";
    stored.Outgoing = true;
    // No SaveCall is needed: AnswerCall writes the row.
    stored.AnswerCall();
    CCall fromPlugin;
    fromPlugin.lDeviceID = 1001;
    // 1001 is a plug-in device; loading its row gives -1 as the device below.
    fromPlugin.SaveCall();

    CCall loaded;
    loaded.CallID = "77";
    // CallID and PictureFilename are not taken from the row, so the load must leave them as set
    // here.
    loaded.PictureFilename = "/tmp/pic.jpg";
    ASSERT_TRUE(loaded.LoadCall(stored.DBCallID));
    EXPECT_TRUE(loaded.isStored());
    EXPECT_EQ(loaded.DBCallID, stored.DBCallID);
    EXPECT_EQ(loaded.lDeviceID, 2);
    EXPECT_EQ(loaded.CallerID(), "030111");
    EXPECT_EQ(loaded.CallerName, "Ann");
    EXPECT_EQ(loaded.CallerGUID, "{G}");
    EXPECT_EQ(loaded.CallerExtra, "ACME");
    EXPECT_EQ(loaded.CalledID(), "4711");
    EXPECT_EQ(loaded.CalledName, "Office");
    EXPECT_TRUE(loaded.Answered());
    EXPECT_TRUE(loaded.Outgoing);
    EXPECT_FALSE(loaded.IsConnected());
    EXPECT_EQ(loaded.CallStart, stored.CallStart);
    // The call was still connected when saved, so no end was stored.
    EXPECT_FALSE(loaded.CallEnd.isValid());
    EXPECT_EQ(loaded.CallID, "77");
    EXPECT_EQ(loaded.PictureFilename, "/tmp/pic.jpg");

    CCall plugin;
    ASSERT_TRUE(plugin.LoadCall(fromPlugin.DBCallID));
    EXPECT_EQ(plugin.lDeviceID, -1);

    CCall untouched;
    untouched.CallerName = "keep";
    untouched.lDeviceID = 5;
    // A missing row makes LoadCall return false and leaves every field untouched.
    EXPECT_FALSE(untouched.LoadCall(9999));
    EXPECT_EQ(untouched.CallerName, "keep");
    EXPECT_EQ(untouched.lDeviceID, 5);
    EXPECT_EQ(untouched.DBCallID, 0);
    EXPECT_FALSE(untouched.isStored());
}

TEST_F(CallRecordDb, FailedInsertDoesNotCountAsStoredAndIsTriedAgain)
{
    gCallsConn->executeCommand("CREATE TABLE FailSwitch (failing INTEGER)");
    gCallsConn->executeCommand("INSERT INTO FailSwitch VALUES (1)");
    // The trigger aborts any insert while FailSwitch holds 1, which turns the insert into a
    // failing write.
    gCallsConn->executeCommand("CREATE TRIGGER FailInsert BEFORE INSERT ON Calls "
                               "WHEN (SELECT failing FROM FailSwitch) = 1 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    CCall call;
    call.setCallerID("030111");
    call.SaveCall();
    // The error box is deferred; it shows only once letBoxesShow lets it.
    EXPECT_TRUE(reports.isEmpty());
    letBoxesShow();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().context.isEmpty());
    ASSERT_TRUE(reports.first().err);
    EXPECT_TRUE(reports.first().err->description.contains("disk full"));
    EXPECT_TRUE(reports.first().restartHint);
    EXPECT_FALSE(call.isStored());
    EXPECT_EQ(call.DBCallID, 0);
    // The failed insert leaves no open transaction behind, so the next save can start its own.
    EXPECT_FALSE(gCallsConn->inTransaction());

    // With the switch off, the retry inserts and takes key 1, since the failed insert used none.
    gCallsConn->executeCommand("UPDATE FailSwitch SET failing=0");
    call.SaveCall();
    EXPECT_TRUE(call.isStored());
    EXPECT_EQ(call.DBCallID, 1);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(row(1).value("CallerID").toString(), "030111");
}

TEST_F(CallRecordDb, KeyAndRowAreTakenWhileNoOtherWriterCanWrite)
{
    // Another writer of the same file (the server-link plug-in, another program) holds a transaction:
    // the save does not take a key that the other may be taking; it fails and is tried again later.
    const QString cs = gCallsConn->connectionString();
    // With no busy timeout on the reopened connection, a file locked by another writer makes the
    // save fail at once instead of waiting.
    gCallsConn->setBusyTimeout(0);
    gCallsConn->open(cs);
    auto other = db::Connection::create();
    other->open(cs);
    other->beginTransaction();
    // This uncommitted insert takes key 1 and holds the write lock.
    other->executeCommand("INSERT INTO Calls (CallID, CallerID) VALUES (1, 'replayed')");

    CCall call;
    call.SaveCall();
    letBoxesShow();
    EXPECT_EQ(reports.size(), 1);
    EXPECT_FALSE(call.isStored());

    other->commitTransaction();
    call.SaveCall();
    EXPECT_TRUE(call.isStored());
    // After the commit, the retry takes key 2, past the other writer's row.
    EXPECT_EQ(call.DBCallID, 2);
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(CallRecordDb, SavedRowThatWentAwayIsLoggedAndNothingElseHappens)
{
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    basFuncs::LoadLogFlags();
    CCall call;
    call.SaveCall();
    const int refreshes = host.refreshes;
    // The row is deleted behind the call's back.
    gCallsConn->executeCommand("DELETE FROM Calls");
    call.CallerName = "Ann";
    call.SaveCall();
    EXPECT_TRUE(call.isStored());
    // The missing row is only logged: no report, no refresh, and no row is made again.
    EXPECT_EQ(host.refreshes, refreshes);
    EXPECT_EQ(rowCount(), 0);
    QFile log(basFuncs::LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Saved call not found: 1"));
    basCalindo::SaveRegSetting(QString(), "Log", "0");
    basFuncs::LoadLogFlags();
}

TEST_F(CallRecordDb, ClosedDatabaseIsReportedNotThrown)
{
    gCallsConn->close();
    CCall call;
    call.SaveCall();
    letBoxesShow();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().restartHint);
    EXPECT_FALSE(call.isStored());
    EXPECT_EQ(host.refreshes, 0);
    // SaveCall turns the closed connection into a report with a restart hint, while LoadCall lets
    // the DbError escape.
    EXPECT_THROW(call.LoadCall(1), db::DbError);
}

} // namespace
