#include "platform/db/Connection.h"

#include "platform/db/DbError.h"
#include "platform/db/SchemaScript.h"
#include "platform/db/Transaction.h"
#include "testsupport/NoRoomDisk.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

const char* kScript = R"(
CREATE TABLE People (
    Id INTEGER PRIMARY KEY,
    Name VARCHAR(10),
    Note TEXT,
    Photo BLOB
);
CREATE VIEW Names AS SELECT Name FROM People;
)";

class ConnectionTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        file = home.dataDir() + "people.mdb";
        QString error;
        ASSERT_TRUE(db::createDatabaseFromScript(file, kScript, &error)) << error.toStdString();
        conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False");
    }

    QString file;
    std::shared_ptr<db::Connection> conn = db::Connection::create();
};

TEST_F(ConnectionTest, OpenRefusesWhatIsNotAnExistingDatabaseAndCreatesNothing)
{
    const QString missing = home.dataDir() + "missing.mdb";
    const QString notADatabase = home.dataDir() + "text.mdb";
    QFile text(notADatabase);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();

    for (const QString& cs : {"Data Source=" + missing, "Data Source=" + notADatabase, QStringLiteral("Provider=x"),
                              QStringLiteral("no connection string")}) {
        auto other = db::Connection::create();
        EXPECT_THROW(other->open(cs), db::DbError) << cs.toStdString();
        EXPECT_EQ(other->state(), 0);
        EXPECT_EQ(other->connectionString(), cs);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(ConnectionTest, ValuesAreBoundNeverSpliced)
{
    const QString hostile = "x'); DROP TABLE People; --";
    conn->executeCommand("INSERT INTO People (Id, Name, Note) VALUES (?, ?, ?)", {1, "Ann", hostile});
    conn->executeCommand("INSERT INTO People (Id, Name, Note) VALUES (?, ?, ?)", {2, QVariant(), QVariant()});
    db::Recordset rs = conn->execute("SELECT * FROM People WHERE Note = ?", {hostile});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value("name").toString(), "Ann");
    rs = conn->execute("SELECT * FROM People WHERE Id = ?", {2});
    ASSERT_FALSE(rs.eof());
    EXPECT_TRUE(rs.isNull("Name"));
    EXPECT_TRUE(rs.isNull("Photo"));
    EXPECT_THROW(rs.value("NoSuchField"), db::DbError);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.value("Name"), db::DbError);
}

TEST_F(ConnectionTest, SchemaListsAndDefinedSizes)
{
    EXPECT_EQ(conn->tables(), (QStringList{"Names", "People"}));
    EXPECT_TRUE(conn->procedures().isEmpty());
    const QList<db::ColumnInfo> columns = conn->columns("people");
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns.at(1).name, "Name");
    EXPECT_EQ(conn->definedSize("People", "name"), 10);
    EXPECT_EQ(conn->definedSize("People", "Note"), -1);
    EXPECT_EQ(conn->definedSize("People", "Missing"), -1);
    EXPECT_TRUE(conn->columns("Nothing").isEmpty());

    EXPECT_EQ(conn->checkedTable("PEOPLE"), "\"People\"");
    EXPECT_EQ(conn->checkedColumn("people", "photo"), "\"Photo\"");
    EXPECT_THROW(conn->checkedTable("People; DROP TABLE People"), db::DbError);
    EXPECT_THROW(conn->checkedColumn("People", "Id) FROM People; --"), db::DbError);
    EXPECT_EQ(db::Connection::quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST_F(ConnectionTest, SchemaListsFollowThisConnectionsSchemaChanges)
{
    ASSERT_EQ(conn->tables(), (QStringList{"Names", "People"}));
    conn->executeCommand("CREATE TABLE Calls (CallID INTEGER, CallerID VARCHAR(20))");
    EXPECT_EQ(conn->checkedTable("calls"), "\"Calls\"");
    conn->executeCommand("  drop view Names");
    EXPECT_EQ(conn->tables(), (QStringList{"Calls", "People"}));
    EXPECT_THROW(conn->checkedTable("Names"), db::DbError);
    conn->executeCommand("ALTER TABLE Calls ADD COLUMN CallerName VARCHAR(50)");
    EXPECT_EQ(conn->definedSize("Calls", "CallerName"), 50);
    // Reopening reads the lists afresh.
    conn->close();
    conn->open();
    EXPECT_EQ(conn->checkedColumn("Calls", "callername"), "\"CallerName\"");
}

TEST_F(ConnectionTest, CommitsGoToAWriteAheadLogSyncedAtEveryCommit)
{
    EXPECT_EQ(conn->execute("PRAGMA journal_mode").value(0).toString(), "wal");
    EXPECT_EQ(conn->execute("PRAGMA synchronous").value(0).toInt(), 2); // FULL
    // A second connection, as another program, reads what the first committed while it stays open.
    db::Transaction tx(*conn);
    conn->executeCommand("INSERT INTO People (Id, Name) VALUES (1, 'Ann')");
    tx.commit();
    auto reader = db::Connection::create();
    reader->open(conn->connectionString());
    EXPECT_EQ(reader->execute("SELECT Name FROM People WHERE Id = 1").value(0).toString(), "Ann");
    EXPECT_EQ(reader->execute("PRAGMA synchronous").value(0).toInt(), 2);
}

TEST_F(ConnectionTest, BinaryFieldsReadInPieces)
{
    QByteArray picture(25000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i % 251);
    conn->executeCommand("INSERT INTO People (Id, Photo) VALUES (1, ?)", {picture});
    db::Recordset rs = conn->execute("SELECT Photo FROM People");
    QByteArray read;
    QList<qsizetype> sizes;
    for (QByteArray piece = rs.getChunk("Photo", 10000); !piece.isEmpty(); piece = rs.getChunk("Photo", 10000)) {
        sizes.append(piece.size());
        read += piece;
    }
    EXPECT_EQ(sizes, (QList<qsizetype>{10000, 10000, 5000}));
    EXPECT_EQ(read, picture);
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted)
{
    {
        db::Transaction tx(*conn);
        conn->executeCommand("INSERT INTO People (Id) VALUES (1)");
        {
            db::Transaction inner(*conn); // joins the outer one
            conn->executeCommand("INSERT INTO People (Id) VALUES (2)");
            inner.commit();
        }
        EXPECT_TRUE(conn->inTransaction());
    }
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM People").value(0).toInt(), 0);
    {
        db::Transaction tx(*conn);
        conn->executeCommand("INSERT INTO People (Id) VALUES (3)");
        tx.commit();
    }
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM People").value(0).toInt(), 1);
}

TEST_F(ConnectionTest, TransactionTakesTheWriteLockAtOnce)
{
    // Two writers: while the first holds a transaction, even before it wrote anything, the second
    // cannot begin one, so neither can read a value that the other is about to change.
    auto second = db::Connection::create();
    second->setBusyTimeout(0);
    second->open(conn->connectionString());
    conn->beginTransaction();
    EXPECT_THROW(second->beginTransaction(), db::DbError);
    EXPECT_FALSE(second->inTransaction());
    conn->executeCommand("INSERT INTO People (Id) VALUES (1)");
    conn->commitTransaction();
    db::Transaction tx(*second);
    second->executeCommand("INSERT INTO People (Id) VALUES (2)");
    tx.commit();
    EXPECT_EQ(conn->execute("SELECT COUNT(*) FROM People").value(0).toInt(), 2);
}

TEST_F(ConnectionTest, BusyWaitAppliedToTheOpenConnectionHoldsUntilItOpensAgain)
{
    auto second = db::Connection::create();
    second->open(conn->connectionString());
    second->applyBusyTimeout(0);
    EXPECT_EQ(second->execute("PRAGMA busy_timeout").value(0).toInt(), 0);
    conn->beginTransaction();
    // Refused at once instead of after the wait it was opened with.
    EXPECT_THROW(second->beginTransaction(), db::DbError);
    conn->rollbackTransaction();

    second->close();
    second->open();
    EXPECT_EQ(second->execute("PRAGMA busy_timeout").value(0).toInt(), 5000);
    second->close();
    EXPECT_THROW(second->applyBusyTimeout(10), db::DbError);
}

TEST_F(ConnectionTest, ClosedConnectionRefusesWork)
{
    conn->close();
    EXPECT_EQ(conn->state(), 0);
    EXPECT_THROW(conn->execute("SELECT 1"), db::DbError);
    EXPECT_THROW(conn->tables(), db::DbError);
    conn->open(); // the string given before
    EXPECT_EQ(conn->state(), 1);
}

// A database that cannot grow (its disk full; here a page limit, which the engine reports the same way) fails a
// write with an error marked as a full disk and naming its file; other failures are not marked.
TEST_F(ConnectionTest, WriteThatFindsNoRoomIsMarkedAsAFullDisk)
{
    const qint64 pages = conn->execute("PRAGMA page_count").value(0).toLongLong();
    conn->execute("PRAGMA max_page_count=" + QString::number(pages));
    std::optional<db::DbError> failure;
    for (int i = 0; i < 10000 && !failure; ++i) {
        try {
            conn->executeCommand("INSERT INTO People (Name, Note) VALUES (?, ?)", {"x", QString(200, 'n')});
        } catch (const db::DbError& error) {
            failure = error;
        }
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->diskFull()) << failure->description().toStdString() << " #" << failure->number();
    EXPECT_EQ(QFileInfo(failure->file()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

    try {
        conn->executeCommand("INSERT INTO Nowhere VALUES (1)");
        ADD_FAILURE() << "a table that does not exist";
    } catch (const db::DbError& error) {
        EXPECT_FALSE(error.diskFull());
    }
}

// A disk that runs out of room under the database: the system call of a write, or of the sync that makes a commit
// durable, finds none and SQLite says only "disk I/O error"; the error number that call left tells a full disk (or
// the user's quota used up) from a disk that is broken. The write is not stored, and once there is room the same
// write goes through on the same connection.
struct NoRoomCase
{
    const char* name;
    NoRoomDisk::Fails fails;
    int systemError;
    bool full;
};
void PrintTo(const NoRoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectionOnADiskWithoutRoom : public TempHomeTest, public ::testing::WithParamInterface<NoRoomCase>
{
protected:
    // Every file the connection opens goes through the disk; the connection goes first.
    NoRoomDisk disk;
    std::shared_ptr<db::Connection> conn = db::Connection::create();
};

TEST_P(ConnectionOnADiskWithoutRoom, TellsAFullDiskByTheErrorItsSystemCallLeft)
{
    const NoRoomCase& c = GetParam();
    const QString file = home.dataDir() + "people.mdb";
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(file, kScript, &error)) << error.toStdString();
    conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
    conn->executeCommand("INSERT INTO People (Name) VALUES (?)", {"before"});
    ASSERT_EQ(conn->execute("PRAGMA synchronous").value(0).toInt(), 2) << "a commit is synced";

    disk.fail(c.fails, c.systemError);
    std::optional<db::DbError> failure;
    try {
        conn->executeCommand("INSERT INTO People (Name) VALUES (?)", {"during"});
    } catch (const db::DbError& thrown) {
        failure = thrown;
    }
    disk.makeRoom();
    ASSERT_TRUE(failure.has_value()) << "the write was stored on a disk without room";
    EXPECT_GT(disk.failures(), 0);
    EXPECT_EQ(failure->number() & 0xff, 10) << "an I/O error: " << failure->description().toStdString();
    EXPECT_EQ(failure->diskFull(), c.full) << failure->description().toStdString();
    EXPECT_EQ(QFileInfo(failure->file()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

    conn->executeCommand("INSERT INTO People (Name) VALUES (?)", {"after"});
    QStringList names;
    for (db::Recordset rs = conn->execute("SELECT Name FROM People ORDER BY Id"); !rs.eof(); rs.moveNext())
        names << rs.value(0).toString();
    EXPECT_EQ(names, QStringList({"before", "after"}));
}

INSTANTIATE_TEST_SUITE_P(Calls, ConnectionOnADiskWithoutRoom,
                         ::testing::Values(NoRoomCase{"WriteFindsNoRoom", NoRoomDisk::Fails::Writes, ENOSPC, true},
                                           NoRoomCase{"WriteFindsTheQuotaUsedUp", NoRoomDisk::Fails::Writes, EDQUOT,
                                                      true},
                                           NoRoomCase{"SyncFindsNoRoom", NoRoomDisk::Fails::Syncs, ENOSPC, true},
                                           NoRoomCase{"WriteFindsTheDiskBroken", NoRoomDisk::Fails::Writes, EIO, false},
                                           NoRoomCase{"SyncFindsTheDiskBroken", NoRoomDisk::Fails::Syncs, EIO, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine's codes (without extended codes) and the system's error number of its last call.
// Another program's transaction holds the file's write lock: what this connection is refused is marked as held, with
// the file, so that it is said in words; other refusals are not.
TEST_F(ConnectionTest, AWriteRefusedForAnotherConnectionsLockIsMarkedHeld)
{
    auto other = db::Connection::create();
    other->open(conn->connectionString());
    other->executeCommand("BEGIN EXCLUSIVE");
    conn->applyBusyTimeout(0);
    std::optional<db::DbError> refused;
    try {
        conn->executeCommand("INSERT INTO People (Id) VALUES (1)");
    } catch (const db::DbError& error) {
        refused = error;
    }
    other->executeCommand("ROLLBACK");
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->held()) << refused->description().toStdString() << " #" << refused->number();
    EXPECT_FALSE(refused->diskFull());
    EXPECT_EQ(QFileInfo(refused->file()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

    try {
        conn->executeCommand("INSERT INTO Nowhere VALUES (1)");
        ADD_FAILURE() << "a table that does not exist";
    } catch (const db::DbError& error) {
        EXPECT_FALSE(error.held());
    }
    for (const long code : {5L, 261L, 517L})
        EXPECT_TRUE(db::DbError::isHeld(code)) << code;
    for (const long code : {-1L, 0L, 6L, 13L, 10L})
        EXPECT_FALSE(db::DbError::isHeld(code)) << code;
}

TEST(DbErrorTest, FullDiskIsTheFullCodeOrAnIoErrorThatFoundNoRoom)
{
    struct Case
    {
        long code;
        int systemErrno;
        bool full;
    };
    const Case cases[] = {
        {13, 0, true},                  // SQLITE_FULL
        {13, EIO, true},                // full whatever the last call was
        {10, ENOSPC, true},             // SQLITE_IOERR from a write that found no room
        {10, EDQUOT, true},             // the user's quota used up
        {10 | (13 << 8), ENOSPC, true}, // an extended I/O code (SQLITE_IOERR_SHMSIZE's kind)
        {10, EIO, false},               // a real I/O error
        {10, 0, false},
        {5, ENOSPC, false}, // SQLITE_BUSY: another writer, whatever errno was left
        {1, 0, false},
        {-1, ENOSPC, false}, // no engine code at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::DbError::isDiskFull(c.code, c.systemErrno), c.full) << c.code << " errno " << c.systemErrno;
    EXPECT_FALSE(db::DbError(QStringLiteral("Type mismatch"), 13).diskFull()) << "only the connection marks it";
}

// A connection opened and closed around every call keeps its handle while closed; whatever happened to
// the file meanwhile decides whether the next open takes the handle up again (a temporary table, which
// lives only as long as its handle, tells).
struct ReopenCase
{
    const char* name;
    bool reuse;
    std::function<void(const QString& file, const QString& dataDir)> betweenCloseAndOpen;
    bool handleKept;
};

class ConnectionReopenTest : public ConnectionTest, public ::testing::WithParamInterface<ReopenCase>
{
};

TEST_P(ConnectionReopenTest, NextOpenTakesUpTheKeptHandleOnlyForTheSameFile)
{
    const ReopenCase& c = GetParam();
    conn->setReuseHandle(c.reuse);
    conn->executeCommand("CREATE TEMP TABLE Marker (x)");
    conn->executeCommand("INSERT INTO People (Id, Name) VALUES (1, 'Ann')");
    conn->close();
    EXPECT_EQ(conn->state(), 0);
    EXPECT_THROW(conn->execute("SELECT 1"), db::DbError);
    EXPECT_FALSE(conn->database().isValid());

    c.betweenCloseAndOpen(file, home.dataDir());
    conn->open();
    ASSERT_EQ(conn->state(), 1);
    EXPECT_EQ(conn->execute("SELECT count(*) FROM temp.sqlite_master WHERE name = 'Marker'").value(0).toInt(),
              c.handleKept ? 1 : 0);
    // Whatever handle it is, it reads the file as it is now.
    QStringList names;
    for (auto rs = conn->execute("SELECT Name FROM People ORDER BY Id"); !rs.eof(); rs.moveNext())
        names << rs.value(0).toString();
    auto other = db::Connection::create();
    other->open("Data Source=" + file);
    QStringList expected;
    for (auto rs = other->execute("SELECT Name FROM People ORDER BY Id"); !rs.eof(); rs.moveNext())
        expected << rs.value(0).toString();
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionReopenTest,
    ::testing::Values(ReopenCase{"ReuseOffOpensAfresh", false, [](const QString&, const QString&) {}, false},
                      ReopenCase{"SameFileUntouched", true, [](const QString&, const QString&) {}, true},
                      ReopenCase{"SameFileWrittenByAnother", true,
                                 [](const QString& file, const QString&) {
                                     auto writer = db::Connection::create();
                                     writer->open("Data Source=" + file);
                                     writer->executeCommand("INSERT INTO People (Id, Name) VALUES (2, 'Bob')");
                                 },
                                 true},
                      ReopenCase{"FileReplacedByAnother", true,
                                 [](const QString& file, const QString& dataDir) {
                                     const QString fresh = dataDir + "fresh.mdb";
                                     QString error;
                                     ASSERT_TRUE(db::createDatabaseFromScript(fresh, kScript, &error))
                                         << error.toStdString();
                                     ASSERT_TRUE(QFile::remove(file));
                                     ASSERT_TRUE(QFile::rename(fresh, file));
                                 },
                                 false}),
    [](const ::testing::TestParamInfo<ReopenCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, KeptHandleGoesWithItsFileOrItsTransaction)
{
    conn->setReuseHandle(true);
    // A removed file is not found, as without reuse, and the handle on it is let go.
    conn->close();
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_THROW(conn->open(), db::DbError);
    EXPECT_EQ(conn->state(), 0);

    // Closing inside a transaction rolls it back; the handle is not kept.
    QString error;
    ASSERT_TRUE(db::createDatabaseFromScript(file, kScript, &error)) << error.toStdString();
    conn->open();
    conn->executeCommand("CREATE TEMP TABLE Marker (x)");
    conn->beginTransaction();
    conn->executeCommand("INSERT INTO People (Id, Name) VALUES (1, 'Ann')");
    conn->close();
    conn->open();
    EXPECT_EQ(conn->execute("SELECT count(*) FROM temp.sqlite_master WHERE name = 'Marker'").value(0).toInt(), 0);
    EXPECT_EQ(conn->execute("SELECT count(*) FROM People").value(0).toInt(), 0);
}

// A kept handle keeps its schema lists while closed; whatever another program did to the schema meanwhile,
// the lists after the next open are those of the file as it is then.
struct SchemaChangeCase
{
    const char* name;
    QStringList otherStatements;
};

class KeptHandleSchemaTest : public ConnectionTest, public ::testing::WithParamInterface<SchemaChangeCase>
{
};

TEST_P(KeptHandleSchemaTest, ListsAfterTheNextOpenAreTheFilesAsItIsThen)
{
    conn->setReuseHandle(true);
    ASSERT_EQ(conn->tables(), (QStringList{"Names", "People"}));
    ASSERT_EQ(conn->columns("People").size(), 4);
    conn->close();

    auto other = db::Connection::create();
    other->open("Data Source=" + file);
    for (const QString& statement : GetParam().otherStatements)
        other->executeCommand(statement);

    conn->open();
    EXPECT_EQ(conn->tables(), other->tables());
    QStringList names, expected;
    for (const db::ColumnInfo& c : conn->columns("People"))
        names << c.name + " " + QString::number(c.definedSize);
    for (const db::ColumnInfo& c : other->columns("People"))
        expected << c.name + " " + QString::number(c.definedSize);
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptHandleSchemaTest,
    ::testing::Values(SchemaChangeCase{"RowsOnly", {"INSERT INTO People (Id, Name) VALUES (2, 'Bob')"}},
                      SchemaChangeCase{"ColumnAdded", {"ALTER TABLE People ADD COLUMN Mobile VARCHAR(30)"}},
                      SchemaChangeCase{"ViewDropped", {"DROP VIEW Names"}},
                      SchemaChangeCase{"TableAdded", {"CREATE TABLE Calls (CallID INTEGER)"}},
                      SchemaChangeCase{"TableRemadeNarrower",
                                       {"DROP VIEW Names", "DROP TABLE People",
                                        "CREATE TABLE People (Id INTEGER, Name VARCHAR(5))"}}),
    [](const ::testing::TestParamInfo<SchemaChangeCase>& info) { return std::string(info.param.name); });

// Room written ahead in the write-ahead log: commits overwrite it in place, and after a crash the log's
// frames are replayed up to the last one written, the zeros after them never read as pages.
TEST_F(ConnectionTest, ReservedLogRoomIsWrittenInPlaceAndReplaysAfterACrash)
{
    const QString log = file + "-wal";
    ASSERT_TRUE(conn->reserveLogSpace());
    const qint64 pageSize = conn->execute("PRAGMA page_size").value(0).toLongLong();
    const qint64 room = QFileInfo(log).size();
    EXPECT_GE(room, 32 + 1000 * (pageSize + 24)); // a checkpoint's worth of frames
    for (int i = 1; i <= 200; ++i) {
        db::Transaction tx(*conn);
        conn->executeCommand("INSERT INTO People (Id, Name, Note) VALUES (?, ?, ?)",
                             {i, QStringLiteral("N%1").arg(i), QString(300, 'x')});
        tx.commit();
    }
    EXPECT_EQ(QFileInfo(log).size(), room);
    EXPECT_TRUE(conn->reserveLogSpace());
    EXPECT_EQ(QFileInfo(log).size(), room);

    // The files as a crash leaves them, opened elsewhere (no shared index to go by).
    const QString crashed = home.dataDir() + "crashed.mdb";
    const QString bare = home.dataDir() + "bare.mdb";
    ASSERT_TRUE(QFile::copy(file, crashed));
    ASSERT_TRUE(QFile::copy(log, crashed + "-wal"));
    ASSERT_TRUE(QFile::copy(file, bare));
    auto after = db::Connection::create();
    after->open("Data Source=" + crashed);
    EXPECT_EQ(after->execute("SELECT count(*) FROM People").value(0).toInt(), 200);
    EXPECT_EQ(after->execute("SELECT Name FROM People WHERE Id = 200").value(0).toString(), "N200");
    EXPECT_EQ(after->execute("PRAGMA integrity_check").value(0).toString(), "ok");
    // The rows were only in the log: without it the file has none of them.
    auto without = db::Connection::create();
    without->open("Data Source=" + bare);
    EXPECT_EQ(without->execute("SELECT count(*) FROM People").value(0).toInt(), 0);
}

struct UnreservedCase
{
    const char* name;
    std::function<void(db::Connection& conn, db::Connection& other)> before;
};

class LogRoomNotReservedTest : public ConnectionTest, public ::testing::WithParamInterface<UnreservedCase>
{
};

TEST_P(LogRoomNotReservedTest, LeavesTheLogAsItWas)
{
    auto other = db::Connection::create();
    other->open(conn->connectionString());
    GetParam().before(*conn, *other);
    const QFileInfo log(file + "-wal");
    const bool existed = log.exists();
    const qint64 size = log.size();
    EXPECT_FALSE(conn->reserveLogSpace());
    EXPECT_EQ(QFileInfo(log.filePath()).exists(), existed);
    EXPECT_EQ(QFileInfo(log.filePath()).size(), size);
    conn->rollbackTransaction();
    other->rollbackTransaction();
    // Nothing half done: each still writes.
    conn->executeCommand("INSERT INTO People (Id) VALUES (1)");
    if (other->isOpen())
        other->executeCommand("INSERT INTO People (Id) VALUES (2)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRoomNotReservedTest,
    ::testing::Values(UnreservedCase{"InsideATransaction",
                                     [](db::Connection& conn, db::Connection&) { conn.beginTransaction(); }},
                      UnreservedCase{"AnotherWriterHoldsTheLock",
                                     [](db::Connection& conn, db::Connection& other) {
                                         conn.applyBusyTimeout(0);
                                         other.beginTransaction();
                                     }},
                      UnreservedCase{"RollbackJournal",
                                     [](db::Connection& conn, db::Connection& other) {
                                         // Leaving the log takes the file alone.
                                         other.close();
                                         conn.execute("PRAGMA journal_mode=DELETE");
                                     }}),
    [](const ::testing::TestParamInfo<UnreservedCase>& info) { return std::string(info.param.name); });

TEST(SchemaScript, NeverOverwritesAndLeavesNothingHalfMade)
{
    TempHome home;
    const QString file = home.dataDir() + "x.mdb";
    QString error;
    EXPECT_FALSE(db::createDatabaseFromScript(file, "CREATE TABLE A (x); CREATE TABLE A (y);", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + ".new"));

    ASSERT_TRUE(db::createDatabaseFromScript(file, "CREATE TABLE A (x);", &error));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_FALSE(db::createDatabaseFromScript(file, "CREATE TABLE B (x);", &error));
    auto conn = db::Connection::create();
    conn->open("Data Source=" + file);
    EXPECT_EQ(conn->tables(), QStringList{"A"});
}

} // namespace
