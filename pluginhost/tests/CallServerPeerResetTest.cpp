// Peers that reset their connection just before the server writes to them. The write fails and Qt reports
// the close from inside it: whoever was sending (a login's answer, a call told to every client) must not
// find its connection freed under it, and the server must serve on.
#include "CallServerTestSupport.h"
#include "common/LogFile.h"
#include "pluginhost/CallForwarding.h"

#include <QScopeGuard>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <vector>

namespace {

// Ends the connection with a reset instead of a close: the server hears of it only when it next reads or writes.
void reset(TestClient& client)
{
    const linger now{1, 0};
    ASSERT_EQ(
        ::setsockopt(static_cast<int>(client.socket().socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    client.socket().abort();
}

enum class Write
{
    LoginAnswer,
    FannedOutCall,
};

struct ResetCase
{
    const char* name;
    Write write;
};

const ResetCase kCases[] = {
    {"LoginAnswer", Write::LoginAnswer},
    {"FannedOutCall", Write::FannedOutCall},
};

// Enough clients that a connection freed under its sender is reused by the allocator at once: before the
// close was handled from the event loop, this many corrupted the heap every time.
constexpr int kClients = 64;

class CallServerPeerResetTest : public ForwardingServerTest, public ::testing::WithParamInterface<ResetCase>
{
protected:
    int logged(const QString& text) const { return static_cast<int>(site.log.filter(text).size()); }
};

TEST_P(CallServerPeerResetTest, WriteIntoAResetConnectionEndsOnlyThatConnection)
{
    std::vector<std::unique_ptr<TestClient>> gone;
    if (GetParam().write == Write::LoginAnswer) {
        for (int i = 0; i < kClients; ++i)
            gone.push_back(connectClient());
        // Each asks to log in and is gone before the server reads the request: its "accepted" is written
        // into a reset connection.
        for (int i = 0; i < kClients; ++i) {
            gone[i]->sendMessage(QStringLiteral("listen"), listenFields(QStringLiteral("gone%1").arg(i)));
            reset(*gone[i]);
        }
    } else {
        for (int i = 0; i < kClients; ++i)
            gone.push_back(loggedInClient(QStringLiteral("gone%1").arg(i)));
        for (auto& client : gone)
            reset(*client);
        // Told of a call before the server has run again: every write meets a reset connection.
        forwarding->incomingCall(call(QStringLiteral("1")), false);
        forwarding->disconnect(call(QStringLiteral("1")));
    }

    ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
    EXPECT_EQ(server->loggedInCount(), 0);
    EXPECT_EQ(logged(QStringLiteral("Client disconnected: gone")), kClients);

    // The server goes on: a new client logs in and hears the next call.
    auto desk = loggedInClient(QStringLiteral("desk"));
    forwarding->incomingCall(call(QStringLiteral("2")), false);
    const auto message = desk->next();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->word(), QStringLiteral("incomingcall"));
    EXPECT_EQ(message->field(1), QStringLiteral("2"));
    EXPECT_EQ(server->loggedInCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Writes, CallServerPeerResetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ResetCase>& info) { return info.param.name; });

} // namespace

namespace {

// How a peer of the crowd goes: with a reset, which the server hears as a close, or after its connection failed on the
// server's side (a peer that vanished without a word: the system gave up resending to it), then with a reset.
enum class Going
{
    Reset,
    FailedThenReset,
};

struct CrowdCase
{
    const char* name;
    Going going;
};

const CrowdCase kCrowdCases[] = {
    {"Reset", Going::Reset},
    {"FailedThenReset", Going::FailedThenReset},
};

class CallServerCrowdTest : public CallServerTest, public ::testing::WithParamInterface<CrowdCase>
{
protected:
    // The server's socket of the peer, once the server has taken its connection.
    QTcpSocket* serverSocketOf(TestClient& peer)
    {
        QTcpSocket* found = nullptr;
        const bool taken = settle([&] {
            for (CConnection* client : server->clients().NewEnum()) {
                QTcpSocket* socket = client->wsConnection();
                if (socket && socket->peerPort() == peer.socket().localPort() &&
                    socket->peerAddress().isEqual(peer.socket().localAddress(), QHostAddress::TolerantConversion))
                    found = socket;
            }
            return found != nullptr;
        });
        return taken ? found : nullptr;
    }
};

// A crowd of peers from a few addresses that go, some once greeted and some before the server has written to them,
// for two minutes: each address has at most one line of socket errors a minute, however many of its peers go. The log
// is on, as a user who looks into such a crowd has it.
TEST_P(CallServerCrowdTest, ACrowdOfPeersGoingIsLoggedAtMostOnceAnAddressAMinute)
{
    basFuncs::logFlags().log = true;
    const auto logOff = qScopeGuard([] { basFuncs::logFlags().log = false; });
    const QHostAddress addresses[] = {QHostAddress(QStringLiteral("127.0.0.2")),
                                      QHostAddress(QStringLiteral("127.0.0.3"))};
    constexpr int kPeersPerAddress = 60;
    constexpr int kMinutes = 2;
    int failed = 0;
    for (int minute = 0; minute < kMinutes; ++minute) {
        std::vector<std::unique_ptr<TestClient>> crowd;
        for (int i = 0; i < kPeersPerAddress; ++i)
            for (const QHostAddress& address : addresses)
                crowd.push_back(std::make_unique<TestClient>(server->serverPort(), address));
        for (size_t i = 0; i < crowd.size(); ++i) {
            TestClient& peer = *crowd[i];
            if (i % 2 == 0) {
                ASSERT_TRUE(peer.next()) << i;
            } else {
                ASSERT_TRUE(settle([&peer] { return peer.connected(); })) << i;
            }
            if (GetParam().going == Going::FailedThenReset) {
                QTcpSocket* socket = serverSocketOf(peer);
                ASSERT_TRUE(socket) << i;
                // As the system reports a connection it gave up on.
                emit socket->errorOccurred(QAbstractSocket::NetworkError);
                ++failed;
            }
            reset(peer);
        }
        ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
        now = now.addSecs(CallServer::kQuietPeerSeconds);
        server->tmrCleanClients_Timer();
    }
    const QStringList errors = site.log.filter(QStringLiteral("socket-error"));
    EXPECT_LE(errors.size(), qsizetype(std::size(addresses)) * kMinutes) << errors.join("\n").toStdString();
    if (failed > 0) {
        EXPECT_FALSE(errors.isEmpty()) << "the first failure of an address and minute is logged";
    }
    // The rest of what the crowd left: the first peer of an address and minute in full (with its socket error, when
    // its connection failed), the others counted.
    EXPECT_LE(site.log.size(), qsizetype(std::size(addresses)) * kMinutes * 5 + (failed > 0 ? errors.size() : 0))
        << site.log.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Goings, CallServerCrowdTest, ::testing::ValuesIn(kCrowdCases),
                         [](const ::testing::TestParamInfo<CrowdCase>& info) { return info.param.name; });

} // namespace
