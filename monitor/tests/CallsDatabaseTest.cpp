/*
 * Tests how CallsDatabase opens the shared gCallsConn and which connection string it uses. It
 * tries the stored CallsConnection setting first and falls back to the default data.mdb in the
 * install folder, reporting what failed. The menu command can replace the stored string, keep it,
 * or reopen the previous one. Failures are checked through the reports that the CallsDbTest
 * fixture collects. A gCallsConn state of 1 follows each successful open, and 0 follows the case
 * where nothing opens.
 */
#include "monitor/calls/CallsDatabase.h"

#include "common/Settings.h"
#include "monitor/tests/CallsTestSupport.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/db/Connection.h"

#include <QFileInfo>

namespace {

// data.mdb without CallDuration: the probe must refuse it.
const char* kWithoutDuration = R"(
CREATE TABLE Calls (CallID INTEGER PRIMARY KEY, CallerID TEXT, CallerName TEXT, CallerGUID TEXT,
    CallerExtra TEXT, CalledID TEXT, CalledName TEXT, CalledGUID TEXT, CalledExtra TEXT, CalledDevice TEXT,
    Answered INTEGER, Incoming INTEGER, New INTEGER, CallDate TEXT, CallEnd TEXT);
)";

class CallsDatabaseTest : public CallsDbTest
{
protected:
    void SetUp() override
    {
        CallsDbTest::SetUp();
        // The base SetUp already opened gCallsConn on data.mdb. Dropping it and creating it again
        // means every open seen below is made by CallsDatabase itself.
        CallsDatabase::releaseConnection();
        CallsDatabase::createConnection();
    }

    QString dataSource() const { return gCallsConn->database().databaseName(); }
    QString stored() const { return basCalindo::GetRegSetting("Options", "CallsConnection", "<none>").toString(); }

    // The absolute path is compared with databaseName, so these checks do not depend on how the
    // folder was spelled.
    QString defaultDb() const { return QFileInfo(home.dataDir() + "data.mdb").absoluteFilePath(); }
};

TEST_F(CallsDatabaseTest, DefaultStringIsBuiltFromInstallDir)
{
    // Unlike jet() in the fixture, the default string ends with Mode=Share Deny None.
    EXPECT_EQ(CallsDatabase::defaultConnectionString(),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() +
                  "data.mdb;Persist Security Info=False;Mode=Share Deny None");
}

TEST_F(CallsDatabaseTest, EmptySettingOpensTheDefaultAndLeavesTheSettingAlone)
{
    CallsDatabase calls;
    calls.openAtStart();
    EXPECT_EQ(gCallsConn->state(), 1);
    EXPECT_EQ(dataSource(), defaultDb());
    EXPECT_EQ(stored(), "<none>");
    EXPECT_TRUE(reports.isEmpty());

    QString empty;
    // OpenCallsDatabase takes the string by reference and fills in the default when it is given
    // empty.
    EXPECT_TRUE(calls.OpenCallsDatabase(empty));
    EXPECT_EQ(empty, CallsDatabase::defaultConnectionString());
}

TEST_F(CallsDatabaseTest, OpenedDatabaseHasItsLogRoomWrittenAhead)
{
    CallsDatabase calls;
    calls.openAtStart();
    // In SQLite's WAL layout the file header is 32 bytes and each frame is a 24-byte header plus
    // one page. For a 4096-byte page this check needs at least 32 + 1000 × 4120 = 4,120,032 bytes.
    const qint64 pageSize = gCallsConn->execute("PRAGMA page_size").value(0).toLongLong();
    // Each call's commit then overwrites the log in place until the next checkpoint.
    EXPECT_GE(QFileInfo(defaultDb() + "-wal").size(), 32 + 1000 * (pageSize + 24));
}

TEST_F(CallsDatabaseTest, StoredDatabaseLackingAColumnFallsBackToTheDefault)
{
    // This schema lacks CallDuration, so the probe of the stored database must fail.
    const QString broken = jet(makeDatabase("old.mdb", kWithoutDuration));
    basCalindo::SaveRegSetting("Options", "CallsConnection", broken);
    CallsDatabase calls;
    calls.openAtStart();
    // Exactly one report is expected: empty context, an error naming the missing column, and the
    // restart hint. The default then opens, but the broken stored string is kept.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().context.isEmpty());
    ASSERT_TRUE(reports.first().err);
    EXPECT_TRUE(reports.first().err->description.contains("CallDuration"));
    EXPECT_TRUE(reports.first().restartHint);
    EXPECT_EQ(gCallsConn->state(), 1);
    EXPECT_EQ(dataSource(), defaultDb());
    EXPECT_EQ(stored(), broken);
}

TEST_F(CallsDatabaseTest, NothingOpensAtStart)
{
    struct Case
    {
        QString storedValue;
        QString message;
        int reports;
    };
    const Case cases[] = {
        {"", "Unable to open standard-database ", 1},
        {jet("/nowhere/x.mdb"), "Unable to open database ", 2},
    };
    // With data.mdb gone the default fails as well. An empty setting tries only the default and
    // gives one report; a bad stored path fails first and then the default, giving two. Both cases
    // throw with the default string in the message.
    QFile::remove(home.dataDir() + "data.mdb");
    for (const Case& c : cases) {
        reports.clear();
        basCalindo::SaveRegSetting("Options", "CallsConnection", c.storedValue);
        CallsDatabase calls;
        try {
            calls.openAtStart();
            ADD_FAILURE() << "no error";
        } catch (const ErrInfo& e) {
            EXPECT_EQ(e.description, c.message + CallsDatabase::defaultConnectionString());
        }
        EXPECT_EQ(reports.size(), c.reports);
        EXPECT_EQ(gCallsConn->state(), 0);
    }
}

TEST_F(CallsDatabaseTest, MenuCancelledOrUnchangedStoresNothing)
{
    // The chooser hands back the string it was offered, so nothing has changed and nothing is
    // stored.
    CallsDatabase calls([](const QString& given) { return given; });
    calls.openAtStart();
    calls.mnuSetCallDB_Click();
    EXPECT_EQ(gCallsConn->state(), 1);
    EXPECT_EQ(stored(), "<none>");

    // An empty choice counts as cancelled. This object never opens anything, so state 1 is the
    // connection the first object left in the global.
    CallsDatabase nothingChosen([](const QString&) { return QString(); });
    nothingChosen.mnuSetCallDB_Click();
    EXPECT_EQ(gCallsConn->state(), 1);
    EXPECT_EQ(stored(), "<none>");
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CallsDatabaseTest, MenuStoresANewStringThatOpens)
{
    const QString other = jet(makeDatabase("other.mdb"));
    QString offered;
    CallsDatabase calls([&](const QString& given) {
        offered = given;
        return other;
    });
    calls.openAtStart();
    calls.mnuSetCallDB_Click();
    // The chooser is offered the string currently in use, which is the default because nothing was
    // stored.
    EXPECT_EQ(offered, CallsDatabase::defaultConnectionString());
    EXPECT_EQ(dataSource(), QFileInfo(home.dataDir() + "other.mdb").absoluteFilePath());
    EXPECT_EQ(stored(), other);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(CallsDatabaseTest, MenuWithAStringThatFailsReopensThePreviousAndNeverShowsThePassword)
{
    const QString previous = jet(makeDatabase("previous.mdb"));
    basCalindo::SaveRegSetting("Options", "CallsConnection", previous);
    // The password is appended so the loop below can show it appears in no report context or error
    // description.
    const QString failing = jet(home.dataDir() + "missing.mdb") + ";Password=s3cr3t";
    CallsDatabase calls([&](const QString&) { return failing; });
    calls.openAtStart();
    calls.mnuSetCallDB_Click();
    // The first report carries the failed open's error. The second is a context-only notice naming
    // the file and saying the previous database is used.
    ASSERT_EQ(reports.size(), 2);
    ASSERT_TRUE(reports.at(0).err);
    EXPECT_FALSE(reports.at(1).err);
    EXPECT_TRUE(reports.at(1).context.startsWith("Unable to open database "));
    EXPECT_TRUE(reports.at(1).context.endsWith(". Using previous set or default database."));
    EXPECT_TRUE(reports.at(1).context.contains("missing.mdb"));
    for (const ReportedError& r : reports) {
        EXPECT_FALSE(r.context.contains("s3cr3t"));
        EXPECT_FALSE(r.err && r.err->description.contains("s3cr3t"));
    }
    EXPECT_EQ(gCallsConn->state(), 1);
    EXPECT_EQ(dataSource(), QFileInfo(home.dataDir() + "previous.mdb").absoluteFilePath());
    EXPECT_EQ(stored(), previous);
}

// Outside text is cut where it comes in to the sizes the program knows; the columns it is stored in must be those.
TEST_F(CallsDatabaseTest, TheColumnsOfOutsideTextHaveTheSizesItIsCutTo)
{
    CallsDatabase calls;
    calls.openAtStart();
    const std::pair<const char*, int> columns[] = {
        {"CallerID", fieldsize::kNumber},       {"CalledID", fieldsize::kNumber},
        {"CallerName", fieldsize::kName},       {"CalledName", fieldsize::kName},
        {"CallerExtra", fieldsize::kLongText},  {"CalledExtra", fieldsize::kLongText},
        {"CalledDevice", fieldsize::kLongText},
    };
    // Each column's defined size must equal the fieldsize constant that incoming text is cut to.
    for (const auto& [column, size] : columns)
        EXPECT_EQ(gCallsConn->definedSize("Calls", column), size) << column;
}

TEST_F(CallsDatabaseTest, DataConnIsTheSameConnection)
{
    CallsDatabase calls;
    calls.openAtStart();
    const auto shared = calls.objDataConn();
    // objDataConn hands out the very object held in gCallsConn, so a row inserted through it is
    // read back through the global.
    EXPECT_EQ(shared.get(), gCallsConn.get());
    shared->executeCommand("INSERT INTO Calls (CallID, CallerID) VALUES (7, 'replayed')");
    EXPECT_EQ(gCallsConn->execute("SELECT CallerID FROM Calls WHERE CallID=7").value(0).toString(), "replayed");
}

} // namespace
