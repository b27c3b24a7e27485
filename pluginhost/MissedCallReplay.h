#pragma once

#include "pluginhost/CallMessages.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/ProtocolMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class CConnection;

// The missed calls of one login, read from the calls database a page at a time and built into "accepted" parts
// only as the client takes them, so that neither the rows of a long absence nor its parts are held at once.
class MissedCallReplay
{
public:
    // Rows read from the database at a time.
    static constexpr int kPageRows = 256;

    explicit MissedCallReplay(const QDateTime& since) : m_since(since) {}

    // Reads on where the last part ended until a part of at most `maxBytes` is full or the calls are over; then
    // that part. Before each further page `timeUp` may end the turn: nothing then, and the next call goes on.
    // `listed` is told of every row that goes into the list. Throws what the database throws.
    std::optional<ProtocolMessage> nextPart(CallServerSite& site, const CConnection& client,
                                            const std::function<bool()>& timeUp,
                                            const std::function<void(const QVariantMap&)>& listed,
                                            qsizetype maxBytes = protocol::kAcceptedPartBytes);
    // The last part has been handed out.
    bool finished() const { return m_finished; }
    qint64 rowsRead() const { return m_rowsRead; }
    qint64 callsListed() const { return m_callsListed; }
    // It waits among the replays that go on in their next turn.
    bool turnQueued = false;
    // The parts handed out so far.
    int partsTaken() const { return m_partsTaken; }

private:
    ProtocolMessage takePart();

    QDateTime m_since;
    std::optional<CallServerSite::CallsPosition> m_after;
    QList<QVariantMap> m_page;
    qsizetype m_pageAt = 0;
    bool m_lastPage = false;
    bool m_rowsOver = false;
    // A record read that did not fit into the part before.
    QString m_carry;
    qsizetype m_carryBytes = 0;
    QString m_list;
    qsizetype m_bytes = 0;
    int m_partsTaken = 0;
    bool m_finished = false;
    qint64 m_rowsRead = 0;
    qint64 m_callsListed = 0;
};
