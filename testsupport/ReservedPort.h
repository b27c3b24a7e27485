#pragma once

#include <QtGlobal>

// A TCP port that the system chose (a bind to port 0), held bound and never listened on for as long as the object
// lives. It is bound on the IPv6 wildcard address for both families, or on the IPv4 one where the system has no IPv6.
// What such a hold gives on Linux depends on SO_REUSEADDR, so there are two kinds below.
class HeldPort
{
public:
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // 0 when no port could be had.
    quint16 port() const { return m_port; }

protected:
    explicit HeldPort(bool shared);

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

// A port held for a program that is told it and listens on it later (a program's call server takes its port from
// the settings, which name ports from 1 up). Held with SO_REUSEADDR, which gives exactly this:
// - the system hands the port to no other socket by itself, neither to a bind to port 0 nor as the own port of a
//   connection, so other tests, whose sockets all take their ports from the system, are never given it;
// - a socket that names the port and sets SO_REUSEADDR before it binds (QTcpServer does on Linux) binds and listens
//   on it all the same, as often as it starts again: that is how the program takes it. So may any other process
//   that names it, first: the hold keeps the port from the system's choices, not from a process that names it;
// - a socket without SO_REUSEADDR cannot bind it, nor can any socket while one listens there;
// - a connection to it is refused at once while nothing listens there.
//
// A port probed with a listener that is closed again before the program binds it is no such thing: between the two
// the system may give it to any other test.
class ReservedPort : public HeldPort
{
public:
    ReservedPort() : HeldPort(true) {}
};

// A port on which nobody listens while this lives, for a connection that must be refused. Held without SO_REUSEADDR:
// no other socket, of this process or another, binds it on any address, whatever options it sets (SO_REUSEADDR,
// SO_REUSEPORT), so none can listen there, and a connection to it is refused at once.
class ClosedPort : public HeldPort
{
public:
    ClosedPort() : HeldPort(false) {}
};
