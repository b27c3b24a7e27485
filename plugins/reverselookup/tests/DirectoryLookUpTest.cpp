#include "plugins/reverselookup/shared/DirectoryLookUp.h"

#include "LookupTestSupport.h"
#include "plugins/reverselookup/dasoertliche/CLookUp.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"
#include "plugins/reverselookup/verizonweb/CLookUp.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A directory plug-in whose page cannot be fetched: the fetch raises an error.
class FailingFetch : public reverselookup::DirectoryLookUp
{
public:
    FailingFetch() : DirectoryLookUp("Failing directory", "Fails.", 49, nullptr) {}

    int reads = 0;

protected:
    Fetch request(QString&) override
    {
        Fetch fetch;
        fetch.wait = []() -> Page { throw std::runtime_error("the socket went away"); };
        fetch.start = [](PageDone) { throw std::runtime_error("the socket went away"); };
        return fetch;
    }
    bool read(const Page&, QString&, QString&, QString&, QString&) override
    {
        ++reads;
        return true;
    }
};

// An error raised while the page is fetched reaches the host both ways, as the error of the lookup; asked
// for a call, it comes back through the event loop.
TEST(DirectoryLookUp, AnErrorOfTheFetchReachesTheHostBothWays)
{
    FailingFetch plugin;
    QString number = "+49 30 1234567";
    QString name;
    QString image;
    QString extra;
    EXPECT_THROW(plugin.ReverseLookup(number, name, image, extra), std::runtime_error);

    int answers = 0;
    bool found = true;
    std::exception_ptr error;
    plugin.ReverseLookupLater({"+49 30 1234567", "", "", ""},
                              [&](const LaterReverseLookup::Values&, bool f, std::exception_ptr e) {
                                  ++answers;
                                  found = f;
                                  error = e;
                              });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000));
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(found);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_EQ(plugin.reads, 0);
}

// Both directory plug-ins, each with a page on which it finds a name.
struct DirectoryCase
{
    const char* name;
    std::function<std::unique_ptr<reverselookup::DirectoryLookUp>()> make;
    QString progId;
    QByteArray hitPage;
    QString number;
};
void PrintTo(const DirectoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class SilentDirectory : public LookupTest, public ::testing::WithParamInterface<DirectoryCase>
{
};

// Lookups of a directory that accepts and never answers hold no thread while they wait: many of them at
// once, more than the shared pool has threads, leave that pool idle, and a lookup of a directory that
// answers goes ahead of them all.
TEST_P(SilentDirectory, WaitingLookupsHoldNoThreadAndNoOtherLookup)
{
    const DirectoryCase& c = GetParam();
    const auto plugin = c.make();
    // A limit that cannot pass while the test looks: the silent directory keeps the questions until it goes.
    plugin->setTimeLimit(600000);
    const int waiting = 2 * std::max(QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount());
    std::vector<LaterAnswer> silentAnswers(waiting);
    {
        QTcpServer silent; // takes the connections and never answers
        silent.setListenBacklogSize(waiting);
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        pointAt(c.progId, QString("http://127.0.0.1:%1").arg(silent.serverPort()));
        for (LaterAnswer& answer : silentAnswers)
            plugin->ReverseLookupLater({c.number, "", "", ""}, answer.done());
        // Every question has reached the directory and waits there; a lookup that waited on a thread would hold
        // it now.
        std::vector<std::unique_ptr<QTcpSocket>> reached;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                while (QTcpSocket* socket = silent.nextPendingConnection())
                    reached.emplace_back(socket);
                return int(reached.size()) == waiting;
            },
            60000))
            << reached.size() << " of " << waiting;
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

        serve(c.hitPage);
        pointAt(c.progId, server.url(""));
        LaterAnswer answered;
        plugin->ReverseLookupLater({c.number, "", "", ""}, answered.done());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered.answers > 0; }, 60000));
        EXPECT_TRUE(answered.found);
        EXPECT_EQ(answered.values.name, "Hans Meier");
        for (const LaterAnswer& answer : silentAnswers)
            EXPECT_EQ(answer.answers, 0);
    }
    // The directory gone, each waiting question ends, found nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(silentAnswers.begin(), silentAnswers.end(),
                               [](const LaterAnswer& a) { return a.answers > 0; });
        },
        60000));
    for (const LaterAnswer& answer : silentAnswers)
        EXPECT_FALSE(answer.found);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, SilentDirectory,
    ::testing::Values(DirectoryCase{"German", [] { return std::make_unique<ClxDasOertliche::CLookUp>(); },
                                    ClxDasOertliche::kProgId, "<a class=\"preview\">Hans Meier</a>", "+49 30 1234567"},
                      DirectoryCase{
                          "US", [] { return std::make_unique<ClxVerizonWeb::CLookUp>(); }, ClxVerizonWeb::kProgId,
                          "<a src=sp\" target=\"_blank\" rel=\"nofollow\" >Hans Meier</a><br>", "5551234567"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
