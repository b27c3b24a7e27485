#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <cstdint>
#include <memory>

class QThread;

// A UDP time server on 127.0.0.1 for tests of the SNTP client, in a thread of its own. It answers each
// request with a reply carrying the configured receive timestamp, header fields and length, or stays
// silent, and records the requests it received.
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
        // Bytes sent of the reply (at most 68; the rest of a 68-byte reply is zero).
        int length = 48;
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
    QList<QByteArray> requests() const;

    // Used by the responder's thread.
    Answer answer() const;
    void record(const QByteArray& request);

private:
    quint16 m_port = 0;
    QString m_error;
    mutable QMutex m_lock;
    Answer m_answer;
    QList<QByteArray> m_requests;
    std::unique_ptr<QThread> m_thread;
};
