#include "testsupport/LocalHttpServer.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// A client may send at most this much before its request is complete.
constexpr qsizetype kMaxRequestSize = 4 * 1024 * 1024;
// An endless body stops here, in case a client never stops reading.
constexpr qint64 kEndlessCap = 256LL * 1024 * 1024;

struct Certificate
{
    QTemporaryDir dir;
    QString cert;
    QString key;
};

const Certificate& certificate()
{
    // Created once and never deleted, so the temporary folder and its files last for the whole
    // process; when openssl fails, cert and key stay empty.
    static const Certificate* made = [] {
        auto* c = new Certificate;
        if (!c->dir.isValid())
            return c;
        const QString cert = c->dir.filePath("server.pem");
        const QString key = c->dir.filePath("server.key");
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                       key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                       "subjectAltName=IP:127.0.0.1,DNS:localhost", "-addext", "basicConstraints=critical,CA:TRUE"});
        if (openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0 &&
            QFile::exists(cert) && QFile::exists(key)) {
            c->cert = cert;
            c->key = key;
        }
        return c;
    }();
    return *made;
}

// One client connection: collects the request, answers it through the server and closes.
class Connection : public QObject
{
public:
    // The socket is the parent, so the Connection is deleted along with the socket after the
    // disconnect.
    Connection(LocalHttpServer& server, QTcpSocket* socket) : QObject(socket), m_server(server), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onWritten);
        // Bytes that came while the connection waited to be taken.
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &Connection::onReadyRead, Qt::QueuedConnection);
    }

private:
    void onReadyRead()
    {
        // Once a request is answered, later input is read and dropped.
        if (m_answered) {
            m_socket->readAll();
            return;
        }
        m_buffer += m_socket->readAll();
        // A request that grows past 4 MiB without completing is cut off by aborting the socket.
        if (m_buffer.size() > kMaxRequestSize) {
            m_socket->abort();
            return;
        }
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        LocalHttpServer::Request request;
        // Lines are split on '\n' and trimmed, which also removes each trailing '\r'; header lines
        // without a colon, or starting with one, are skipped.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.version = first.value(2);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // A missing Content-Length counts as 0. For example, with headers ending at offset 100 and
        // a length of 10, the request is complete only once the buffer holds 114 bytes.
        length = request.header("Content-Length").toLongLong();
        if (m_buffer.size() < end + 4 + length)
            return;
        request.body = m_buffer.mid(end + 4, length);
        m_answered = true;
        m_server.record(request);
        send(m_server.answer(request));
    }

    void send(const LocalHttpServer::Reply& reply)
    {
        // A silent reply sends nothing and leaves the connection open.
        if (reply.silent)
            return;
        if (!reply.raw.isEmpty()) {
            m_socket->write(reply.raw);
            m_socket->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // An endless body gets no Content-Length, so the client reads until the connection closes.
        if (reply.endlessBlock <= 0)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        // Only the first block is written here; onWritten keeps topping it up.
        if (reply.endlessBlock > 0) {
            m_endlessBlock = QByteArray(reply.endlessBlock, 'x');
            m_socket->write(m_endlessBlock);
            return;
        }
        // One byte goes out per timer tick, and the disconnect follows the tick after the last
        // byte; an empty body skips this and falls through to a plain write.
        if (reply.trickleMs > 0 && !reply.body.isEmpty()) {
            m_trickle = reply.body;
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this, timer] {
                if (m_trickle.isEmpty()) {
                    timer->stop();
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->write(m_trickle.left(1));
                m_trickle.remove(0, 1);
            });
            timer->start(reply.trickleMs);
            return;
        }
        m_socket->write(reply.body);
        m_socket->disconnectFromHost();
    }

    void onWritten(qint64 bytes)
    {
        // Writes that are not part of an endless body, and writes after the socket has left the
        // connected state, are ignored.
        if (m_endlessBlock.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_endlessSent += bytes;
        // Past 256 MiB counted, the body stops and the connection closes.
        if (m_endlessSent > kEndlessCap) {
            m_socket->disconnectFromHost();
            return;
        }
        // Keep one block in flight so the body goes on as fast as the client reads it.
        if (m_socket->bytesToWrite() < m_endlessBlock.size())
            m_socket->write(m_endlessBlock);
    }

    LocalHttpServer& m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_answered = false;
    QByteArray m_endlessBlock;
    qint64 m_endlessSent = 0;
    QByteArray m_trickle;
};

class ServerThread : public QThread
{
public:
    ServerThread(LocalHttpServer& owner, bool tls) : m_owner(owner), m_tls(tls) {}

    quint16 port = 0;
    QString error;
    QSemaphore ready;

protected:
    void run() override
    {
        // The server is created inside run(), so it belongs to this thread and its sockets are
        // served by this thread's event loop.
        std::unique_ptr<QTcpServer> server;
        if (m_tls) {
            auto tls = std::make_unique<QSslServer>();
            const Certificate& c = certificate();
            QFile keyFile(c.key);
            const QList<QSslCertificate> chain = QSslCertificate::fromPath(c.cert);
            if (c.cert.isEmpty() || chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
                error = "no server certificate (is openssl installed?)";
                ready.release();
                return;
            }
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(chain.first());
            config.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(config);
            server = std::move(tls);
        } else {
            server = std::make_unique<QTcpServer>();
        }
        // Capturing `server` by reference holds because it lives until run() returns, after exec()
        // has ended.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this, &server] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                // Plain connections are counted when taken; TLS ones are counted when their
                // handshake starts, below.
                if (!m_tls)
                    m_owner.countConnection();
                new Connection(m_owner, socket);
            }
        });
        if (m_tls) {
            // A handshake that fails still was a connection.
            QObject::connect(static_cast<QSslServer*>(server.get()), &QSslServer::startedEncryptionHandshake,
                             server.get(), [this](QSslSocket*) { m_owner.countConnection(); });
        }
        // Port 0 lets the system pick a free port.
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            error = server->errorString();
            ready.release();
            return;
        }
        // Port and error are set before ready is released, so start() reads them only after they
        // are final.
        port = server->serverPort();
        ready.release();
        exec();
    }

private:
    LocalHttpServer& m_owner;
    bool m_tls;
};

} // namespace

QByteArray LocalHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpServer::Reply LocalHttpServer::Reply::text(int status, const QByteArray& reason, const QByteArray& body,
                                                    const QByteArray& contentType)
{
    Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = body;
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

LocalHttpServer::Reply LocalHttpServer::Reply::redirect(const QByteArray& location, int status)
{
    Reply reply;
    reply.status = status;
    // The reason phrase is always "Found", whatever status is passed.
    reply.reason = "Found";
    reply.headers.append({"Location", location});
    return reply;
}

LocalHttpServer::LocalHttpServer(Security security) : m_security(security) {}

LocalHttpServer::~LocalHttpServer()
{
    // quit() ends exec(), and the server and its connections are destroyed as run() returns in
    // that thread.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

bool LocalHttpServer::start()
{
    auto thread = std::make_unique<ServerThread>(*this, m_security == Security::Tls);
    thread->start();
    thread->ready.acquire();
    // On an error, the thread is waited for and then destroyed when `thread` goes out of scope.
    if (!thread->error.isEmpty()) {
        m_error = thread->error;
        thread->wait();
        return false;
    }
    m_port = thread->port;
    m_thread = std::move(thread);
    return true;
}

QString LocalHttpServer::url(const QString& pathAndQuery) const
{
    const QString scheme = m_security == Security::Tls ? "https" : "http";
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(pathAndQuery);
}

void LocalHttpServer::setHandler(Handler handler)
{
    QMutexLocker guard(&m_lock);
    m_handler = std::move(handler);
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    QMutexLocker guard(&m_lock);
    return m_requests;
}

int LocalHttpServer::connections() const
{
    QMutexLocker guard(&m_lock);
    return m_connections;
}

QString LocalHttpServer::certificateFile()
{
    return certificate().cert;
}

QString LocalHttpServer::keyFile()
{
    return certificate().key;
}

void LocalHttpServer::clearProxyVariables()
{
    // Cleared in both spellings, so that network clients in the test process connect directly
    // rather than through a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        qunsetenv(name);
}

LocalHttpServer::Reply LocalHttpServer::answer(const Request& request)
{
    // The handler is copied under the lock and called without it, so it runs on the server thread
    // without holding m_lock.
    Handler handler;
    {
        QMutexLocker guard(&m_lock);
        handler = m_handler;
    }
    if (!handler)
        return Reply::text(404, "Not Found", "<html>not found</html>");
    return handler(request);
}

void LocalHttpServer::record(const Request& request)
{
    QMutexLocker guard(&m_lock);
    m_requests.append(request);
}

void LocalHttpServer::countConnection()
{
    QMutexLocker guard(&m_lock);
    ++m_connections;
}
