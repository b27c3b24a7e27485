/*
 * Tests how CallForwarding chooses which clients hear a call and what it sends them, using a live
 * CallServer with test clients on loopback. The fixture gives the forwarding a Site with four
 * callbacks. One rebuilds the client list from the server's connections on each call, one answers
 * visibility from site.visibleNumbers, and the other two pass log lines and translations to the
 * test site. Each test drives incomingCall, outgoingCall, answered or disconnect, then reads what
 * each client got up to a probe sent last to every connection, since messages arrive in order. A
 * parameterised suite checks that a kept ForwardingClients list follows each kind of change to the
 * server's clients.
 */
#include "pluginhost/CallForwarding.h"

#include "pluginhost/CallMessages.h"
#include "pluginhost/tests/CallServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <ostream>
#include <stdexcept>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

class CallForwardingTest : public CallServerTest
{
protected:
    void SetUp() override
    {
        // The server and the test site must exist before the forwarding's callbacks can reach
        // them.
        CallServerTest::SetUp();
        // The list is rebuilt from server->clients() each time the forwarding asks, so connections
        // that came, left or logged in since the last call are seen. Each sender captures the raw
        // connection pointer, so a view is only usable while the server still holds that
        // connection.
        forwarding = std::make_unique<CallForwarding>(CallForwarding::Site{
            [this] {
                QList<ForwardingClient> views;
                // Every connection is listed, logged in or not. Verified goes along with each
                // view, and ConnectedButNotLoggedInClientHearsNothing expects one that has not
                // logged in to hear nothing.
                for (CConnection* client : server->clients().NewEnum())
                    views << ForwardingClient{client->key(),
                                              client->IP,
                                              client->HostName,
                                              client->ListenNumber,
                                              client->Verified,
                                              [client](const QString& word, const QStringList& fields) {
                                                  client->SendData(word, fields); }};
                return views;
            },
            [this](const QString& number, const ForwardingClient&) { return site.visibleNumbers.contains(number); },
            [this](const QString& line) { site.LogStr(line); },
            [this](const QString& text, const QStringList& params) { return site.getTranslation(text, params); }});
    }
    // The words (and first fields) that reached the client: every message up to a probe that the server
    // sends to all clients last, so that nothing sent before it can still be on its way.
    QStringList received(TestClient& client) { return wordsAndFirstFields(messages(client)); }
    // Probes every connection, not just this client, so the other clients' lists end at the same
    // point.
    QList<ProtocolMessage> messages(TestClient& client)
    {
        for (CConnection* connection : server->clients().NewEnum())
            connection->SendData(QStringLiteral("probe"));
        // When messagesBefore finds no probe it returns no value, and this returns an empty list.
        return client.messagesBefore(QStringLiteral("probe")).value_or(QList<ProtocolMessage>{});
    }
    // The fourth to sixth values are fixed; the seventh, the picture file, is left empty for tests
    // that set PictureFilename afterwards.
    static ForwardedCall call(const QString& id, const QString& caller, const QString& called)
    {
        return ForwardedCall{
            id, caller, called, QStringLiteral("Miller"), QStringLiteral("Office"), QStringLiteral("Acme"), QString()};
    }

    // Made afresh in SetUp for each test, so remembered calls never carry over between tests.
    std::unique_ptr<CallForwarding> forwarding;
};

// Listen entries match whole numbers between semicolons. "22" is a prefix of "222" and "2222"
// contains it, yet desk with "111;222" hears only the calls to 222 and 111, while hall, listening
// to everything, hears all four.
TEST_F(CallForwardingTest, ListenNumbersAdmitWholeEntriesOnly)
{
    site.visibleNumbers = {"111", "222", "22", "2222"};
    auto listening = loggedInClient("desk", "111;222");
    auto all = loggedInClient("hall");
    for (const QString number : {"222", "22", "2222", "111"})
        forwarding->incomingCall(call("7", "0301234", number), false);
    EXPECT_THAT(received(*listening), ElementsAre("incomingcall 7", "incomingcall 7"));
    EXPECT_THAT(received(*all), SizeIs(4));
    // Only the rejected numbers are logged, once each, in the order the calls came.
    EXPECT_THAT(site.log.filter("does not match filter"),
                ElementsAre("[7] desk does not match filter for 22 (Listen: 111;222)",
                            "[7] desk does not match filter for 2222 (Listen: 111;222)"));
}

TEST_F(CallForwardingTest, ConnectedButNotLoggedInClientHearsNothing)
{
    site.visibleNumbers = {"555"};
    auto client = connectClient();
    forwarding->incomingCall(call("8", "0301234", "555"), true);
    forwarding->answered(call("8", "0301234", "555"));
    forwarding->disconnect(call("8", "0301234", "555"));
    EXPECT_THAT(received(*client), IsEmpty());
    // No filter line either: a connection that has not logged in is passed over before any listen
    // filter is tried.
    EXPECT_THAT(site.log.filter("does not match filter"), IsEmpty());
}

// Connections that have not logged in are no clients of a call, as the server hands its clients over: none is listed
// or named in the log, however many there are and however many calls come.
TEST_F(ForwardingServerTest, ConnectionsThatHaveNotLoggedInAreNoClientsOfACall)
{
    std::vector<std::unique_ptr<TestClient>> strangers;
    for (int i = 0; i < 20; ++i)
        strangers.push_back(connectClient());
    auto desk = loggedInClient("desk", "111");
    auto hall = loggedInClient("hall");
    QStringList listed;
    // The twenty strangers are still connections of the server, yet only the two logged-in clients
    // are listed, in login order.
    for (const ForwardingClient& client : forwardingClientsOf([this] { return server.get(); }))
        listed << client.HostName;
    EXPECT_THAT(listed, ElementsAre("desk", "hall"));
    for (const QString id : {"1", "2", "3"}) {
        forwarding->incomingCall(call(id), false);
        forwarding->disconnect(call(id));
    }
    EXPECT_THAT(site.log.filter("does not match filter"),
                ElementsAre("[1] desk does not match filter for 555 (Listen: 111)",
                            "[2] desk does not match filter for 555 (Listen: 111)",
                            "[3] desk does not match filter for 555 (Listen: 111)"));
    // 20 strangers plus desk and hall: being skipped by the forwarding does not close a
    // connection.
    EXPECT_EQ(server->clients().Count(), 22);
}

TEST_F(CallForwardingTest, PictureOf57BytesFillsField19)
{
    site.visibleNumbers = {"555"};
    auto client = loggedInClient("desk");
    const QString picture = QDir(home.dataDir()).filePath("caller.png");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each byte gets its own value, so a lost, shifted or cut byte shows in the decoded
    // comparison.
    QByteArray bytes(57, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    file.write(bytes);
    file.close();

    ForwardedCall withPicture = call("9", "0301234", "555");
    withPicture.PictureFilename = picture;
    forwarding->incomingCall(withPicture, true);
    forwarding->outgoingCall(ForwardedCall{"10", "555", "0301234", "", "", "", picture});
    forwarding->incomingCall(call("11", "0301234", "555"), false);
    forwarding->outgoingCall(ForwardedCall{"12", "555", "0301234", "", "", "", home.dataDir() + "missing.png"});

    const QList<ProtocolMessage> got = messages(*client);
    ASSERT_THAT(got, SizeIs(4));
    // 19 fields when a picture comes along; its extension is field 18 and its content field 19.
    EXPECT_EQ(got[0].fieldCount(), 19);
    QStringList first;
    for (int n = 1; n <= 7; ++n)
        first << got[0].field(n);
    EXPECT_THAT(first, ElementsAre("9", "0301234", "555", "Office", "Miller", "1", "Acme"));
    EXPECT_EQ(got[0].field(18), "png");
    // 57 bytes are 19 groups of three, so base64 gives 19 × 4 = 76 characters with no padding.
    EXPECT_EQ(got[0].field(19).size(), 76);
    EXPECT_EQ(QByteArray::fromBase64(got[0].field(19).toLatin1()), bytes);
    EXPECT_EQ(got[1].word(), "outgoingcall");
    // Counts by case: outgoing with a picture 17, incoming without one 7, outgoing whose picture
    // file does not exist 5.
    EXPECT_EQ(got[1].fieldCount(), 17);
    EXPECT_EQ(got[2].fieldCount(), 7);
    EXPECT_EQ(got[3].fieldCount(), 5);
}

TEST_F(CallForwardingTest, ClientsToldOfACallHearItsAnswerAndEnd)
{
    // Admitted for the caller's number only: the outgoing call reaches it, and so must its answer and end.
    site.visibleNumbers = {"555"};
    auto client = loggedInClient("desk", "555");
    const ForwardedCall outgoing{"13", "555", "0301234", "", "", "", ""};
    forwarding->outgoingCall(outgoing);
    forwarding->answered(outgoing);
    forwarding->disconnect(outgoing);
    EXPECT_THAT(received(*client), ElementsAre("outgoingcall 13", "answered 13", "disconnect 13"));
    // Once a call is disconnected, the forwarding keeps no recipients for it.
    EXPECT_THAT(forwarding->recipients("13"), IsEmpty());

    // A client never told of a call hears its end only through the filter.
    const ForwardedCall other{"14", "777", "0301234", "", "", "", ""};
    forwarding->disconnect(other);
    EXPECT_THAT(received(*client), IsEmpty());
}

TEST_F(CallForwardingTest, RememberedCallsAreBounded)
{
    site.visibleNumbers = {"555"};
    auto client = loggedInClient("desk");
    for (int id = 0; id < CallForwarding::kRememberedCalls + 10; ++id)
        forwarding->incomingCall(call(QString::number(id), "0301234", "555"), false);
    // Ten more calls than the bound: the oldest id has been forgotten while the newest still has
    // its one recipient.
    EXPECT_THAT(forwarding->recipients("0"), IsEmpty());
    EXPECT_THAT(forwarding->recipients(QString::number(CallForwarding::kRememberedCalls + 9)), SizeIs(1));
}

TEST_F(CallForwardingTest, ClientThatDoesNotReadIsDroppedWhileTheOthersHearEveryCall)
{
    site.visibleNumbers = {"555"};
    // A separate forwarding built from forwardingSite(); the fixture's own forwarding is not used
    // in this test.
    CallForwarding encodedOnce(forwardingSite());

    auto reader = loggedInClient("desk");
    auto stalled = loggedInClient("hall");
    // Its program takes nothing more from the system once a few bytes wait, so the system's buffers fill up.
    stalled->socket().setReadBufferSize(4096);
    // The server-side key is needed to see hall's connection go, since the test's own socket stays
    // open until it reads again.
    QString stalledKey;
    for (CConnection* client : server->clients().NewEnum())
        if (client->HostName == "hall")
            stalledKey = client->key();

    // Calls with a large picture, until far more than the send bound would have piled up for the stalled one.
    const QString picture = QDir(home.dataDir()).filePath("caller.jpg");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(256 * 1024, 'p'));
    file.close();
    // 64 calls of a 256 KiB picture: about 16 MiB aimed at a client that takes in almost none of
    // it.
    constexpr int kCalls = 64;
    int heard = 0;
    for (int id = 0; id < kCalls; ++id) {
        ForwardedCall withPicture = call(QString::number(id), "0301234", "555");
        withPicture.PictureFilename = picture;
        encodedOnce.incomingCall(withPicture, false);
        // The reading client takes each call before the next one comes.
        ASSERT_TRUE(settle([&] {
            for (const ProtocolMessage& m : reader->pending()) {
                EXPECT_EQ(m.field(1), QString::number(heard));
                EXPECT_EQ(protocol::pictureFromFields(m, 19).size(), 256 * 1024);
                ++heard;
            }
            return heard == id + 1;
        })) << id;
    }
    EXPECT_TRUE(settle([&] { return server->clients().find(stalledKey) == nullptr; }));
    // Once it reads again, it finds its connection ended.
    stalled->socket().setReadBufferSize(0);
    EXPECT_TRUE(stalled->waitClosed());
    EXPECT_THAT(site.log.filter("does not read"), ElementsAre(QStringLiteral("Client hall (127.0.0.1) does not read "
                                                                             "what is sent to it; disconnecting")));
    EXPECT_EQ(server->loggedInCount(), 1);
}

// The kept client list of the forwarding after each kind of change to the server's clients: it must list what
// a list made afresh lists, and its senders must reach the clients it lists.
class KeptForwardingClientsTest;

struct ClientChange
{
    const char* name;
    std::function<void(KeptForwardingClientsTest&)> apply;
};

// Lets gtest print a case by its name in failure messages instead of a dump of its bytes.
void PrintTo(const ClientChange& change, std::ostream* out)
{
    *out << change.name;
}

// The change helpers are public so the lambdas in INSTANTIATE_TEST_SUITE_P can call them on the
// fixture.
class KeptForwardingClientsTest : public CallServerTest, public ::testing::WithParamInterface<ClientChange>
{
public:
    void connects() { clients.push_back(connectClient()); }
    void logsIn(const QString& host) { clients.push_back(loggedInClient(host)); }
    void firstLeaves()
    {
        // The first client is desk; after it goes, only hall is left, hence a count of 1.
        clients.front()->socket().disconnectFromHost();
        EXPECT_TRUE(settle([this] { return server->clients().Count() == 1; }));
    }
    CConnection& named(const QString& host)
    {
        for (CConnection* client : server->clients().NewEnum())
            if (client->HostName == host)
                return *client;
        // Throwing rather than returning a dangling reference ends the test if the host is
        // missing.
        throw std::runtime_error("no such client");
    }
    // After this the getter returns null, so both the kept list and a fresh list must come out
    // empty.
    void serverGoes() { server.reset(); }

protected:
    QList<ForwardingClient> fresh()
    {
        return forwardingClientsOf([this] { return server.get(); });
    }
    // Joins every field of a view into one string, with Verified as a word, so lists compare
    // element by element.
    static QStringList fieldsOf(const QList<ForwardingClient>& list)
    {
        QStringList fields;
        for (const ForwardingClient& client : list)
            fields << QStringList{client.key, client.IP, client.HostName, client.ListenNumber,
                                  client.Verified ? "verified" : "waiting"}
                          .join('|');
        return fields;
    }

    std::vector<std::unique_ptr<TestClient>> clients;
};

TEST_P(KeptForwardingClientsTest, ListsWhatAFreshListListsAndItsSendersReachTheClients)
{
    clients.push_back(loggedInClient("desk"));
    clients.push_back(loggedInClient("hall", "555"));
    // Kept from before the change; kept() is then asked again after it, while fresh() is made each
    // time.
    ForwardingClients kept([this] { return server.get(); });
    ASSERT_EQ(fieldsOf(kept()), fieldsOf(fresh()));

    GetParam().apply(*this);

    const QList<ForwardingClient> listed = kept();
    EXPECT_EQ(fieldsOf(listed), fieldsOf(fresh()));
    for (const ForwardingClient& client : listed)
        client.SendData(QStringLiteral("probe"), {client.key});
    qsizetype heard = 0;
    for (const auto& client : clients) {
        const QString own = QStringLiteral("127.0.0.1:%1").arg(client->socket().localPort());
        // Closed clients and clients left off the list, such as one connected but not logged in,
        // are expected to hear nothing and are skipped.
        if (!client->connected() ||
            std::none_of(listed.begin(), listed.end(), [&](const ForwardingClient& c) { return c.key == own; }))
            continue;
        const auto message = client->next();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->word(), QStringLiteral("probe"));
        EXPECT_EQ(message->field(1), own);
        ++heard;
    }
    // Every listed sender must have reached exactly one test client.
    EXPECT_EQ(heard, listed.size());
}

// The name generator uses each change's name, so test names end in ClientLeaves, ServerGoes and
// the like.
INSTANTIATE_TEST_SUITE_P(
    Changes, KeptForwardingClientsTest,
    ::testing::Values(
        ClientChange{"Nothing", [](KeptForwardingClientsTest&) {}},
        ClientChange{"ClientConnects", [](KeptForwardingClientsTest& t) { t.connects(); }},
        ClientChange{"ClientLogsIn", [](KeptForwardingClientsTest& t) { t.logsIn("porch"); }},
        ClientChange{"ClientLeaves", [](KeptForwardingClientsTest& t) { t.firstLeaves(); }},
        ClientChange{"ListenNumbersChange", [](KeptForwardingClientsTest& t) { t.named("hall").ListenNumber = "556"; }},
        ClientChange{"HostNameChanges", [](KeptForwardingClientsTest& t) { t.named("hall").HostName = "attic"; }},
        ClientChange{"LoginLapses", [](KeptForwardingClientsTest& t) { t.named("desk").Verified = false; }},
        ClientChange{"ServerGoes", [](KeptForwardingClientsTest& t) { t.serverGoes(); }}),
    [](const ::testing::TestParamInfo<ClientChange>& info) { return std::string(info.param.name); });

} // namespace
