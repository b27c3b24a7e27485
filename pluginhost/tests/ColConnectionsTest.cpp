/*
 * Tests ColConnections, the list of the server's client entries. The first test covers lookup by
 * key string and by socket pointer, rejection of a duplicate key with ComError, removal, and
 * iteration in the order entries were added. The second covers an entry whose socket was deleted:
 * it is still found by key with a null socket. A new socket, even at the old one's address, never
 * matches that entry.
 */
#include "pluginhost/ColConnections.h"

#include "platform/com/ComError.h"
#include "pluginhost/tests/CallServerTestSupport.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

QStringList keysOf(const ColConnections& clients)
{
    QStringList keys;
    // NewEnum's order is what the order checks below rely on.
    for (const CConnection* client : clients.NewEnum())
        keys << client->key();
    return keys;
}

} // namespace

TEST(ColConnections, FindsByKeyAndSocketAndKeepsTheOrderTheyCame)
{
    FakeServerSite site;
    ColConnections clients;
    QTcpSocket a;
    QTcpSocket b;
    QTcpSocket c;
    const QDateTime now = QDateTime::currentDateTime();
    clients.Add(std::make_unique<CConnection>(site, &a, "10.0.0.1:1", now));
    clients.Add(std::make_unique<CConnection>(site, &b, "10.0.0.1:2", now));
    clients.Add(std::make_unique<CConnection>(site, &c, "10.0.0.2:1", now));
    // The key alone makes the duplicate: this entry has a different, null, socket and is still
    // refused.
    EXPECT_THROW(clients.Add(std::make_unique<CConnection>(site, nullptr, "10.0.0.1:2", now)), ComError);

    EXPECT_EQ(clients.find(QStringLiteral("10.0.0.1:2"))->wsConnection(), &b);
    EXPECT_EQ(clients.find(&c)->key(), "10.0.0.2:1");
    EXPECT_EQ(clients.find(QStringLiteral("10.0.0.1:3")), nullptr);
    EXPECT_EQ(keysOf(clients), (QStringList{"10.0.0.1:1", "10.0.0.1:2", "10.0.0.2:1"}));

    clients.Remove(QStringLiteral("10.0.0.1:2"));
    // Removing a key that is no longer present has no effect and does not throw.
    clients.Remove(QStringLiteral("10.0.0.1:2")); // gone already: ignored
    EXPECT_EQ(clients.find(QStringLiteral("10.0.0.1:2")), nullptr);
    EXPECT_EQ(clients.find(&b), nullptr);
    EXPECT_EQ(clients.find(&a)->key(), "10.0.0.1:1");
    EXPECT_EQ(clients.find(&c)->key(), "10.0.0.2:1");
    EXPECT_EQ(keysOf(clients), (QStringList{"10.0.0.1:1", "10.0.0.2:1"}));

    // The key is free again for a new connection.
    clients.Add(std::make_unique<CConnection>(site, &b, "10.0.0.1:2", now));
    EXPECT_EQ(clients.find(&b)->key(), "10.0.0.1:2");
    EXPECT_EQ(clients.Count(), 3);
}

TEST(ColConnections, AnEntryWhoseSocketIsGoneIsFoundByKeyOnly)
{
    FakeServerSite site;
    ColConnections clients;
    auto gone = std::make_unique<QTcpSocket>();
    const QTcpSocket* address = gone.get();
    clients.Add(std::make_unique<CConnection>(site, gone.get(), "10.0.0.1:1", QDateTime::currentDateTime()));
    gone.reset();
    // The deleted socket's stale pointer no longer matches its entry.
    EXPECT_EQ(clients.find(address), nullptr);
    ASSERT_NE(clients.find(QStringLiteral("10.0.0.1:1")), nullptr);
    EXPECT_EQ(clients.find(QStringLiteral("10.0.0.1:1"))->wsConnection(), nullptr);

    // A new socket may get the old one's address: it finds its own entry, never the old one.
    QTcpSocket fresh;
    clients.Add(std::make_unique<CConnection>(site, &fresh, "10.0.0.1:2", QDateTime::currentDateTime()));
    EXPECT_EQ(clients.find(&fresh)->key(), "10.0.0.1:2");
    clients.Remove(QStringLiteral("10.0.0.1:1"));
    // Removing the old entry does not disturb lookup of the new one.
    EXPECT_EQ(clients.find(&fresh)->key(), "10.0.0.1:2");
    EXPECT_EQ(keysOf(clients), QStringList{"10.0.0.1:2"});
}
