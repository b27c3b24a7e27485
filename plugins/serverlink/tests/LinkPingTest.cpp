// The link notices a server gone: whatever it holds, a link that has received nothing for a ping interval pings, one
// that keeps receiving still pings before the server's two minutes, and a server that answers nothing is given up and
// linked again.
#include "ServerLinkTestSupport.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QTest>
#include <QTimer>

namespace {

using ClxConnectionTapiServer::Connection;

const QString kConnected = "connected ClxConnectionTapiServer.Connection";
const QString kConnecting = "connecting ClxConnectionTapiServer.Connection";
const QString kDisconnected = "disconnected ClxConnectionTapiServer.Connection";

QByteArray call(int id)
{
    return ProtocolMessage("incomingcall", {QString::number(id), "0301234567", "5551", "Office", "Erika", "1", ""})
        .encode();
}

class LinkPingTest : public ServerLinkTest
{
protected:
    void SetUp() override
    {
        ServerLinkTest::SetUp();
        // Long enough that a busy machine sends the trickle's next byte within it; what the link does at each tick
        // does not depend on its length.
        ClxConnectionTapiServer::LinkTimings timings = answerTimings();
        timings.pingIntervalMs = 1000;
        link->setTimings(timings);
        link->setTurnClock([this] { return clock; });
        // The host links again when the link is lost, as its reconnect timer does.
        QObject::connect(&events, &ConnectionEvents::evtDisconnected, &host, [this] {
            QTimer::singleShot(0, &host, [this] { relinked = connectWith("accepted", {""}); });
        });
        ASSERT_TRUE(connectWith("accepted", {""}));
        server.received.clear();
    }

    qint64 clock = 0;
    bool relinked = false;
};

TEST_F(LinkPingTest, ALinkPingsWhateverItHoldsAndGivesUpAServerThatAnswersNothing)
{
    struct Case
    {
        const char* name;
        // What the server does once the link is up; runs with the test.
        std::function<void()> start;
        bool givenUp;
        QString logged;
        // The server reads what the link sends.
        bool reads = true;
    };
    QTimer trickle;
    int trickled = 0;
    const QByteArray longMessage = ProtocolMessage("incomingcall", {"7", QString(4000, '5')}).encode();
    bool boxOpen = false;
    const Case cases[] = {
        {"nothing held: the server's system takes each ping", [] {}, false, ""},
        {"the server stopped in the middle of a message",
         [&] { server.send(longMessage.left(longMessage.size() / 2)); }, true,
         "stopped in the middle of a message and did not answer the link's ping for 1 seconds: the link was closed"},
        {"the server's system takes nothing more (a server hung with its buffers full, or gone from the network)",
         [&] {
             // The server reads nothing more, and its system holds little: what the link sends stays unacknowledged.
             QObject::disconnect(server.client, &QTcpSocket::readyRead, nullptr, nullptr);
             server.client->setReadBufferSize(1);
             server.client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
             link->SendData("rejectcall", {QString(256 * 1024, '7')});
         },
         true, "did not answer the link's ping for 1 seconds: the link was closed", false},
        {"a byte at a time, for ever",
         [&] {
             QObject::connect(&trickle, &QTimer::timeout, &host, [&] {
                 server.send(longMessage.mid(trickled++ % (longMessage.size() - 1), 1));
                 // Each byte comes a second after the last.
                 clock += 1000;
             });
             trickle.start(20);
         },
         false, ""},
        {"calls waiting while a box is open for the one before, more than the link holds meanwhile",
         [&] {
             QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&](const QString&, qint32 id) {
                 if (id != 1)
                     return;
                 // The host's handling of the first call lets events run, as a box does, until the link has pinged.
                 boxOpen = true;
                 EXPECT_TRUE(ScriptedServer::settle([&] { return server.words().count("ping") >= 2; }));
                 boxOpen = false;
             });
             // The link holds as many as it may, the last of them cut short, and its socket holds the rest.
             QByteArray calls;
             for (int id = 1; calls.size() < 2 * Connection::kReadChunk; ++id)
                 calls += call(id);
             server.send(calls);
         },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!link->IsConnected()) {
            ASSERT_TRUE(connectWith("accepted", {""}));
        }
        host.logged.clear();
        recorder->events.clear();
        server.received.clear();
        relinked = false;
        c.start();
        if (c.givenUp) {
            if (c.reads) {
                ASSERT_TRUE(server.waitForMessage("ping"));
            }
            ASSERT_TRUE(ScriptedServer::settle([&] { return relinked; }));
            EXPECT_EQ(recorder->events, QStringList({kDisconnected, kConnecting, kConnected}));
            EXPECT_TRUE(host.hasLogged(c.logged)) << host.logged.join('\n').toStdString();
        } else {
            // Pinged more than once, each ping answered: the link stays up.
            ASSERT_TRUE(ScriptedServer::settle([&] { return server.words().count("ping") >= 3; }));
            EXPECT_TRUE(link->IsConnected());
            EXPECT_FALSE(recorder->events.contains(kDisconnected)) << recorder->events.join(", ").toStdString();
        }
        trickle.stop();
        EXPECT_FALSE(boxOpen);
        link->Disconnect();
        QObject::disconnect(&events, &ConnectionEvents::evtIncomingCall, &host, nullptr);
    }
}

} // namespace
