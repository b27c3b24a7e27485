#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpSocket>
#include <memory>
#include <vector>

// What the call server writes to its clients while one message goes out to all of them. While a batch is
// active on the thread, a connection's message is collected instead of written; when the batch ends it is
// handed to the system: one after the other for a few clients, spread over a few threads for many. Each
// loopback write costs several microseconds of the writing core (the system delivers to the reader inside
// it), so one thread writing to hundreds of clients made the last one hear of a call milliseconds after
// the first.
//
// Only the system's write runs on the other threads; whatever a client did not take goes to its socket on
// the batch's own thread afterwards, as a write outside a batch does. No event loop runs meanwhile.
// A batch started while another is active on the thread joins that one.
struct SendStream;

class SendBatch
{
public:
    // `clients`: how many clients the message may go to, when known. From the threshold on, the helper
    // threads start with the batch and write each client's bytes as soon as they are added, so the first
    // client does not wait for the last one's checks.
    explicit SendBatch(qsizetype clients = 0);
    ~SendBatch();
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

    // The batch collecting on this thread, if any.
    static SendBatch* active();

    // Whether `socket` already has bytes waiting in this batch: what follows for it must wait behind them.
    bool holds(QTcpSocket* socket) const { return m_index.contains(socket); }
    // Appends the bytes to what the batch writes to `socket`, in the order given.
    void add(QTcpSocket* socket, const QByteArray& bytes);

    // From this many clients on, the writes are spread over threads; below it, handing them over costs
    // more than it saves.
    static constexpr qsizetype kSpreadFrom = 12;
    // The same, moved by the benchmark that measures where it lies.
    static qsizetype spreadFrom();
    static void setSpreadFrom(qsizetype clients);

    // Writes as much of the bytes as the system takes at once without waiting; what it wrote (0 when full
    // or failed: the socket then takes it all and reports any failure). Safe on any thread.
    static qsizetype sendNow(qintptr descriptor, const QByteArray& bytes);
    // What the system did not take goes through the socket's own buffer, written as far as it goes now.
    static void writeRest(QTcpSocket& socket, const QByteArray& bytes, qsizetype sent);

private:
    struct Entry
    {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
        qintptr descriptor = -1;
        qsizetype sent = 0;
    };
    struct Later
    {
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
    };
    friend struct SendStream;
    static void sendEntry(Entry& entry);
    void finish();

    // In m_index: the socket's bytes wait in m_later.
    static constexpr size_t kLater = size_t(-1);

    bool m_owner = false;
    std::vector<Entry> m_entries;
    QHash<QTcpSocket*, size_t> m_index;
    std::vector<Later> m_later;
    std::unique_ptr<SendStream> m_stream;
};
