// The link itself: connecting, the login wait, refusals, losing the link, the requests sent for the host.
#include "ServerLinkTestSupport.h"
#include "common/BoxQueue.h"
#include "common/Settings.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "plugin-interfaces/OutgoingDeviceItem.h"
#include "plugin-interfaces/OutgoingDeviceList.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmMessageWindow.h"
#include "testsupport/ReservedPort.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <poll.h>

using namespace basCalindoServerConnection;

namespace {

const QString kDisconnected = "disconnected ClxConnectionTapiServer.Connection";
const QString kConnected = "connected ClxConnectionTapiServer.Connection";
const QString kConnecting = "connecting ClxConnectionTapiServer.Connection";

using ConnectionLinkTest = ServerLinkTest;

// The product's waits for the login, on a clock the test moves: a second every few milliseconds, but only once the
// server has had its say (it greets no one, or it has read the login and answered it, or not) and the link has taken
// all it was sent. However busy the machine, an answer comes within the wait, and a wait for one that never comes runs
// out. The server's messages are cleared before each attempt.
void moveTheLoginClock(ScriptedServer& server, ClxConnectionTapiServer::Connection& link, QTimer& tick, qint64& clock)
{
    ClxConnectionTapiServer::LinkTimings timings;
    timings.loginPasses = timings.loginPasses * timings.loginPassMs / 10;
    timings.heldLoginPasses = timings.heldLoginPasses * timings.heldLoginPassMs / 10;
    timings.loginPassMs = timings.heldLoginPassMs = 10;
    link.setTimings(timings);
    link.setTurnClock([&clock] { return clock; });
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (server.greet && !server.words().contains("listen"))
            return;
        if (const frmMessageWindow* w = frmMessageWindow::loaded(); w && w->isConnected()) {
            pollfd socket{static_cast<int>(w->wsConnection->socketDescriptor()), POLLIN, 0};
            if (w->wsConnection->bytesAvailable() > 0 || (::poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN)))
                return;
        }
        clock += 1000;
    });
    tick.start(5);
}

TEST_F(ConnectionLinkTest, TheLinkIsUpOnceTheServerAcceptsAndThenPings)
{
    EXPECT_TRUE(connectWith("accepted", {""}));
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kConnected}));
    EXPECT_TRUE(server.words().startsWith("listen"));
    EXPECT_TRUE(host.hasLogged("Connected to 127.0.0.1"));
    EXPECT_TRUE(protocolLog().contains("ClxConnectionTapiServer.Connection connected after wait: True"));
    // The ping timer runs at its interval; its tick, with nothing received since the link came up, pings.
    const frmMessageWindow* window = frmMessageWindow::loaded();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->tmrPing->isActive());
    EXPECT_EQ(window->tmrPing->interval(), ClxConnectionTapiServer::LinkTimings().pingIntervalMs);
    link->SendPing();
    ASSERT_TRUE(server.waitForMessage("ping"));
    // Pings are never logged.
    EXPECT_FALSE(host.hasLogged("Sending: ping"));
}

TEST_F(ConnectionLinkTest, WithoutAcceptedTheLinkIsNotUp)
{
    // No answer comes: the login wait runs out whatever its length, which only decides how long this takes.
    ClxConnectionTapiServer::LinkTimings timings = answerTimings();
    timings.loginPasses = 2;
    timings.loginPassMs = 50;
    link->setTimings(timings);
    timings.heldLoginPasses = 2;
    timings.heldLoginPassMs = 50;
    link->setTimings(timings);
    EXPECT_FALSE(connectWith(QString()));
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(protocolLog().contains("ClxConnectionTapiServer.Connection connected after wait: False"));
    // The link never came up: the host hears only that it connected and failed.
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kDisconnected}));
    ASSERT_TRUE(ScriptedServer::settle(
        [&] { return !server.client || server.client->state() != QAbstractSocket::ConnectedState; }));
    EXPECT_FALSE(server.words().contains("ping"));
}

const QString kWrongPassword = "The Calindo server rejected the password.\rEnter the server's password in the settings "
                               "of Calindo Server-Connection (main window, Connection page).";

// The first attempt of a plug-in is a start the user asked for: its refusal shows a box. The attempts after it, the
// reconnect timer's, only log, also after a login succeeded and the link was lost.
TEST_F(ConnectionLinkTest, ARefusedLoginShowsOneBoxAndTheRetriesOnlyLogTheirs)
{
    basCalindo::SaveRegSetting("ClxConnectionTapiServer.Connection", "AutoConnect", "7");
    EXPECT_FALSE(connectWith("wrongpass"));
    EXPECT_FALSE(connectWith("wrongpass"));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().request.prompt.trimmed(), kWrongPassword);
    // The password is this PC's to mend: the warning sign.
    EXPECT_EQ(boxes.shown().first().request.style, msgbox::vbExclamation);
    EXPECT_EQ(host.logged.filter(QString(kWrongPassword).replace('\r', ' ')).size(), 2);
    // The host hears each attempt connect and end, and nothing else.
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kDisconnected, kConnecting, kDisconnected}));
    EXPECT_FALSE(host.hasLogged("Calindo Server was stopped"));
    EXPECT_EQ(frmMessageWindow::loaded(), nullptr);
    // The refusal while not linked leaves AutoConnect alone.
    EXPECT_EQ(basCalindo::GetRegSetting("ClxConnectionTapiServer.Connection", "AutoConnect", "").toString(), "7");

    EXPECT_TRUE(connectWith("accepted", {""}));
    EXPECT_FALSE(connectWith("maxreached"));
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(host.hasLogged("The maximum number of clients has reached. Please try again later."));
}

// The host ends the link before each start the user asks for (and at a stop): a refusal is then shown again, while the
// attempts in between, the reconnect timer's, stay in the log.
TEST_F(ConnectionLinkTest, EachStartTheUserAsksForShowsItsRefusal)
{
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        link->Disconnect();
        EXPECT_FALSE(connectWith("wrongpass"));
        EXPECT_FALSE(connectWith("wrongpass"));
        EXPECT_EQ(boxes.shown().size(), start);
        EXPECT_EQ(host.logged.filter("The Calindo server rejected the password. Enter the server's password").size(),
                  2 * start);
    }
}

// What the link waited for and did not get is in the log, and the host never hears of a link that was not up.
TEST_F(ConnectionLinkTest, AConnectThatFailsLogsWhy)
{
    struct Case
    {
        const char* name;
        bool greet;
        // The server's answer to the login: a word, "close" to close, "" for none.
        QString answer;
        QString logged;
        // What the host's status is told, in short.
        QString status;
    };
    const QString where = "127.0.0.1:" + QString::number(server.port());
    const Case cases[] = {
        {"no greeting", false, "",
         "No greeting from " + where +
             ": the program there took the connection but did not answer as Calindo Server does. Check the "
             "server's name and port in Calindo Server-Connection's settings.",
         "no Calindo Server answers on " + where + ": check the server's name and port on the Connection page"},
        {"login not answered", true, "",
         "Calindo Server on " + where + " did not answer the login in time: it may be busy. Try again later.",
         "the server on " + where + " did not answer the login in time"},
        {"closed at the login", true, "close",
         "Calindo Server on " + where + " closed the connection before it answered the login",
         "the server on " + where + " closed the connection at the login"},
        {"wrong password", true, "wrongpass",
         "The Calindo server rejected the password. Enter the server's password in the settings of Calindo "
         "Server-Connection (main window, Connection page).",
         "wrong password: enter it on the Connection page (Calindo Server-Connection's settings)"},
        {"full", true, "maxreached", "The maximum number of clients has reached. Please try again later.",
         "the server takes no more clients now: press Start later"},
    };
    QTimer tick;
    qint64 clock = 0;
    moveTheLoginClock(server, *link, tick, clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.received.clear();
        host.logged.clear();
        recorder->events.clear();
        server.greet = c.greet;
        server.onMessage = [&](const ProtocolMessage& m) {
            if (m.word() != "listen")
                return;
            if (c.answer == "close")
                server.closeClient();
            else if (!c.answer.isEmpty())
                server.sendMessage(c.answer);
        };
        host.whyDown.clear();
        EXPECT_FALSE(attempt());
        EXPECT_TRUE(host.hasLogged(c.logged)) << host.logged.join('\n').toStdString();
        EXPECT_FALSE(recorder->events.contains(kConnected));
        // The host's status says it too: a box about it may close by itself.
        EXPECT_EQ(host.whyDown, c.status);
        EXPECT_EQ(host.whyDownKey, "ClxConnectionTapiServer.Connection");
    }
}

// No server holds the attempt, whatever it sends after the login: Connect returns before anything of the server's is
// read and before a box that waits its turn comes up (the host's start goes on at once); the link connects, logs in and
// takes or gives up the answer in the background, also while that box stays open.
TEST_F(ConnectionLinkTest, NoServerHoldsTheAttemptNorABoxThatWaitsItsTurn)
{
    enum Sends
    {
        AnswerWhileTheBoxIsOpen,
        NoAnswer,
        Nothing
    };
    struct Case
    {
        const char* name;
        Sends sends;
        bool up;
        QString logged;
    };
    const QString where = "127.0.0.1:" + QString::number(server.port());
    const Case cases[] = {
        {"an answer that comes while the box is open", AnswerWhileTheBoxIsOpen, true, "Connected to 127.0.0.1"},
        {"only messages that are no answer", NoAnswer, false, "but no answer to the login"},
        {"nothing after the login", Nothing, false, "Calindo Server on " + where + " did not answer the login in time"},
    };
    QTimer tick;
    qint64 clock = 0;
    moveTheLoginClock(server, *link, tick, clock);
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { server.sendMessage("gibberish", {"x"}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->Disconnect();
        host.logged.clear();
        recorder->events.clear();
        server.received.clear();
        server.onMessage = [&](const ProtocolMessage& m) {
            // Slower than the clock's ticks, so that the link has taken each before the clock moves.
            if (m.word() == "listen" && c.sends == NoAnswer)
                other.start(15);
        };
        bool boxShown = false;
        bool upWhileOpen = false;
        BoxQueue::program().queue(c.name, c.name, [&](int) {
            boxShown = true;
            if (c.sends != AnswerWhileTheBoxIsOpen)
                return;
            // The box is left open (its loop runs) while the server answers the login.
            if (ScriptedServer::settle([&] { return server.words().contains("listen"); }))
                server.sendMessage("accepted", {""});
            upWhileOpen = ScriptedServer::settle([&] { return link->IsConnected(); });
        });
        EXPECT_FALSE(link->Connect());
        EXPECT_FALSE(boxShown);
        EXPECT_TRUE(server.received.isEmpty());
        EXPECT_EQ(recorder->events, QStringList({kConnecting}));
        ASSERT_TRUE(ScriptedServer::settle([&] { return boxShown && !link->attemptRunning(); }));
        other.stop();
        EXPECT_EQ(link->IsConnected(), c.up);
        EXPECT_EQ(upWhileOpen, c.sends == AnswerWhileTheBoxIsOpen);
        EXPECT_EQ(recorder->events.value(1), c.up ? kConnected : kDisconnected);
        EXPECT_TRUE(host.hasLogged(c.logged)) << host.logged.join('\n').toStdString();
    }
}

// A server that holds the login is said to be still connecting; why it may hold it is said only after it refused this
// PC's password.
TEST_F(ConnectionLinkTest, StillConnectingNamesWrongPasswordsOnlyAfterOneWasRefused)
{
    struct Step
    {
        QString answer;
        bool wrongPasswordsNamed;
    };
    const Step steps[] = {{"", false}, {"wrongpass", false}, {"", true}, {"accepted", false}, {"", false}};
    QTimer tick;
    qint64 clock = 0;
    moveTheLoginClock(server, *link, tick, clock);
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++step);
        host.logged.clear();
        link->Disconnect();
        server.received.clear();
        const bool up = connectWith(s.answer, s.answer == "accepted" ? QStringList{""} : QStringList{});
        EXPECT_EQ(up, s.answer == "accepted");
        if (!s.answer.isEmpty())
            continue;
        EXPECT_TRUE(host.hasLogged("Still connecting: Calindo Server has not answered the login yet"));
        EXPECT_EQ(host.hasLogged("after wrong passwords"), s.wrongPasswordsNamed)
            << host.logged.join('\n').toStdString();
    }
}

// The host is told the link is up only when the server has accepted the login: until then it says it connects.
TEST_F(ConnectionLinkTest, TheLinkIsReportedUpOnlyOnceTheLoginIsAccepted)
{
    QStringList eventsAtTheLogin{"none yet"};
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() != "listen")
            return;
        eventsAtTheLogin = recorder->events;
        server.sendMessage("accepted", {""});
    };
    ASSERT_TRUE(attempt());
    EXPECT_EQ(eventsAtTheLogin, QStringList({kConnecting}));
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kConnected}));
}

TEST_F(ConnectionLinkTest, WrongProtocolNamesBothVersions)
{
    EXPECT_FALSE(connectWith("wrongprotocol", {"2.0"}));
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(
        boxes.shown().first().request.prompt.startsWith("Wrong protocol version (Client: 1.0.0 vs. Server: 2.0)."));
}

// The server's version is outside text: in the box and in the log of every reconnect it is cleaned and cut.
TEST_F(ConnectionLinkTest, AServersHugeVersionIsCleanedAndCut)
{
    const QString version = QString::fromUtf16(u"2.0\u202e\x1b[2J\u009b") + QString(500 * 1024, 'x');
    EXPECT_FALSE(connectWith("wrongprotocol", {version}));
    EXPECT_FALSE(connectWith("wrongprotocol", {version}));
    ASSERT_EQ(boxes.shown().size(), 1);
    const QString prompt = boxes.shown().first().request.prompt;
    EXPECT_TRUE(prompt.startsWith("Wrong protocol version (Client: 1.0.0 vs. Server: 2.0xxx"))
        << prompt.left(80).toStdString();
    EXPECT_TRUE(host.hasLogged("Wrong protocol version (Client: 1.0.0 vs. Server: 2.0xxx"));
    for (const QString& text : host.logged + QStringList{prompt}) {
        EXPECT_LT(text.size(), 1024) << text.left(80).toStdString();
        for (const QChar c : {QChar(0x202e), QChar(0x1b), QChar(0x9b)})
            EXPECT_FALSE(text.contains(c)) << text.left(80).toStdString();
    }
}

TEST_F(ConnectionLinkTest, TheServerClosingALinkReportsItOnce)
{
    ASSERT_TRUE(connectWith("accepted", {""}));
    server.closeClient();
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.contains(kDisconnected); }));
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kConnected, kDisconnected}));
    EXPECT_TRUE(host.hasLogged("Calindo Server was stopped"));
    EXPECT_FALSE(link->IsConnected());
}

// However much a server sends that the link cannot use, the log gets the first few lines of each kind in a while and
// one line that sums up the rest.
TEST_F(ConnectionLinkTest, AFloodOfUnknownOrUnreadableMessagesIsSummedUpInTheLog)
{
    const int flood = 2000;
    const QString end(QChar(0xFF));
    struct Case
    {
        const char* name;
        QString line;
        QRegularExpression sum;
        std::function<void()> send;
    };
    QString unreadable;
    for (int i = 0; i < flood; ++i)
        unreadable += "2026XX99zz0000|20261216100000|Line|0301" + QString::number(i) + "|||5551||||1|1||" + end;
    const Case cases[] = {
        {"unknown messages", "Calindo Server sent an unknown command: ",
         QRegularExpression("^Calindo Server sent (\\d+) more unknown commands; they were ignored$"),
         [&] {
             QByteArray bytes;
             for (int i = 0; i < flood; ++i)
                 bytes += ProtocolMessage("gibberish" + QString::number(i), {"x"}).encode();
             server.send(bytes);
         }},
        {"unreadable old calls", "Skipped an old call that cannot be read",
         QRegularExpression("^Calindo Server sent (\\d+) more messages or old calls that cannot be read; they were "
                            "skipped$"),
         [&] { server.sendMessage("accepted", {unreadable}); }},
    };
    ClxConnectionTapiServer::LinkTimings timings = answerTimings();
    timings.logSumMs = 1000;
    link->setTimings(timings);
    ASSERT_TRUE(connectWith("accepted", {""}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.logged.clear();
        const auto accounted = [&] {
            qint64 n = host.logged.filter(c.line).size();
            for (const QString& line : host.logged)
                if (const QRegularExpressionMatch m = c.sum.match(line); m.hasMatch())
                    n += m.captured(1).toLongLong();
            return n;
        };
        c.send();
        ASSERT_TRUE(ScriptedServer::settle([&] { return accounted() == flood; })) << accounted();
        // A few lines in each while the flood lasted, not one per message.
        EXPECT_LT(host.logged.size(), 100) << host.logged.mid(0, 20).join('\n').toStdString();
        EXPECT_TRUE(link->IsConnected());
    }
}

TEST_F(ConnectionLinkTest, AnEmptyServerFailsAtOnceWithErrorMinusOne)
{
    basCalindo::SaveRegSetting(kSettingsSection, "Server", "");
    try {
        link->Connect();
        FAIL() << "no error";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), -1);
        EXPECT_EQ(e.description(), "No Calindo server entered!\rPlease enter a server to connect to.");
    }
    EXPECT_EQ(frmMessageWindow::loaded(), nullptr);
    EXPECT_EQ(server.connections, 0);
}

TEST_F(ConnectionLinkTest, APortOutsideTheRangeIsLoggedAndNothingConnects)
{
    for (const char* port : {"0", "65536", "abc", " 99999x"}) {
        SCOPED_TRACE(port);
        host.logged.clear();
        recorder->events.clear();
        basCalindo::SaveRegSetting(kSettingsSection, "Port", port);
        EXPECT_FALSE(link->Connect());
        EXPECT_TRUE(host.hasLogged("Error while connecting: \"Invalid port: ")) << host.logged.join('\n').toStdString();
        EXPECT_EQ(recorder->events, QStringList({kDisconnected}));
    }
    EXPECT_EQ(server.connections, 0);
}

TEST_F(ConnectionLinkTest, APortTakesItsLeadingNumber)
{
    basCalindo::SaveRegSetting(kSettingsSection, "Port", "  " + QString::number(server.port()) + "tcp");
    EXPECT_TRUE(connectWith("accepted", {""}));
}

TEST_F(ConnectionLinkTest, NobodyListeningIsLoggedAsARefusedConnection)
{
    const ClosedPort nobody;
    ASSERT_NE(nobody.port(), 0);
    pointAt(nobody.port());
    EXPECT_FALSE(attempt());
    EXPECT_TRUE(host.hasLogged("The connection to 127.0.0.1:" + QString::number(nobody.port()) +
                               " was refused: no program takes connections on that port there."))
        << host.logged.join('\n').toStdString();
    EXPECT_FALSE(host.hasLogged("Timed out"));
    EXPECT_EQ(host.whyDown, "no Calindo Server on 127.0.0.1:" + QString::number(nobody.port()) +
                                ": start it there, or check its name and port on the Connection page");
    // One line in the log, two in the box.
    EXPECT_TRUE(host.hasLogged("Unable to connect to Server! Is Calindo Server running on 127.0.0.1?"));
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kDisconnected}));
    EXPECT_FALSE(attempt());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown().first().request.prompt.contains("Unable to connect to Server!\rIs Calindo Server"))
        << boxes.shown().first().request.prompt.toStdString();
}

// A login answer carries the calls the client missed, and over a slow network it takes longer than the link's waits
// for the login. The attempt (and so the host's start) never waits longer than the login's usual wait: an answer that
// has begun by then is taken in the background, and the host hears that the link still connects. An answer at a useful
// rate is taken however long it is; one that trickles, stops, never ends or never comes is given up within a bound,
// and the calls that came whole of it are kept: the next try asks only for the calls after them. The link's clock is
// the test's: each tick of the server is a given time on it, however busy the machine.
TEST_F(ConnectionLinkTest, ALoginAnswerIsTakenWhileItArrivesAtAUsefulRateAndNeverHoldsTheAttempt)
{
    enum Sends
    {
        Answer,   // the answer with the calls after the login's last call
        NoAnswer, // whole messages of no known kind, never the answer
        Endless   // an answer that never ends
    };
    struct Case
    {
        const char* name;
        Sends sends;
        qsizetype bytesATick;
        qint64 msATick;
        // The share of the answer the server sends before it falls silent (its ticks go on), and a pause halfway.
        double sent;
        qint64 pauseMs;
        // The tries it takes; whether the last gets in.
        int tries;
        bool up;
        QString logged;
    };
    const ClxConnectionTapiServer::LinkTimings product;
    const qint64 silenceMs = qint64(product.loginPasses) * product.loginPassMs;
    const qint64 heldMs = qint64(product.heldLoginPasses) * product.heldLoginPassMs;
    // The slowest rate the link waits for, as the README gives it (not read from the product, which it checks).
    const int rate = 1024;
    const Case cases[] = {
        {"6 KB a second for a minute", Answer, 6 * 1024, 1000, 1.0, 0, 1, true, "Connected to 127.0.0.1"},
        {"a pause of 20 s halfway", Answer, 60 * 1024, 1000, 1.0, 20000, 1, true, "Connected to 127.0.0.1"},
        {"just over the slowest rate", Answer, rate * 11 / 10, 1000, 1.0, 0, 1, true, "Connected to 127.0.0.1"},
        {"just under it: kept, and the next try gets the rest", Answer, rate * 9 / 10, 1000, 1.0, 0, 2, true,
         "answered the login too slowly"},
        {"stops halfway", Answer, 6 * 1024, 1000, 0.5, 0, 1, false, "stopped in the middle of its answer"},
        {"a byte every 4 s", Answer, 1, 4000, 1.0, 0, 1, false, "answered the login too slowly"},
        {"messages that are no answer, 2 KB a second", NoAnswer, 2 * 1024, 1000, 1.0, 0, 1, false,
         "but no answer to the login"},
        {"an answer that never ends, 16 KB a second", Endless, 16 * 1024, 1000, 1.0, 0, 1, false,
         "sent an answer to the login longer than 1048576 bytes"},
    };
    const QChar end(0xFF);
    const int missed = 40;
    const auto record = [&](int i) {
        return "20101124" + QString("1037%1").arg(i, 2, 10, QChar('0')) + "|20101124104000|Line 1|0301" +
               QString::number(i) + "|Ann|{A}|555|Office|{B}|1|1|" + QString(9500, 'a') + "|extra B" + end;
    };
    // The calls since the login's last call, as a server sends them: the last call kept comes again.
    const auto answerTo = [&](const QString& lastCall) {
        QString list;
        for (int i = 0; i < missed; ++i)
            if (record(i).left(14) >= lastCall)
                list += record(i);
        return ProtocolMessage("accepted", {list}).encode();
    };
    QByteArray noAnswer;
    while (noAnswer.size() < 200 * 1024)
        noAnswer += ProtocolMessage("gibberish", {QString(2000, 'x')}).encode();
    const QByteArray endless = "accepted\r\n" + QByteArray(MessageReader::kDefaultLimit + 64 * 1024, 'x');
    ASSERT_GT(answerTo("").size(), 60 * 6 * 1024);
    ClxConnectionTapiServer::LinkTimings timings = product;
    timings.loginPassMs = timings.heldLoginPassMs = 10;
    timings.loginPasses = int(silenceMs / 10);
    timings.heldLoginPasses = int(heldMs / 10);
    link->setTimings(timings);
    qint64 clock = 0;
    link->setTurnClock([&clock] { return clock; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->Disconnect();
        calls->execute(QStringLiteral("DELETE FROM Calls"));
        basCalindo::SaveRegSetting(kSettingsSection, QStringLiteral("LastCall"), QStringLiteral("20101124000000"));
        host.logged.clear();
        for (int attempt = 1; attempt <= c.tries; ++attempt) {
            SCOPED_TRACE(attempt);
            recorder->events.clear();
            QByteArray sent;
            qsizetype at = 0;
            qint64 loginAt = -1;
            qint64 lastByteAt = -1;
            bool paused = false;
            // A tick sends only once the link has the bytes of the last: what the systems take meanwhile is no time on
            // the link's clock.
            bool arrived = true;
            QMetaObject::Connection arrivals;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                if (at < sent.size()) {
                    if (!std::exchange(arrived, false))
                        return;
                    if (c.pauseMs > 0 && !paused && at >= sent.size() / 2) {
                        paused = true;
                        clock += c.pauseMs;
                        arrived = true;
                        return;
                    }
                    server.send(sent.mid(at, c.bytesATick));
                    at += c.bytesATick;
                    lastByteAt = clock;
                }
                clock += c.msATick;
                // However long the answer may take, this is longer: a link still waiting fails the row, it does not
                // hang.
                if (clock - loginAt > 30 * 60 * 1000)
                    server.closeClient();
            });
            server.onMessage = [&](const ProtocolMessage& m) {
                if (m.word() != "listen")
                    return;
                const QByteArray whole = c.sends == Answer     ? answerTo(m.field(4))
                                         : c.sends == NoAnswer ? noAnswer
                                                               : endless;
                sent = whole.left(qsizetype(whole.size() * c.sent));
                loginAt = clock;
                // Connected after the link's own handler: it runs once the link has taken the bytes in.
                arrivals = QObject::connect(frmMessageWindow::loaded()->wsConnection, &QTcpSocket::readyRead,
                                            [&arrived] { arrived = true; });
                // Slower than the link's passes, so it looks at its clock after each step of it.
                tick.start(20);
            };
            // The attempt holds nothing: it returns before the server has even read the login.
            EXPECT_FALSE(link->Connect());
            EXPECT_EQ(loginAt, -1);
            const bool last = attempt == c.tries;
            ASSERT_TRUE(ScriptedServer::settleWhileProgressing(
                [&] { return recorder->events.contains(kConnected) || recorder->events.contains(kDisconnected); },
                [&] { return clock; }))
                << recorder->events.join(", ").toStdString();
            const qint64 endedAt = clock;
            tick.stop();
            QObject::disconnect(arrivals);
            server.onMessage = nullptr;
            const bool up = recorder->events.contains(kConnected);
            EXPECT_EQ(up, last && c.up) << host.logged.join('\n').toStdString();
            if (up) {
                EXPECT_GE(at, sent.size());
                // A slow answer took its time: the link came up with its last byte, not before.
                const qint64 ticks = (sent.size() + c.bytesATick - 1) / c.bytesATick;
                EXPECT_GE(endedAt - loginAt, (ticks - 1) * c.msATick + c.pauseMs);
                ASSERT_TRUE(ScriptedServer::settle([&] { return rowCount() == missed && !link->replaying(); }));
                EXPECT_FALSE(host.hasLogged("has not answered the login yet"));
            } else if (c.sent < 1.0) {
                // The wait ended on the silence after the last byte (the longer one, for a server that may hold the
                // login), not at a time of its own, nor at the bound that the bytes received would allow a slow
                // answer; the calls that came whole are kept.
                EXPECT_GE(endedAt - lastByteAt, heldMs);
                EXPECT_LT(endedAt - lastByteAt, 2 * heldMs);
                ASSERT_TRUE(ScriptedServer::settle([&] { return !link->replaying(); }));
                EXPECT_GT(rowCount(), 0);
                EXPECT_LT(rowCount(), missed);
            } else {
                // Given up once it fell behind the slowest rate waited for, or could be no answer.
                EXPECT_LT(at, sent.size());
                const qint64 overflowMs = MessageReader::kDefaultLimit / c.bytesATick * c.msATick;
                EXPECT_GE(endedAt - loginAt, c.sends == Endless ? overflowMs - c.msATick : silenceMs + heldMs);
                // The answer given up as too slow when its rate can no longer make up for the usual wait; messages
                // that are no answer at the usual wait; an answer that never ends once it is longer than a message.
                const qint64 bound = c.sends == Endless ? overflowMs + c.msATick
                                     : c.sends == NoAnswer
                                         ? silenceMs + heldMs
                                         : (silenceMs + heldMs) * rate / (rate - c.bytesATick * 1000 / c.msATick);
                EXPECT_LE(endedAt - loginAt, bound + 2 * c.msATick);
                ASSERT_TRUE(ScriptedServer::settle([&] { return !link->replaying(); }));
                // The bytes said are the answer's as they came, not what is left once its calls are kept.
                EXPECT_FALSE(host.hasLogged("too slowly (0 bytes")) << host.logged.join('\n').toStdString();
                // What came whole of a slow answer is kept, and the next try goes on after it.
                if (!last) {
                    EXPECT_TRUE(host.hasLogged("old calls that came whole of the answer are stored"));
                }
            }
            if (last) {
                EXPECT_TRUE(host.hasLogged(c.logged)) << host.logged.join('\n').toStdString();
            }
            // The host heard that the link connects from the attempt's first moment, and then once what became of
            // it, also after the calls of the answer went in.
            const QStringList heard{kConnecting, up ? kConnected : kDisconnected};
            EXPECT_EQ(recorder->events, heard);
        }
    }
}

// The host stops monitoring (or the program ends) while the link waits for a login the server holds: the attempt
// ends, says why, and reports no lost link that the host would try again.
TEST_F(ConnectionLinkTest, AStopWhileTheLinkWaitsForTheLoginEndsTheAttemptQuietly)
{
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() == "listen")
            QTimer::singleShot(0, link.get(), [&] { link->Disconnect(); });
    };
    EXPECT_FALSE(attempt());
    EXPECT_TRUE(host.hasLogged("Stopped connecting to Calindo Server on 127.0.0.1:" + QString::number(server.port()) +
                               ": monitoring was stopped or Calindo is ending"))
        << host.logged.join('\n').toStdString();
    EXPECT_FALSE(host.hasLogged("did not answer the login"));
    EXPECT_FALSE(host.hasLogged("closed the connection before"));
    EXPECT_EQ(recorder->events, QStringList({kConnecting}));
}

TEST_F(ConnectionLinkTest, TheReceiveBufferStartsEmptyOnEachLink)
{
    ASSERT_TRUE(connectWith("accepted", {""}));
    ASSERT_TRUE(sendAndWaitForArrival("answered\r\n1")); // no NUL: waits in the buffer
    link->Disconnect();
    ASSERT_TRUE(connectWith("accepted", {""}));
    server.send(QByteArray("\r\n2", 3) + QByteArray(1, '\0') + ProtocolMessage("answered", {"3"}).encode());
    // Messages are handled in order: once the last one is, so is all before it.
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.contains("answered 3"); }));
    EXPECT_TRUE(host.hasLogged("unknown command"));
    EXPECT_FALSE(recorder->events.contains("answered 1"));
}

TEST_F(ConnectionLinkTest, RequestsForTheHostGoToTheServer)
{
    qint32 id = 17;
    QString number = "0301234";
    EXPECT_FALSE(link->RejectCall(id)); // not linked: nothing sent
    OutgoingDeviceList* none = link->OutgoingCallDevices();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count(), 0);

    ASSERT_TRUE(connectWith("accepted", {""}));
    server.onMessage = [this](const ProtocolMessage& m) {
        if (m.word() == "getoutgoingdevices")
            server.sendMessage("outgoingdevices", {"501|Line A (Calindo Server)" + QString(QChar(0xFF)) +
                                                   "1|Plug (Calindo Server)" + QString(QChar(0xFF))});
    };
    OutgoingDeviceList* devices = link->OutgoingCallDevices();
    ASSERT_EQ(devices->Count(), 2);
    EXPECT_EQ(devices->Item(1)->property("ID").toInt(), 501);
    EXPECT_EQ(link->OutgoingCallDevices(), devices);
    EXPECT_EQ(server.words().count("getoutgoingdevices"), 1);

    EXPECT_FALSE(link->RejectCall(id));
    EXPECT_FALSE(link->DropCall(id));
    qint32 device = 501;
    EXPECT_TRUE(link->StartCall(device, number));
    ASSERT_TRUE(server.waitForMessage("startcall"));
    QStringList sent;
    for (const ProtocolMessage& m : server.received)
        if (m.word() != "listen")
            sent << m.text().replace("\r\n", "|");
    EXPECT_EQ(sent, QStringList({"getoutgoingdevices", "rejectcall|17", "dropcall|17", "startcall|501|0301234"}));
}

TEST_F(ConnectionLinkTest, TheServersDeviceNamesComeInCleanedAndCut)
{
    ASSERT_TRUE(connectWith("accepted", {""}));
    const QString end(QChar(0xFF));
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() == "getoutgoingdevices")
            server.sendMessage("outgoingdevices",
                               {"501|Line\x1b[2J A\u202e (Calindo Server)" + end + "502|" + QString(1000, 'L') + end});
    };
    OutgoingDeviceList* devices = link->OutgoingCallDevices();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->Count(), 2);
    EXPECT_EQ(devices->Item(1)->Name(), "Line A (Calindo Server)");
    EXPECT_EQ(devices->Item(2)->Name(), QString(255, 'L'));
}

// One attempt at a time: a Connect while one runs (a start the user asked for) begins afresh on a new connection, and
// the link comes up once.
TEST_F(ConnectionLinkTest, AConnectWhileAnAttemptRunsBeginsItAfresh)
{
    int logins = 0;
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() != "listen")
            return;
        if (++logins == 1)
            QTimer::singleShot(0, link.get(), [&] { EXPECT_FALSE(link->Connect()); });
        else
            server.sendMessage("accepted", {""});
    };
    EXPECT_FALSE(link->Connect());
    ASSERT_TRUE(ScriptedServer::settle([&] { return !link->attemptRunning() && logins == 2; }));
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(server.connections, 2);
    EXPECT_EQ(recorder->events, QStringList({kConnecting, kConnecting, kConnected}));
}

TEST_F(ConnectionLinkTest, ThePluginGoingAwayDuringTheLoginEndsItQuietly)
{
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() == "listen")
            link.reset();
    };
    EXPECT_FALSE(link->Connect());
    ASSERT_TRUE(ScriptedServer::settle([&] { return link == nullptr; }));
    EXPECT_EQ(recorder->events, QStringList({kConnecting}));
}

TEST_F(ConnectionLinkTest, TheModuleMakesTheConnectionByItsProgId)
{
    ClassRegistry registry;
    registry.setPluginFolder(QStringLiteral(CALINDO_TEST_PLUGIN_DIR));
    ASSERT_TRUE(registry.isRegistered("clxconnectiontapiserver.connection"));
    std::unique_ptr<QObject> made = registry.create("ClxConnectionTapiServer.Connection");
    ASSERT_NE(made, nullptr);
    ConnectionContract* contract = qobject_cast<ConnectionContract*>(made.get());
    ASSERT_NE(contract, nullptr);
    EXPECT_TRUE(contract->HasSettings());
    EXPECT_FALSE(contract->IsConnected());
}

TEST_F(ConnectionLinkTest, AboutAndUnknownUniversalCallsShowTheirBoxes)
{
    link->ShowAbout();
    QString key = "Anything";
    EXPECT_FALSE(link->vntUniversal(key, {}).isValid());
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.shown()[0].request.prompt.trimmed(), "Calindo-Plugin for Calindo Server Connection.");
    EXPECT_EQ(boxes.shown()[0].request.title, "Calindo Server-Connection");
    EXPECT_EQ(boxes.shown()[1].request.prompt.trimmed(), "Unknown call to vntUniversal: Anything");
}

} // namespace
