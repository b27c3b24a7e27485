// The boxes that automation clients cause: a client that keeps calling while a box is open (the box's loop
// serves the bus) gets its boxes one after another, never one inside the other, identical ones merged with
// their count, and a flood of them is cut at a bound with log lines instead of growing the stack and the queue.

#include "common/BoxQueue.h"
#include "common/ErrInfo.h"
#include "common/MainFormHook.h"
#include "monitor/automation/Application.h"
#include "monitor/devices/MonitorMessages.h"
#include "monitor/tests/FakeAutomationHost.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The main window's log, where the queue's lines go.
class LogHook : public MainFormHook
{
public:
    explicit LogHook(QStringList& lines) : m_lines(lines) {}
    void DoLogStr(const QString& text) override { m_lines << text; }
    QWidget* hostWindow() const override { return nullptr; }

private:
    QStringList& m_lines;
};

class AutomationBoxQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetMainForm(&host);
        mainform::setHook(&logHook);
        // Every box stands open while the client calls `burst` more times and the box's loop serves them.
        seam.answerWith([this](const MsgBoxRequest& request) {
            opened(request.prompt, prompts);
            return MsgBoxAnswer{msgbox::vbOK, false};
        });
        // An error report's box does the same.
        monitormsg::setReportSink([this](const QString&, const std::optional<ErrInfo>& err, bool) {
            opened(err ? err->description : QString(), reports);
        });
    }

    void TearDown() override
    {
        monitormsg::setReportSink({});
        mainform::setHook(nullptr);
    }

    void opened(const QString& text, QStringList& shown)
    {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        shown << text;
        if (burst) {
            const std::function<void()> calls = std::exchange(burst, nullptr);
            calls();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        --depth;
    }

    // Lets the queued boxes come up, one after the other, until none is left.
    static void drain()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return BoxQueue::program().waiting() == 0 && !BoxQueue::program().isBoxOpen(); }, 60000));
    }

    // A client's call that fails with `description`: its report waits in the queue.
    void failingCall(const QString& description)
    {
        host.failCalls = true;
        host.failure = description;
        EXPECT_EQ(app.ShowIncomingCall("Client.Device", "0301", "", "5551", ""), -1);
    }
    // A client that connects before the window is there: its box waits in the queue.
    void connectBox() { EXPECT_FALSE(formless.Connect("Tool")); }

    TempHome home;
    MsgBoxSeam seam;
    FakeAutomationHost host;
    LogHook logHook{host.lines};
    Application app;
    Application formless;
    int depth = 0;
    int maxDepth = 0;
    QStringList prompts;
    QStringList reports;
    std::function<void()> burst;
};

TEST_F(AutomationBoxQueue, ReportsOfCallsDuringAnOpenBoxWaitTheirTurnAndTheRestAreDroppedWithLogLines)
{
    const int calls = 100;
    burst = [this] {
        for (int i = 1; i <= calls; ++i)
            failingCall(QStringLiteral("k%1").arg(i));
    };
    failingCall("k0");
    ASSERT_NO_FATAL_FAILURE(drain());

    EXPECT_EQ(maxDepth, 1);
    const int waiting = int(BoxQueue::kMaxWaiting);
    ASSERT_EQ(reports.size(), 1 + waiting);
    for (int i = 0; i <= waiting; ++i)
        EXPECT_EQ(reports.at(i), QStringLiteral("k%1").arg(i));
    const QStringList dropped = host.lines.filter("waiting to be shown");
    ASSERT_EQ(dropped.size(), 2) << host.lines.join('\n').toStdString();
    EXPECT_TRUE(dropped.at(0).endsWith(QStringLiteral("dropped: k%1").arg(waiting + 1))) << dropped.at(0).toStdString();
    EXPECT_TRUE(dropped.at(1).startsWith(QStringLiteral("%1 messages").arg(calls - waiting)))
        << dropped.at(1).toStdString();

    // Once the queue is empty, a new call's box comes up again, and no drop is logged for it.
    failingCall("again");
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(reports.last(), "again");
    EXPECT_EQ(host.lines.filter("waiting to be shown").size(), 2);
}

TEST_F(AutomationBoxQueue, ErrorReportsOfFailingCallsShareTheQueueWithTheBoxesAndIdenticalOnesAreMerged)
{
    burst = [this] {
        for (int i = 0; i < 40; ++i)
            failingCall("Disk full");
    };
    connectBox();
    ASSERT_NO_FATAL_FAILURE(drain());

    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(prompts, QStringList{"Unable to connect to API: MainForm is null"});
    // Forty identical reports wait as one.
    EXPECT_EQ(reports, QStringList{"Disk full"});
    EXPECT_TRUE(host.lines.filter("waiting to be shown").isEmpty()) << host.lines.join('\n').toStdString();
}

} // namespace
