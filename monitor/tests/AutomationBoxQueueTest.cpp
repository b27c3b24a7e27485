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
            ++depth;
            maxDepth = std::max(maxDepth, depth);
            prompts << request.prompt;
            if (burst) {
                const std::function<void()> calls = std::exchange(burst, nullptr);
                calls();
                for (int i = 0; i < 5; ++i)
                    QCoreApplication::processEvents();
            }
            --depth;
            return MsgBoxAnswer{msgbox::vbOK, false};
        });
    }

    void TearDown() override { mainform::setHook(nullptr); }

    // Lets the queued boxes come up, one after the other, until none is left.
    static void drain()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return BoxQueue::program().waiting() == 0 && !BoxQueue::program().isBoxOpen(); }, 60000));
    }

    void universal(const QString& key)
    {
        QString k = key;
        app.vntUniversal(k, {});
    }

    TempHome home;
    MsgBoxSeam seam;
    FakeAutomationHost host;
    LogHook logHook{host.lines};
    Application app;
    int depth = 0;
    int maxDepth = 0;
    QStringList prompts;
    QStringList reports;
    std::function<void()> burst;
};

TEST_F(AutomationBoxQueue, UniversalCallsDuringAnOpenBoxWaitTheirTurnAndTheRestAreDroppedWithLogLines)
{
    const int calls = 100;
    burst = [this] {
        for (int i = 1; i <= calls; ++i)
            universal(QStringLiteral("k%1").arg(i));
    };
    universal("k0");
    ASSERT_NO_FATAL_FAILURE(drain());

    EXPECT_EQ(maxDepth, 1);
    const int waiting = int(BoxQueue::kMaxWaiting);
    ASSERT_EQ(prompts.size(), 1 + waiting);
    for (int i = 0; i <= waiting; ++i)
        EXPECT_EQ(prompts.at(i), QStringLiteral("(k%1): Not implemented").arg(i));
    const QStringList dropped = host.lines.filter("waiting to be shown");
    ASSERT_EQ(dropped.size(), 2) << host.lines.join('\n').toStdString();
    EXPECT_TRUE(dropped.at(0).endsWith(QStringLiteral("dropped: (k%1): Not implemented").arg(waiting + 1)))
        << dropped.at(0).toStdString();
    EXPECT_TRUE(dropped.at(1).startsWith(QStringLiteral("%1 messages").arg(calls - waiting)))
        << dropped.at(1).toStdString();

    // Once the queue is empty, a new call's box comes up again, and no drop is logged for it.
    universal("again");
    ASSERT_NO_FATAL_FAILURE(drain());
    EXPECT_EQ(prompts.last(), "(again): Not implemented");
    EXPECT_EQ(host.lines.filter("waiting to be shown").size(), 2);
}

TEST_F(AutomationBoxQueue, ErrorReportsOfFailingCallsShareTheQueueWithTheBoxesAndIdenticalOnesAreMerged)
{
    monitormsg::setReportSink([&](const QString&, const std::optional<ErrInfo>& err, bool) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        reports << (err ? err->description : QString());
        // The report's box serves the bus like any other.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        --depth;
    });
    host.failCalls = true;
    burst = [this] {
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(app.ShowIncomingCall("Client.Device", "0301", "", "5551", ""), -1);
    };
    universal("first");
    ASSERT_NO_FATAL_FAILURE(drain());
    monitormsg::setReportSink({});

    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(prompts, QStringList{"(first): Not implemented"});
    // Forty identical reports wait as one.
    EXPECT_EQ(reports, QStringList{"Disk full"});
    EXPECT_TRUE(host.lines.filter("waiting to be shown").isEmpty()) << host.lines.join('\n').toStdString();
}

} // namespace
