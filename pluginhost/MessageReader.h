#pragma once

#include "pluginhost/ProtocolMessage.h"

#include <QByteArray>
#include <QList>

// Cuts the byte stream of one connection into messages. Text after the last NUL waits in a buffer for
// the next arrival, so a message that TCP splits is read once, whole. The buffer is bounded: a message
// that grows beyond the limit is dropped up to its NUL and the result says so. A message is read as UTF-8;
// one that is not valid UTF-8 comes from a peer that writes the Windows code page and is read in that.
class MessageReader
{
public:
    static constexpr qsizetype kDefaultLimit = 1024 * 1024;

    explicit MessageReader(qsizetype limit = kDefaultLimit);

    struct Result
    {
        QList<ProtocolMessage> messages; // in order; empty pieces between NULs are skipped
        bool overflow = false;           // a message longer than the limit was dropped
        // With keepDroppedHead on: the first `limit` bytes of the first message dropped in this arrival.
        QByteArray droppedHead;
    };

    Result append(const QByteArray& arrival);
    // A new bound for the messages still to come.
    void setLimit(qsizetype limit) { m_limit = limit; }
    qsizetype limit() const { return m_limit; }
    // A message too long to take may still begin with what its reader can use (the whole records before the bound):
    // the result then holds the part of it up to the bound.
    void keepDroppedHead(bool keep) { m_keepDroppedHead = keep; }
    // Bytes waiting for their NUL.
    qsizetype pending() const { return m_buffer.size(); }
    // Those bytes.
    const QByteArray& pendingBytes() const { return m_buffer; }

private:
    QByteArray m_buffer;
    qsizetype m_limit;
    bool m_discarding = false; // inside a message that was too long, until its NUL
    bool m_keepDroppedHead = false;
};
