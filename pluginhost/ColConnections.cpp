#include "pluginhost/ColConnections.h"

#include "platform/com/ComError.h"

CConnection* ColConnections::Add(std::unique_ptr<CConnection> connection)
{
    if (find(connection->key()))
        throw ComError(457, QStringLiteral("This key is already associated with an element of this collection"),
                       connection->key());
    m_items.push_back(std::move(connection));
    return m_items.back().get();
}

CConnection* ColConnections::Item(const QString& vntIndexKey) const
{
    if (CConnection* found = find(vntIndexKey))
        return found;
    throw ComError(5, QStringLiteral("Invalid procedure call or argument"), vntIndexKey);
}

CConnection* ColConnections::find(const QString& key) const
{
    for (const auto& item : m_items)
        if (item->key() == key)
            return item.get();
    return nullptr;
}

CConnection* ColConnections::find(const QTcpSocket* socket) const
{
    for (const auto& item : m_items)
        if (socket && item->wsConnection() == socket)
            return item.get();
    return nullptr;
}

void ColConnections::Remove(const QString& vntIndexKey)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->key() == vntIndexKey) {
            m_items.erase(it);
            return;
        }
    }
}

QList<CConnection*> ColConnections::NewEnum() const
{
    QList<CConnection*> list;
    for (const auto& item : m_items)
        list << item.get();
    return list;
}
