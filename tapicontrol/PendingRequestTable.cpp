#include "tapicontrol/PendingRequestTable.h"

bool PendingRequestTable::recordRequest(qint32 requestId, const QString& operationName, quint32 callHandle,
                                        qint32 device)
{
    if (requestId <= 0)
        return false;
    for (PendingRequest& e : m_entries) {
        if (!e.free)
            continue;
        e.requestId = requestId;
        e.operationName = operationName;
        e.callHandle = callHandle;
        e.device = device;
        e.free = false;
        return true;
    }
    return false;
}

QString PendingRequestTable::takeRequest(qint32 requestId, qint32& device, quint32& callHandle)
{
    // Freed entries keep their old request id; only an entry still waiting can be the one answered, or a
    // stale entry in front of it would hide it for good.
    for (PendingRequest& e : m_entries) {
        if (e.free || e.requestId != requestId)
            continue;
        const QString name = e.operationName;
        device = e.device;
        callHandle = e.callHandle;
        e.operationName.clear();
        e.callHandle = 0;
        e.device = -1;
        e.free = true;
        if (!name.isEmpty())
            return name;
        break;
    }
    return QString::number(requestId);
}

int PendingRequestTable::inUse() const
{
    int n = 0;
    for (const PendingRequest& e : m_entries)
        n += e.free ? 0 : 1;
    return n;
}
