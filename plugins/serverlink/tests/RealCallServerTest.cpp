// The plug-in against the real call server of another Calindo, on loopback.
#include "CallServerTestSupport.h"
#include "ServerLinkTestSupport.h"
#include "pluginhost/CConnection.h"
#include "pluginhost/CallMessages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <limits>

namespace {

class RealCallServerTest : public ServerLinkTest
{
protected:
    void SetUp() override
    {
        ServerLinkTest::SetUp();
        site.password = "pw";
        callServer = std::make_unique<CallServer>(site);
        callServer->startListening(0);
        pointAt(callServer->serverPort());
    }
    void TearDown() override
    {
        link.reset();
        callServer.reset();
        ServerLinkTest::TearDown();
    }
    CConnection* onlyClient()
    {
        const QList<CConnection*> clients = callServer->clients().NewEnum();
        return clients.size() == 1 ? clients.first() : nullptr;
    }

    FakeServerSite site;
    std::unique_ptr<CallServer> callServer;
};

TEST_F(RealCallServerTest, LoginReplaysTheMissedCallsAndCallsComeThrough)
{
    QVariantMap row;
    row["CallDate"] = QDateTime(QDate(2024, 3, 7), QTime(8, 0, 0));
    row["CallEnd"] = QDateTime(QDate(2024, 3, 7), QTime(8, 1, 0));
    row["CallerID"] = "0301111";
    row["CallerName"] = "Ann";
    row["CalledID"] = "555";
    row["Incoming"] = 1;
    site.rows = {row};
    site.visibleNumbers = {"555"};
    host.cbReverseLookup->setValue(1);
    ASSERT_TRUE(attempt());
    // The missed calls go into the host over turns of the event loop, "Connected to" with the last.
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    EXPECT_EQ(host.handled, QStringList({"in 0301111 1"}));
    EXPECT_EQ(host.lookupDuring, QList<int>({0}));
    EXPECT_EQ(host.cbReverseLookup->Value(), 1);
    EXPECT_EQ(rowCount(), 1);

    CConnection* client = onlyClient();
    ASSERT_NE(client, nullptr);
    protocol::IncomingCallMessage call{"12", "0302222", "555", "Office", "Bob", true, "note", {}};
    call.picture = protocol::CallPicture{"bob.jpg", QByteArray(60, 'j')};
    const ProtocolMessage message = protocol::incomingCall(call);
    client->SendData(message.word(), message.fields());
    client->SendData("answered", {"12"});
    client->SendData("disconnect", {"12"});
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.size() >= 5; }));
    EXPECT_EQ(recorder->events.mid(2),
              QStringList({"incoming 12 0302222 Bob [] 555 Office", "answered 12", "disconnect 12"}));
    QFile picture(recorder->lastPicture);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), QByteArray(60, 'j'));
    EXPECT_TRUE(link->CanReject());
}

TEST_F(RealCallServerTest, AClientWithMoreCallsWaitingThanOneMessageHoldsLogsInAndStoresThemAll)
{
    constexpr int kWaiting = 15000;
    const QDateTime first(QDate(2024, 3, 7), QTime(8, 0, 0));
    for (int i = 0; i < kWaiting; ++i) {
        QVariantMap row;
        row["CallDate"] = first.addSecs(i);
        row["CallerID"] = QStringLiteral("030%1").arg(i, 7, 10, QLatin1Char('0'));
        row["CallerName"] = QString::fromUtf8("Иван Петров-Example");
        row["CalledID"] = "555";
        row["CalledName"] = "Office";
        row["Incoming"] = 1;
        site.rows << row;
    }
    site.visibleNumbers = {"555"};
    QList<MissedCallRecord> records;
    for (const QVariantMap& row : site.rows)
        records << MissedCallRecord::fromRow(row);
    // More than the megabyte a client reads as one message.
    ASSERT_GT(protocol::accepted(records, std::numeric_limits<qsizetype>::max()).first().encode().size(),
              ClxConnectionTapiServer::Connection::kMessageLimit);

    ASSERT_TRUE(attempt());
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.handled.size() >= kWaiting; }, 120000)) << host.handled.size();
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(rowCount(), kWaiting);
    EXPECT_EQ(host.handled.first(), "in 0300000000 1");
    EXPECT_EQ(host.handled.last(),
              QStringLiteral("in 030%1 %2").arg(kWaiting - 1, 7, 10, QLatin1Char('0')).arg(kWaiting));
    const CConnection* client = onlyClient();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->Verified);
    EXPECT_EQ(client->replay, nullptr);
}

TEST_F(RealCallServerTest, RejectAndStartCallReachTheServer)
{
    site.lines = {{"Line A", 8}};
    site.inProgress = {12};
    ASSERT_TRUE(attempt());
    OutgoingDeviceList* devices = link->OutgoingCallDevices();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->Count(), 1);
    qint32 device = devices->Item(1)->property("ID").toInt();
    EXPECT_EQ(device, 500);
    qint32 id = 12;
    link->RejectCall(id);
    QString number = "0309876";
    EXPECT_TRUE(link->StartCall(device, number));
    ASSERT_TRUE(ScriptedServer::settle([&] { return site.tapi.contains("StartCall 0309876"); }));
    EXPECT_EQ(site.tapi, QStringList({"StartCall 0309876"}));
    // The call the link was told of is the one the server's window rejects.
    EXPECT_EQ(site.rejects, QList<std::optional<qint32>>({12}));
}

TEST_F(RealCallServerTest, AWrongPasswordIsRefusedWithOneBox)
{
    // After the first wrong password the server reads the next one from the address only after a delay, as the
    // real one does: shortened here, so the refusal comes within the link's wait for its login.
    callServer->setPasswordDelays(100, 200);
    pointAt(callServer->serverPort(), "wrong");
    EXPECT_FALSE(attempt());
    EXPECT_FALSE(attempt());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().request.prompt.trimmed(),
              "The Calindo server rejected the password.\rEnter the server's password in the settings of Calindo "
              "Server-Connection (main window, Connection page).");
    EXPECT_FALSE(host.hasLogged("Calindo Server was stopped"));
}

TEST_F(RealCallServerTest, TheServerStoppingEndsTheLink)
{
    ASSERT_TRUE(attempt());
    callServer->stopServer();
    ASSERT_TRUE(ScriptedServer::settle([&] { return !link->IsConnected(); }));
    EXPECT_TRUE(host.hasLogged("Calindo Server was stopped"));
    EXPECT_EQ(recorder->events.last(), "disconnected ClxConnectionTapiServer.Connection");
}

// A user who mistyped the server's password on this PC a few times, then gives the right one. The server reads that
// address's next login only after its delay; the link, with its own waits, gets in on that very attempt as soon as
// the delay allows and says meanwhile that it is still connecting. The server's clock runs in real time, but the
// test moves it past the delays between the wrong passwords, as a user slower than the delays would.
struct HeldLoginCase
{
    int wrongPasswords = 0;
    // How long after the last wrong password the right one comes.
    qint64 rightAfterMs = 0;
    // The right password waits long beyond the link's first wait for the login, so the link says it still connects.
    bool saysStillConnecting = false;
};

class RealCallServerHeldLoginTest : public RealCallServerTest, public ::testing::WithParamInterface<HeldLoginCase>
{
};

TEST_P(RealCallServerHeldLoginTest, TheRightPasswordAfterWrongOnesLinksOnThatAttemptAsSoonAsTheServerReadsIt)
{
    const HeldLoginCase c = GetParam();
    QElapsedTimer real;
    real.start();
    qint64 skippedMs = 0;
    callServer->setSteadyClock([&] { return real.elapsed() + skippedMs; });
    link->setTimings(ClxConnectionTapiServer::LinkTimings());
    pointAt(callServer->serverPort(), "wrong");
    for (int i = 1; i <= c.wrongPasswords; ++i) {
        if (i > 1)
            skippedMs += WrongPasswords::delayMs(i - 1, WrongPasswords::kFirstDelayMs, WrongPasswords::kMaxDelayMs);
        EXPECT_FALSE(attempt());
    }
    ASSERT_EQ(callServer->passwordFailures(QHostAddress(QHostAddress::LocalHost)), c.wrongPasswords);

    skippedMs += c.rightAfterMs;
    pointAt(callServer->serverPort(), "pw");
    const QRegularExpression connected("^connected ");
    const qsizetype attemptsBefore = recorder->events.filter(connected).size();
    const qsizetype eventsBefore = recorder->events.size();
    ASSERT_TRUE(attempt());
    EXPECT_TRUE(link->IsConnected());
    // One attempt, never given up.
    EXPECT_EQ(recorder->events.mid(eventsBefore), QStringList({"connecting ClxConnectionTapiServer.Connection",
                                                               "connected ClxConnectionTapiServer.Connection"}));
    EXPECT_EQ(recorder->events.filter(connected).size(), attemptsBefore + 1);
    EXPECT_EQ(callServer->loggedInCount(), 1);
    if (c.saysStillConnecting) {
        EXPECT_TRUE(host.hasLogged("Still connecting: Calindo Server has not answered the login yet"));
    }
}

INSTANTIATE_TEST_SUITE_P(WrongPasswordsBefore, RealCallServerHeldLoginTest,
                         ::testing::Values(HeldLoginCase{0, 0, false}, HeldLoginCase{1, 0, false},
                                           HeldLoginCase{3, 0, false},
                                           // 30 s after the sixth; the user typed for 22 of them.
                                           HeldLoginCase{6, 22000, true}),
                         [](const ::testing::TestParamInfo<HeldLoginCase>& info) {
                             return std::to_string(info.param.wrongPasswords) + "Wrong";
                         });

// A server that takes the connection but never greets is given up after the link's wait for the login, as before.
using ServerLinkWaitTest = ServerLinkTest;

TEST_F(ServerLinkWaitTest, AServerThatNeverGreetsIsGivenUpAfterTheWaitForTheLogin)
{
    server.greet = false;
    link->setTimings(ClxConnectionTapiServer::LinkTimings());
    EXPECT_FALSE(attempt());
    EXPECT_FALSE(host.hasLogged("Still connecting"));
    EXPECT_EQ(recorder->events.last(), "disconnected ClxConnectionTapiServer.Connection");
}

} // namespace
