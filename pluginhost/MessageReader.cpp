/*
 * Splits each arrival at NUL bytes. The first piece continues the bytes buffered from earlier
 * arrivals, later pieces come from the arrival alone, and the tail after the last NUL is buffered
 * for the next call. A piece longer than the limit is marked as overflow instead of being parsed.
 * A tail that would pass the limit is dropped, and a discarding state then swallows bytes up to
 * the next NUL.
 */
#include "pluginhost/MessageReader.h"

#include "platform/ansi/Ansi.h"

MessageReader::MessageReader(qsizetype limit) : m_limit(limit) {}

MessageReader::Result MessageReader::append(const QByteArray& arrival)
{
    Result result;
    qsizetype start = 0;
    // The dropped message runs up to and including the next NUL. With no NUL here the whole
    // arrival is skipped and the discarding state stays.
    if (m_discarding) {
        const qsizetype nul = arrival.indexOf('\0');
        if (nul < 0)
            return result;
        m_discarding = false;
        start = nul + 1;
    }

    // Only the new bytes can hold a NUL: the buffer never keeps one.
    const qsizetype carried = m_buffer.size();
    qsizetype searchFrom = start;
    qsizetype pieceStart = -1; // within `arrival`; -1 while the piece begins in the buffer
    for (;;) {
        const qsizetype nul = arrival.indexOf('\0', searchFrom);
        if (nul < 0)
            break;
        QByteArray piece;
        // The first piece found joins the buffered bytes. For example, buffer "ab" and arrival
        // "c\0d\0" give "abc", then "d".
        if (pieceStart < 0) {
            piece = m_buffer + arrival.mid(start, nul - start);
            m_buffer.clear();
        } else {
            piece = arrival.mid(pieceStart, nul - pieceStart);
        }
        if (piece.size() > m_limit) {
            // Only the first message dropped in this arrival keeps its head.
            if (m_keepDroppedHead && !result.overflow)
                result.droppedHead = piece.first(m_limit);
            result.overflow = true;
        } else if (!piece.isEmpty())
            result.messages << ProtocolMessage::parse(ansi::fromUtf8OrAnsi(piece));
        pieceStart = nul + 1;
        searchFrom = nul + 1;
    }

    const qsizetype restFrom = pieceStart < 0 ? start : pieceStart;
    // The buffered bytes count only when no NUL was found. Example: limit 4, buffer "abc", arrival
    // "de" gives restSize 5, which overflows. droppedHead is then "abc" plus min(2, 4-3) = 1 byte,
    // so "abcd".
    const qsizetype restSize = (pieceStart < 0 ? carried : 0) + arrival.size() - restFrom;
    if (restSize > m_limit) {
        if (m_keepDroppedHead && !result.overflow) {
            if (pieceStart < 0)
                result.droppedHead = m_buffer;
            result.droppedHead.append(arrival.constData() + restFrom,
                                      std::min(arrival.size() - restFrom, m_limit - result.droppedHead.size()));
        }
        m_buffer.clear();
        m_discarding = true;
        result.overflow = true;
    } else {
        m_buffer.append(arrival.constData() + restFrom, arrival.size() - restFrom);
    }
    return result;
}
