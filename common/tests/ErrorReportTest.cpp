/*
 * Tests how basFuncs builds and shows error reports, and the BoxQueue that orders message boxes.
 * The report text is built from a context split at '#' and an optional ErrInfo; a full disk or a
 * held database gets worded advice instead of the engine's text. Each box goes through a
 * MsgBoxSeam, which records the request and gives back a scripted answer. The box is shown at
 * once, closes itself, or waits in the program's queue. Debug lines go to the main window's log or
 * else to the log file. The BoxQueue tests replace its deferral with a list they run by hand.
 */
#include "common/ErrorReport.h"

#include "common/BoxQueue.h"
#include "common/LogFile.h"
#include "common/MainFormHook.h"
#include "common/MsgBoxes.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace msgbox;

namespace {

// The fixed hint appended after an empty line when the report asks for it and an error is present.
const QString kHint = QStringLiteral("Restarting or reinstalling the program helps in most cases.\r"
                                     "Sorry for the inconvenience.");

class RecordingMainForm : public MainFormHook
{
public:
    void DoLogStr(const QString& text) override { lines.append(text); }
    QWidget* hostWindow() const override { return window; }
    QStringList lines;
    QWidget* window = nullptr;
};

// Its log throws, to show that a failure while logging the debug line does not stop the report
// box.
class ThrowingMainForm : public MainFormHook
{
public:
    void DoLogStr(const QString&) override { throw std::runtime_error("log view gone"); }
    QWidget* hostWindow() const override { return nullptr; }
};

class ErrorReportTest : public TempHomeTest
{
protected:
    // Undoes the global state the tests change: log flags, report box kind and main-window hook.
    // Without this, a Queued or SelfClosing kind or a dangling hook would leak into the next test.
    void TearDown() override
    {
        basFuncs::logFlags() = savedFlags;
        basFuncs::SetErrorReportBox(savedBox);
        mainform::setHook(nullptr);
    }
    // Empty when the log file does not exist, so a case that expects no line passes after the file
    // was removed.
    QString logText() const
    {
        QFile f(basFuncs::LogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Member initialisers run when the fixture is constructed, before the test body, so these hold
    // the values from before the test.
    basFuncs::LogFlags savedFlags = basFuncs::logFlags();
    basFuncs::ErrorReportBox savedBox = basFuncs::GetErrorReportBox();
    MsgBoxSeam seam;
};

ErrInfo err(const QString& description, int number, const QString& source, int line)
{
    ErrInfo e;
    e.description = description;
    e.number = number;
    e.source = source;
    e.line = line;
    return e;
}

// Builds an error whose diskFull flag asks for the worded disk-full report; the folder named here
// is the one the text quotes.
ErrInfo fullDisk(const QString& description, int number, const QString& folder)
{
    ErrInfo e = err(description, number, QStringLiteral("Calindo.Db"), 0);
    e.diskFull = true;
    e.diskFullFolder = folder;
    return e;
}

// Same for a database another program holds locked: the file named here appears in the text.
ErrInfo heldFile(const QString& description, int number, const QString& file)
{
    ErrInfo e = err(description, number, QStringLiteral("Calindo.Db"), 0);
    e.held = true;
    e.heldFile = file;
    return e;
}

} // namespace

TEST_F(ErrorReportTest, ReportLinesFollowTheContextAndTheError)
{
    struct Case
    {
        const char* name;
        QString context;
        std::optional<ErrInfo> error;
        bool hint;
        QString expected;
    };
    // The rules the cases pin down: a context yields lines only for its non-empty text. The hint
    // needs an error. A number of 0 or below drops the # line, and a line of 0 drops the Source
    // line. Full-disk and held errors replace the engine text, number and hint with their own
    // three lines.
    const Case cases[] = {
        {"context split at #, no error, hint ignored", "Unable to#init", std::nullopt, true, "Unable to\r\ninit\r\n"},
        {"context alone", "Unable to init language", std::nullopt, false, "Unable to init language\r\n"},
        {"nothing at all", "", std::nullopt, true, ""},
        {"full error", "Loading", err("File not found", 53, "Calindo", 120), false,
         "Loading\r\nFile not found\r\n#53\r\nSource: Calindo - Zeile: 120\r\n"},
        {"number 0 gives no # line", "", err("Oops", 0, "Calindo", 7), false, "Oops\r\nSource: Calindo - Zeile: 7\r\n"},
        {"number -1 gives no # line", "", err("Oops", -1, "Calindo", 7), false,
         "Oops\r\nSource: Calindo - Zeile: 7\r\n"},
        {"no line number gives no Source line", "Ctx", err("Overflow", 6, "Calindo", 0), false,
         "Ctx\r\nOverflow\r\n#6\r\n"},
        {"hint after an empty line", "", err("Overflow", 6, "Calindo", 0), true,
         "Overflow\r\n#6\r\n\r\n" + kHint + "\r\n"},
        {"a full disk in words: no engine text, no number, no hint", "Saving",
         fullDisk("database or disk is full", 13, "/media/data"), true,
         "Saving\r\nThe disk that holds Calindo's data (/media/data) is full.\r\nWhat was being saved could not be "
         "written. Save it again once there is room.\r\nFree some space on that disk.\r\n"},
        {"a database another program holds in words: no engine text, no number, no hint", "Deleting",
         heldFile("database is locked", 5, "/media/data/data.mdb"), true,
         "Deleting\r\nAnother program (a backup or a database browser, for example) holds Calindo's database "
         "/media/data/data.mdb locked.\r\nTry again once that program has let go of it.\r\nClose that program, or "
         "wait until it is done.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(basFuncs::ErrorReportText(c.context, c.error, c.hint), c.expected);
    }
}

// The report's box: the information sign, or the warning sign of a refusal or a fault, the same whether the box
// shows at once, closes itself, or waits its turn in the program's queue.
TEST_F(ErrorReportTest, ShowsTheReportWithItsSignAndTheProgramsTitle)
{
    using basFuncs::ReportSign;
    struct Case
    {
        basFuncs::ErrorReportBox kind;
        ReportSign sign;
        int timeoutMs;
        int style;
    };
    const Case cases[] = {
        {basFuncs::ErrorReportBox::Plain, ReportSign::Information, 0, vbInformation},
        {basFuncs::ErrorReportBox::SelfClosing, ReportSign::Information, 10000, vbInformation},
        {basFuncs::ErrorReportBox::Plain, ReportSign::Warning, 0, vbExclamation},
        {basFuncs::ErrorReportBox::SelfClosing, ReportSign::Warning, 10000, vbExclamation},
        {basFuncs::ErrorReportBox::Queued, ReportSign::Warning, 10000, vbExclamation},
        {basFuncs::ErrorReportBox::Queued, ReportSign::Information, 10000, vbInformation},
    };
    for (const Case& c : cases) {
        // Gives each case a distinct trace value, for example Queued with Warning as kind * 10 +
        // sign, so a failing iteration can be identified.
        SCOPED_TRACE(int(c.kind) * 10 + int(c.sign));
        MsgBoxSeam local;
        local.answer(vbOK);
        basFuncs::SetErrorReportBox(c.kind);
        basFuncs::RaiseError("Unable to#init", std::nullopt, true, c.sign);
        // A Queued report appears only later, from the event loop, so the test waits for the box
        // instead of checking right after RaiseError returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !local.shown().isEmpty(); }, 10000));
        ASSERT_EQ(local.shown().size(), 1);
        const MsgBoxRequest& r = local.shown().first().request;
        EXPECT_EQ(r.prompt, "Unable to\r\ninit\r\n");
        EXPECT_EQ(r.style, c.style);
        EXPECT_EQ(r.title, MsgBox::productName());
        EXPECT_EQ(r.timeoutMs, c.timeoutMs);
        // The next case may start only once this box has closed. Otherwise a queued box could
        // still be open and be counted in the next local seam.
        ASSERT_TRUE(QTest::qWaitFor([] { return !BoxQueue::program().isBoxOpen(); }, 10000));
        basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Plain);
    }
}

TEST_F(ErrorReportTest, ABoxThatCannotBeShownIsReplacedByACriticalOne)
{
    // Every information-styled box reports that it could not be shown. RaiseError must then show
    // the same prompt and title again as a critical box, giving exactly two records.
    seam.answerWith([](const MsgBoxRequest& r) {
        return MsgBoxAnswer{r.style == vbInformation ? vbNotShown : vbOK, false};
    });
    basFuncs::RaiseError("Context", err("Broken", 5, "X", 0), false);
    ASSERT_EQ(seam.shown().size(), 2);
    EXPECT_EQ(seam.shown()[1].request.style, vbCritical);
    EXPECT_EQ(seam.shown()[1].request.prompt, seam.shown()[0].request.prompt);
    EXPECT_EQ(seam.shown()[1].request.title, seam.shown()[0].request.title);
}

TEST_F(ErrorReportTest, DebugLineGoesToTheMainWindowOrElseToTheLogFile)
{
    seam.answer(vbOK);
    RecordingMainForm main;
    struct Case
    {
        const char* name;
        bool debug;
        bool log;
        bool withMainWindow;
        bool expectFileLine;
        bool expectWindowLine;
    };
    const Case cases[] = {
        {"debug, no main window: log file", true, false, false, true, false},
        {"debug, main window: its log", true, false, true, false, true},
        {"log alone logs no report", false, true, false, false, false},
        {"neither", false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(basFuncs::LogFilePath());
        main.lines.clear();
        // Flags are {debug, log}: only the debug flag produces the report line. The main-window
        // hook, when set, takes that line in place of the log file.
        basFuncs::logFlags() = {c.debug, c.log};
        mainform::setHook(c.withMainWindow ? &main : nullptr);
        basFuncs::RaiseError("Lost#link");
        // The file line has something written before the ": RaiseError:" part, so only its tail is
        // matched; the window line is compared whole.
        EXPECT_EQ(logText().contains(": RaiseError: Lost\r\nlink\r\n"), c.expectFileLine) << logText().toStdString();
        EXPECT_EQ(main.lines, c.expectWindowLine ? QStringList{"RaiseError: Lost\r\nlink\r\n"} : QStringList{});
    }
}

TEST_F(ErrorReportTest, AFailingMainWindowLogDoesNotStopTheReport)
{
    seam.answer(vbOK);
    ThrowingMainForm main;
    mainform::setHook(&main);
    // The debug flag is on, so DoLogStr is called and throws; the box must still come up with its
    // prompt.
    basFuncs::logFlags() = {true, false};
    basFuncs::RaiseError("Still shown");
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first().request.prompt, "Still shown\r\n");
}

TEST_F(ErrorReportTest, SelfClosingReportReturnsOkWhenItsTimeIsUp)
{
    // A fake timer that records the delay it was given and keeps the timeout callback, so the test
    // can fire it while the box is open instead of waiting 10 seconds.
    struct Timer : MsgBoxTimer
    {
        std::function<void()>* slot;
        int* ms;
        void start(int milliseconds, std::function<void()> onTimeout) override
        {
            *ms = milliseconds;
            *slot = std::move(onTimeout);
        }
        void stop() override {}
    };
    std::function<void()> fire;
    int started = 0;
    MsgBoxSeam local;
    local.setTimerFactory([&]() {
        auto t = std::make_unique<Timer>();
        t->slot = &fire;
        t->ms = &started;
        return t;
    });
    bool wasOpen = false;
    // Firing the stored timeout from inside the open box stands for the time running out: the box
    // must have been visible then, and the recorded answer is vbOK.
    local.whenOpen([&](QMessageBox& box) {
        wasOpen = box.isVisible();
        fire();
    });
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::SelfClosing);
    basFuncs::RaiseError("Unattended report");
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(started, 10000);
    ASSERT_EQ(local.shown().size(), 1);
    EXPECT_EQ(local.shown().first().answer.result, vbOK);
}

// Once the main program runs, reports wait their turn in the box queue: the code that reports goes on at once,
// reports raised while a box is open come one after another (never one inside another's loop), identical ones
// waiting are shown once with their count, and beyond the bound the rest are logged with a count.
TEST_F(ErrorReportTest, QueuedReportsReturnAtOnceAndComeUpOneAtATimeMergedAndBounded)
{
    RecordingMainForm main;
    mainform::setHook(&main);
    basFuncs::logFlags() = {false, false};
    basFuncs::SetErrorReportBox(basFuncs::ErrorReportBox::Queued);
    int depth = 0;
    int deepest = 0;
    std::function<void()> whileOpen;
    // Stands for a box that stays open: it counts nesting depth and, the first time only, raises
    // more reports from inside the box. The processEvents loop gives the queue a chance to open
    // another box while this one is still open.
    seam.answerWith([&](const MsgBoxRequest&) {
        deepest = std::max(deepest, ++depth);
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        --depth;
        return MsgBoxAnswer{vbOK, false};
    });
    // Ten more distinct reports than the queue holds, so some must be dropped.
    const int kDistinct = int(BoxQueue::kMaxWaiting) + 10;
    whileOpen = [&] {
        for (int i = 0; i < 30; ++i)
            basFuncs::RaiseError("Contact database broken");
        for (int i = 0; i < kDistinct; ++i)
            basFuncs::RaiseError(QStringLiteral("Report %1").arg(i));
    };

    basFuncs::RaiseError("First");
    // In Queued mode RaiseError returns before any box is shown; the first box comes up later from
    // the event loop.
    EXPECT_TRUE(seam.shown().isEmpty());
    // Every box queued comes up, one after the other, until the queue is empty.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return BoxQueue::program().waiting() == 0 && !BoxQueue::program().isBoxOpen(); }, 60000));

    // A depth of 1 shows that no box was ever opened inside another box's answer.
    EXPECT_EQ(deepest, 1);
    QStringList prompts;
    for (const MsgBoxSeam::Record& record : seam.shown())
        prompts << record.request.prompt;
    // The 30 identical reports collapse into one waiting entry, which reports its count in its
    // prompt, and that entry takes one of the kMaxWaiting places. The remaining places hold Report
    // 0 up to Report kMaxWaiting - 2, shown after "First".
    ASSERT_EQ(prompts.size(), 1 + int(BoxQueue::kMaxWaiting)) << prompts.join('|').toStdString();
    EXPECT_EQ(prompts.at(0), "First\r\n");
    EXPECT_EQ(prompts.at(1), "Contact database broken\r\n\r\n(30 times)");
    for (int i = 2; i < prompts.size(); ++i)
        EXPECT_EQ(prompts.at(i), QStringLiteral("Report %1\r\n").arg(i - 2));
    EXPECT_EQ(seam.shown().at(1).request.timeoutMs, 10000);
    // kMaxWaiting - 1 places are left for distinct reports, so with kDistinct = kMaxWaiting + 10
    // the number dropped is 11 whatever the bound is.
    const int dropped = kDistinct - (int(BoxQueue::kMaxWaiting) - 1);
    const QStringList lines = main.lines.filter("waiting to be shown");
    ASSERT_EQ(lines.size(), 2) << main.lines.join('\n').toStdString();
    // The first log line names the first report that did not fit, Report kMaxWaiting - 1; the
    // second line gives the total dropped.
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("dropped: Report %1").arg(kDistinct - dropped)))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("%1 messages").arg(dropped))) << lines.at(1).toStdString();
}

// Once the program is ending no box comes up, a waiting one included; a report made then is logged instead of lost.
TEST(BoxQueueTest, AClosedQueueShowsNothingAndLogsWhatItWasAsked)
{
    BoxQueue queue;
    std::vector<std::function<void()>> later;
    // Steps the queue defers are collected here instead of running on the event loop, so the test
    // decides when, and whether, they run.
    queue.setLater([&](std::function<void()> step) { later.push_back(std::move(step)); });
    QStringList lines;
    queue.setLog([&](const QString& line) { lines << line; });
    QStringList shown;
    queue.queue("a", "Waiting report", [&](int) { shown << "a"; });
    // The report queued before close is dropped without a log line; only a report asked for after
    // close is logged.
    queue.close();
    queue.queue("b", "Call not stored", [&](int) { shown << "b"; });
    for (const auto& step : later)
        step();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_EQ(lines, QStringList({"The program is ending; not shown: Call not stored"}));
}

// An end that follows a report waits until the boxes said up to then have come up and been closed, the one open
// included; a box queued after it does not hold it, and once the program is ending by another road it is dropped.
TEST(BoxQueueTest, WhatWaitsForTheBoxesGoesOnOnceTheyWereShown)
{
    BoxQueue queue;
    std::vector<std::function<void()>> later;
    queue.setLater([&](std::function<void()> step) { later.push_back(std::move(step)); });
    // Runs deferred steps in order, including ones added while others run, until none remain.
    const auto runLater = [&] {
        while (!later.empty()) {
            const auto step = std::move(later.front());
            later.erase(later.begin());
            step();
        }
    };
    QStringList events;

    // None waiting: at once.
    queue.afterShown([&] { events << "end"; });
    // With nothing waiting or open, the callback runs at once, inside afterShown.
    EXPECT_EQ(events.join('|'), "end");

    events.clear();
    queue.queue("a", "a", [&](int) {
        events << "a";
        // Asked while this box is open, with another waiting behind it.
        queue.queue("b", "b", [&](int) { events << "b"; });
        queue.afterShown([&] {
            events << "end";
            queue.queue("c", "c", [&](int) { events << "c"; });
        });
    });
    runLater();
    // The end waits for box a, which was open, and for b, which was waiting when asked; c, queued
    // from inside the end, comes after it.
    EXPECT_EQ(events.join('|'), "a|b|end|c");

    // A box queued after it does not hold it.
    events.clear();
    queue.queue("d", "d", [&](int) { events << "d"; });
    queue.afterShown([&] { events << "end"; });
    queue.queue("e", "e", [&](int) { events << "e"; });
    runLater();
    // e was queued after afterShown, so the end runs before e is shown.
    EXPECT_EQ(events.join('|'), "d|end|e");

    // Asked while a box is open and none waits: once that box has been closed.
    events.clear();
    queue.queue("g", "g", [&](int) {
        events << "g opened";
        queue.afterShown([&] { events << "end"; });
        events << "g closed";
    });
    runLater();
    // The end waits until g's callback has returned, so it comes after both of g's events.
    EXPECT_EQ(events.join('|'), "g opened|g closed|end");

    // A stop from outside ends the program while the box is open: what waited is dropped with the queue.
    events.clear();
    queue.queue("h", "h", [&](int) {
        events << "h";
        queue.afterShown([&] { events << "end"; });
        // Closing while h is open drops the pending end; an afterShown asked after the close never
        // runs either.
        queue.close();
    });
    runLater();
    queue.afterShown([&] { events << "end after the close"; });
    EXPECT_EQ(events.join('|'), "h");
}
