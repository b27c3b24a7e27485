// A server that sends calls faster than the host takes them: the plug-in handles a few at a time and lets the
// program's other work run between them, holds a bounded amount of what it has not handled yet, and handles
// every call that reached it, also when the link drops and the host links again meanwhile.
#include "ServerLinkTestSupport.h"
#include "common/Settings.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <poll.h>

namespace {

using ClxConnectionTapiServer::Connection;

class ServerLinkFloodTest : public ServerLinkTest
{
protected:
    void SetUp() override
    {
        ServerLinkTest::SetUp();
        // One line per received message would only slow the flood down.
        basCalindo::SaveRegSetting(QString(), QStringLiteral("Log"), QStringLiteral("0"));
        ASSERT_TRUE(connectWith("accepted", {""}));
        QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host,
                         [this](const QString&, qint32 id) { ids << id; });
    }

    static QByteArray call(int id)
    {
        return ProtocolMessage("incomingcall", {QString::number(id), "0301234567", "5551", "Office", "Erika", "1", ""})
            .encode();
    }
    // Calls `first` up to `first + count - 1`, in one write.
    static QByteArray calls(int first, int count)
    {
        QByteArray bytes;
        for (int id = first; id < first + count; ++id)
            bytes += call(id);
        return bytes;
    }
    static QList<qint32> range(int first, int count)
    {
        QList<qint32> out;
        for (int id = first; id < first + count; ++id)
            out << id;
        return out;
    }

    QList<qint32> ids;
};

TEST_F(ServerLinkFloodTest, OtherEventsRunBetweenEveryFewMessagesOfAFlood)
{
    const int count = 2000;
    // What another part of the program waiting in the event loop sees: the messages handled before its turn.
    qsizetype handledBeforeOthers = -1;
    bool posted = false;
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&] {
        if (std::exchange(posted, true))
            return;
        QTimer::singleShot(0, &host, [&] { handledBeforeOthers = ids.size(); });
    });
    server.send(calls(1, count));
    ASSERT_TRUE(ScriptedServer::settle([&] { return ids.size() == count; }, 60000)) << ids.size();
    EXPECT_EQ(ids, range(1, count));
    EXPECT_GE(handledBeforeOthers, 1);
    EXPECT_LE(handledBeforeOthers, Connection::kMessagesPerTurn);
}

TEST_F(ServerLinkFloodTest, AMessageWhoseHandlingTakesLongEndsItsTurn)
{
    qsizetype handledBeforeOthers = -1;
    bool posted = false;
    qint64 clock = 0;
    link->setTurnClock([&clock] { return clock; });
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&] {
        // The host's handling of each call takes longer than a turn may.
        clock += Connection::kTurnMs + 5;
        if (!std::exchange(posted, true))
            QTimer::singleShot(0, &host, [&] { handledBeforeOthers = ids.size(); });
    });
    server.send(calls(1, 5));
    ASSERT_TRUE(ScriptedServer::settle([&] { return ids.size() == 5; })) << ids.size();
    EXPECT_EQ(ids, range(1, 5));
    EXPECT_EQ(handledBeforeOthers, 1);
}

TEST_F(ServerLinkFloodTest, WhatWaitsToBeHandledStaysBoundedWhileTheHostIsSlow)
{
    const int count = 5000;
    // The most the plug-in and its socket held unhandled, seen at each call the host takes.
    qsizetype mostMessages = 0;
    qint64 mostBytes = 0;
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&] {
        mostMessages = std::max(mostMessages, link->waitingMessages());
        if (const frmMessageWindow* w = frmMessageWindow::loaded())
            mostBytes = std::max(mostBytes, w->wsConnection->bytesAvailable());
    });
    server.send(calls(1, count));
    ASSERT_TRUE(ScriptedServer::settle([&] { return ids.size() == count; }, 120000)) << ids.size();
    EXPECT_EQ(ids, range(1, count));
    // At most one chunk of the shortest messages beyond the bound at which reading stops.
    const qsizetype messagesPerChunk = Connection::kReadChunk / call(1).size() + 1;
    EXPECT_LE(mostMessages, Connection::kWaitingMessages + messagesPerChunk);
    EXPECT_LE(mostBytes, frmMessageWindow::kReadBufferSize);
    EXPECT_TRUE(link->IsConnected());
}

// However many calls a turn of the event loop holds (fewer on a busy machine).
class ServerLinkRelinkTest : public ServerLinkFloodTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ServerLinkRelinkTest, CallsSentBeforeTheLinkDroppedAreHandledWhenTheHostLinksAgainMeanwhile)
{
    const int count = 3000;
    qint64 clock = 0;
    if (GetParam()) {
        // Each call's handling takes a whole turn.
        link->setTurnClock([&clock] { return clock; });
        QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host,
                         [&clock] { clock += Connection::kTurnMs + 1; });
    }
    // The host's handling of one call lets events run (a box would), and meanwhile the server closes the link and
    // the host links again, as its reconnect timer does.
    bool relinked = false;
    QObject::connect(&events, &ConnectionEvents::evtDisconnected, &host,
                     [&] { QTimer::singleShot(0, &host, [&] { relinked = connectWith("accepted", {""}); }); });
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&](const QString&, qint32 id) {
        if (id == 100) {
            server.closeClient();
            EXPECT_TRUE(QTest::qWaitFor([&] { return relinked; }, kAnswerMs));
        }
    });
    server.send(calls(1, count));
    ASSERT_TRUE(ScriptedServer::settle([&] { return ids.size() >= count; }, 60000)) << ids.size();
    EXPECT_TRUE(relinked);
    EXPECT_EQ(ids, range(1, count));
    EXPECT_EQ(recorder->events.filter("disconnected").size(), 1);

    // The new link carries calls as before.
    server.send(call(count + 1));
    ASSERT_TRUE(ScriptedServer::settle([&] { return ids.size() == count + 1; }));
    EXPECT_EQ(ids.last(), count + 1);
}

INSTANTIATE_TEST_SUITE_P(TurnLengths, ServerLinkRelinkTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OneCallATurn" : "ManyCallsATurn");
                         });

TEST_F(ServerLinkFloodTest, AServerGoneBehindMoreThanTheSocketHoldsIsSeenGoneWhileAHostsBoxIsOpen)
{
    // More than the link takes while the messages wait and its socket holds: the rest, and the close behind it,
    // stay with the system. The box opens in the handling that began at the socket's report of new bytes, which then
    // reports no more.
    const qint64 bytes = Connection::kReadChunk + Connection::kWaitingMessages * call(1000).size() +
                         frmMessageWindow::kReadBufferSize + 8 * 1024;
    const int count = int(bytes / call(1000).size()) + 1;
    bool goneInBox = false;
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&](const QString&, qint32 id) {
        if (id != 1)
            return;
        // The host's handling of the first call lets events run (a box would) while the server floods and goes.
        server.send(calls(2, count - 1));
        const frmMessageWindow* window = frmMessageWindow::loaded();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ScriptedServer::settle([&] {
            return server.client && server.client->bytesToWrite() == 0 &&
                   window->wsConnection->bytesAvailable() >= frmMessageWindow::kReadBufferSize;
        }));
        server.closeClient();
        goneInBox = ScriptedServer::settle([&] { return !link->IsConnected(); });
    });
    server.send(call(1));
    ASSERT_TRUE(ScriptedServer::settle([&] { return ids.size() >= count; }, 120000)) << ids.size();
    EXPECT_TRUE(goneInBox);
    EXPECT_EQ(ids, range(1, count));
    EXPECT_EQ(recorder->events.filter("disconnected").size(), 1);
    EXPECT_TRUE(host.hasLogged("Calindo Server was stopped"));
}

// A server that sends a flood and closes its end at once has let go of its socket: a ping reaching it is answered
// with a reset, and the reset makes both systems throw away what the link has not read yet. The host's handling of the
// first call lets events run (a box would) while the rest waits, and a ping falls due meanwhile: the link holds no more
// messages than its bound while the box is open, so what it cannot take, and the server's close behind it, stay with
// the systems, and the ping waits for the box. Afterwards the link pings a server that stays, and loses nothing of one
// that closed.
class ServerLinkBehindTest : public ServerLinkFloodTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ServerLinkBehindTest, ALinkBehindPingsTheServerAndHandlesEveryCallSentBeforeItClosed)
{
    const bool closes = GetParam();
    frmMessageWindow* window = frmMessageWindow::loaded();
    ASSERT_NE(window, nullptr);
    // A system that holds little for the link (a loopback's holds megabytes): the rest of the flood, and the server's
    // close behind it, stay with the server's system until the link takes what it holds.
    window->wsConnection->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 32 * 1024);
    const qint64 bytes = Connection::kReadChunk + Connection::kWaitingMessages * call(1000).size() +
                         frmMessageWindow::kReadBufferSize + 1024 * 1024;
    const int count = int(bytes / call(1000).size()) + 1;
    // The link's clock is the test's: a ping is due at the next tick, and the catch-up's limits run out only when the
    // test says so. The ticks are the test's too; the ping timer keeps the product's interval.
    qint64 clock = 1'000'000'000;
    link->setTurnClock([&clock] { return clock; });
    auto* closeCheck = link->findChild<QTimer*>("closeCheck");
    ASSERT_NE(closeCheck, nullptr);
    const qsizetype bound = Connection::kWaitingMessages + Connection::kReadChunk / call(1).size() + 1;
    const auto systemHoldsBytes = [window] {
        pollfd socket{static_cast<int>(window->wsConnection->socketDescriptor()), POLLIN, 0};
        return ::poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN) != 0;
    };
    qsizetype mostWaiting = 0;
    bool pingedInBox = true;
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&](const QString&, qint32 id) {
        if (id != 1)
            return;
        server.received.clear();
        server.send(calls(2, count - 1));
        if (closes)
            server.closeClient();
        link->SendPing();
        // The link has taken all it may, and its socket and the system hold the rest.
        ASSERT_TRUE(ScriptedServer::settle([&] {
            mostWaiting = std::max(mostWaiting, link->waitingMessages());
            return mostWaiting > bound ||
                   (window->wsConnection->bytesAvailable() >= frmMessageWindow::kReadBufferSize && systemHoldsBytes());
        }));
        EXPECT_LE(mostWaiting, bound);
        // However long the box stays open, the ping waits: the link looks again past the catch-up's limit.
        clock += Connection::kCatchUpMs + 1;
        QSignalSpy looked(closeCheck, &QTimer::timeout);
        ASSERT_TRUE(ScriptedServer::settle([&] { return looked.size() >= 2; }));
        EXPECT_LE(link->waitingMessages(), bound);
        pingedInBox = server.words().contains("ping");
    });
    server.send(call(1));
    // Once the link is down with nothing left to handle, it has handled all it will.
    ASSERT_TRUE(ScriptedServer::settle([&] {
        return ids.size() >= count || (!link->IsConnected() && link->waitingMessages() == 0 && !link->replaying());
    }));
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(ids, range(1, count));
    EXPECT_FALSE(pingedInBox);
    if (closes) {
        ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Calindo Server was stopped"); }));
        EXPECT_FALSE(server.words().contains("ping"));
    } else {
        ASSERT_TRUE(server.waitForMessage("ping"));
    }
    EXPECT_EQ(link->IsConnected(), !closes) << host.logged.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, ServerLinkBehindTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Closes" : "Stays");
                         });

} // namespace
