// The list of the calls on the lines, as the control socket gives it a page at a time and calindo-tapisim prints it
// whole, with more calls than one page holds.

#include "platform/tapi/TapiControlServer.h"
#include "platform/tapi/tests/TapiTestSupport.h"
#include "testsupport/TestPaths.h"

#include <QJsonArray>
#include <QProcess>
#include <QTest>

namespace {

constexpr int kCalls = 2500;

class CallsPageTest : public TapiTest
{
protected:
    void SetUp() override
    {
        TapiTest::SetUp();
        init();
        open(0);
        for (int i = 1; i <= kCalls; ++i)
            ASSERT_EQ(sim().offerCall(0, offerFrom(QString::number(1000000 + i))), static_cast<tapi::DWORD>(i));
    }
};

TEST_F(CallsPageTest, TheSocketGivesEachCallOncePageByPage)
{
    struct Page
    {
        double after;
        int first, count;
        bool more;
    } pages[] = {
        {0, 1, 1000, true},
        {1000, 1001, 1000, true},
        {2000, 2001, 500, false},
        {2500, 0, 0, false},
    };
    for (const Page& page : pages) {
        const QJsonObject reply = TapiControlServer::handle({{"cmd", "calls"}, {"after", page.after}});
        ASSERT_TRUE(reply.value("ok").toBool()) << page.after;
        const QJsonArray calls = reply.value("calls").toArray();
        ASSERT_EQ(calls.size(), page.count) << page.after;
        EXPECT_EQ(reply.value("more").toBool(), page.more) << page.after;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const QJsonObject call = calls.at(i).toObject();
            EXPECT_EQ(call.value("call").toInteger(), page.first + i);
            // The application's own handle on its line.
            EXPECT_EQ(call.value("handles").toInt(), 1);
        }
    }
    EXPECT_EQ(TapiControlServer::handle({{"cmd", "calls"}, {"after", -1}}).value("error").toString(),
              "\"after\" must be a call id");
}

TEST_F(CallsPageTest, TheToolListsEveryCall)
{
    QProcess tool;
    tool.start(testpaths::program("calindo-tapisim"), {"calls"});
    // This process answers the tool's requests from its event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kCalls);
    for (int i = 0; i < kCalls; ++i)
        ASSERT_TRUE(lines.at(i).startsWith(
            QStringLiteral("%1\tline 0\tin\toffering\tfrom %2 ").arg(i + 1).arg(1000000 + i + 1)))
            << lines.at(i).toStdString();
}

} // namespace
