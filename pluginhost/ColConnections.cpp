/*
 * Owns the connected clients in arrival order and keeps two hash indexes beside the list, one by
 * key and one by socket, so lookups need not walk it. Add fills all three tables and Remove clears
 * all three. A lookup by socket is answered only while the entry still holds that socket.
 */
#include "pluginhost/ColConnections.h"

#include "platform/com/ComError.h"

CConnection* ColConnections::Add(std::unique_ptr<CConnection> connection)
{
    // Duplicates are refused before anything is stored, so the list and both indexes never
    // disagree about a key.
    if (find(connection->key()))
        throw ComError(457, QStringLiteral("This key is already associated with an element of this collection"),
                       connection->key());
    CConnection* added = connection.get();
    const QTcpSocket* socket = added->wsConnection();
    m_items.push_back(Entry{std::move(connection), socket});
    m_byKey.insert(added->key(), added);
    // A connection added without a socket can be reached only by its key.
    if (socket)
        m_bySocket.insert(socket, added);
    return added;
}

CConnection* ColConnections::Item(const QString& vntIndexKey) const
{
    if (CConnection* found = find(vntIndexKey))
        return found;
    throw ComError(5, QStringLiteral("Invalid procedure call or argument"), vntIndexKey);
}

CConnection* ColConnections::find(const QString& key) const
{
    return m_byKey.value(key);
}

CConnection* ColConnections::find(const QTcpSocket* socket) const
{
    if (!socket)
        return nullptr;
    // A socket that is gone serves no entry, even when a new one took its address.
    CConnection* found = m_bySocket.value(socket);
    return found && found->wsConnection() == socket ? found : nullptr;
}

void ColConnections::Remove(const QString& vntIndexKey)
{
    // Every new connection first removes its key, which is nearly never there: no need to walk the list for it.
    if (!m_byKey.contains(vntIndexKey))
        return;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->connection->key() == vntIndexKey) {
            m_byKey.remove(vntIndexKey);
            const auto bySocket = m_bySocket.constFind(it->socket);
            // A later connection added with the same socket pointer took over this index slot, so
            // the slot is erased only when it still points here.
            if (bySocket != m_bySocket.constEnd() && *bySocket == it->connection.get())
                m_bySocket.erase(bySocket);
            // Erasing the entry destroys the connection, so pointers handed out earlier by find,
            // Item or NewEnum are no longer valid.
            m_items.erase(it);
            return;
        }
    }
}

QList<CConnection*> ColConnections::NewEnum() const
{
    QList<CConnection*> list;
    list.reserve(qsizetype(m_items.size()));
    for (const Entry& item : m_items)
        list << item.connection.get();
    return list;
}
