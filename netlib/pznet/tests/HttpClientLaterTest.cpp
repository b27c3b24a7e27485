// The HTTP client's transfers on the event loop: the answer comes from the loop, never within the start; many
// transfers wait at once with no thread each; a thread whose loop ends drops what it had under way.

#include "netlib/pznet/HttpClient.h"
#include "netlib/pznet/PageFetch.h"
#include "testsupport/LocalHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using pznet::HttpClient;
using pznet::HttpRequest;
using pznet::HttpResponse;
using pznet::TransferResult;
using Reply = LocalHttpServer::Reply;

namespace {

class HttpClientLater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalHttpServer::clearProxyVariables();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        server.setHandler([](const LocalHttpServer::Request& request) {
            if (request.target == "/missing")
                return Reply::text(500, "Internal Server Error", "down");
            if (request.target == "/silent") {
                Reply silent;
                silent.silent = true;
                return silent;
            }
            return Reply::text(200, "OK", "page of " + request.target, "text/plain; charset=utf-8");
        });
    }

    static HttpRequest request(const QString& url, long limitMs = 5000)
    {
        HttpRequest r;
        r.url = url.toStdString();
        r.connectTimeoutMs = limitMs;
        r.totalTimeoutMs = limitMs;
        return r;
    }

    LocalHttpServer server;
};

struct Case
{
    const char* name;
    QString path; // "" for an address that is no http address
    TransferResult result;
    int status;
    std::string body;
};

TEST_F(HttpClientLater, AnswersFromTheEventLoopAsPerformWould)
{
    const Case cases[] = {
        {"page", "/a", TransferResult::Complete, 200, "page of /a"},
        {"error status", "/missing", TransferResult::Complete, 500, "down"},
        {"no http address", "", TransferResult::BadAddress, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest asked = request(c.path.isEmpty() ? QString("file:///etc/passwd") : server.url(c.path));
        std::optional<HttpResponse> answer;
        int answers = 0;
        HttpClient::start(asked, [&](const HttpResponse& response) {
            ++answers;
            answer = response;
        });
        EXPECT_EQ(answers, 0) << "answered within the start";
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 10000));
        // A transfer started now is answered from the same loop after a whole exchange with the server: a second
        // answer to the first would have come by then.
        bool markerAnswered = false;
        HttpClient::start(request(server.url("/marker")), [&](const HttpResponse&) { markerAnswered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return markerAnswered; }, 10000));
        EXPECT_EQ(answers, 1);
        const HttpResponse atOnce = HttpClient::perform(asked);
        EXPECT_EQ(answer->result, c.result);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.body);
        EXPECT_EQ(answer->result, atOnce.result);
        EXPECT_EQ(answer->status, atOnce.status);
        EXPECT_EQ(answer->body, atOnce.body);
        EXPECT_EQ(answer->header("Content-Type"), atOnce.header("Content-Type"));
    }
}

// More silent transfers than a pool has threads wait together, none on a thread: a page asked meanwhile comes
// while they all still wait, and each ends at its own limit.
TEST_F(HttpClientLater, SilentTransfersWaitTogetherWithoutThreadsAndHoldNoOther)
{
    const auto allAnswered = [](const std::vector<std::optional<HttpResponse>>& answers) {
        return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); });
    };
    const int silentCount = 4 * QThread::idealThreadCount();
    // A server that keeps every question until it goes, with a limit that cannot pass meanwhile: the page comes
    // while these wait, however long it takes.
    std::vector<std::optional<HttpResponse>> kept(silentCount);
    {
        QTcpServer keeper;
        keeper.setListenBacklogSize(silentCount);
        ASSERT_TRUE(keeper.listen(QHostAddress::LocalHost, 0));
        const QString keeperUrl = QStringLiteral("http://127.0.0.1:%1/kept").arg(keeper.serverPort());
        for (auto& answer : kept)
            HttpClient::start(request(keeperUrl, 600000),
                              [&answer](const HttpResponse& response) { answer = response; });
        std::optional<HttpResponse> page;
        HttpClient::start(request(server.url("/b")), [&](const HttpResponse& response) { page = response; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.has_value(); }, 60000));
        EXPECT_EQ(page->body, "page of /b");
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
        for (const auto& answer : kept)
            EXPECT_FALSE(answer.has_value());
    }
    // The server gone, each kept question ends without a page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return allAnswered(kept); }, 60000));
    for (const auto& answer : kept)
        EXPECT_EQ(answer->result, TransferResult::Failed);

    std::vector<std::optional<HttpResponse>> silent(silentCount);
    for (auto& answer : silent)
        HttpClient::start(request(server.url("/silent"), 1500),
                          [&answer](const HttpResponse& response) { answer = response; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return allAnswered(silent); }, 60000));
    for (const auto& answer : silent)
        EXPECT_EQ(answer->result, TransferResult::TimedOut);
}

// The US directory's page fetch, later: the same text as the fetch at once, cut as it cuts it.
TEST_F(HttpClientLater, PageFetchLaterGivesWhatFetchPageGives)
{
    server.setHandler([](const LocalHttpServer::Request&) {
        QByteArray body(70000, 'x');
        body[5] = '\0';
        return Reply::text(200, "OK", body);
    });
    std::optional<pznet::FetchedPage> later;
    pznet::FetchPageLater(server.url("/p").toStdString(), {5000, 5000},
                          [&](const pznet::FetchedPage& page) { later = page; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); }, 10000));
    std::vector<char> buffer(pznet::kPageBufferSize);
    TransferResult outcome = TransferResult::Failed;
    std::string contentType;
    const int status =
        pznet::FetchPage(server.url("/p").toUtf8().constData(), buffer.data(), {5000, 5000}, &outcome, &contentType);
    EXPECT_EQ(later->status, status);
    EXPECT_EQ(later->outcome, outcome);
    EXPECT_EQ(later->contentType, contentType);
    EXPECT_EQ(later->text, std::string(buffer.data()));

    std::optional<pznet::FetchedPage> refused;
    pznet::FetchPageLater("ftp://127.0.0.1/x", {5000, 5000}, [&](const pznet::FetchedPage& page) { refused = page; });
    EXPECT_FALSE(refused.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.has_value(); }, 10000));
    EXPECT_EQ(refused->status, -1);
}

// When a thread's event loop ends (as the application's does when it quits), what it had under way is
// dropped: nothing waits for the directory's limit, and no answer comes.
TEST_F(HttpClientLater, AnEndingLoopDropsItsTransfersWithoutWaiting)
{
    std::atomic<int> answers = 0;
    std::atomic<bool> asked = false;
    QThread worker;
    const QString url = server.url("/silent");
    QObject starter;
    starter.moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(&starter, [&] {
        HttpClient::start(request(url, 30000), [&](const HttpResponse&) { ++answers; });
        asked = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load() && server.requests().size() == 1; }, 10000));
    worker.quit();
    EXPECT_TRUE(worker.wait(10000));
    EXPECT_EQ(answers, 0);
}

} // namespace
