#pragma once

#include "netlib/pznet/HttpClient.h"

#include <cstddef>
#include <curl/curl.h>
#include <memory>

// Inside pznet: one transfer of the HTTP client, run to its end at once (HttpClient::perform) or on the
// event loop (HttpClient::start).
namespace pznet {

// libcurl's start-up, once per process, before any handle is made.
void globalInit();

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

class Transfer
{
public:
    explicit Transfer(const HttpRequest& asked);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Prepares the handle with every option of the request; false, with the response telling why, when
    // the transfer cannot start.
    bool setUp();
    // Fills the response from the handle once libcurl has ended the transfer with code.
    void finish(CURLcode code);
    CURL* handle() const { return m_curl.get(); }

    // The request is kept whole: libcurl points into its body while the transfer runs.
    const HttpRequest request;
    HttpResponse response;
    std::size_t received = 0;
    bool stopped = false;
    bool tooLarge = false;

private:
    std::unique_ptr<CURL, CurlDeleter> m_curl;
    std::unique_ptr<curl_slist, CurlDeleter> m_headers;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

} // namespace pznet
