/*
 * Holds one IPv4 datagram descriptor: create opens it, connect fixes the peer so the kernel drops
 * datagrams from other senders, send and receive move single datagrams without blocking, and
 * waitReadable bounds the wait with poll.
 */
#include "netlib/pznet/SntpUdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SntpUdpSocket::~SntpUdpSocket()
{
    close();
}

bool SntpUdpSocket::create()
{
    // Closing first lets create run again on the same object without leaking the earlier
    // descriptor.
    close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool SntpUdpSocket::connect(const std::string& host, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton gives 1 only for a dotted IPv4 address; any other text, the empty string included,
    // goes to the resolver.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            errno = EHOSTUNREACH;
            return false;
        }
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool SntpUdpSocket::send(const unsigned char* data, std::size_t size)
{
    return ::send(m_fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

long SntpUdpSocket::receive(unsigned char* data, std::size_t size)
{
    return static_cast<long>(::recv(m_fd, data, size, MSG_DONTWAIT));
}

bool SntpUdpSocket::waitReadable(int milliseconds)
{
    pollfd entry{m_fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, milliseconds);
    if (ready == 0)
        errno = ETIMEDOUT;
    return ready > 0;
}

void SntpUdpSocket::close()
{
    if (m_fd >= 0) {
        // Keeps the reason of a failing call for the caller, since close also runs after failures
        // and from the destructor.
        const int saved = errno;
        ::close(m_fd);
        errno = saved;
    }
    m_fd = -1;
}
