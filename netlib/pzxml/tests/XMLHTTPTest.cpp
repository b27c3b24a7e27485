// The HTTP request class against loopback servers: requests as sent, credentials, failures.

#include "netlib/pzxml/XMLHTTP.h"

#include "netlib/pznet/HttpClient.h"
#include "netlib/pzxml/CredentialPrompt.h"
#include "netlib/pzxml/PzxmlClasses.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/ReservedPort.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using Reply = LocalHttpServer::Reply;
using Request = LocalHttpServer::Request;

namespace {

// The only Authorization value the guarded handler accepts.
const QByteArray kGoodAuth = "Basic " + QByteArray("anna:s3cret").toBase64();

// Answers 200 to the right credentials and 401 to everything else.
Reply guarded(const Request& request)
{
    if (request.header("Authorization") == kGoodAuth)
        return Reply::text(200, "OK", "welcome");
    Reply reply = Reply::text(401, "Unauthorized", "log in first");
    // The Basic challenge tells the client which scheme to answer with.
    reply.headers.append(LocalHttpServer::Header("WWW-Authenticate", "Basic realm=\"test\""));
    return reply;
}

// Each test gets a fresh loopback server that echoes the request target. TearDown resets the
// process-wide credential answerer and CA file, so one test's overrides do not reach the next.
class XMLHTTPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Proxy variables are cleared so requests reach the server directly and requests() counts
        // them.
        LocalHttpServer::clearProxyVariables();
        ASSERT_TRUE(server.start());
        server.setHandler([](const Request& r) { return Reply::text(200, "OK", "page of " + r.target); });
    }
    void TearDown() override
    {
        pzxml::setCredentialAnswerer({});
        pznet::HttpClient::setCaFile({});
    }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

    LocalHttpServer server;
    XMLHTTP http;
};

// The defaults on the wire: GET over HTTP/1.0, the default agent, and Content-Type text/html even
// with an empty body.
TEST_F(XMLHTTPTest, GetIsSentAsHttp10WithAgentAndContentType)
{
    EXPECT_TRUE(http.SendAndGet(server.url("/find?name=Schmidt")));
    EXPECT_EQ(http.status(), 200);
    EXPECT_EQ(http.statusText(), "OK");
    EXPECT_EQ(http.responseText(), "page of /find?name=Schmidt");
    ASSERT_EQ(server.requests().size(), 1);
    const Request sent = server.requests().first();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.version, "HTTP/1.0");
    EXPECT_EQ(sent.header("User-Agent"), "XMLHTTP by Tolvane");
    EXPECT_EQ(sent.header("Content-Type"), "text/html");
    EXPECT_TRUE(sent.body.isEmpty());
}

struct AddressCase
{
    const char* name;
    const char* form; // %1 stands for host and port
    const char* path;
};

class XMLHTTPAddress : public XMLHTTPTest, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(XMLHTTPAddress, IsFetchedWithItsPath)
{
    EXPECT_TRUE(http.SendAndGet(QString::fromLatin1(GetParam().form).arg(hostAndPort())));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, GetParam().path);
}

// An address with no scheme is fetched over http, a bare host is asked for "/", and the scheme is
// matched in any letter case.
INSTANTIATE_TEST_SUITE_P(Addresses, XMLHTTPAddress,
                         ::testing::Values(AddressCase{"WithoutScheme", "%1/a/b?c=d", "/a/b?c=d"},
                                           AddressCase{"HostOnly", "%1", "/"},
                                           AddressCase{"SchemeInCapitals", "HTTP://%1/x", "/x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XMLHTTPTest, SecureAddressIsFetchedWhenItsCertificateIsTrusted)
{
    LocalHttpServer secure(LocalHttpServer::Security::Tls);
    ASSERT_TRUE(secure.start());
    secure.setHandler([](const auto&) { return Reply::text(200, "OK", "secure page"); });
    // Trusting the test certificate is what lets the TLS request succeed. TearDown resets the
    // setting afterwards.
    pznet::HttpClient::setCaFile(LocalHttpServer::certificateFile().toStdString());
    EXPECT_TRUE(http.SendAndGet(secure.url("/s")));
    EXPECT_EQ(http.responseText(), "secure page");
}

// Post data switches RequestMethod to POST and it stays that way, so the next call without data is
// a POST with an empty body. The "ü" arrives as the single byte 0xFC rather than two UTF-8 bytes.
// A method set in lower case goes out in upper case.
TEST_F(XMLHTTPTest, PostDataMakesThisAndLaterRequestsPosts)
{
    http.setContentType("application/x-www-form-urlencoded");
    EXPECT_TRUE(http.SendAndGet(server.url("/form"), "name=M\u00fcller"));
    EXPECT_TRUE(http.SendAndGet(server.url("/again")));
    EXPECT_EQ(http.RequestMethod(), "POST");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, "name=M\xfcller"); // sent in the ANSI code page
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(server.requests()[1].method, "POST");
    EXPECT_TRUE(server.requests()[1].body.isEmpty());

    XMLHTTP lower;
    lower.setRequestMethod("put");
    EXPECT_TRUE(lower.SendAndGet(server.url("/put")));
    EXPECT_EQ(server.requests().last().method, "PUT");
}

// A 404 is not a failure: the call returns true, and the whole reason phrase is kept, not just the
// standard one.
TEST_F(XMLHTTPTest, StatusTextOfAnErrorPageIsWhole)
{
    server.setHandler([](const auto&) { return Reply::text(404, "Not Found Anywhere", "gone"); });
    EXPECT_TRUE(http.SendAndGet(server.url("/missing")));
    EXPECT_EQ(http.status(), 404);
    EXPECT_EQ(http.statusText(), "Not Found Anywhere");
    EXPECT_EQ(http.responseText(), "gone");
}

// Each ")" gains the suffix, text without ")" is stored unchanged, and the last value stored is
// the one sent.
TEST_F(XMLHTTPTest, UserAgentClosingBracketsGetTheClassName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Mozilla/5.0 (X11; Linux)", "Mozilla/5.0 (X11; Linux; XMLHTTP by Tolvane)"},
        {"Plain agent", "Plain agent"},
        {"a) b)", "a; XMLHTTP by Tolvane) b; XMLHTTP by Tolvane)"},
    };
    for (const auto& [given, stored] : cases) {
        http.setsUserAgent(given);
        EXPECT_EQ(http.sUserAgent(), stored);
    }
    EXPECT_TRUE(http.SendAndGet(server.url("/")));
    EXPECT_EQ(server.requests().last().header("User-Agent"), "a; XMLHTTP by Tolvane) b; XMLHTTP by Tolvane)");
}

// When unattended, a 401 is returned as the result without asking anyone and without a second
// request.
TEST_F(XMLHTTPTest, UnattendedUnauthorizedGivesThePage)
{
    server.setHandler(guarded);
    http.setUnattended(true);
    pzxml::setCredentialAnswerer([](const auto&) -> std::optional<pzxml::Credentials> {
        ADD_FAILURE() << "no question when unattended";
        return std::nullopt;
    });
    EXPECT_TRUE(http.SendAndGet(server.url("/private")));
    EXPECT_EQ(http.status(), 401);
    EXPECT_EQ(http.responseText(), "log in first");
    EXPECT_EQ(server.requests().size(), 1);
}

// The first request goes out without credentials. They are sent only after the 401, so exactly two
// requests arrive.
TEST_F(XMLHTTPTest, GivenCredentialsAreSentAfterTheFirst401)
{
    server.setHandler(guarded);
    EXPECT_TRUE(http.SendAndGet(server.url("/private"), QString(), "POST", "anna", "s3cret"));
    EXPECT_EQ(http.status(), 200);
    EXPECT_EQ(http.responseText(), "welcome");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].header("Authorization").isNull());
    EXPECT_EQ(server.requests()[1].header("Authorization"), kGoodAuth);
}

// Wrong credentials get one retry and then count as a failure. The status text names the reason
// but never the password, and the body is dropped.
TEST_F(XMLHTTPTest, WrongCredentialsFailAfterTwoSends)
{
    server.setHandler(guarded);
    http.setUnattended(true);
    EXPECT_FALSE(http.SendAndGet(server.url("/private"), QString(), "POST", "bert", "s3cret"));
    EXPECT_EQ(http.status(), -1);
    EXPECT_EQ(http.statusText(), "Error in XMLHTTP: Unauthorized");
    EXPECT_FALSE(http.statusText().contains("s3cret"));
    EXPECT_EQ(http.responseText(), "");
    EXPECT_EQ(server.requests().size(), 2);
}

// With no credentials given, the answerer is asked once, with the bare host (no port) and proxy
// false. An answerer that declines leaves the 401 page as the result.
TEST_F(XMLHTTPTest, UserIsAskedWhenNoCredentialsAreGiven)
{
    server.setHandler(guarded);
    QList<pzxml::CredentialQuestion> asked;
    pzxml::setCredentialAnswerer([&asked](const pzxml::CredentialQuestion& q) -> std::optional<pzxml::Credentials> {
        asked.append(q);
        return pzxml::Credentials{"anna", "s3cret"};
    });
    EXPECT_TRUE(http.SendAndGet(server.url("/private")));
    EXPECT_EQ(http.status(), 200);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().host, "127.0.0.1");
    EXPECT_FALSE(asked.first().proxy);

    // Refusing the question keeps the server's answer.
    pzxml::setCredentialAnswerer([](const auto&) { return std::optional<pzxml::Credentials>(); });
    EXPECT_TRUE(http.SendAndGet(server.url("/private")));
    EXPECT_EQ(http.status(), 401);
    EXPECT_EQ(http.responseText(), "log in first");
}

// The second server differs only by port, yet it still counts as another server, so the redirected
// request carries no Authorization.
TEST_F(XMLHTTPTest, CredentialsDoNotFollowARedirectionToAnotherServer)
{
    LocalHttpServer other;
    ASSERT_TRUE(other.start());
    other.setHandler([](const auto&) { return Reply::text(200, "OK", "elsewhere"); });
    server.setHandler([&other](const Request& request) {
        if (request.header("Authorization") == kGoodAuth)
            return Reply::redirect(other.url("/landing").toUtf8());
        return guarded(request);
    });
    EXPECT_TRUE(http.SendAndGet(server.url("/private"), QString(), "POST", "anna", "s3cret"));
    EXPECT_EQ(http.responseText(), "elsewhere");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(other.requests().first().header("Authorization").isNull());
}

// The proxy named by the environment is used, and its demand for credentials is put to the user.
TEST_F(XMLHTTPTest, ProxyFromTheEnvironmentAsksForItsOwnCredentials)
{
    // The loopback server plays the proxy: it demands Proxy-Authorization with a 407 and otherwise
    // answers with the target it received.
    const QByteArray proxyAuth = "Basic " + QByteArray("proxyuser:pw").toBase64();
    server.setHandler([proxyAuth](const Request& request) {
        if (request.header("Proxy-Authorization") != proxyAuth)
            return Reply::text(407, "Proxy Authentication Required", "who are you");
        return Reply::text(200, "OK", "via proxy " + request.target);
    });
    QList<pzxml::CredentialQuestion> asked;
    pzxml::setCredentialAnswerer([&asked](const pzxml::CredentialQuestion& q) -> std::optional<pzxml::Credentials> {
        asked.append(q);
        return pzxml::Credentials{"proxyuser", "pw"};
    });
    // The variable is cleared straight after the send and before any expectation, so a failing
    // check cannot leave it set for later tests.
    qputenv("http_proxy", server.url("/").toUtf8());
    // The host never resolves here: the proxy is asked for it.
    const bool sent = http.SendAndGet("http://directory.calindo.test/find?n=1");
    LocalHttpServer::clearProxyVariables();
    EXPECT_TRUE(sent);
    EXPECT_EQ(http.status(), 200);
    // A proxy receives the full absolute URL as its target, not just the path.
    EXPECT_EQ(http.responseText(), "via proxy http://directory.calindo.test/find?n=1");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().proxy);
    // The question names the host being fetched, not the proxy's address.
    EXPECT_EQ(asked.first().host, "directory.calindo.test");
}

// The answerer is cleared so the real dialog appears. The zero-delay timer runs once the modal
// loop has started, fills the two named fields, and then accepts or rejects. Rejecting gives no
// credentials.
TEST(CredentialDialog, GivesWhatTheUserTypedOrNothing)
{
    pzxml::setCredentialAnswerer({});
    const auto fill = [](bool accept) {
        QTimer::singleShot(0, [accept] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>("txtUsername")->setText("anna");
            dialog->findChild<QLineEdit*>("txtPassword")->setText("s3cret");
            accept ? dialog->accept() : dialog->reject();
        });
    };
    fill(true);
    const auto given = pzxml::askCredentials({"example.org", false});
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->username, "anna");
    EXPECT_EQ(given->password, "s3cret");
    fill(false);
    EXPECT_FALSE(pzxml::askCredentials({"example.org", true}).has_value());
}

// A port on which nothing listens, held so for the test program's whole run.
quint16 closedPort()
{
    static const ClosedPort nobody;
    return nobody.port();
}

// One failing request: a setup step, an address, and the reason expected after the error prefix.
struct FailureCase
{
    const char* name;
    std::function<void(XMLHTTP&)> prepare;
    QString url; // %1 stands for the server's host and port
    const char* reason;
};

class XMLHTTPFailure : public XMLHTTPTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(XMLHTTPFailure, IsReportedOrRaised)
{
    const FailureCase& c = GetParam();
    // "/endless" keeps streaming 64 KiB blocks, so only the 16 MiB cap can end the read.
    server.setHandler([](const Request& r) {
        if (r.target == "/endless") {
            Reply reply;
            reply.endlessBlock = 64 * 1024;
            return reply;
        }
        return Reply::text(200, "OK", "fine");
    });
    // Only forms containing "%1" are filled in, so fixed addresses and the "closed" marker pass
    // through unchanged.
    QString url = c.url.contains("%1") ? c.url.arg(hostAndPort()) : c.url;
    if (url == "closed")
        url = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());

    http.setUnattended(true);
    c.prepare(http);
    EXPECT_FALSE(http.SendAndGet(url));
    EXPECT_EQ(http.status(), -1);
    EXPECT_EQ(http.statusText(), QStringLiteral("Error in XMLHTTP: ") + c.reason);
    EXPECT_EQ(http.responseText(), "");

    // A second, attended object shows the same failure raised as ComError number -1, with the bare
    // reason as its description and status still set to -1.
    XMLHTTP attended;
    c.prepare(attended);
    try {
        attended.SendAndGet(url);
        FAIL() << "nothing raised";
    } catch (const ComError& error) {
        EXPECT_EQ(error.number(), -1);
        EXPECT_EQ(error.description(), c.reason);
    }
    EXPECT_EQ(attended.status(), -1);
}

// Schemes other than http and https fail when the address is opened. A verb carrying a line break,
// or an empty verb, fails when the request is created. A Content-Type with a line break, or a port
// where nothing listens, fails on send. The endless body ends with "Response too large".
INSTANTIATE_TEST_SUITE_P(
    Failures, XMLHTTPFailure,
    ::testing::Values(
        FailureCase{"OtherScheme", [](XMLHTTP&) {}, "ftp://%1/file", "InternetOpenUrl failed"},
        FailureCase{"FileScheme", [](XMLHTTP&) {}, "file:///etc/hostname", "InternetOpenUrl failed"},
        FailureCase{"VerbWithRequestLine", [](XMLHTTP& h) { h.setRequestMethod("GET / HTTP/1.1\r\nX-Evil:"); },
                    "http://%1/", "HttpOpenRequest failed"},
        FailureCase{"EmptyVerb", [](XMLHTTP& h) { h.setRequestMethod(""); }, "http://%1/", "HttpOpenRequest failed"},
        FailureCase{"ContentTypeWithLineBreak", [](XMLHTTP& h) { h.setContentType("text/html\r\nX-Injected: 1"); },
                    "http://%1/", "HttpSendRequest failed"},
        FailureCase{"NobodyListening", [](XMLHTTP&) {}, "closed", "HttpSendRequest failed"},
        FailureCase{"EndlessBody", [](XMLHTTP&) {}, "http://%1/endless", "Response too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// Objects created by name or by class identifier start with the header's defaults: text/html, GET,
// status 0, attended.
TEST(XMLHTTPClass, IsCreatedByNameAndClassIdentifier)
{
    pzxml::registerClasses();
    for (const char* name : {"PZXML.XMLHTTP", "{00D8AE8A-8B23-43C7-B4AD-8EEB991F9967}"}) {
        std::unique_ptr<QObject> object = ClassRegistry::instance().create(name);
        auto* http = qobject_cast<XMLHTTP*>(object.get());
        ASSERT_NE(http, nullptr) << name;
        EXPECT_EQ(http->ContentType(), "text/html");
        EXPECT_EQ(http->RequestMethod(), "GET");
        EXPECT_EQ(http->status(), 0);
        EXPECT_FALSE(http->Unattended());
    }
}

} // namespace
