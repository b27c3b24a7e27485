// TelwickIP: the IP event transport of the TAPI control, a TCP client that forwards the control's event texts
// to a listening peer. Loaded on demand from the plug-in folder; C exports only.
//
// Everything runs on the thread that called setEventIP_settings and needs its Qt event loop: an export never
// blocks and never calls back, every status report comes later from the loop.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#define TELWICKIP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using StatusCallback = int (*)(int kind, int value, int reserved, const char* text);

constexpr int kStatusConnection = 2;
// More than this waiting to be sent means the peer does not read: the link is dropped.
constexpr qint64 kMaxUnsent = 1024 * 1024;

class Link : public QObject
{
public:
    Link(const QString& host, quint16 port)
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            m_socket->write(m_pending);
            m_pending.clear();
            report(1);
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { down(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { down(); });
        // What the peer sends means nothing here.
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
        m_socket->connectToHost(host, port);
    }

    void send(const QByteArray& text)
    {
        if (m_down)
            return;
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            if (m_socket->bytesToWrite() + text.size() > kMaxUnsent) {
                dropLater();
                return;
            }
            m_socket->write(text);
            return;
        }
        if (m_pending.size() + text.size() > kMaxUnsent) {
            dropLater();
            return;
        }
        m_pending += text;
    }

    void setCallback(StatusCallback callback) { m_callback = callback; }

    // Reports the link down once, from the event loop.
    void failLater()
    {
        QTimer::singleShot(0, this, [this] { down(); });
    }

private:
    void dropLater()
    {
        m_down = true;
        m_pending.clear();
        QTimer::singleShot(0, this, [this] {
            m_socket->abort();
            m_down = false;
            down();
        });
    }
    void down()
    {
        if (m_down)
            return;
        m_down = true;
        m_pending.clear();
        report(0);
    }
    void report(int value)
    {
        if (m_callback)
            m_callback(kStatusConnection, value, 0, nullptr);
    }

    QTcpSocket* m_socket = nullptr;
    QByteArray m_pending;
    StatusCallback m_callback = nullptr;
    bool m_down = false;
};

QPointer<Link>& link()
{
    static QPointer<Link> current;
    return current;
}

void dropLink()
{
    if (Link* l = link()) {
        l->setCallback(nullptr);
        l->deleteLater();
    }
    link().clear();
}

} // namespace

// Starts a link to address and port (texts); the outcome arrives through the callback. Returns 0, or -1 when
// the settings are unusable (the callback then reports the link down once).
TELWICKIP_EXPORT int setEventIP_settings(int, const char* address, const char* port, StatusCallback callback)
{
    dropLink();
    bool ok = false;
    const int portNumber = QByteArray(port ? port : "").trimmed().toInt(&ok);
    const QString host = QString::fromLatin1(address ? address : "").trimmed();
    if (!ok || portNumber < 1 || portNumber > 65535 || host.isEmpty()) {
        auto* failed = new Link(QString(), 0);
        failed->setCallback(callback);
        failed->failLater();
        link() = failed;
        return -1;
    }
    auto* l = new Link(host, static_cast<quint16>(portNumber));
    l->setCallback(callback);
    link() = l;
    return 0;
}

TELWICKIP_EXPORT int sendEventIP_String(const char* text)
{
    if (!link() || !text)
        return -1;
    link()->send(QByteArray(text));
    return 0;
}

TELWICKIP_EXPORT int setCallBackProc(StatusCallback callback)
{
    if (link())
        link()->setCallback(callback);
    return 0;
}

TELWICKIP_EXPORT int dropEventIP_connection()
{
    dropLink();
    return 0;
}
