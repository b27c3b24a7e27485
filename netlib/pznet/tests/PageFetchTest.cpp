// The page fetch and the HTTP client under it, against a loopback server (plain and TLS).

#include "netlib/pznet/PageFetch.h"

#include "netlib/pznet/HttpClient.h"
#include "netlib/pznet/pzNet.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/ReservedPort.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

using pznet::FetchPage;
using pznet::HttpClient;
using pznet::HttpRequest;
using pznet::TransferResult;
using Reply = LocalHttpServer::Reply;

namespace {

// The guard is filled with a byte no test body uses, so any write past the caller's 65,500 bytes
// changes it.
constexpr std::size_t kGuard = 4096;
constexpr char kGuardByte = '\x5A';

// The caller's 65,500 bytes, followed by a guard that no fetch may touch.
struct PageBuffer
{
    std::vector<char> bytes = std::vector<char>(pznet::kPageBufferSize + kGuard, kGuardByte);
    char* data() { return bytes.data(); }
    // The text ends at the first NUL, so it shows what the fetch terminated, not everything it
    // wrote.
    QByteArray text() const { return QByteArray(bytes.data()); }
    bool guardIntact() const
    {
        for (std::size_t i = pznet::kPageBufferSize; i < bytes.size(); ++i) {
            if (bytes[i] != kGuardByte)
                return false;
        }
        return true;
    }
};

// The letters repeat every 26 bytes, so a cut or a lost stretch shows up as a changed sequence
// when compared with left or mid of the same body.
QByteArray letters(int size)
{
    QByteArray body(size, 'a');
    for (int i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

// A port on which nothing listens, held so for the test program's whole run.
quint16 closedPort()
{
    // The function-local static is created on first use and kept until the program ends, so every
    // test sees the same closed port.
    static const ClosedPort nobody;
    return nobody.port();
}

class PageFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalHttpServer::clearProxyVariables();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
    }
    // The CA file is a setting of the client as a whole, so it is reset after each test to keep
    // one test's trust out of the next.
    void TearDown() override { HttpClient::setCaFile({}); }

    int fetch(const QString& url, const pznet::PageFetchTimeouts& timeouts = {})
    {
        return FetchPage(url.toUtf8().constData(), page.data(), timeouts);
    }

    LocalHttpServer server;
    PageBuffer page;
};

TEST_F(PageFetch, SendsTheRequestToTheAddressesPortWithItsQuery)
{
    server.setHandler([](const auto&) { return Reply::text(200, "OK", "<ActVersion>1.2</ActVersion>"); });
    // The query string must reach the server unchanged, including its ampersand, as the target
    // check below shows.
    EXPECT_EQ(fetch(server.url("/getactversion.php?prog=calindo&V=1.0.0")), 200);
    EXPECT_EQ(page.text(), "<ActVersion>1.2</ActVersion>");
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/getactversion.php?prog=calindo&V=1.0.0");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.header("User-Agent"), pznet::kPageAgent);
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Pragma"), "no-cache");
    // isNull, not isEmpty: the header must be absent, not merely blank.
    EXPECT_TRUE(request.header("Referer").isNull());
}

TEST_F(PageFetch, ErrorPageComesWithItsStatus)
{
    server.setHandler([](const auto&) { return Reply::text(404, "Not Found", "<html>gone</html>"); });
    EXPECT_EQ(fetch(server.url("/missing")), 404);
    EXPECT_EQ(page.text(), "<html>gone</html>");
}

struct LongBodyCase
{
    const char* name;
    Reply reply;
    QByteArray expected;
};

class PageFetchLongBody : public PageFetch, public ::testing::WithParamInterface<LongBodyCase>
{
};

// Whatever the server sends, the text stops after the piece that reaches 64,476 characters.
TEST_P(PageFetchLongBody, IsCutAfterTheFullPieceThatReachesTheLimit)
{
    server.setHandler([reply = GetParam().reply](const auto&) { return reply; });
    EXPECT_EQ(fetch(server.url("/long")), 200);
    // With pieces of 1,024, 62 pieces give 63,488, still below 64,476; the 63rd brings the text to
    // 64,512, which passes it, so reading stops there.
    EXPECT_EQ(page.text().size(), 64512); // 63 pieces of 1,024
    EXPECT_EQ(page.text(), GetParam().expected);
    // 64,512 characters and their terminating NUL fit in the 65,500 bytes, so the guard must stay
    // untouched.
    EXPECT_TRUE(page.guardIntact());
}

Reply endless()
{
    Reply reply;
    // The endless reply's expected text is 'x' throughout, so only the length of the cut is
    // tested.
    reply.endlessBlock = 1000;
    return reply;
}

INSTANTIATE_TEST_SUITE_P(Bodies, PageFetchLongBody,
                         ::testing::Values(LongBodyCase{"HundredThousandCharacters",
                                                        Reply::text(200, "OK", letters(100000)),
                                                        letters(100000).left(64512)},
                                           LongBodyCase{"EndlessBody", endless(), QByteArray(64512, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageFetch, NulLosesTheRestOfItsPieceOnly)
{
    QByteArray body = letters(3000);
    // The NUL lies inside the first piece of 1,024, so that piece keeps 100 characters and the
    // text goes on at byte 1,024: 100 + 1,976 = 2,076 characters in all.
    body[100] = '\0';
    server.setHandler([body](const auto&) { return Reply::text(200, "OK", body); });
    EXPECT_EQ(fetch(server.url("/nul")), 200);
    EXPECT_EQ(page.text(), body.left(100) + body.mid(1024));
}

TEST_F(PageFetch, ReplyWithoutStatusLineGives0AndItsText)
{
    server.setHandler([](const auto&) {
        Reply reply;
        reply.raw = "this is no HTTP server\n";
        return reply;
    });
    // Without a status line the status is 0, yet the bytes that came are still handed over as the
    // text.
    EXPECT_EQ(fetch(server.url("/")), 0);
    EXPECT_EQ(page.text(), "this is no HTTP server\n");
}

TEST_F(PageFetch, SlowBodyEndsAtTheTimeOutWithWhatArrived)
{
    server.setHandler([](const auto&) {
        Reply reply = Reply::text(200, "OK", QByteArray(200, 'z'));
        reply.trickleMs = 50;
        return reply;
    });
    // Only an upper bound is checked: whatever 'z' characters arrived before the limit are kept,
    // and the status of the header already read stays 200.
    EXPECT_EQ(fetch(server.url("/slow"), {2000, 600}), 200);
    const QByteArray text = page.text();
    EXPECT_LT(text.size(), 200);
    EXPECT_EQ(text, QByteArray(text.size(), 'z'));
}

TEST_F(PageFetch, RedirectionIsFollowedAndALoopEnds)
{
    server.setHandler([this](const LocalHttpServer::Request& request) {
        if (request.target == "/moved")
            return Reply::redirect(server.url("/here").toUtf8());
        if (request.target == "/here")
            return Reply::text(200, "OK", "arrived");
        // Every target other than the two above redirects to itself, which makes /loop an endless
        // chain.
        return Reply::redirect(request.target);
    });
    EXPECT_EQ(fetch(server.url("/moved")), 200);
    EXPECT_EQ(page.text(), "arrived");

    // The chain ends with the last redirect's status and no text; the request count afterwards
    // adds the 2 requests of the first fetch.
    EXPECT_EQ(fetch(server.url("/loop")), 302);
    EXPECT_EQ(page.text(), "");
    // The first request and five redirections.
    EXPECT_EQ(server.requests().size(), 2 + 6);
}

struct RefusedAddressCase
{
    const char* name;
    const char* url;
};

class PageFetchRefusedAddress : public PageFetch, public ::testing::WithParamInterface<RefusedAddressCase>
{
};

TEST_P(PageFetchRefusedAddress, GivesMinus1AndTheEmptyText)
{
    // Prefilling shows that a refused address still writes the empty text over what the buffer
    // held.
    std::strcpy(page.data(), "left from before");
    EXPECT_EQ(FetchPage(GetParam().url, page.data()), -1);
    EXPECT_EQ(page.text(), "");
    // Refusal happens before any connection, so the server sees nothing.
    EXPECT_TRUE(server.requests().isEmpty());
}

// These strings live at namespace scope so that the c_str pointers stored in the cases stay valid
// for the whole run; the host has 256 characters and the path 2,084 counting its slash.
const std::string kLongHost = "http://" + std::string(256, 'h') + "/";
const std::string kLongPath = "http://127.0.0.1/" + std::string(2083, 'p');

INSTANTIATE_TEST_SUITE_P(Addresses, PageFetchRefusedAddress,
                         ::testing::Values(RefusedAddressCase{"NoScheme", "127.0.0.1/page"},
                                           RefusedAddressCase{"FileScheme", "file:///etc/hostname"},
                                           RefusedAddressCase{"FtpScheme", "ftp://127.0.0.1/file"},
                                           RefusedAddressCase{"Garbage", "http://[::1"},
                                           RefusedAddressCase{"Empty", ""},
                                           RefusedAddressCase{"HostOver255", kLongHost.c_str()},
                                           RefusedAddressCase{"PathOver2083", kLongPath.c_str()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageFetch, UnreachableHostGives0AndTheEmptyText)
{
    std::strcpy(page.data(), "left from before");
    // A refused connection gives status 0 and the empty text, unlike a refused address, which
    // gives -1.
    EXPECT_EQ(fetch(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), 0);
    EXPECT_EQ(page.text(), "");
}

TEST_F(PageFetch, NullArgumentsWriteNothing)
{
    // A null address is refused with -1 even when the buffer is null too; a good address with a
    // null buffer gives 0; neither sends a request.
    EXPECT_EQ(GetHTTPPage(nullptr, nullptr), -1);
    EXPECT_EQ(GetHTTPPage(server.url().toUtf8().constData(), nullptr), 0);
    std::strcpy(page.data(), "kept");
    EXPECT_EQ(GetHTTPPage(nullptr, page.data()), -1);
    EXPECT_TRUE(server.requests().isEmpty());
}

class PageFetchTls : public PageFetch
{
protected:
    void SetUp() override
    {
        PageFetch::SetUp();
        // The TLS tests need the server's certificate file, which the trusted case also hands to
        // the client as its CA file.
        ASSERT_FALSE(LocalHttpServer::certificateFile().isEmpty());
        ASSERT_TRUE(secure.start()) << secure.error().toStdString();
        secure.setHandler([](const auto&) { return Reply::text(200, "OK", "secret page"); });
    }
    LocalHttpServer secure{LocalHttpServer::Security::Tls};
};

TEST_F(PageFetchTls, TrustedCertificateIsFetched)
{
    HttpClient::setCaFile(LocalHttpServer::certificateFile().toStdString());
    EXPECT_EQ(fetch(secure.url("/page?x=1")), 200);
    EXPECT_EQ(page.text(), "secret page");
    ASSERT_EQ(secure.requests().size(), 1);
    EXPECT_EQ(secure.requests().first().target, "/page?x=1");
}

TEST_F(PageFetchTls, UntrustedCertificateSendsNoRequest)
{
    // The connection is made but the certificate is not trusted, so the handshake fails before any
    // request is sent: status 0, empty text.
    EXPECT_EQ(fetch(secure.url("/page")), 0);
    EXPECT_EQ(page.text(), "");
    EXPECT_TRUE(secure.requests().isEmpty());
    EXPECT_GE(secure.connections(), 1);
}

TEST_F(PageFetchTls, SecureRequestIsNotRedirectedToPlainHttp)
{
    HttpClient::setCaFile(LocalHttpServer::certificateFile().toStdString());
    secure.setHandler([this](const auto&) { return Reply::redirect(server.url("/plain").toUtf8()); });
    server.setHandler([](const auto&) { return Reply::text(200, "OK", "plain"); });
    // The redirect from https to plain http is not followed: the fetch stops at 302 with no text,
    // and the plain server is never asked.
    EXPECT_EQ(fetch(secure.url("/page")), 302);
    EXPECT_EQ(page.text(), "");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(PageFetchLibrary, BothExportsAreFoundByName)
{
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // instead of at the first call.
    void* library = dlopen(PZNET_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using PageFunction = int32_t (*)(const char*, char*);
    auto* page = reinterpret_cast<PageFunction>(dlsym(library, "GetHTTPPage"));
    // GetNTPTime has the same signature as GetHTTPPage, so one pointer type serves both lookups.
    auto* time = reinterpret_cast<PageFunction>(dlsym(library, "GetNTPTime"));
    EXPECT_NE(page, nullptr);
    EXPECT_NE(time, nullptr);
    if (page) {
        std::vector<char> buffer(pznet::kPageBufferSize, 'x');
        // The buffer is prefilled with 'x', so a NUL at its start shows that the refused address
        // still wrote the empty text.
        EXPECT_EQ(page("gopher://127.0.0.1/", buffer.data()), -1);
        EXPECT_EQ(buffer[0], '\0');
    }
    dlclose(library);
}

// The client as the plug-ins use it.
class HttpClientTest : public PageFetch
{
protected:
    // Only the address is set; every other field keeps its default, which the limit tests then
    // override.
    HttpRequest requestFor(const QString& path)
    {
        HttpRequest request;
        request.url = server.url(path).toStdString();
        return request;
    }
};

TEST_F(HttpClientTest, PostCarriesItsBodyAndHeadersAndReadsTheStatusText)
{
    server.setHandler([](const auto&) { return Reply::text(201, "Created Here", "done"); });
    HttpRequest request = requestFor("/form");
    request.method = "POST";
    request.sendBody = true;
    // The percent-encoded body must arrive byte for byte; the client sends it as given and does
    // not encode it again.
    request.body = "name=M%C3%BCller&city=Bonn";
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.userAgent = "test agent";
    const auto response = HttpClient::perform(request);
    EXPECT_EQ(response.result, TransferResult::Complete);
    EXPECT_EQ(response.status, 201);
    // A nonstandard reason phrase shows the status text is read from the status line.
    EXPECT_EQ(response.statusText, "Created Here");
    EXPECT_EQ(response.body, "done");
    ASSERT_EQ(server.requests().size(), 1);
    const auto received = server.requests().first();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body, "name=M%C3%BCller&city=Bonn");
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received.header("User-Agent"), "test agent");
}

TEST_F(HttpClientTest, HeaderIsReadWhateverItsCase)
{
    server.setHandler([](const auto&) {
        Reply reply = Reply::text(200, "OK", "done", "text/html; charset=utf-8");
        // The lookups below use another case than the one sent, and an absent header gives the
        // empty string.
        reply.headers.append(LocalHttpServer::Header("x-page-KIND", "answer"));
        return reply;
    });
    const auto response = HttpClient::perform(requestFor("/page"));
    EXPECT_EQ(response.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(response.header("X-Page-Kind"), "answer");
    EXPECT_EQ(response.header("X-Missing"), "");
}

struct ClientLimitCase
{
    const char* name;
    int redirects; // the server redirects this often before it answers
    Reply reply;   // the final answer
    TransferResult result;
};

class HttpClientLimits : public HttpClientTest, public ::testing::WithParamInterface<ClientLimitCase>
{
};

TEST_P(HttpClientLimits, EndAsExpected)
{
    const ClientLimitCase& c = GetParam();
    server.setHandler([&c, this](const LocalHttpServer::Request& request) {
        // The target "/3" gives mid(1) "3" and step 3; each step below c.redirects points to the
        // next, so with 5 the chain is /0 to /5, five redirections before the answer.
        const int step = request.target.mid(1).toInt();
        if (step < c.redirects)
            return Reply::redirect(server.url("/" + QString::number(step + 1)).toUtf8());
        return c.reply;
    });
    HttpRequest request = requestFor("/0");
    // 1,001 bytes exceed the 1,000-byte limit by one, and the trickled 100 bytes cannot arrive
    // within 700 ms, which gives the TooLarge and TimedOut cases.
    request.bodyLimit = 1000;
    request.totalTimeoutMs = 700;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(HttpClient::perform(request).result, c.result);
    // Ten seconds is far above every limit, so passing this bound shows each case ended at its own
    // limit instead of hanging.
    EXPECT_LT(clock.elapsed(), 10000);
}

Reply trickling()
{
    Reply reply = Reply::text(200, "OK", QByteArray(100, 'z'));
    reply.trickleMs = 100;
    return reply;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HttpClientLimits,
    ::testing::Values(
        ClientLimitCase{"FiveRedirections", 5, Reply::text(200, "OK", "x"), TransferResult::Complete},
        ClientLimitCase{"SixRedirections", 6, Reply::text(200, "OK", "x"), TransferResult::TooManyRedirects},
        ClientLimitCase{"BodyOverLimit", 0, Reply::text(200, "OK", QByteArray(1001, 'b')), TransferResult::TooLarge},
        ClientLimitCase{"EndlessBody", 0, endless(), TransferResult::TooLarge},
        ClientLimitCase{"SlowBody", 0, trickling(), TransferResult::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken)
{
    // Other schemes and text with no scheme are refused as BadAddress before anything is sent.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "dict://127.0.0.1/", "no address"}) {
        HttpRequest request;
        request.url = url;
        EXPECT_EQ(HttpClient::perform(request).result, TransferResult::BadAddress) << url;
    }
}

} // namespace
