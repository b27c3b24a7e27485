#include "netlib/pznet/SntpClient.h"

#include "netlib/pznet/SntpUdpSocket.h"
#include "netlib/pznet/pzNet.h"

#include <cerrno>
#include <cstring>

void SntpClient::buildRequest(unsigned char* request, const NtpTimestamp& transmit)
{
    std::memset(request, 0, kPacketSize);
    request[0] = 0x1B; // leap indicator 0, version 3, mode 3 (client)
    transmit.toWire(request + 40);
}

bool SntpClient::GetServerTime(const std::string& host, NtpTimestamp& reply, std::uint16_t port)
{
    SntpUdpSocket socket;
    if (!socket.create() || !socket.connect(host, port))
        return false;
    unsigned char request[kPacketSize];
    buildRequest(request, NtpTimestamp::now());
    if (!socket.send(request, sizeof request))
        return false;
    if (!socket.waitReadable(m_timeoutMs))
        return false;
    unsigned char block[kMaxReplySize] = {};
    const long received = socket.receive(block, sizeof block);
    if (received <= 0)
        return false;
    // A reply that stops before the end of the header carries no usable time.
    if (static_cast<std::size_t>(received) < kPacketSize) {
        errno = EPROTO;
        return false;
    }
    reply = NtpTimestamp::fromWire(block + 32);
    return true;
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
