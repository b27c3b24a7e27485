#include "pluginhost/LoginGate.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2024, 3, 7), QTime(9, 5, 0));
constexpr qint64 kWallMs = 1'700'000'000'000;

// The keys the gate pushes out of its crowds, as the server closes them.
QStringList closeCrowded(LoginGate& gate)
{
    QStringList closed;
    while (const std::optional<QString> key = gate.crowdedOut()) {
        closed << *key;
        gate.forget(*key);
    }
    return closed;
}

} // namespace

// Idle connections are bounded oldest first. Those of an address that logged in lately are a crowd of their own:
// no crowd of others pushes them out, and only their own crowd bounds them.
TEST(LoginGateTest, IdleConnectionsAreTwoCrowdsEachBoundedOldestFirst)
{
    LoginGate gate;
    gate.setMaxIdle(3);
    gate.rightPassword("192.0.2.9", kWallMs);
    gate.connected("desk:1", "192.0.2.9", kWallMs);
    for (int i = 1; i <= 5; ++i)
        gate.connected(QStringLiteral("crowd:%1").arg(i), "198.51.100.1", kWallMs);
    EXPECT_EQ(closeCrowded(gate), QStringList({"crowd:1", "crowd:2"}));
    EXPECT_TRUE(gate.isIdle("desk:1"));

    for (int i = 2; i <= 4; ++i)
        gate.connected(QStringLiteral("desk:%1").arg(i), "192.0.2.9", kWallMs);
    EXPECT_EQ(closeCrowded(gate), QStringList({"desk:1"}));
    EXPECT_EQ(gate.idle(), 6);

    // A connection whose whole login came is no longer idle, in either crowd.
    EXPECT_EQ(gate.loginArrived("crowd:3", "198.51.100.1", 0, kWallMs).turn, LoginGate::Turn::Now);
    EXPECT_EQ(gate.loginArrived("desk:2", "192.0.2.9", 0, kWallMs).turn, LoginGate::Turn::Now);
    EXPECT_FALSE(gate.isIdle("crowd:3"));
    EXPECT_EQ(gate.idle(), 4);
}

// Only a whole login spends a check: connections that never send one spend none. Beyond the burst, a login waits for
// the bound's next check, and one that the gate let go undecided (its decision failed) pays again like any.
TEST(LoginGateTest, OnlyWholeLoginsSpendChecks)
{
    LoginGate gate;
    gate.setCheckBounds(2, 1, LoginGate::kMaxHeld);
    for (int i = 0; i < 100; ++i)
        gate.connected(QStringLiteral("slow:%1").arg(i), QStringLiteral("198.51.100.%1").arg(i), kWallMs);
    gate.connected("first:1", "192.0.2.1", kWallMs);
    gate.connected("second:1", "192.0.2.2", kWallMs);
    EXPECT_EQ(gate.loginArrived("first:1", "192.0.2.1", 0, kWallMs).turn, LoginGate::Turn::Now);
    EXPECT_EQ(gate.loginArrived("second:1", "192.0.2.2", 0, kWallMs).turn, LoginGate::Turn::Waits);
    EXPECT_EQ(gate.nextTurnMs(0, kWallMs), 500);
    EXPECT_FALSE(gate.takeTurn(499, kWallMs));
    EXPECT_EQ(gate.takeTurn(500, kWallMs), QStringLiteral("second:1"));
    EXPECT_EQ(gate.waiting(), 0);

    EXPECT_EQ(gate.loginArrived("first:1", "192.0.2.1", 500, kWallMs).turn, LoginGate::Turn::Waits)
        << "decided once already, it pays again";
    // A source that logged in lately is decided at once, whatever the bound.
    gate.rightPassword("192.0.2.3", kWallMs);
    gate.connected("desk:1", "192.0.2.3", kWallMs);
    EXPECT_EQ(gate.loginArrived("desk:1", "192.0.2.3", 500, kWallMs).turn, LoginGate::Turn::Now);
}

// The places for logins waiting for their turn: a source has a few, and when all are taken the source with the most
// gives up its newest, unless the newcomer's own source has as many.
TEST(LoginGateTest, FullPlacesCloseTheNewestOfTheSourceWithTheMost)
{
    LoginGate gate;
    gate.setCheckBounds(0, 0, LoginGate::kHeldPerSource + 2);
    gate.wrongPasswords().setDelays(60000, 60000);
    for (const char* source : {"192.0.2.1", "192.0.2.2", "192.0.2.3"})
        gate.wrongPassword(source, 0, kNow, kWallMs);
    const auto arrive = [&gate](const QString& key, const QString& source) {
        gate.connected(key, source, kWallMs);
        return gate.loginArrived(key, source, 1, kWallMs);
    };
    for (int i = 0; i < LoginGate::kHeldPerSource; ++i)
        EXPECT_EQ(arrive(QStringLiteral("a:%1").arg(i), "192.0.2.1").turn, LoginGate::Turn::Waits);
    EXPECT_EQ(arrive("a:extra", "192.0.2.1").turn, LoginGate::Turn::Closed) << "beyond its own share";
    EXPECT_EQ(arrive("b:0", "192.0.2.2").turn, LoginGate::Turn::Waits);
    EXPECT_EQ(arrive("b:1", "192.0.2.2").turn, LoginGate::Turn::Waits);
    EXPECT_EQ(gate.waiting(), LoginGate::kHeldPerSource + 2);

    const LoginGate::Arrival third = arrive("c:0", "192.0.2.3");
    EXPECT_EQ(third.turn, LoginGate::Turn::Waits);
    EXPECT_EQ(third.closed, QStringList({QStringLiteral("a:%1").arg(LoginGate::kHeldPerSource - 1)}));
    EXPECT_FALSE(gate.waits(third.closed.value(0)));
    EXPECT_EQ(arrive("b:2", "192.0.2.2").turn, LoginGate::Turn::Closed)
        << "its own source would have as many as the one with the most";
    EXPECT_EQ(gate.waiting(), LoginGate::kHeldPerSource + 2);

    // Each goes in its source's turn: those that came first first.
    EXPECT_FALSE(gate.takeTurn(59999, kWallMs));
    EXPECT_EQ(gate.takeTurn(60000, kWallMs), QStringLiteral("a:0"));
    gate.forget("b:0");
    EXPECT_EQ(gate.waiting(), 4) << "a:1, a:2, b:1 and c:0";
}
