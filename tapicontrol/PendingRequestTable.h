#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// One asynchronous TAPI request awaiting its LINE_REPLY.
struct PendingRequest
{
    qint32 requestId = 0; // kept when the entry is freed
    QString operationName;
    quint32 callHandle = 0;
    qint32 device = -1;
    bool free = true;
};

// The asynchronous requests of the process, answered by LINE_REPLY. The table lives as long as the process;
// entries whose reply never comes stay in use.
class PendingRequestTable
{
public:
    static constexpr int kSize = 501;

    // Takes the first free entry. Only a request id TAPI really handed out (a positive one) is kept: an
    // error result will never be answered and would hold an entry for good. Returns false when nothing was
    // stored (not a request id, or the table is full).
    bool recordRequest(qint32 requestId, const QString& operationName, quint32 callHandle, qint32 device);

    // The operation of the live entry with that request id, which is freed; device and call handle become
    // the entry's. Without a live entry the name is the request id in decimal and both keep their values.
    QString takeRequest(qint32 requestId, qint32& device, quint32& callHandle);

    int inUse() const;
    const PendingRequest& entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }

private:
    std::array<PendingRequest, kSize> m_entries{};
};
