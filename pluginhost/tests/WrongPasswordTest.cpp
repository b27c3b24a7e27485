#include "CallServerTestSupport.h"
#include "common/Settings.h"
#include "pluginhost/RecentLogins.h"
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
    void SetUp() override
    {
        CallServerTest::SetUp();
        // The delays run on a clock the test moves; the checks are made when the test asks for them.
        server->setSteadyClock([this] { return steadyNow; });
    }
    // A peer from the loopback address `n`, greeted.
    std::unique_ptr<TestClient> peer(int n)
    {
        auto client = std::make_unique<TestClient>(server->serverPort(), loopback(n));
        const auto greeting = client->next();
        EXPECT_TRUE(greeting && greeting->word() == QStringLiteral("connect"));
        return client;
    }
    // A peer from the loopback address `n` that has sent a login with `password`.
    std::unique_ptr<TestClient> login(int n, const QString& password, const QString& host = QStringLiteral("guesser"))
    {
        auto client = peer(n);
        client->sendMessage("listen", listenFields(host, "", password));
        return client;
    }
    std::unique_ptr<TestClient> guess(int n, const QString& host = QStringLiteral("guesser"))
    {
        return login(n, "guess", host);
    }
    // A guess from the loopback address `n` that is answered at once: its source had no wrong password.
    void firstGuess(int n)
    {
        auto client = guess(n);
        const auto answer = client->next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), QStringLiteral("wrongpass"));
        EXPECT_TRUE(client->waitClosed());
    }
    bool held(int count)
    {
        return settle([&] { return server->heldLogins() == count; });
    }
    int failures(int n) const { return server->passwordFailures(loopback(n)); }

    qint64 steadyNow = 0;
};

TEST(WrongPasswordsTest, ASourceIsOneAddress)
{
    const QList<QPair<QString, QString>> cases = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:0:1::7", "2001:db8:0:1::7"},
        {"2001:db8:0:1:ffff:1:2:3", "2001:db8:0:1:ffff:1:2:3"},
        {"::1", "::1"},
    };
    for (const auto& [address, source] : cases)
        EXPECT_EQ(WrongPasswords::sourceOf(QHostAddress(address)), source) << address.toStdString();
}

// A full table gives up the least penalised source, and what it gives up stays counted for every source it does not
// hold: failing from many other addresses never lowers a guesser's count nor brings its next password sooner, however
// often the table is filled.
TEST(WrongPasswordsTest, FillingTheTableDoesNotResetAGuessersCount)
{
    constexpr int kCapacity = 8;
    WrongPasswords table(kCapacity);
    const QDateTime now(QDate(2024, 3, 7), QTime(9, 5, 0));
    qint64 ms = 0;
    for (int i = 0; i < 5; ++i)
        table.fail("192.0.2.1", ms++, now);
    const qint64 guessersLast = ms - 1;
    // A source pushed out counts as the strictest of those pushed out, which may be stricter than its own count, but
    // never more than any source was given.
    int most = 5;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10 * kCapacity; ++i) {
            const QString other = QStringLiteral("198.51.100.%1").arg(i);
            most = std::max(most, table.fail(other, ms++, now).count);
            // Some fail twice, more than most but less than the guesser.
            if (i % 3 == 0)
                most = std::max(most, table.fail(other, ms++, now).count);
            ASSERT_LE(table.size(), kCapacity);
        }
        const int failures = table.failures("192.0.2.1");
        EXPECT_GE(failures, 5) << round;
        EXPECT_LE(failures, most) << round;
        EXPECT_GE(table.nextCheckMs("192.0.2.1"), guessersLast + WrongPasswords::delayMs(5, 1000, 30000)) << round;
        EXPECT_LE(table.nextCheckMs("192.0.2.1"), ms + WrongPasswords::delayMs(failures, 1000, 30000)) << round;
    }
    // The count is forgotten only after a quiet while.
    table.forgetOld(guessersLast + WrongPasswords::kMemoryMs - 1);
    EXPECT_GE(table.failures("192.0.2.1"), 5);
    EXPECT_LE(table.failures("192.0.2.1"), most);
    table.forgetOld(ms + WrongPasswords::kMemoryMs);
    EXPECT_EQ(table.failures("192.0.2.1"), 0);
    EXPECT_EQ(table.size(), 0);
}

// Once the table has pushed a source out, a source it does not hold counts as the strictest of those pushed out, and
// its next wrong password counts on from there; a source that logged in lately and has not failed since is not held
// to that, and once it fails, it is pushed out only after every other source.
TEST(WrongPasswordsTest, ASourcePushedOutOfAFullTableIsNeverNewAgain)
{
    WrongPasswords table(2);
    const QDateTime now(QDate(2024, 3, 7), QTime(9, 5, 0));
    table.fail("192.0.2.1", 0, now);
    table.fail("192.0.2.1", 10, now);
    table.fail("192.0.2.2", 20, now, true);
    EXPECT_FALSE(table.nextCheckMs("192.0.2.3"));
    table.fail("192.0.2.3", 30, now);
    table.fail("192.0.2.4", 40, now);
    EXPECT_EQ(table.size(), 2);

    struct Case
    {
        const char* source;
        bool loggedInLately;
        int failures;
        std::optional<qint64> nextCheckMs;
    };
    // Pushed out: 192.0.2.3 (one failure at 30), then 192.0.2.1 (two, the last at 10); kept: 192.0.2.2, which
    // logged in lately, and 192.0.2.4 with its count begun from theirs.
    const Case cases[] = {
        {"192.0.2.1", false, 2, 30 + 2000},    {"192.0.2.3", false, 2, 30 + 2000},
        {"198.51.100.1", false, 2, 30 + 2000}, {"198.51.100.1", true, 0, std::nullopt},
        {"192.0.2.2", true, 1, 20 + 1000},     {"192.0.2.4", false, 3, 40 + 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(table.failures(c.source, c.loggedInLately), c.failures);
        EXPECT_EQ(table.nextCheckMs(c.source, c.loggedInLately), c.nextCheckMs);
    }
    table.fail("192.0.2.1", 50, now);
    EXPECT_EQ(table.failures("192.0.2.1"), 3);

    // Forgotten after a quiet while, those pushed out too.
    table.forgetOld(50 + WrongPasswords::kMemoryMs);
    EXPECT_FALSE(table.nextCheckMs("198.51.100.1"));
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
        fail(QStringLiteral("2001:db8:%1::7").arg(i), 2);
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

// A source's next password is read only after its delay, counted from its last wrong password; a source whose
// wrong passwords are forgotten is read at once again.
TEST(WrongPasswordsTest, ASourcesNextPasswordIsReadAfterItsDelay)
{
    WrongPasswords table;
    table.setDelays(1000, 30000);
    const QDateTime now(QDate(2024, 3, 7), QTime(9, 5, 0));
    EXPECT_FALSE(table.nextCheckMs("192.0.2.1"));
    struct Case
    {
        qint64 failAtMs;
        qint64 readableAtMs;
    };
    const Case cases[] = {
        {5000, 6000}, {6000, 8000}, {8000, 12000}, {12000, 20000}, {20000, 36000}, {36000, 66000}, {66000, 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAtMs);
        table.fail("192.0.2.1", c.failAtMs, now);
        EXPECT_EQ(table.nextCheckMs("192.0.2.1"), c.readableAtMs);
        EXPECT_FALSE(table.nextCheckMs("192.0.2.2")) << "another source";
    }
    table.forgetOld(66000 + WrongPasswords::kMemoryMs);
    EXPECT_FALSE(table.nextCheckMs("192.0.2.1"));
}

TEST(WrongPasswordsTest, DelaysDoubleWithEachFailureUpToTheirCap)
{
    struct Case
    {
        int failures, firstMs, maxMs, delayMs;
    };
    const Case cases[] = {
        {1, WrongPasswords::kFirstDelayMs, WrongPasswords::kMaxDelayMs, 1000},
        {2, WrongPasswords::kFirstDelayMs, WrongPasswords::kMaxDelayMs, 2000},
        {5, WrongPasswords::kFirstDelayMs, WrongPasswords::kMaxDelayMs, 16000},
        {6, WrongPasswords::kFirstDelayMs, WrongPasswords::kMaxDelayMs, 30000},
        {1000000, WrongPasswords::kFirstDelayMs, WrongPasswords::kMaxDelayMs, 30000},
        {3, 300, 1000, 1000},
        {7, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        EXPECT_EQ(WrongPasswords::delayMs(c.failures, c.firstMs, c.maxMs), c.delayMs);
    }
}

// After a wrong password its source's next passwords are not read until its delay is over: a right one from the
// guessers' own address or its address IPv4-mapped waits unread and unanswered with the guesses, and is in at the
// first turn after the guessing stopped. From any other source, another host of its /64 too, a right password is
// answered at once.
TEST_F(WrongPasswordTest, AGuessersSourceWaitsUnreadWhileOthersAreAnsweredAtOnce)
{
    constexpr int kDelayMs = 60000;
    server->setPasswordDelays(kDelayMs, kDelayMs);
    struct Case
    {
        const char* name;
        QString guessers;
        QString client;
        bool shared;
    };
    const Case cases[] = {
        {"same address", "2001:db8:0:1::7", "2001:db8:0:1::7", true},
        {"same /64", "2001:db8:0:2::7", "2001:db8:0:2:ffff::9", false},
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
        firstGuess(2);
        std::vector<std::unique_ptr<TestClient>> guessers;
        for (int i = 0; i < kGuessers; ++i)
            guessers.push_back(guess(2));
        ASSERT_TRUE(held(kGuessers));
        EXPECT_EQ(server->passwordFailures(QHostAddress(c.guessers)), 1) << "the waiting guesses are not read";

        auto desk = login(3, "secret", "desk");
        if (c.shared) {
            ASSERT_TRUE(held(kGuessers + 1));
            EXPECT_TRUE(desk->pending().isEmpty());
            EXPECT_EQ(server->loggedInCount(), 0);
        } else {
            const auto answer = desk->next();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
            EXPECT_EQ(server->heldLogins(), kGuessers) << "the guesses still wait";
        }

        // The guessing stops; the client of a shared address is read once the delay is over.
        guessers.clear();
        ASSERT_TRUE(held(c.shared ? 1 : 0));
        steadyNow += kDelayMs - 1;
        server->checkHeldLogins();
        EXPECT_EQ(server->heldLogins(), c.shared ? 1 : 0);
        steadyNow += 1;
        server->checkHeldLogins();
        EXPECT_EQ(server->heldLogins(), 0);
        EXPECT_EQ(server->loggedInCount(), 1);
        if (c.shared) {
            const auto answer = desk->next();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
        }
        EXPECT_EQ(server->passwordFailures(QHostAddress(c.guessers)), 1) << "closed early, never read";

        desk->socket().disconnectFromHost();
        ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
    }
    server->setSourceAddress({});
}

// The passwords of every source that has not logged in lately are read no more often than the whole server's bound,
// after its first burst, however many sources send them, a new one's right password too. A source that logged in
// lately is read at once meanwhile, and waits its delay like any other once it sends a wrong password.
TEST_F(WrongPasswordTest, ChecksAreBoundedForTheWholeServerSaveForSourcesThatLoggedInLately)
{
    constexpr int kPerSecond = 10;
    constexpr int kBurst = 3;
    constexpr int kSources = 5;
    server->setPasswordDelays(1000, 1000);
    server->setLoginCheckBounds(kPerSecond, kBurst, CallServer::kMaxHeldLogins);
    // The desk logged in before; the burst is spent then by it and two guessers.
    auto desk = login(30, "secret", "desk");
    const auto first = desk->next();
    ASSERT_TRUE(first && first->word() == QStringLiteral("accepted"));
    firstGuess(10);
    firstGuess(11);

    std::vector<std::unique_ptr<TestClient>> guessers;
    for (int i = 0; i < kSources; ++i)
        guessers.push_back(guess(20 + i));
    auto newcomer = login(40, "secret", "newcomer");
    ASSERT_TRUE(held(kSources + 1));
    const auto answered = [&guessers] {
        int count = 0;
        for (auto& guesser : guessers)
            count += int(guesser->pending().size());
        return count;
    };
    int answers = 0;
    for (int i = 1; i <= kSources; ++i) {
        SCOPED_TRACE(i);
        auto again = login(30, "secret", "desk");
        const auto answer = again->next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), QStringLiteral("accepted")) << "the desk is in at once";
        steadyNow += 1000 / kPerSecond - 1;
        server->checkHeldLogins();
        EXPECT_EQ(server->heldLogins(), kSources + 2 - i);
        steadyNow += 1;
        server->checkHeldLogins();
        EXPECT_EQ(server->heldLogins(), kSources + 1 - i);
        ASSERT_TRUE(settle([&] { return (answers += answered()) == i; }));
    }
    // The newcomer came last.
    steadyNow += 1000 / kPerSecond;
    server->checkHeldLogins();
    const auto answer = newcomer->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));

    // The desk's wrong password gets its delay.
    auto typo = login(30, "typo", "desk");
    const auto wrong = typo->next();
    ASSERT_TRUE(wrong && wrong->word() == QStringLiteral("wrongpass"));
    auto again = login(30, "secret", "desk");
    ASSERT_TRUE(held(1));
    steadyNow += 999;
    server->checkHeldLogins();
    EXPECT_EQ(server->heldLogins(), 1);
    steadyNow += 1;
    server->checkHeldLogins();
    const auto in = again->next();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->word(), QStringLiteral("accepted"));
}

// More sources than the table of wrong passwords holds guess twice: a source the table pushed out is no new source
// the second time (none is read before its delay after its first guess is over), and the passwords checked over both
// rounds stay under the server's bound.
TEST_F(WrongPasswordTest, MoreSourcesThanTheTableHoldsStayUnderTheServersBound)
{
    constexpr int kCapacity = 4;
    constexpr int kSources = 3 * kCapacity;
    constexpr int kPerSecond = 4;
    constexpr int kBurst = kSources;
    constexpr int kDelayMs = 1000;
    server->setWrongPasswordCapacity(kCapacity);
    server->setPasswordDelays(kDelayMs, kDelayMs);
    server->setLoginCheckBounds(kPerSecond, kBurst, CallServer::kMaxHeldLogins);
    int checked = 0;
    std::vector<qint64> firstAnswerMs(kSources, -1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<TestClient>> guesses;
        for (int i = 0; i < kSources; ++i)
            guesses.push_back(guess(10 + i));
        int answered = 0;
        // Every guess is answered or waits.
        const auto settled = [&] {
            for (size_t i = 0; i < guesses.size(); ++i) {
                if (!guesses[i] || guesses[i]->pending().isEmpty())
                    continue;
                guesses[i].reset();
                ++answered;
                ++checked;
                if (round == 0)
                    firstAnswerMs[i] = steadyNow;
                else
                    EXPECT_GE(steadyNow, firstAnswerMs[i] + kDelayMs) << "source " << i;
            }
            return answered + server->heldLogins() == kSources;
        };
        for (; answered < kSources; steadyNow += 50) {
            ASSERT_LE(steadyNow, 20000);
            server->checkHeldLogins();
            ASSERT_TRUE(settle(settled));
            EXPECT_LE(checked, kBurst + kPerSecond * steadyNow / 1000) << steadyNow;
        }
    }
}

// A source's connections that wait for its turn are bounded, and so are all that wait: beyond, the newest of the
// source with the most waiting is closed unanswered and its password never read, a right one included.
TEST_F(WrongPasswordTest, ConnectionsWaitingForTheirTurnAreBoundedAndNeverRead)
{
    constexpr int kMaxHeld = CallServer::kHeldPerSource + 2;
    server->setPasswordDelays(60000, 60000);
    server->setLoginCheckBounds(0, 0, kMaxHeld);
    firstGuess(2);
    std::vector<std::unique_ptr<TestClient>> guessers;
    for (int i = 0; i < CallServer::kHeldPerSource; ++i)
        guessers.push_back(guess(2));
    ASSERT_TRUE(held(CallServer::kHeldPerSource));

    // One more from the same source, the right password even, is closed itself: not read, not answered.
    auto extra = login(2, "secret", "desk");
    EXPECT_TRUE(extra->waitClosed());
    EXPECT_TRUE(extra->pending().isEmpty());
    EXPECT_EQ(server->loggedInCount(), 0);
    EXPECT_EQ(failures(2), 1);
    EXPECT_EQ(server->heldLogins(), CallServer::kHeldPerSource);

    // Another source fills what the server holds; a third's connection waits in place of the crowding source's newest.
    firstGuess(3);
    auto second = guess(3);
    auto third = guess(3);
    ASSERT_TRUE(held(kMaxHeld));
    firstGuess(4);
    auto mistyped = guess(4, "desk");
    EXPECT_TRUE(guessers.back()->waitClosed());
    EXPECT_TRUE(guessers.back()->pending().isEmpty());
    ASSERT_TRUE(held(kMaxHeld));
    for (int i = 0; i + 1 < CallServer::kHeldPerSource; ++i)
        EXPECT_TRUE(guessers[size_t(i)]->connected()) << i;
    EXPECT_TRUE(mistyped->connected());
    EXPECT_EQ(failures(2), 1) << "what was closed was never read";
    EXPECT_EQ(failures(3), 1);
    EXPECT_EQ(failures(4), 1);

    // One line when it began, the count at the next clean-up.
    EXPECT_EQ(countLines(site.log, "wait for their address's turn to log in than"), 1);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(countLines(site.log, "2 connections waiting for their address's turn to log in were closed unanswered"),
              1);
}

// A whole login that waits for its source's turn has come in time: it is not timed out while it waits, however long
// that is, and is decided at its turn. A half login takes no place among them and is closed at its time.
TEST_F(WrongPasswordTest, ALoginWaitingForItsTurnIsNotTimedOutAndAHalfOneIs)
{
    constexpr int kLimitMs = 10000;
    constexpr int kDelayMs = 3 * kLimitMs;
    server->setLoginTimeLimit(kLimitMs);
    server->setPasswordDelays(kDelayMs, kDelayMs);
    firstGuess(2);
    auto half = peer(2);
    half->send("listen\r\n\r\nsec");
    auto whole = login(2, "secret", "desk");
    ASSERT_TRUE(held(1));
    ASSERT_TRUE(settle([this] {
        const QList<CConnection*> clients = server->clients().NewEnum();
        return std::any_of(clients.begin(), clients.end(), [](CConnection* c) { return c->reader().pending() > 0; });
    })) << "the half login is read";
    EXPECT_EQ(server->heldLogins(), 1) << "only the whole login waits";

    steadyNow += kLimitMs - 1;
    server->loginTimesUp();
    EXPECT_EQ(server->clients().Count(), 2);
    steadyNow += 1;
    server->loginTimesUp();
    const auto word = half->next();
    ASSERT_TRUE(word);
    EXPECT_EQ(word->word(), QStringLiteral("timeout"));
    EXPECT_TRUE(half->waitClosed());
    EXPECT_TRUE(whole->pending().isEmpty());
    EXPECT_TRUE(whole->connected());

    steadyNow = kDelayMs;
    server->checkHeldLogins();
    const auto answer = whole->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
    steadyNow += 2 * kLimitMs;
    server->loginTimesUp();
    EXPECT_TRUE(whole->connected()) << "logged in: no time is up for it";
}

// Bytes that are no whole login cost no check and take no place among the logins waiting for their turn: slow senders
// from many addresses, a byte at a time, leave a newcomer's login to be decided at once. A login that comes in two
// pieces costs one check.
TEST_F(WrongPasswordTest, BytesThatAreNoWholeLoginCostNoCheck)
{
    constexpr int kSlow = 16;
    constexpr int kBytes = 8;
    // One check a second, and no burst beyond it.
    server->setLoginCheckBounds(1, 1, 4);
    const QByteArray guessBytes = ProtocolMessage("listen", listenFields("slow", "", "guess")).encode();
    std::vector<std::unique_ptr<TestClient>> slow;
    for (int i = 0; i < kSlow; ++i)
        slow.push_back(peer(10 + i));
    for (int b = 0; b < kBytes; ++b)
        for (auto& sender : slow)
            sender->send(guessBytes.mid(b, 1));
    // Each slow sender's bytes have reached its reader.
    ASSERT_TRUE(settle([this] {
        const QList<CConnection*> clients = server->clients().NewEnum();
        return std::count_if(clients.begin(), clients.end(),
                             [](CConnection* c) { return c->reader().pending() == kBytes; }) == kSlow;
    }));
    EXPECT_EQ(server->heldLogins(), 0);

    auto newcomer = login(40, "secret", "newcomer");
    const auto answer = newcomer->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));

    // The next second's check; the login's first piece costs nothing, its second is decided at once.
    steadyNow += 1000;
    const QByteArray loginBytes = ProtocolMessage("listen", listenFields("split")).encode();
    auto split = peer(41);
    split->send(loginBytes.left(10));
    ASSERT_TRUE(settle([this] {
        const QList<CConnection*> clients = server->clients().NewEnum();
        return std::any_of(clients.begin(), clients.end(), [](CConnection* c) { return c->reader().pending() == 10; });
    }));
    split->send(loginBytes.mid(10));
    const auto splitAnswer = split->next();
    ASSERT_TRUE(splitAnswer);
    EXPECT_EQ(splitAnswer->word(), QStringLiteral("accepted"));
    EXPECT_EQ(server->heldLogins(), 0);
}

// Peers crowded out of the places for connections waiting for their login, each with a wrong password sent before its
// greeting or right after it, while every place for logins waiting for their turn is taken: each is closed, none is
// read twice or after it went, and the server goes on serving.
TEST_F(WrongPasswordTest, ACrowdSendingPasswordsWhileEveryPlaceIsTakenIsClosedSafely)
{
    constexpr int kMaxHeld = 2;
    server->setPasswordDelays(60000, 60000);
    server->setLoginCheckBounds(0, 0, kMaxHeld);
    firstGuess(2);
    auto waiting1 = guess(2);
    auto waiting2 = guess(2);
    ASSERT_TRUE(held(kMaxHeld));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The places for those waiting for their login fill with peers that are slow to send.
        std::vector<std::unique_ptr<TestClient>> idle;
        for (int i = 0; i < CallServer::kMaxWaitingForLogin; ++i)
            idle.push_back(peer(2));
        // Now they all send, and as many again come, each sending before its greeting: the newcomers push the idle
        // ones out while what they sent waits in the system, not yet read.
        for (auto& client : idle)
            client->sendMessage("listen", listenFields("guesser", "", "guess"));
        std::vector<std::unique_ptr<TestClient>> crowd;
        for (int i = 0; i < CallServer::kMaxWaitingForLogin; ++i) {
            crowd.push_back(std::make_unique<TestClient>(server->serverPort(), loopback(2)));
            crowd.back()->sendMessage("listen", listenFields("guesser", "", "guess"));
        }
        for (auto* group : {&idle, &crowd})
            for (auto& client : *group)
                EXPECT_TRUE(client->waitClosed());
        EXPECT_LE(server->heldLogins(), kMaxHeld);
        EXPECT_EQ(failures(2), 1) << "nothing of those closed was checked";
    }
    auto desk = login(4, "secret", "desk");
    const auto answer = desk->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
}

// The sources that logged in lately: the newest stay when the list is full, a login counts for its while, and the
// list reads back what it wrote (addresses as the server names them, the newest, none too old, nothing unreadable).
TEST(RecentLoginsTest, KeepsTheNewestAndReadsBackWhatItWrote)
{
    RecentLogins logins(3);
    EXPECT_TRUE(logins.loggedInChangesList("192.0.2.1", 0));
    EXPECT_FALSE(logins.loggedInChangesList("192.0.2.1", 1000)) << "noted a moment ago";
    EXPECT_TRUE(logins.loggedInChangesList("192.0.2.2", 10));
    EXPECT_TRUE(logins.loggedInChangesList("2001:db8::2", 20));
    EXPECT_TRUE(logins.loggedInChangesList("192.0.2.1", RecentLogins::kRenewMs));
    EXPECT_TRUE(logins.loggedInChangesList("192.0.2.3", 30));
    EXPECT_EQ(logins.size(), 3);
    EXPECT_FALSE(logins.contains("192.0.2.2", 40)) << "the oldest made room";
    EXPECT_TRUE(logins.contains("2001:db8::2", 20 + RecentLogins::kMemoryMs - 1));
    EXPECT_FALSE(logins.contains("2001:db8::2", 20 + RecentLogins::kMemoryMs));

    RecentLogins read(3);
    const QString old = QString::number(40 - RecentLogins::kMemoryMs);
    EXPECT_EQ(
        read.fromText(logins.toText() + ";garbage;::ffff:192.0.2.9 35;192.0.2.4 soon;198.51.100.1 " + old + ";", 40), 2)
        << "an address alone and a time that is none; the one too old was read";
    struct Case
    {
        const char* source;
        bool kept;
    };
    const Case cases[] = {
        {"192.0.2.1", true},    {"192.0.2.3", true},  {"192.0.2.9", true},
        {"2001:db8::2", false}, {"192.0.2.4", false}, {"198.51.100.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read.contains(c.source, 40), c.kept) << c.source;
    EXPECT_EQ(read.size(), 3);
}

// A source that logged in is read at once after the server started again, while newcomers wait for the bound.
TEST_F(WrongPasswordTest, ASourceThatLoggedInIsReadAtOnceAfterAStartAgain)
{
    auto desk = login(30, "secret", "desk");
    const auto first = desk->next();
    ASSERT_TRUE(first && first->word() == QStringLiteral("accepted"));
    server->stopServer();
    server = std::make_unique<CallServer>(site);
    server->setClock([this] { return now; });
    server->setSteadyClock([this] { return steadyNow; });
    server->setLoginCheckBounds(10, 1, CallServer::kMaxHeldLogins);
    server->startListening(0);
    firstGuess(10);
    auto newcomer = login(31, "secret", "newcomer");
    ASSERT_TRUE(held(1));
    auto again = login(30, "secret", "desk");
    const auto answer = again->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
    EXPECT_EQ(server->heldLogins(), 1);
}

// A list of recent logins that cannot be read (a settings file edited by hand, or broken) is an empty one: its PCs
// log in as newcomers once. The log says so, once however often the server starts on it, and again for another
// list that cannot be read; a list that reads has no line.
TEST_F(WrongPasswordTest, AListOfRecentLoginsThatCannotBeReadIsLoggedOnce)
{
    const QString section = QStringLiteral("Options\\Server");
    const auto startAgain = [this] {
        server->stopServer();
        server->startListening(0);
    };
    const auto unreadable = [this] {
        return site.log.filter(QStringLiteral("could not be read")).join(QLatin1Char('\n')).toStdString();
    };
    const QString recent = QStringLiteral("192.0.2.5 ") + QString::number(now.toMSecsSinceEpoch());
    basCalindo::SaveRegSetting(section, QStringLiteral("RecentClients"), "garbage;192.0.2.4 soon;" + recent);
    startAgain();
    startAgain();
    const std::string first = "2 entries of the list of addresses that logged in lately could not be read; their PCs "
                              "log in as newcomers once";
    EXPECT_EQ(unreadable(), first);
    basCalindo::SaveRegSetting(section, QStringLiteral("RecentClients"), recent);
    startAgain();
    basCalindo::SaveRegSetting(section, QStringLiteral("RecentClients"), QStringLiteral("garbage"));
    startAgain();
    EXPECT_EQ(unreadable(), first + "\n1 entry of the list of addresses that logged in lately could not be read; "
                                    "its PC logs in as a newcomer once");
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
