/*
 * Runs a UDP time responder on a thread of its own so tests can query it while they block. start()
 * waits on a semaphore until that thread has bound its sockets or failed. For each datagram, the
 * thread records the request and then sends one reply per configured answer. The test thread and
 * the responder share the answers and requests, always under m_lock. The destructor ends the
 * thread's event loop and waits for it.
 */
#include "testsupport/LocalSntpResponder.h"

#include <QNetworkDatagram>
#include <QSemaphore>
#include <QThread>
#include <QUdpSocket>

namespace {

// Writes value most significant byte first into four bytes from at, which must already exist:
// 0x01020304 becomes 01 02 03 04.
void putBigEndian(QByteArray& block, int at, std::uint32_t value)
{
    block[at] = char(value >> 24);
    block[at + 1] = char(value >> 16);
    block[at + 2] = char(value >> 8);
    block[at + 3] = char(value);
}

class ResponderThread : public QThread
{
public:
    ResponderThread(LocalSntpResponder& owner, quint16 wanted) : m_owner(owner), m_wanted(wanted) {}

    // Written before ready is released, so start() reads these only after they are set.
    quint16 port = 0;
    QString error;
    QSemaphore ready;

protected:
    void run() override
    {
        QUdpSocket socket;
        // The sockets live on run()'s stack, so they belong to this thread and last as long as
        // exec() runs.
        if (!socket.bind(QHostAddress::LocalHost, m_wanted)) {
            error = socket.errorString();
            ready.release();
            return;
        }
        port = socket.localPort();
        // Others on the path: the same address from another port, and another loopback address.
        QUdpSocket otherPort;
        QUdpSocket otherAddress;
        if (!otherPort.bind(QHostAddress::LocalHost, 0) || !otherAddress.bind(QHostAddress("127.0.0.2"), 0)) {
            error = QStringLiteral("no second sender: ") + otherPort.errorString() + otherAddress.errorString();
            ready.release();
            return;
        }
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram request = socket.receiveDatagram();
                m_owner.record(request.data());
                // The answers are copied under the lock for each request, so setAnswers() takes
                // effect from the next datagram; an empty list or all-silent answers send nothing,
                // but the request is still recorded.
                for (const LocalSntpResponder::Answer& answer : m_owner.answers()) {
                    if (answer.silent)
                        continue;
                    QByteArray reply(68, '\0');
                    // With leap indicator 3, version 3 and mode 4, this gives 192 | 24 | 4 = 220.
                    reply[0] = char((answer.leapIndicator & 3) << 6 | (answer.version & 7) << 3 | (answer.mode & 7));
                    reply[1] = char(answer.stratum);
                    // Bytes 40 to 47 of the request (its transmit time) become bytes 24 to 31 (the
                    // originate time), but only when the request is at least 48 bytes long.
                    if (answer.echoOrigin && request.data().size() >= 48)
                        reply.replace(24, 8, request.data().mid(40, 8));
                    putBigEndian(reply, 32, answer.receiveSeconds);
                    putBigEndian(reply, 36, answer.receiveFraction);
                    // The transmit seconds repeat the receive seconds, and the transmit fraction
                    // stays zero.
                    putBigEndian(reply, 40, answer.receiveSeconds);
                    using Sender = LocalSntpResponder::Answer::Sender;
                    QUdpSocket& sender = answer.sender == Sender::OtherPort      ? otherPort
                                         : answer.sender == Sender::OtherAddress ? otherAddress
                                                                                 : socket;
                    // A length of 100 sends 68 bytes and a negative one sends an empty datagram;
                    // the reply always goes to the request's sender.
                    sender.writeDatagram(reply.left(qBound(0, answer.length, 68)), request.senderAddress(),
                                         request.senderPort());
                }
            }
        });
        // Released only after the readyRead connection exists, so no request can arrive unanswered
        // once start() returns.
        ready.release();
        exec();
    }

private:
    LocalSntpResponder& m_owner;
    quint16 m_wanted;
};

} // namespace

LocalSntpResponder::LocalSntpResponder() = default;

LocalSntpResponder::~LocalSntpResponder()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

// Blocks until the thread has bound or failed; on failure, waits for the thread to end and drops
// it, so port() stays 0.
bool LocalSntpResponder::start(quint16 port)
{
    auto thread = std::make_unique<ResponderThread>(*this, port);
    thread->start();
    thread->ready.acquire();
    if (!thread->error.isEmpty()) {
        m_error = thread->error;
        thread->wait();
        return false;
    }
    m_port = thread->port;
    m_thread = std::move(thread);
    return true;
}

void LocalSntpResponder::setAnswer(const Answer& answer)
{
    setAnswers({answer});
}

void LocalSntpResponder::setAnswers(const QList<Answer>& answers)
{
    QMutexLocker guard(&m_lock);
    m_answers = answers;
}

QList<QByteArray> LocalSntpResponder::requests() const
{
    QMutexLocker guard(&m_lock);
    return m_requests;
}

QList<LocalSntpResponder::Answer> LocalSntpResponder::answers() const
{
    QMutexLocker guard(&m_lock);
    return m_answers;
}

void LocalSntpResponder::record(const QByteArray& request)
{
    QMutexLocker guard(&m_lock);
    m_requests.append(request);
}
