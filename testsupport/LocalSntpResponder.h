#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <memory>

class QThread;

// A UDP time server on 127.0.0.1 for tests of the SNTP client, in a thread of its own. It answers each
// request with the configured replies, each carrying its receive timestamp, header fields and length, sent in
// turn from the server's socket or from another sender, or stays silent, and records the requests it received.
class LocalSntpResponder
{
public:
    struct Answer
    {
        bool silent = false;
        std::uint32_t receiveSeconds = 0;
        std::uint32_t receiveFraction = 0;
        int leapIndicator = 0;
        int version = 3;
        int mode = 4; // server
        int stratum = 2;
        // The request's transmit time comes back as the originate time; else that field stays zero.
        bool echoOrigin = true;
        // Bytes sent of the reply (at most 68; the rest of a 68-byte reply is zero; 0 is an empty datagram).
        int length = 48;
        // Who sends it: the server, or someone else on the path, from another port or another address.
        enum class Sender
        {
            Server,
            OtherPort,
            OtherAddress,
        };
        Sender sender = Sender::Server;
    };

    LocalSntpResponder();
    ~LocalSntpResponder();
    LocalSntpResponder(const LocalSntpResponder&) = delete;
    LocalSntpResponder& operator=(const LocalSntpResponder&) = delete;

    // Binds 127.0.0.1 on the port (0: a free one). False with error() when that fails.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    void setAnswer(const Answer& answer);
    // Several datagrams for each request, sent in this order.
    void setAnswers(const QList<Answer>& answers);
    QList<QByteArray> requests() const;

    // Used by the responder's thread.
    QList<Answer> answers() const;
    void record(const QByteArray& request);

private:
    quint16 m_port = 0;
    QString m_error;
    mutable QMutex m_lock;
    QList<Answer> m_answers{Answer()};
    QList<QByteArray> m_requests;
    std::unique_ptr<QThread> m_thread;
};
