/*
 * Pages through the calls since a given time, each page keyed after the last row read. Only rows
 * whose called ID the client is notified of are kept, encoded as records and packed into
 * "accepted" messages within a byte budget. All state lives in members, so each nextPart resumes
 * where the last stopped. A record that did not fit is carried over to open the next part.
 */
#include "pluginhost/MissedCallReplay.h"

#include "pluginhost/MissedCallRecord.h"

namespace {

const QString kAccepted = QStringLiteral("accepted");
// The word, the CR LF before the list and the NUL.
const qsizetype kFrameBytes = kAccepted.size() + 3;

} // namespace

std::optional<ProtocolMessage> MissedCallReplay::nextPart(CallServerSite& site, const CConnection& client,
                                                          const std::function<bool()>& timeUp,
                                                          const std::function<void(const QVariantMap&)>& listed,
                                                          qsizetype maxBytes)
{
    if (m_finished)
        return std::nullopt;
    bool readAPage = false;
    while (!m_rowsOver || !m_carry.isEmpty()) {
        if (m_carry.isEmpty()) {
            if (m_pageAt >= m_page.size()) {
                if (m_lastPage) {
                    m_rowsOver = true;
                    break;
                }
                // The first page of a call is always read, so every call makes progress; timeUp is
                // asked only before further pages.
                if (readAPage && timeUp())
                    return std::nullopt;
                m_page = site.callsSince(m_since, m_after, kPageRows);
                m_pageAt = 0;
                readAPage = true;
                // A short page, an empty one included, means the rows are over.
                m_lastPage = m_page.size() < kPageRows;
                continue;
            }
            const QVariantMap& row = m_page.at(m_pageAt++);
            ++m_rowsRead;
            // m_after moves past every row read, listed or not, so the next page starts after it.
            m_after = CallServerSite::CallsPosition{row.value(QStringLiteral("CallDate")),
                                                    row.value(QStringLiteral("CallID")).toLongLong()};
            if (!site.ClientGetsNotification(row.value(QStringLiteral("CalledID")).toString(), client))
                continue;
            ++m_callsListed;
            m_carry = MissedCallRecord::fromRow(row).encode();
            m_carryBytes = m_carry.toUtf8().size();
            if (listed)
                listed(row);
        }
        // A part always takes at least one record, even one larger than maxBytes, so an oversized
        // record cannot stall the replay.
        if (!m_list.isEmpty() && m_bytes + m_carryBytes > maxBytes)
            return takePart();
        // The frame's bytes are counted once, as the part opens.
        if (m_list.isEmpty())
            m_bytes = kFrameBytes;
        m_list += m_carry;
        m_bytes += m_carryBytes;
        m_carry.clear();
        m_carryBytes = 0;
    }
    // The rows are over: what is listed goes, and a login with nothing to replay gets one empty part.
    if (!m_list.isEmpty() || m_partsTaken == 0) {
        ProtocolMessage part = takePart();
        m_finished = true;
        return part;
    }
    m_finished = true;
    return std::nullopt;
}

ProtocolMessage MissedCallReplay::takePart()
{
    // The whole list goes as the message's only field; the counters reset for the next part.
    ProtocolMessage part(kAccepted, {m_list});
    m_list = QString();
    m_bytes = 0;
    ++m_partsTaken;
    return part;
}
