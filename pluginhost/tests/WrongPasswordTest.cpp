#include "CallServerTestSupport.h"
#include "pluginhost/WrongPasswords.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>

namespace {

int countLines(const QStringList& log, const QString& text)
{
    return int(std::count_if(log.begin(), log.end(), [&](const QString& line) { return line.contains(text); }));
}

// A loopback address of its own for each peer: 127.0.0.<n>.
QHostAddress loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

class WrongPasswordTest : public CallServerTest
{
protected:
    // A peer from the loopback address `n`, greeted.
    std::unique_ptr<TestClient> peer(int n)
    {
        auto client = std::make_unique<TestClient>(server->serverPort(), loopback(n));
        const auto greeting = client->next();
        EXPECT_TRUE(greeting && greeting->word() == QStringLiteral("connect"));
        return client;
    }
    // A peer from the loopback address `n` that has sent a login with a wrong password.
    std::unique_ptr<TestClient> guess(int n, const QString& host = QStringLiteral("guesser"))
    {
        auto client = peer(n);
        client->sendMessage("listen", listenFields(host, "", "guess"));
        return client;
    }
    bool waiting(int count)
    {
        return settle([&] { return server->waitingForWrongAnswer() == count; });
    }
};

TEST(WrongPasswordsTest, AnAddressCountsByItsIPv4AddressOrItsIPv6Prefix)
{
    const QList<QPair<QString, QString>> cases = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:0:1::7", "2001:db8:0:1::/64"},
        {"2001:db8:0:1:ffff:1:2:3", "2001:db8:0:1::/64"},
        {"2001:db8:0:2::7", "2001:db8:0:2::/64"},
        {"::1", "::/64"},
    };
    for (const auto& [address, source] : cases)
        EXPECT_EQ(WrongPasswords::sourceOf(QHostAddress(address)), source) << address.toStdString();
}

// A full table gives up the least penalised source: failing from many other addresses leaves a guesser's own count
// where it was, however often the table is filled.
TEST(WrongPasswordsTest, FillingTheTableDoesNotResetAGuessersCount)
{
    constexpr int kCapacity = 8;
    WrongPasswords table(kCapacity);
    const QDateTime now(QDate(2024, 3, 7), QTime(9, 5, 0));
    qint64 ms = 0;
    for (int i = 0; i < 5; ++i)
        table.fail("192.0.2.1", ms++, now);
    const qint64 guessersLast = ms - 1;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10 * kCapacity; ++i) {
            const QString other = QStringLiteral("198.51.100.%1").arg(i);
            table.fail(other, ms++, now);
            // Some fail twice, more than most but less than the guesser.
            if (i % 3 == 0)
                table.fail(other, ms++, now);
            ASSERT_LE(table.size(), kCapacity);
        }
        EXPECT_EQ(table.failures("192.0.2.1"), 5) << round;
    }
    // The count is forgotten only after a quiet while.
    table.forgetOld(guessersLast + WrongPasswords::kMemoryMs - 1);
    EXPECT_EQ(table.failures("192.0.2.1"), 5);
    table.forgetOld(ms + WrongPasswords::kMemoryMs);
    EXPECT_EQ(table.failures("192.0.2.1"), 0);
    EXPECT_EQ(table.size(), 0);
}

// A minute's log names each source once, and no more than a bound of sources; the rest is counted in one line each
// for the named ones and one line for all the others.
TEST(WrongPasswordsTest, AMinuteLogsABoundedNumberOfLines)
{
    WrongPasswords table;
    const QDateTime start(QDate(2024, 3, 7), QTime(9, 5, 0));
    int logged = 0;
    const auto fail = [&](const QString& source, int seconds) {
        if (table.fail(source, 0, start.addSecs(seconds)).logged)
            ++logged;
    };
    for (int i = 0; i < 30; ++i)
        fail("192.0.2.1", 1);
    for (int i = 0; i < 3 * WrongPasswords::kNamedPerMinute; ++i)
        fail(QStringLiteral("2001:db8:%1::/64").arg(i), 2);
    EXPECT_EQ(logged, WrongPasswords::kNamedPerMinute);
    // The minute began with its first wrong password.
    EXPECT_FALSE(table.endOfMinute(start.addSecs(WrongPasswords::kMinuteSeconds), false));

    const auto minute = table.endOfMinute(start.addSecs(1 + WrongPasswords::kMinuteSeconds), false);
    ASSERT_TRUE(minute);
    EXPECT_EQ(minute->named, (QList<QPair<QString, int>>{{"192.0.2.1", 29}}));
    EXPECT_EQ(minute->others, 2 * WrongPasswords::kNamedPerMinute + 1);
    // The next minute starts with its own first lines.
    EXPECT_FALSE(table.endOfMinute(start.addSecs(2 * WrongPasswords::kMinuteSeconds), false));
    fail("192.0.2.1", 200);
    EXPECT_EQ(logged, WrongPasswords::kNamedPerMinute + 1);
}

// Wrong passwords wait, a right one is answered at once: from the guessers' own address, its /64, an address that
// IPv4-mapped is the guessers', or any other. Only the sources that are the guessers' share their count.
TEST_F(WrongPasswordTest, ARightPasswordIsAnsweredAtOnceWhileWrongOnesWait)
{
    server->setPasswordDelays(60000, 60000);
    struct Case
    {
        const char* name;
        QString guessers;
        QString client;
        bool shared;
    };
    const Case cases[] = {
        {"same address", "2001:db8:0:1::7", "2001:db8:0:1::7", true},
        {"same /64", "2001:db8:0:2::7", "2001:db8:0:2:ffff::9", true},
        {"another /64", "2001:db8:0:3::7", "2001:db8:0:4::7", false},
        {"IPv4-mapped", "::ffff:192.0.2.7", "192.0.2.7", true},
        {"another address", "192.0.2.8", "192.0.2.9", false},
    };
    constexpr int kGuessers = 3;
    // The guessers connect from 127.0.0.2, the client from 127.0.0.3; each stands for the address of the case.
    QHash<QString, QHostAddress> standIns;
    server->setSourceAddress([&standIns](const QHostAddress& peer) {
        bool isV4 = false;
        return standIns.value(QHostAddress(peer.toIPv4Address(&isV4)).toString(), peer);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIns = {{"127.0.0.2", QHostAddress(c.guessers)}, {"127.0.0.3", QHostAddress(c.client)}};
        std::vector<std::unique_ptr<TestClient>> guessers;
        for (int i = 0; i < kGuessers; ++i)
            guessers.push_back(guess(2));
        ASSERT_TRUE(waiting(kGuessers));

        TestClient desk(server->serverPort(), loopback(3));
        ASSERT_EQ(desk.next()->word(), QStringLiteral("connect"));
        desk.sendMessage("listen", listenFields("desk"));
        const auto answer = desk.next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
        EXPECT_EQ(server->waitingForWrongAnswer(), kGuessers) << "the wrong ones are still waiting";

        // A wrong password from the client's address continues the guessers' count only where it is theirs.
        auto mistyped = guess(3, "desk");
        ASSERT_TRUE(waiting(kGuessers + 1));
        EXPECT_EQ(server->passwordFailures(QHostAddress(c.client)), c.shared ? kGuessers + 1 : 1);

        guessers.clear();
        mistyped.reset();
        desk.socket().disconnectFromHost();
        ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
        EXPECT_EQ(server->waitingForWrongAnswer(), 0);
    }
    server->setSourceAddress({});
}

// Each wrong password waits on its own connection for its own delay, not behind the others of its address; the whole
// server answers no more of them in a second than its bound, and a right password gets in meanwhile.
TEST_F(WrongPasswordTest, WrongAnswersAreBoundedForTheWholeServer)
{
    constexpr int kPerSecond = 10;
    constexpr int kGuessers = 5;
    server->setWrongAnswerBounds(kPerSecond, CallServer::kMaxWaitingForWrongAnswer);
    std::vector<std::unique_ptr<TestClient>> guessers;
    for (int i = 0; i < kGuessers; ++i)
        guessers.push_back(peer(10 + i));
    // All at once, each from an address of its own, so no address's delay is what holds them back.
    QElapsedTimer clock;
    clock.start();
    for (auto& guesser : guessers)
        guesser->sendMessage("listen", listenFields("guesser", "", "guess"));
    auto desk = loggedInClient("desk");

    std::vector<qint64> answeredAt(kGuessers, -1);
    ASSERT_TRUE(settle([&] {
        for (int i = 0; i < kGuessers; ++i) {
            if (answeredAt[size_t(i)] < 0 && !guessers[size_t(i)]->pending().isEmpty())
                answeredAt[size_t(i)] = clock.elapsed();
        }
        return std::none_of(answeredAt.begin(), answeredAt.end(), [](qint64 at) { return at < 0; });
    }));
    std::sort(answeredAt.begin(), answeredAt.end());
    // The first went after the clock started, each next one a whole interval after the one before (the server's
    // milliseconds are whole ones: a few may be short by less than one).
    EXPECT_GE(answeredAt.back(), (kGuessers - 1) * (1000 / kPerSecond - 1));
    EXPECT_EQ(countLines(site.log, "Wrong password from: guesser"), kGuessers);
    EXPECT_EQ(server->waitingForWrongAnswer(), 0);
    EXPECT_TRUE(desk->connected());
}

// The connections waiting for a wrong answer are bounded: beyond it the newest of the address with the most waiting
// is closed unanswered, never a right password, which is answered at once.
TEST_F(WrongPasswordTest, ConnectionsWaitingForAWrongAnswerAreBounded)
{
    constexpr int kMaxWaiting = 4;
    server->setPasswordDelays(60000, 60000);
    server->setWrongAnswerBounds(0, kMaxWaiting);
    std::vector<std::unique_ptr<TestClient>> guessers;
    for (int i = 0; i < kMaxWaiting; ++i)
        guessers.push_back(guess(2));
    ASSERT_TRUE(waiting(kMaxWaiting));

    // One more from the same address is closed itself, with no answer.
    auto extra = guess(2);
    EXPECT_TRUE(extra->waitClosed());
    EXPECT_TRUE(extra->pending().isEmpty());
    EXPECT_EQ(server->waitingForWrongAnswer(), kMaxWaiting);

    // A mistyped password from another address waits in place of the crowding address's newest.
    auto mistyped = guess(3, "desk");
    EXPECT_TRUE(guessers.back()->waitClosed());
    EXPECT_TRUE(guessers.back()->pending().isEmpty());
    ASSERT_TRUE(waiting(kMaxWaiting));
    for (int i = 0; i + 1 < kMaxWaiting; ++i)
        EXPECT_TRUE(guessers[size_t(i)]->connected()) << i;
    EXPECT_TRUE(mistyped->connected());

    // The right password from the crowding address itself.
    TestClient desk(server->serverPort(), loopback(2));
    ASSERT_EQ(desk.next()->word(), QStringLiteral("connect"));
    desk.sendMessage("listen", listenFields("desk"));
    ASSERT_EQ(desk.next()->word(), QStringLiteral("accepted"));

    // One line when it began, the count at the next clean-up.
    EXPECT_EQ(countLines(site.log, "connections are waiting for the answer to a wrong password"), 1);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(countLines(site.log, "2 connections with a wrong password were closed unanswered to make room"), 1);
}

// However many wrong passwords a source sends, the log gets a line for its first and, a minute later, one count.
TEST_F(WrongPasswordTest, WrongPasswordsAreLoggedOnceASourceAndMinute)
{
    for (int i = 0; i < 12; ++i) {
        auto guesser = guess(2);
        const auto answer = guesser->next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), QStringLiteral("wrongpass"));
    }
    EXPECT_EQ(countLines(site.log, "Wrong password from: guesser"), 1);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(countLines(site.log, "more wrong passwords"), 0) << "the minute is not over";
    now = now.addSecs(WrongPasswords::kMinuteSeconds);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(countLines(site.log, "11 more wrong passwords from 127.0.0.2 in the last minute"), 1);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(countLines(site.log, "more wrong passwords"), 1);
}

} // namespace
