#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One IPv4 UDP socket for the time request. Every failing operation leaves errno telling why.
class SntpUdpSocket
{
public:
    SntpUdpSocket() = default;
    ~SntpUdpSocket();
    SntpUdpSocket(const SntpUdpSocket&) = delete;
    SntpUdpSocket& operator=(const SntpUdpSocket&) = delete;

    bool create();
    // A dotted address is used as it stands; a name is looked up (IPv4 only). An unresolvable name
    // leaves errno EHOSTUNREACH. Once connected, datagrams from any other address or port are not received.
    bool connect(const std::string& host, std::uint16_t port);
    bool send(const unsigned char* data, std::size_t size);
    // The bytes of one datagram, or -1 (EAGAIN when none is there: it never blocks).
    long receive(unsigned char* data, std::size_t size);
    // False when nothing arrived in time (errno ETIMEDOUT) or the wait failed.
    bool waitReadable(int milliseconds);
    void close();
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
