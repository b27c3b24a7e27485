#pragma once

#include "netlib/pznet/HttpClient.h"

#include <cstddef>
#include <functional>
#include <string>

// The page fetch behind GetHTTPPage: one HTTP/1.0 GET whose body is copied, as text, into the caller's
// buffer of kPageBufferSize bytes.
namespace pznet {

// The least size of the caller's buffer.
constexpr std::size_t kPageBufferSize = 65500;
// The body is read in pieces of this size, each cut at its first NUL.
constexpr std::size_t kPieceSize = 1024;
// Reading stops after the piece that brings the text to this length or more.
constexpr std::size_t kPageStopLength = 64476;
// Longest host name and path (with the query) that an address may have.
constexpr std::size_t kMaxHostLength = 255;
constexpr std::size_t kMaxPathLength = 2083;
// The agent text of every page request.
inline constexpr const char* kPageAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

struct PageFetchTimeouts
{
    long connectMs = 10000;
    long totalMs = 30000;
};

// Empties the buffer, fetches the http or https address and appends its body. Returns the HTTP status
// (also when the body was cut or the transfer broke off), 0 when no response status was read, -1 when
// the address is not an absolute http(s) address with a host and path of acceptable length. A null
// buffer gives 0 and a null address -1, and nothing is written. outcome, when given, receives how the
// transfer ended (a caller with a time limit tells a page cut by it from a whole one); contentType, when
// given, the value of the response's Content-Type header ("" without one).
int FetchPage(const char* url, char* buffer, const PageFetchTimeouts& timeouts = {}, TransferResult* outcome = nullptr,
              std::string* contentType = nullptr);

// What FetchPage gives, for a fetch that does not wait.
struct FetchedPage
{
    int status = 0;                                  // as FetchPage returns it
    TransferResult outcome = TransferResult::Failed; // how the transfer ended
    std::string text;                                // what FetchPage leaves in the buffer
    std::string contentType;                         // the response's Content-Type ("" without one)
};
using PageDone = std::function<void(const FetchedPage& page)>;

// FetchPage on the calling thread's event loop (HttpClient::start): returns at once, and done gets the
// page there later, never within this call.
void FetchPageLater(const std::string& url, const PageFetchTimeouts& timeouts, PageDone done);

} // namespace pznet
