#include "netlib/pznet/SntpClient.h"

#include "netlib/pznet/SntpUdpSocket.h"
#include "netlib/pznet/pzNet.h"

#include <cerrno>
#include <chrono>
#include <cstring>

void SntpClient::buildRequest(unsigned char* request, const NtpTimestamp& transmit)
{
    std::memset(request, 0, kPacketSize);
    request[0] = 0x1B; // leap indicator 0, version 3, mode 3 (client)
    transmit.toWire(request + 40);
}

bool SntpClient::readReply(const unsigned char* block, std::size_t length, const NtpTimestamp& transmit,
                           NtpTimestamp& receive)
{
    if (!block || length < kPacketSize)
        return false;
    const int leap = block[0] >> 6;
    const int version = (block[0] >> 3) & 7;
    const int mode = block[0] & 7;
    const int stratum = block[1];
    // Leap indicator 3 is the server saying its own clock is not synchronised: its time is no time.
    if (leap == 3 || mode != 4 || version < 3 || version > 4 || stratum < 1 || stratum > 15)
        return false;
    const NtpTimestamp originate = NtpTimestamp::fromWire(block + 24);
    if (originate.seconds != transmit.seconds || originate.fraction != transmit.fraction)
        return false;
    // A server's receive and transmit times are never zero: zeros are 1 January 1900, the reply of a server
    // that has no time to give.
    const NtpTimestamp received = NtpTimestamp::fromWire(block + 32);
    const NtpTimestamp transmitted = NtpTimestamp::fromWire(block + 40);
    if ((received.seconds == 0 && received.fraction == 0) || (transmitted.seconds == 0 && transmitted.fraction == 0))
        return false;
    receive = received;
    return true;
}

bool SntpClient::GetServerTime(const std::string& host, NtpTimestamp& reply, std::uint16_t port)
{
    using Clock = std::chrono::steady_clock;
    SntpUdpSocket socket;
    // Connected, the socket takes datagrams from the server's address and port only.
    if (!socket.create() || !socket.connect(host, port))
        return false;
    unsigned char request[kPacketSize];
    const NtpTimestamp transmit = NtpTimestamp::now();
    buildRequest(request, transmit);
    if (!socket.send(request, sizeof request))
        return false;

    // Anyone on the path can send a datagram that looks like it comes from the server: one that is no answer
    // to this request is passed over, and the server's reply is waited for until the limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    bool passedOver = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (!socket.waitReadable(static_cast<int>(left))) {
            if (errno == EINTR)
                continue;
            if (errno == ETIMEDOUT)
                break;
            return false;
        }
        unsigned char block[kMaxReplySize] = {};
        const long received = socket.receive(block, sizeof block);
        if (received < 0) {
            // A datagram the kernel dropped after saying it was there (a bad checksum) leaves nothing to read.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        if (readReply(block, static_cast<std::size_t>(received), transmit, reply))
            return true;
        passedOver = true;
    }
    // Only datagrams that were no answer, or none at all.
    errno = passedOver ? EPROTO : ETIMEDOUT;
    return false;
}

extern "C" int32_t GetNTPTime(const char* host, char* out)
{
    if (!host || !out)
        return 0;
    SntpClient client;
    NtpTimestamp received;
    if (!client.GetServerTime(host, received, SntpClient::kNtpPort))
        return 0;
    const std::string text = received.toText();
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}
