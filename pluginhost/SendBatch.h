#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTcpSocket>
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
class SendBatch
{
public:
    SendBatch();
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
    friend class SendPool;
    static void sendEntry(Entry& entry);
    void finish();

    bool m_owner = false;
    std::vector<Entry> m_entries;
    QHash<QTcpSocket*, size_t> m_index;
};
