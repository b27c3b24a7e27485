// Another program (a backup, a database browser) holds the calls database locked while calls come: the calls wait
// and are stored once it lets go, the box says so in words once, the status goes on saying it, and every end, also one
// cut at its bound, counts exactly the calls lost.

#include "common/LogFile.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/lifecycle/QuitSignals.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/db/DbError.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <csignal>
#include <gmock/gmock.h>
#include <unistd.h>

namespace {

class HeldDatabaseTest : public CallRoadsScenarioTest
{
protected:
    void TearDown() override
    {
        letGo();
        CallSaveRetry::instance().reset();
        CallRoadsScenarioTest::TearDown();
    }

    static QString file() { return gCallsConn->database().databaseName(); }

    // Another connection to the file takes its write lock and keeps it, as another program's transaction does.
    void hold()
    {
        m_holder = db::Connection::create();
        m_holder->open("Data Source=" + file());
        m_holder->executeCommand("BEGIN EXCLUSIVE");
    }
    void letGo()
    {
        if (!m_holder)
            return;
        m_holder->executeCommand("ROLLBACK");
        m_holder->close();
        m_holder.reset();
    }

    static QStringList callers()
    {
        QStringList found;
        for (const QVariantMap& row : rows())
            found << row.value("CallerID").toString();
        return found;
    }

    std::shared_ptr<db::Connection> m_holder;
};

TEST_F(HeldDatabaseTest, CallsWaitForTheOtherProgramSaidOnceInWordsAndAreStoredOnceItLetsGo)
{
    MainForm& f = monitoring();
    const qsizetype boxesBefore = seam.shown().size();
    hold();

    const QStringList from = callsComeAndGo(5);
    ASSERT_TRUE(pumpUntil([] { return CallSaveRetry::instance().waitingCount() == 5; }));
    ASSERT_TRUE(boxesShown(boxesBefore + 1));
    pump();
    ASSERT_EQ(seam.shown().size(), boxesBefore + 1) << boxPrompts().join('\n').toStdString();
    const MsgBoxRequest& box = seam.shown().last().request;
    EXPECT_EQ(box.prompt, CallSaveRetry::heldText(file()) + "\r\n");
    EXPECT_TRUE(box.prompt.startsWith("Another program (a backup or a database browser, for example) holds Calindo's "
                                      "database " +
                                      QDir::toNativeSeparators(file()) + " locked.\r\n"))
        << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains("they wait, and are stored as soon as it lets go"));
    EXPECT_TRUE(box.prompt.contains("Close that program, or wait until it is done."));
    for (const char* engine : {"database is locked", "#5", "Restarting", "reinstalling", "Sorry"})
        EXPECT_FALSE(box.prompt.contains(engine)) << engine;
    EXPECT_EQ(box.style & 0x70, msgbox::vbExclamation);
    EXPECT_TRUE(callers().isEmpty());

    // The box closes itself; the status keeps saying it while the calls wait.
    const QString waiting = "waiting for calls; " + CallSaveRetry::statusNote(5, CallSaveRetry::Cause::Held);
    EXPECT_TRUE(pumpUntil([&] { return f.lblStatus->text() == waiting; })) << f.lblStatus->text().toStdString();
    EXPECT_EQ(CallSaveRetry::statusNote(5, CallSaveRetry::Cause::Held),
              "another program holds the calls database: 5 calls wait to be stored; close that program");

    letGo();
    CallSaveRetry::instance().setInterval(10);
    EXPECT_TRUE(pumpUntil([&] { return callers() == from && !CallSaveRetry::instance().inOutage(); }))
        << callers().join(',').toStdString();
    EXPECT_TRUE(pumpUntil([&] { return f.lblStatus->text() == "waiting for calls"; }))
        << f.lblStatus->text().toStdString();
    EXPECT_EQ(seam.shown().size(), boxesBefore + 1);
}

// Calls still waiting are lost with the program: File, Exit asks first; every end that loses calls counts on the error
// output and in the log exactly the calls that have no row. A call whose row was stored before the other program took
// the file is in the call history: only its end is lost, and it is said so, not counted as lost.
struct HeldEndCase
{
    const char* name;
    bool byExit;
    int answer; // to the question
    bool ends;
    int storedBefore; // calls stored before the lock, ended while it is held
};
void PrintTo(const HeldEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldDatabaseEnd : public HeldDatabaseTest, public ::testing::WithParamInterface<HeldEndCase>
{
};

TEST_P(HeldDatabaseEnd, EveryEndCountsExactlyTheCallsLost)
{
    const HeldEndCase& c = GetParam();
    MainForm& f = monitoring();
    basFuncs::logFlags().log = true;
    std::vector<tapi::DWORD> ringing;
    for (int i = 0; i < c.storedBefore; ++i) {
        ringing.push_back(offer(0, QStringLiteral("040%1").arg(1000 + i), "Early", "5551"));
        SimTapi::instance().connectCall(ringing.back());
    }
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == c.storedBefore; }));
    const qsizetype heldBefore = seam.shown().size();
    hold();
    for (const tapi::DWORD id : ringing)
        SimTapi::instance().idleCall(id);
    callsComeAndGo(3);
    ASSERT_TRUE(pumpUntil([&] { return CallSaveRetry::instance().waitingCount() == 3 + c.storedBefore; }));
    EXPECT_EQ(CallSaveRetry::instance().notStoredCount(), 3);
    ASSERT_TRUE(boxesShown(heldBefore + 1)) << "the held database's box";
    pump();
    const qsizetype boxesBefore = seam.shown().size();

    // Worded while the calls database is still open: the end closes it.
    const QString path = file();
    const QString lost = CallSaveRetry::lostAtEndText(3, CallSaveRetry::Cause::Held);
    const QString unchanged = CallSaveRetry::changesLostAtEndText(c.storedBefore, CallSaveRetry::Cause::Held);
    const QString question = CallSaveRetry::exitQuestion(3, c.storedBefore, CallSaveRetry::Cause::Held);
    EXPECT_EQ(lost, "3 calls could not be stored in the call history and are lost: another program holds the calls "
                    "database (" +
                        QDir::toNativeSeparators(path) + ") locked.");
    seam.answer(c.answer);
    testing::internal::CaptureStderr();
    if (c.byExit)
        f.mnuExit_Click();
    else
        f.gCloseApplication();
    const QString said = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());

    if (c.byExit) {
        ASSERT_EQ(seam.shown().size(), boxesBefore + 1) << boxPrompts().join('\n').toStdString();
        EXPECT_EQ(seam.shown().last().request.prompt, question);
        EXPECT_TRUE(seam.shown().last().request.prompt.contains("another program holds the calls database ("));
        // Asked of what an end loses: the calls with a row are not among those said lost.
        EXPECT_TRUE(
            seam.shown().last().request.prompt.startsWith("3 calls could not be stored in the call history yet"))
            << seam.shown().last().request.prompt.toStdString();
        EXPECT_EQ(seam.shown().last().request.prompt.contains("2 calls are in the call history without their last "
                                                              "changes"),
                  c.storedBefore == 2);
    } else {
        EXPECT_EQ(seam.shown().size(), boxesBefore);
    }
    EXPECT_EQ(f.isUnloaded(), c.ends);
    if (c.ends) {
        EXPECT_EQ(said, "calindo: " + lost + "\n" + (c.storedBefore > 0 ? "calindo: " + unchanged + "\n" : QString()));
        QFile log(basFuncs::LogFilePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(log.readAll()).count(lost), 1);
        // What was said lost is what the file lacks: the calls stored before the lock are there, no other.
        letGo();
        auto reader = db::Connection::create();
        reader->open("Data Source=" + path);
        EXPECT_EQ(reader->execute("SELECT count(*) FROM Calls").value(0).toInt(), c.storedBefore);
    } else {
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        letGo();
        CallSaveRetry::instance().setInterval(10);
        EXPECT_TRUE(pumpUntil([&] { return callers().size() == 3 + c.storedBefore; }))
            << callers().join(',').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HeldDatabaseEnd,
    ::testing::Values(HeldEndCase{"ExitAnsweredNoKeepsThem", true, msgbox::vbNo, false, 0},
                      HeldEndCase{"ExitAnsweredYesCountsThem", true, msgbox::vbYes, true, 0},
                      HeldEndCase{"EndFromOutsideCountsThem", false, msgbox::vbNo, true, 0},
                      HeldEndCase{"CallsStoredBeforeTheLockAreNotCountedLost", false, msgbox::vbNo, true, 2},
                      HeldEndCase{"ExitCountsOnlyTheCallsWithoutARowAsLost", true, msgbox::vbYes, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// An end that does not finish within its bound after a stop signal is cut: the calls still waiting are counted on the
// error output all the same, as the end that finishes counts them.
TEST_F(HeldDatabaseTest, AnEndCutAtItsBoundCountsTheCallsLost)
{
    // The end runs in a child of its own that runs this test up to the end: the cut ends that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    monitoring();
    hold();
    callsComeAndGo(3);
    ASSERT_TRUE(pumpUntil([] { return CallSaveRetry::instance().waitingCount() == 3; }));
    // The child's home is a folder of its own: the count and the words are compared around its file's name.
    const QString words = CallSaveRetry::lostAtEndText(3, CallSaveRetry::Cause::Held);
    const std::string before = ("calindo: " + words.left(words.indexOf('(') + 1)).toStdString();
    const std::string after = (words.mid(words.lastIndexOf(')')) + "\n").toStdString();
    const auto saidOnce = [before, after](const std::string& said) {
        const std::size_t at = said.find(before);
        return at != std::string::npos && said.find(after, at) != std::string::npos &&
               said.find(before, at + 1) == std::string::npos && said.find("are lost") == said.rfind("are lost");
    };
    EXPECT_EXIT(
        {
            // The end a stop signal begins waits on something that never answers.
            QuitSignals stop([] {
                for (;;)
                    ::pause();
            });
            if (!pumpUntil([&stop] { return stop.isActive(); }))
                ::_exit(3);
            QuitSignals::boundEnds();
            ::raise(SIGTERM);
            for (;;)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        },
        ::testing::ExitedWithCode(1), ::testing::Truly(saidOnce));
}

} // namespace
