#include "netlib/pznet/PageFetch.h"

#include "netlib/pznet/HttpClient.h"
#include "netlib/pznet/pzNet.h"

#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <vector>

namespace pznet {

namespace {

struct UrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::size_t partLength(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return 0;
    const std::size_t length = std::strlen(text);
    curl_free(text);
    return length;
}

// An address whose host or path does not fit the fields of the fetch is refused like one that cannot
// be split at all.
bool fitsFields(const char* address)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK)
        return false;
    const std::size_t host = partLength(url.get(), CURLUPART_HOST);
    if (host == 0 || host > kMaxHostLength)
        return false;
    std::size_t path = partLength(url.get(), CURLUPART_PATH);
    if (const std::size_t query = partLength(url.get(), CURLUPART_QUERY); query > 0)
        path += 1 + query;
    return path <= kMaxPathLength;
}

// Collects the body into pieces of kPieceSize bytes and appends each, up to its first NUL, to the text
// in the buffer, until the text is long enough.
class PieceReader
{
public:
    explicit PieceReader(char* buffer) : m_buffer(buffer) {}

    bool add(const char* data, std::size_t size)
    {
        while (size > 0) {
            const std::size_t take = std::min(kPieceSize - m_fill, size);
            std::memcpy(m_piece + m_fill, data, take);
            m_fill += take;
            data += take;
            size -= take;
            if (m_fill == kPieceSize && !flush())
                return false;
        }
        return true;
    }

    // Appends the piece read so far; false once the text has reached its length.
    bool flush()
    {
        m_piece[m_fill] = '\0';
        const std::size_t n = std::strlen(m_piece);
        std::memcpy(m_buffer + m_length, m_piece, n);
        m_length += n;
        m_buffer[m_length] = '\0';
        m_fill = 0;
        m_full = m_length >= kPageStopLength;
        return !m_full;
    }

    bool full() const { return m_full; }
    bool pending() const { return m_fill > 0; }

private:
    char* m_buffer;
    std::size_t m_length = 0;
    char m_piece[kPieceSize + 1] = {};
    std::size_t m_fill = 0;
    bool m_full = false;
};

// Whether the address can be fetched at all; the request for it as every page fetch sends it.
bool fetchable(const char* url)
{
    return url && HttpClient::isHttpUrl(url) && fitsFields(url);
}

HttpRequest pageRequest(const char* url, const PageFetchTimeouts& timeouts)
{
    HttpRequest request;
    request.url = url;
    request.version = HttpVersion::Http10;
    request.userAgent = kPageAgent;
    // Always the server's copy, never a cache's.
    request.headers = {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"};
    request.allowHttp09 = true;
    request.connectTimeoutMs = timeouts.connectMs;
    request.totalTimeoutMs = timeouts.totalMs;
    request.bodyLimit = 0;
    return request;
}

} // namespace

int FetchPage(const char* url, char* buffer, const PageFetchTimeouts& timeouts, TransferResult* outcome,
              std::string* contentType)
{
    if (outcome)
        *outcome = TransferResult::BadAddress;
    if (contentType)
        contentType->clear();
    if (!buffer)
        return url ? 0 : -1;
    buffer[0] = '\0';
    if (!fetchable(url))
        return -1;

    PieceReader reader(buffer);
    HttpRequest request = pageRequest(url, timeouts);
    request.onBody = [&reader](const char* data, std::size_t size) { return reader.add(data, size); };

    const HttpResponse response = HttpClient::perform(request);
    if (outcome)
        *outcome = response.result;
    if (contentType)
        *contentType = response.header("Content-Type");
    if (response.result == TransferResult::BadAddress)
        return -1;
    if (!reader.full() && reader.pending())
        reader.flush();
    return response.status;
}

void FetchPageLater(const std::string& url, const PageFetchTimeouts& timeouts, PageDone done)
{
    // The page is read into a buffer of its own as FetchPage reads it into the caller's.
    struct Fetch
    {
        std::vector<char> buffer = std::vector<char>(kPageBufferSize, '\0');
        PieceReader reader{buffer.data()};
    };
    auto fetch = std::make_shared<Fetch>();
    HttpRequest request = pageRequest(url.c_str(), timeouts);
    if (!fetchable(url.c_str()))
        request.url.clear(); // answered from the event loop as an address that cannot be fetched
    request.onBody = [fetch](const char* data, std::size_t size) { return fetch->reader.add(data, size); };
    HttpClient::start(request, [fetch, done = std::move(done)](const HttpResponse& response) {
        FetchedPage page;
        page.outcome = response.result;
        page.contentType = response.header("Content-Type");
        if (response.result == TransferResult::BadAddress) {
            page.status = -1;
        } else {
            if (!fetch->reader.full() && fetch->reader.pending())
                fetch->reader.flush();
            page.status = response.status;
            page.text = fetch->buffer.data();
        }
        done(page);
    });
}

} // namespace pznet

extern "C" int32_t GetHTTPPage(const char* url, char* buffer)
{
    return pznet::FetchPage(url, buffer);
}
