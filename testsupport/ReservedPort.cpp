#include "testsupport/ReservedPort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket bound to a port the system chooses on the wildcard address of `family`; -1 when none could be had.
int bindAnyPort(int family, bool shared, quint16& port)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    const int off = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
    bool ok = !shared || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
    if (family == AF_INET6) {
        // Both families: an IPv4 socket could otherwise still bind the port, and the reverse.
        ok = ok && ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) == 0;
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof *v4;
    }
    ok = ok && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
         ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    port = ntohs(family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                                    : reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return fd;
}

} // namespace

HeldPort::HeldPort(bool shared)
{
    m_socket = bindAnyPort(AF_INET6, shared, m_port);
    if (m_socket < 0)
        m_socket = bindAnyPort(AF_INET, shared, m_port);
    if (m_socket < 0)
        m_port = 0;
}

HeldPort::~HeldPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}
