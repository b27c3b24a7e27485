#pragma once

#include "pluginhost/CConnection.h"

#include <QHash>
#include <QList>
#include <memory>
#include <vector>

class QTcpSocket;

// The connected clients in the order they came, one entry per connection, keyed by the connection's key.
class ColConnections
{
public:
    // Raises when the key is present.
    CConnection* Add(std::unique_ptr<CConnection> connection);
    // Raises for a key that is not present.
    CConnection* Item(const QString& vntIndexKey) const;
    CConnection* find(const QString& key) const;
    CConnection* find(const QTcpSocket* socket) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    // An absent key is ignored.
    void Remove(const QString& vntIndexKey);
    QList<CConnection*> NewEnum() const;

private:
    struct Entry
    {
        std::unique_ptr<CConnection> connection;
        // The socket it was added with, still known when the socket itself is gone.
        const QTcpSocket* socket = nullptr;
    };
    std::vector<Entry> m_items;
    // A call goes to every client and each is looked up by its key as it is sent to; searching the list
    // made that grow with the square of the clients.
    QHash<QString, CConnection*> m_byKey;
    QHash<const QTcpSocket*, CConnection*> m_bySocket;
};
