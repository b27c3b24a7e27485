#pragma once

#include <QtGlobal>

// A TCP port held for a program that listens on it later, or for a test that needs a port nobody listens on.
// The port comes from the system (a bind to port 0, on every address, with SO_REUSEADDR) and stays bound,
// without listening, for as long as this lives: the system hands it to no other socket, neither to a bind to
// port 0 nor as the own port of a connection, so another test running meanwhile cannot take it. A connection
// to it is refused at once while nothing listens there, and a server that sets SO_REUSEADDR before it binds
// (QTcpServer does on Linux) listens on it all the same, as often as it starts again.
//
// A port probed with a listener that is closed again before the program binds it is no such thing: between
// the two any other test may be given it.
class ReservedPort
{
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // 0 when no port could be had.
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};
