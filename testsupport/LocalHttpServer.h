#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class QThread;

// A small HTTP server on 127.0.0.1 and a port of its own, plain or TLS, for tests of code that fetches
// pages. It runs in a thread of its own, since the fetches it serves block their caller, answers every
// request through a handler (called on the server's thread) and records what it received. Every
// response closes its connection.
class LocalHttpServer
{
public:
    enum class Security
    {
        Plain,
        Tls,
    };

    using Header = QPair<QByteArray, QByteArray>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray version;
        QList<Header> headers;
        QByteArray body;
        // The first header of that name (without regard to case), or a null array.
        QByteArray header(const QByteArray& name) const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        QList<Header> headers;
        QByteArray body;
        // When not empty: sent as it stands instead of a response (a server that does not speak HTTP).
        QByteArray raw;
        // Above 0: after the headers the body never ends; it goes out in blocks of this many bytes for as
        // long as the client reads.
        int endlessBlock = 0;
        // Above 0: the body goes out one byte at a time, this many milliseconds apart.
        int trickleMs = 0;
        // The request is read and never answered; the connection stays open (a directory that keeps the
        // question).
        bool silent = false;

        static Reply text(int status, const QByteArray& reason, const QByteArray& body,
                          const QByteArray& contentType = "text/html");
        static Reply redirect(const QByteArray& location, int status = 302);
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit LocalHttpServer(Security security = Security::Plain);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Listens on 127.0.0.1 and a free port; false when that or the certificate failed (see error()).
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // "http://127.0.0.1:<port>" or "https://..." followed by the path and query.
    QString url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // Answers every later request; until one is set, requests get 404.
    void setHandler(Handler handler);
    // Requests received so far, in their order.
    QList<Request> requests() const;
    // Connections accepted so far (for TLS also those whose handshake then failed).
    int connections() const;

    // The server's self-signed certificate (PEM), made with openssl once per test process; a client
    // that trusts this file accepts the server for 127.0.0.1 and localhost. Empty when it could not be
    // made.
    static QString certificateFile();
    static QString keyFile();

    // Removes the proxy variables from the environment, so that requests to the loopback server go
    // straight to it whatever the machine's settings.
    static void clearProxyVariables();

    // Used by the server's thread.
    Reply answer(const Request& request);
    void record(const Request& request);
    void countConnection();

private:
    Security m_security;
    quint16 m_port = 0;
    QString m_error;
    mutable QMutex m_lock;
    Handler m_handler;
    QList<Request> m_requests;
    int m_connections = 0;
    std::unique_ptr<QThread> m_thread;
};
