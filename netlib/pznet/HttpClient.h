#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The one HTTP client of the program and its plug-ins, on libcurl. It speaks only http and https, goes
// to the scheme's or the address's own port, checks certificates and host names, takes the proxy from
// the usual environment variables (http_proxy, https_proxy, no_proxy), follows at most five
// redirections and never from https down to http, and gives up after its time-outs.
namespace pznet {

enum class HttpVersion
{
    Http10,
    Http11,
};

// How a transfer ended.
enum class TransferResult
{
    Complete,   // the whole response was read
    BadAddress, // not an absolute http(s) address
    Failed,     // no connection, TLS or protocol failure, a refused redirection
    TimedOut,   // connect or total time-out
    Stopped,    // the body callback asked to stop
    TooLarge,   // the body passed the request's limit
    TooManyRedirects,
};

struct HttpRequest
{
    std::string url;
    std::string method = "GET";
    HttpVersion version = HttpVersion::Http11;
    std::string userAgent;
    // Whole header lines without CR LF ("Accept: */*"); a line "Name:" removes a header libcurl adds.
    std::vector<std::string> headers;
    std::string body;
    bool sendBody = false; // also for an empty body (a POST with no data)
    // Basic authentication, sent only to the host of the address and never after a redirection to
    // another host.
    std::string username;
    std::string password;
    std::string proxyUsername;
    std::string proxyPassword;
    // Replies without a status line are taken as their body (status 0).
    bool allowHttp09 = false;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    int maxRedirects = 5;
    // Above this many body bytes the transfer ends with TooLarge; 0 means no limit.
    std::size_t bodyLimit = 16 * 1024 * 1024;
    // When set, receives the body in the pieces that arrive instead of the response; returning false
    // stops the transfer (TransferResult::Stopped).
    std::function<bool(const char* data, std::size_t size)> onBody;
};

struct HttpResponse
{
    TransferResult result = TransferResult::Failed;
    int status = 0;         // of the last response read; 0 when none was
    std::string statusText; // the reason phrase of that response ("Not Found")
    std::string body;       // unless the request had onBody
    std::string error;      // libcurl's words for a failure
    std::string effectiveUrl;
    std::vector<std::pair<std::string, std::string>> headers; // of the last response

    // The value of the last header of that name, whatever its case; "" when the response has none.
    std::string header(const std::string& name) const;
};

class HttpClient
{
public:
    // Runs the transfer to its end; the calling thread waits for it.
    static HttpResponse perform(const HttpRequest& request);

    // Starts the transfer on the calling thread's event loop and returns at once: nothing waits for the
    // network, however many transfers run. done gets the response on this thread from its event loop,
    // once, never within this call. Transfers still under way when the thread's event loop ends (the
    // application quits) are dropped without an answer: nobody waits for them.
    using Done = std::function<void(const HttpResponse& response)>;
    static void start(const HttpRequest& request, Done done);

    // True for an absolute http or https address that libcurl can parse.
    static bool isHttpUrl(const std::string& url);

    // Certificates trusted instead of the system's (a PEM file); empty puts the system's back. Tests
    // point this at the certificate of their local TLS server.
    static void setCaFile(const std::string& file);
    static std::string caFile();
};

} // namespace pznet
