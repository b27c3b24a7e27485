#include "platform/db/Connection.h"
#include "platform/db/LogSyncer.h"
#include "platform/db/SchemaScript.h"
#include "platform/db/Transaction.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace {

// What the syncs saw: how many ran, the mark the test had set when the last one began, and a failure to give.
std::atomic<int> gSyncs{0};
std::atomic<int> gMark{0};
std::atomic<int> gMarkAtLastSync{-1};
std::atomic<int> gFailWith{0};

int countingSync(int fd)
{
    gMarkAtLastSync = gMark.load();
    ++gSyncs;
    if (const int error = gFailWith.exchange(0); error != 0) {
        errno = error;
        return -1;
    }
    return ::fdatasync(fd);
}

class SyncCountingTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        gSyncs = 0;
        gMark = 0;
        gMarkAtLastSync = -1;
        gFailWith = 0;
        db::LogSyncer::setSyncFunction(&countingSync);
    }
    void TearDown() override { db::LogSyncer::setSyncFunction(nullptr); }
};

class LogSyncerTest : public SyncCountingTest
{
protected:
    void SetUp() override
    {
        SyncCountingTest::SetUp();
        path = home.dataDir() + "log";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString path;
};

// A waiter either sleeps until the sync's end or, when the sync was asked for a while ago, watches for it.
class LogSyncerWaitTest : public LogSyncerTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        LogSyncerTest::SetUp();
        db::LogSyncer::setWatchFrom(GetParam() ? 0 : std::numeric_limits<std::int64_t>::max());
    }
    void TearDown() override
    {
        db::LogSyncer::setWatchFrom(-1);
        LogSyncerTest::TearDown();
    }
};

TEST_P(LogSyncerWaitTest, EveryWaitEndsWithASyncBegunAfterTheLastRequest)
{
    db::LogSyncer syncer(path);
    ASSERT_TRUE(syncer.isOpen());
    EXPECT_EQ(syncer.wait(), 0); // nothing asked: nothing to wait for
    EXPECT_EQ(gSyncs, 0);
    // Requests come while an earlier sync runs; the one that ends the wait must have begun after the last.
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 1 + round % 3; ++i) {
            ++gMark;
            syncer.request();
        }
        ASSERT_EQ(syncer.wait(), 0);
        ASSERT_EQ(gMarkAtLastSync, gMark) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, LogSyncerWaitTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Watching" : "Sleeping");
});

TEST_F(LogSyncerTest, AFailedSyncIsReportedOnceAndTheEndWaitsForTheLastRequest)
{
    {
        db::LogSyncer syncer(path);
        gFailWith = EIO;
        syncer.request();
        EXPECT_EQ(syncer.wait(), EIO);
        EXPECT_EQ(syncer.wait(), 0);
        syncer.request();
        EXPECT_EQ(syncer.wait(), 0);
        ++gMark;
        syncer.request();
    }
    EXPECT_EQ(gMarkAtLastSync, gMark);

    db::LogSyncer missing(home.dataDir() + "not-there");
    EXPECT_FALSE(missing.isOpen());
    missing.request();
    EXPECT_EQ(missing.wait(), 0);
}

const char* kScript = "CREATE TABLE People (Id INTEGER PRIMARY KEY, Name VARCHAR(10));";

class LaterSyncTest : public SyncCountingTest
{
protected:
    void SetUp() override
    {
        SyncCountingTest::SetUp();
        file = home.dataDir() + "people.mdb";
        QString error;
        ASSERT_TRUE(db::createDatabaseFromScript(file, kScript, &error)) << error.toStdString();
        conn->open("Data Source=" + file);
    }
    int synchronous() { return conn->execute("PRAGMA synchronous").value(0).toInt(); }
    void insert(int id, const QString& name)
    {
        db::Transaction tx(*conn);
        conn->executeCommand("INSERT INTO People (Id, Name) VALUES (?, ?)", {id, name});
        tx.commit();
    }

    QString file;
    std::shared_ptr<db::Connection> conn = db::Connection::create();
};

TEST_F(LaterSyncTest, ACommitInsideHasTheLogSyncedOnceAfterIt)
{
    {
        const db::LaterSync later(*conn);
        EXPECT_EQ(synchronous(), 1);
        insert(1, "Ann");
        conn->executeCommand("UPDATE People SET Name = 'Anne' WHERE Id = 1");
    }
    EXPECT_EQ(synchronous(), 2);
    EXPECT_EQ(conn->waitUntilDurable(), 0);
    EXPECT_EQ(gSyncs, 1);
    auto reader = db::Connection::create();
    reader->open(conn->connectionString());
    EXPECT_EQ(reader->execute("SELECT Name FROM People WHERE Id = 1").value(0).toString(), "Anne");

    // A save that writes what is there already writes nothing to the log: nothing to sync.
    {
        const db::LaterSync later(*conn);
        EXPECT_EQ(conn->executeCommand("UPDATE People SET Name = 'Anne' WHERE Id = 1"), 1);
    }
    EXPECT_EQ(conn->waitUntilDurable(), 0);
    EXPECT_EQ(gSyncs, 1);

    // Commits outside one are SQLite's own to sync.
    insert(2, "Bob");
    EXPECT_EQ(conn->waitUntilDurable(), 0);
    EXPECT_EQ(gSyncs, 1);
}

TEST_F(LaterSyncTest, AFailedSyncReachesTheWaiter)
{
    gFailWith = EIO;
    {
        const db::LaterSync later(*conn);
        insert(1, "Ann");
    }
    EXPECT_EQ(conn->waitUntilDurable(), EIO);
    EXPECT_EQ(conn->waitUntilDurable(), 0);
}

// The log is still checkpointed now and then while SQLite's own commit hook is set aside.
TEST_F(LaterSyncTest, TheLogIsCheckpointedAsEver)
{
    conn->execute("PRAGMA wal_autocheckpoint=4");
    for (int id = 1; id <= 40; ++id) {
        const db::LaterSync later(*conn);
        insert(id, QStringLiteral("N%1").arg(id));
    }
    EXPECT_EQ(conn->execute("PRAGMA wal_autocheckpoint").value(0).toInt(), 4);
    // Frames in the log now: a few since the last checkpoint, not one or more for each of the 40 commits.
    const db::Recordset state = conn->execute("PRAGMA wal_checkpoint(PASSIVE)");
    EXPECT_LT(state.value(1).toInt(), 10);
    EXPECT_EQ(conn->waitUntilDurable(), 0);
    EXPECT_EQ(conn->execute("SELECT count(*) FROM People").value(0).toInt(), 40);
}

struct LeftAloneCase
{
    const char* name;
    std::function<void(db::Connection&)> before;
    int synchronous; // what the connection keeps inside
    std::function<void(db::Connection&)> after = {};
};

class LaterSyncLeftAloneTest : public LaterSyncTest, public ::testing::WithParamInterface<LeftAloneCase>
{
};

TEST_P(LaterSyncLeftAloneTest, CommitsAsEver)
{
    GetParam().before(*conn);
    {
        const db::LaterSync later(*conn);
        EXPECT_EQ(synchronous(), GetParam().synchronous);
        conn->executeCommand("INSERT INTO People (Id, Name) VALUES (1, 'Ann')");
    }
    if (GetParam().after)
        GetParam().after(*conn);
    EXPECT_EQ(synchronous(), GetParam().synchronous);
    EXPECT_EQ(conn->waitUntilDurable(), 0);
    EXPECT_EQ(gSyncs, 0);
    EXPECT_EQ(conn->execute("SELECT count(*) FROM People").value(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterSyncLeftAloneTest,
    ::testing::Values(
        LeftAloneCase{"InsideATransaction", [](db::Connection& conn) { conn.beginTransaction(); }, 2,
                      [](db::Connection& conn) { conn.commitTransaction(); }},
        LeftAloneCase{"InsideATransactionBegunByAStatement", [](db::Connection& conn) { conn.executeCommand("BEGIN"); },
                      2, [](db::Connection& conn) { conn.executeCommand("COMMIT"); }},
        LeftAloneCase{"RollbackJournal", [](db::Connection& conn) { conn.execute("PRAGMA journal_mode=DELETE"); }, 2},
        LeftAloneCase{"NoSyncAtEveryCommit", [](db::Connection& conn) { conn.execute("PRAGMA synchronous=NORMAL"); },
                      1},
        // The settings a first scope found are not taken for granted once a statement changed them.
        LeftAloneCase{"RollbackJournalAfterAnEarlierScope",
                      [](db::Connection& conn) {
                          {
                              const db::LaterSync earlier(conn);
                          }
                          conn.execute("PRAGMA journal_mode=DELETE");
                      },
                      2},
        LeftAloneCase{"NoSyncAtEveryCommitAfterAnEarlierScope",
                      [](db::Connection& conn) {
                          {
                              const db::LaterSync earlier(conn);
                          }
                          conn.executeCommand("PRAGMA synchronous=NORMAL");
                      },
                      1}),
    [](const ::testing::TestParamInfo<LeftAloneCase>& info) { return std::string(info.param.name); });

} // namespace
