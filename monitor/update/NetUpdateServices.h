#pragma once

#include "common/UpdateCheck.h"

// The update check's page fetch and reply document from the internet libraries: the fetch of pznet,
// given 15 seconds at most since the check holds up the main window's load, and PZXML's XMLDocument,
// made by its class identifier.
class NetUpdateServices : public basCalindo::UpdateServices
{
public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 15000;

    NetUpdateServices();

    int GetHTTPPage(const QString& url, QByteArray& page) override;
    std::unique_ptr<basCalindo::UpdateReplyDocument> createDocument() override;
};
