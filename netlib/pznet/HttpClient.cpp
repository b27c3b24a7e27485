/*
 * Performs one blocking HTTP or HTTPS request through libcurl's easy interface.
 * HttpClient::perform builds a Transfer, whose setUp checks the scheme and sets the handle's
 * options; it then runs curl_easy_perform, and finish turns the outcome into the response. While
 * the transfer runs, libcurl calls onHeader and onBody with the Transfer as user data. They fill
 * in the status text, headers and body, and set the flags that finish reads. The CA file is
 * process-wide, guarded by a mutex and read again at each setUp.
 */
#include "netlib/pznet/HttpClient.h"

#include "netlib/pznet/HttpTransfer.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace pznet {

namespace {

// Guards g_caFile, since any thread may set it while others are starting transfers.
std::mutex g_caLock;
std::string g_caFile;

// Only ASCII letters are folded and every other byte passes unchanged, so header names compare the
// same whatever the locale.
std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The scheme of an absolute address in lower case, or empty when libcurl cannot parse it.
std::string schemeOf(const std::string& url)
{
    std::unique_ptr<CURLU, CurlDeleter> handle(curl_url());
    // With no flags, an address that lacks a scheme fails to parse here and yields an empty
    // scheme, which every caller refuses.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme)
        return {};
    std::string result = lowerAscii(scheme);
    // The text comes from libcurl's allocator, so it is freed with curl_free once it has been
    // copied.
    curl_free(scheme);
    return result;
}

std::string trimmed(std::string text)
{
    const auto notSpace = [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    std::size_t begin = 0;
    while (begin < text.size() && !notSpace(text[begin]))
        ++begin;
    std::size_t end = text.size();
    // The end > begin test stops an all-blank line at length zero: "\r\n" gives begin 2 and end 2,
    // so the result is empty.
    while (end > begin && !notSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// libcurl passes each header line on its own, status lines included; returning the full length
// tells it the line was taken.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string line = trimmed(std::string(data, length));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response begins (after a redirection or an interim 100): its headers replace the last.
        transfer->response.headers.clear();
        transfer->response.statusText.clear();
        // "HTTP/1.1 200 OK" gives first 8 and second 12, so the status text is "OK"; "HTTP/2 200"
        // has no second space and leaves it empty.
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        if (second != std::string::npos)
            transfer->response.statusText = line.substr(second + 1);
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        // The blank line that ends the headers has no colon and is skipped; a repeated name adds
        // another entry.
        transfer->response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return length;
}

// Returning anything short of the given length makes libcurl abort with a write error; tooLarge
// and stopped let finish name the real cause.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::size_t limit = transfer->request.bodyLimit;
    // A limit of 0 means no limit. With a limit of 1000, 800 bytes received and a 300-byte chunk,
    // 1100 exceeds 1000, so none of that chunk is kept.
    if (limit > 0 && transfer->received + length > limit) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->received += length;
    // With a body callback the data is streamed to it and response.body stays empty.
    if (transfer->request.onBody) {
        if (!transfer->request.onBody(data, length)) {
            transfer->stopped = true;
            return 0;
        }
    } else {
        transfer->response.body.append(data, length);
    }
    return length;
}

} // namespace

void globalInit()
{
    static std::once_flag once;
    // call_once runs curl_global_init a single time, even when several threads make their first
    // transfer at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string HttpResponse::header(const std::string& name) const
{
    // Names compare case-insensitively and the last match wins: "A: x" followed by "a: y" gives
    // "y". A missing header gives an empty string.
    const std::string wanted = lowerAscii(name);
    std::string value;
    for (const auto& [key, text] : headers)
        if (lowerAscii(key) == wanted)
            value = text;
    return value;
}

bool HttpClient::isHttpUrl(const std::string& url)
{
    globalInit();
    const std::string scheme = schemeOf(url);
    return scheme == "http" || scheme == "https";
}

void HttpClient::setCaFile(const std::string& file)
{
    std::lock_guard<std::mutex> guard(g_caLock);
    g_caFile = file;
}

std::string HttpClient::caFile()
{
    std::lock_guard<std::mutex> guard(g_caLock);
    return g_caFile;
}

HttpResponse HttpClient::perform(const HttpRequest& request)
{
    // If setUp fails, no request is sent and the response holds only what setUp left in it.
    Transfer transfer(request);
    if (transfer.setUp())
        transfer.finish(curl_easy_perform(transfer.handle()));
    return std::move(transfer.response);
}

Transfer::Transfer(const HttpRequest& asked) : request(asked)
{
    globalInit();
}

Transfer::~Transfer() = default;

bool Transfer::setUp()
{
    const std::string scheme = schemeOf(request.url);
    if (scheme != "http" && scheme != "https") {
        response.result = TransferResult::BadAddress;
        response.error = "not an http or https address";
        return false;
    }
    m_curl.reset(curl_easy_init());
    if (!m_curl) {
        response.error = "no transfer handle";
        return false;
    }
    CURL* h = m_curl.get();

    // libcurl writes its detailed message into m_errorBuffer, which finish prefers over the
    // generic text for the code.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request may only be redirected to secure addresses.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    // A value of 0 turns following off, so a redirection comes back as it is; a value of 3 allows
    // three, and a fourth ends with TooManyRedirects.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                     request.version == HttpVersion::Http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = HttpClient::caFile();
    if (!ca.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    // Keeps a proxy's CONNECT reply out of onHeader, so only the server's headers get there.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP09_ALLOWED, request.allowHttp09 ? 1L : 0L);
    if (!request.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (!request.username.empty() || !request.password.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, request.username.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
        // Credentials are not passed on to another host reached through a redirection.
        curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (!request.proxyUsername.empty() || !request.proxyPassword.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUsername.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
    }

    // curl_slist_append returns the head of the list, which after the first call is the same
    // pointer, or null on failure; releasing before reset stops the head from being freed while it
    // is still in use.
    for (const std::string& line : request.headers) {
        curl_slist* extended = curl_slist_append(m_headers.get(), line.c_str());
        if (!extended) {
            response.error = "out of memory";
            return false;
        }
        (void)m_headers.release();
        m_headers.reset(extended);
    }
    if (m_headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers.get());

    if (request.sendBody) {
        // libcurl keeps a pointer to the body, which lives as long as this transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        // POSTFIELDS makes the request a POST, so any other method that sends a body only changes
        // the method's name.
        if (request.method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    return true;
}

void Transfer::finish(CURLcode code)
{
    CURL* h = m_curl.get();
    // Stays 0 when no response arrived, as with a refused connection.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    if (char* effective = nullptr; curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.effectiveUrl = effective;

    // The flags are checked before the curl codes, so an abort from onBody reads TooLarge or
    // Stopped, not Failed.
    if (code == CURLE_OK)
        response.result = TransferResult::Complete;
    else if (tooLarge)
        response.result = TransferResult::TooLarge;
    else if (stopped)
        response.result = TransferResult::Stopped;
    else if (code == CURLE_OPERATION_TIMEDOUT)
        response.result = TransferResult::TimedOut;
    else if (code == CURLE_TOO_MANY_REDIRECTS)
        response.result = TransferResult::TooManyRedirects;
    else if (code == CURLE_URL_MALFORMAT)
        response.result = TransferResult::BadAddress;
    else
        response.result = TransferResult::Failed;
    if (code != CURLE_OK)
        response.error = m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code);
}

} // namespace pznet
