#include "testsupport/ReservedPort.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What another process could try on a port it names: a socket of a family, on an address, with options.
struct Taker
{
    const char* name;
    int family;
    bool loopback;
    bool reuseAddress;
    bool reusePort;
};

const Taker kTakers[] = {
    {"IPv4 any", AF_INET, false, false, false},
    {"IPv4 any, SO_REUSEADDR", AF_INET, false, true, false},
    {"IPv4 any, SO_REUSEPORT", AF_INET, false, false, true},
    {"IPv4 loopback, SO_REUSEADDR", AF_INET, true, true, false},
    {"IPv6 any, SO_REUSEADDR", AF_INET6, false, true, false},
    {"IPv6 loopback, SO_REUSEADDR and SO_REUSEPORT", AF_INET6, true, true, true},
};

// Binds a socket as `taker` says to the port and listens; "" when it listens, else why not.
std::string bindAndListen(const Taker& taker, quint16 port)
{
    const int fd = ::socket(taker.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "no socket";
    const int on = 1;
    if (taker.reuseAddress)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (taker.reusePort)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (taker.family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = taker.loopback ? in6addr_loopback : in6addr_any;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(taker.loopback ? INADDR_LOOPBACK : INADDR_ANY);
        v4->sin_port = htons(port);
        length = sizeof *v4;
    }
    std::string result;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        result = std::string("bind: ") + std::strerror(errno);
    else if (::listen(fd, 1) != 0)
        result = std::string("listen: ") + std::strerror(errno);
    ::close(fd);
    return result;
}

bool refused(quint16 port)
{
    QTcpSocket link;
    link.connectToHost(QHostAddress::LocalHost, port);
    return !link.waitForConnected(30000) && link.error() == QAbstractSocket::ConnectionRefusedError;
}

// A port held for a program: the program listens on it, again after a restart, and while nothing listens a link is
// refused. Only a socket that asks to share the address may bind it, as the program does.
TEST(ReservedPort, AServerListensOnItAgainAndAgainAndWhileNothingListensALinkIsRefused)
{
    const ReservedPort held;
    ASSERT_NE(held.port(), 0);
    EXPECT_TRUE(refused(held.port()));
    EXPECT_NE(bindAndListen(kTakers[0], held.port()), "") << "a socket that does not share the address took the port";

    for (int start = 0; start < 2; ++start) {
        QTcpServer program;
        ASSERT_TRUE(program.listen(QHostAddress::Any, held.port())) << program.errorString().toStdString();
        QTcpSocket link;
        link.connectToHost(QHostAddress::LocalHost, held.port());
        EXPECT_TRUE(link.waitForConnected(30000)) << link.errorString().toStdString();
        EXPECT_TRUE(program.waitForNewConnection(30000));
    }
}

// A closed port: no socket, whatever it asks for, listens there while it is held, and a link to it is refused.
TEST(ClosedPort, NoSocketListensOnItAndALinkIsRefused)
{
    const ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    for (const Taker& taker : kTakers)
        EXPECT_NE(bindAndListen(taker, closed.port()), "") << taker.name << " listens on the closed port";
    QTcpServer everywhere;
    EXPECT_FALSE(everywhere.listen(QHostAddress::Any, closed.port()));
    QTcpServer loopback;
    EXPECT_FALSE(loopback.listen(QHostAddress::LocalHost, closed.port()));
    EXPECT_TRUE(refused(closed.port()));
}

} // namespace
