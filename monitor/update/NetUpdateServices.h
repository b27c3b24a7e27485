#pragma once

#include "common/UpdateCheck.h"

// The update check's page fetch and reply document from the internet libraries: the fetch of pznet, given
// 15 seconds at most, and PZXML's XMLDocument, made by its class identifier.
class NetUpdateServices : public basCalindo::UpdateServices
{
public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 15000;

    NetUpdateServices();

    int GetHTTPPage(const QString& url, QByteArray& page) override;
    // On the calling thread's event loop: nothing waits for the server.
    void GetHTTPPageLater(const QString& url, PageDone done) override;
    std::unique_ptr<basCalindo::UpdateReplyDocument> createDocument() override;
};
