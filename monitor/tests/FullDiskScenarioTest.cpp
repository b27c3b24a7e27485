// The disk that holds the calls database fills up while calls come: the calls wait for room, the box says so in
// words once, the status goes on saying it, and nothing is lost without a word at the end.

#include "common/LogFile.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/db/DbError.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <optional>

namespace {

class FullDiskTest : public CallRoadsScenarioTest
{
protected:
    void TearDown() override
    {
        CallSaveRetry::instance().reset();
        CallRoadsScenarioTest::TearDown();
    }

    // The calls database may grow no more on the program's own connection: rows without a caller fill what room is
    // left, each smaller than any call's. The engine reports a write past the limit as it reports a full disk.
    static void fillUp()
    {
        const qint64 pages = gCallsConn->execute("PRAGMA page_count").value(0).toLongLong();
        gCallsConn->execute("PRAGMA max_page_count=" + QString::number(pages));
        std::optional<db::DbError> full;
        for (int id = 1000000; id < 1100000 && !full; ++id) {
            try {
                gCallsConn->executeCommand("INSERT INTO Calls (CallID, CallDate) VALUES (?, '0')", {id});
            } catch (const db::DbError& error) {
                full = error;
            }
        }
        ASSERT_TRUE(full.has_value());
        ASSERT_TRUE(full->diskFull()) << full->description().toStdString();
    }
    static void makeRoom() { gCallsConn->execute("PRAGMA max_page_count=1073741823"); }

    // The rows of calls, without those that filled the database.
    static QStringList callers()
    {
        QStringList found;
        for (const QVariantMap& row : rows())
            if (!row.value("CallerID").isNull())
                found << row.value("CallerID").toString();
        return found;
    }

    static QString dataFolder() { return QFileInfo(gCallsConn->database().databaseName()).absolutePath(); }
};

TEST_F(FullDiskTest, CallsWaitForRoomSaidOnceInWordsAndAreStoredOnceThereIsRoom)
{
    MainForm& f = monitoring();
    const qsizetype boxesBefore = seam.shown().size();
    fillUp();

    const QStringList from = callsComeAndGo(5);
    ASSERT_TRUE(pumpUntil([] { return CallSaveRetry::instance().waitingCount() == 5; }));
    ASSERT_TRUE(boxesShown(boxesBefore + 1));
    pump();
    ASSERT_EQ(seam.shown().size(), boxesBefore + 1) << boxPrompts().join('\n').toStdString();
    const MsgBoxRequest& box = seam.shown().last().request;
    EXPECT_EQ(box.prompt, CallSaveRetry::diskFullText(dataFolder()) + "\r\n");
    EXPECT_TRUE(box.prompt.contains("The disk that holds Calindo's data (" + dataFolder() + ") is full."));
    EXPECT_TRUE(box.prompt.contains("they wait, and are stored as soon as there is room again"));
    EXPECT_TRUE(box.prompt.contains("Free some space on that disk."));
    for (const char* engine : {"database or disk is full", "#13", "Restarting", "reinstalling"})
        EXPECT_FALSE(box.prompt.contains(engine)) << engine;
    EXPECT_EQ(box.style & 0x70, msgbox::vbExclamation);
    EXPECT_TRUE(callers().isEmpty());

    // The box closes itself; the status keeps saying it while the calls wait.
    const QString waiting = "waiting for calls; " + CallSaveRetry::statusNote(5);
    EXPECT_TRUE(pumpUntil([&] { return f.lblStatus->text() == waiting; })) << f.lblStatus->text().toStdString();
    EXPECT_EQ(CallSaveRetry::statusNote(5), "the disk is full: 5 calls wait to be stored; free some space");

    makeRoom();
    CallSaveRetry::instance().setInterval(10);
    EXPECT_TRUE(pumpUntil([&] { return callers() == from && !CallSaveRetry::instance().inOutage(); }))
        << callers().join(',').toStdString();
    EXPECT_TRUE(pumpUntil([&] { return f.lblStatus->text() == "waiting for calls"; }))
        << f.lblStatus->text().toStdString();
    EXPECT_EQ(seam.shown().size(), boxesBefore + 1);
}

// Calls still waiting are lost with the program: File, Exit asks first and says how many; an end from outside (a
// stop signal, a log-out) asks nothing, and every end that loses calls counts them on the error output and in the log.
struct EndCase
{
    const char* name;
    bool byExit;
    int answer; // to the question
    bool ends;
};
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullDiskEnd : public FullDiskTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(FullDiskEnd, NoWaitingCallIsLostWithoutAWord)
{
    const EndCase& c = GetParam();
    MainForm& f = monitoring();
    basFuncs::logFlags().log = true;
    const qsizetype fullBefore = seam.shown().size();
    fillUp();
    callsComeAndGo(3);
    ASSERT_TRUE(pumpUntil([] { return CallSaveRetry::instance().waitingCount() == 3; }));
    ASSERT_TRUE(boxesShown(fullBefore + 1)) << "the full disk's box";
    pump();
    const qsizetype boxesBefore = seam.shown().size();

    // Worded while the calls database is still open: the end closes it.
    const QString folder = dataFolder();
    const QString lost = CallSaveRetry::lostAtEndText(3, true);
    const QString question = CallSaveRetry::exitQuestion(3, true);
    seam.answer(c.answer);
    testing::internal::CaptureStderr();
    if (c.byExit)
        f.mnuExit_Click();
    else
        f.gCloseApplication();
    const QString said = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());

    EXPECT_EQ(lost, "3 calls could not be stored in the call history and are lost: the disk that holds Calindo's "
                    "data (" +
                        folder + ") is full.");
    if (c.byExit) {
        ASSERT_EQ(seam.shown().size(), boxesBefore + 1) << boxPrompts().join('\n').toStdString();
        const MsgBoxRequest& asked = seam.shown().last().request;
        EXPECT_EQ(asked.prompt, question);
        EXPECT_TRUE(asked.prompt.startsWith("3 calls could not be stored in the call history yet: the disk that "
                                            "holds Calindo's data (" +
                                            folder + ") is full. If you quit now, they are lost."))
            << asked.prompt.toStdString();
        EXPECT_EQ(asked.style & 0xf00, msgbox::vbDefaultButton2) << "No is the default";
    } else {
        EXPECT_EQ(seam.shown().size(), boxesBefore);
    }
    EXPECT_EQ(f.isUnloaded(), c.ends);
    EXPECT_EQ(programEnds, c.ends ? 1 : 0);
    if (c.ends) {
        EXPECT_EQ(said, "calindo: " + lost + "\n");
        QFile log(basFuncs::LogFilePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(log.readAll()).count(lost), 1);
        EXPECT_EQ(CallSaveRetry::instance().waitingCount(), 0);
    } else {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        EXPECT_EQ(CallSaveRetry::instance().waitingCount(), 3);
        // Kept: they are stored once there is room.
        makeRoom();
        CallSaveRetry::instance().setInterval(10);
        EXPECT_TRUE(pumpUntil([&] { return callers().size() == 3; })) << callers().join(',').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, FullDiskEnd,
                         ::testing::Values(EndCase{"ExitAnsweredNoKeepsThem", true, msgbox::vbNo, false},
                                           EndCase{"ExitAnsweredYesCountsThem", true, msgbox::vbYes, true},
                                           EndCase{"EndFromOutsideCountsThem", false, msgbox::vbNo, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Room that comes back before the end: the last try stores what waited, and nothing is said lost.
TEST_F(FullDiskTest, RoomBackJustBeforeTheEndLosesNothing)
{
    MainForm& f = monitoring();
    fillUp();
    const QStringList from = callsComeAndGo(2);
    ASSERT_TRUE(pumpUntil([] { return CallSaveRetry::instance().waitingCount() == 2; }));
    makeRoom();
    const QString path = gCallsConn->database().databaseName();
    testing::internal::CaptureStderr();
    f.gCloseApplication();
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(f.isUnloaded());
    // The program's connection has gone with the window: another reads the file.
    auto reader = db::Connection::create();
    reader->open("Data Source=" + path);
    EXPECT_EQ(reader->execute("SELECT count(*) FROM Calls WHERE CallerID IS NOT NULL").value(0).toInt(), from.size());
}

} // namespace
