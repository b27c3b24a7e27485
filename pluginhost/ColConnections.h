#pragma once

#include "pluginhost/CConnection.h"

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
    std::vector<std::unique_ptr<CConnection>> m_items;
};
