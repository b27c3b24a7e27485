#pragma once

#include "netlib/pznet/NtpTimestamp.h"

#include <cstdint>
#include <string>

// One SNTP exchange with a time server: a 48-byte client request, one wait for the reply, and the
// time at which the server received the request.
class SntpClient
{
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr std::uint16_t kNtpPort = 123;
    // The size of a request and the least size of a usable reply.
    static constexpr std::size_t kPacketSize = 48;
    static constexpr std::size_t kMaxReplySize = 68;

    explicit SntpClient(int timeoutMs = kDefaultTimeoutMs) : m_timeoutMs(timeoutMs) {}

    // Fills the reply's receive timestamp and returns true, or returns false with errno set. Datagrams that are
    // no server's answer to this request are passed over while the reply is waited for; when none came within
    // the time-out, errno is EPROTO if such datagrams came and ETIMEDOUT if nothing did.
    bool GetServerTime(const std::string& host, NtpTimestamp& reply, std::uint16_t port = kNtpPort);

    // The request as sent: version 3, client mode, the transmit timestamp in bytes 40 to 47.
    static void buildRequest(unsigned char* request, const NtpTimestamp& transmit);
    // The receive timestamp of a reply to the request sent at `transmit`. Any datagram can arrive on the
    // port, so only a whole header in server mode, of version 3 or 4, from a server's stratum (1 to 15; 0
    // is a refusal), whose clock is synchronised (leap indicator 0 to 2), that echoes the request's transmit
    // time as its originate time and gives receive and transmit times other than zero is taken.
    static bool readReply(const unsigned char* block, std::size_t length, const NtpTimestamp& transmit,
                          NtpTimestamp& receive);

private:
    int m_timeoutMs;
};
