#include "CallServerTestSupport.h"
#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/MissedCallReplay.h"
#include "pluginhost/OpenFilesLimit.h"
#include "pluginhost/OutgoingDeviceEntry.h"
#include "pluginhost/SelfLinkGuard.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

QVariantMap callRow(int id, const QString& calledId, const QString& callerName = QStringLiteral("Anna"))
{
    return {
        {"CallID", id},         {"CallerID", "0301234"},  {"CallerName", callerName},
        {"CalledID", calledId}, {"CalledName", "Office"}, {"CallDate", QDateTime(QDate(2024, 3, 7), QTime(10, 0, id))},
        {"Incoming", 1},        {"Answered", 0}};
}

bool logHas(const QStringList& log, const QString& text)
{
    for (const QString& line : log)
        if (line.contains(text))
            return true;
    return false;
}

TEST_F(CallServerTest, LoginWithRightPasswordGetsTheMissedCallsSinceItsDate)
{
    site.visibleNumbers = {QStringLiteral("111")};
    site.rows = {callRow(1, "111", "Anna\r\nB"), callRow(2, "222"), callRow(3, "111")};
    auto client = connectClient();
    // The numbers listened to are numbers from outside: an invisible mark copied into one goes.
    client->sendMessage("listen",
                        {QString::fromUtf16(u"111;2\u200c22\u2060"), "secret", "desk1", "20240307090500", "1.0.0"});
    const auto answer = client->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
    ASSERT_EQ(site.queries.size(), 1);
    EXPECT_EQ(site.queries[0], QDateTime(QDate(2024, 3, 7), QTime(9, 5, 0)));
    const QList<QStringList> records = MissedCallRecord::parseList(answer->field(1));
    ASSERT_EQ(records.size(), 2) << "the call to 222 is not the client's to see";
    EXPECT_EQ(records[0][MissedCallRecord::CallerName], QStringLiteral("Anna B"));
    EXPECT_EQ(records[1][MissedCallRecord::CallDate], QStringLiteral("20240307100003"));

    CConnection* entry = server->clients().NewEnum().value(0);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->Verified);
    EXPECT_EQ(entry->HostName, QStringLiteral("desk1"));
    EXPECT_EQ(entry->ListenNumber, QStringLiteral("111;222"));
    EXPECT_EQ(entry->dtLastPing, now);
    ASSERT_EQ(server->grdClients()->rowCount(), 1);
    EXPECT_EQ(server->grdClients()->item(0, 1)->text(), QStringLiteral("desk1"));
    EXPECT_EQ(server->grdClients()->item(0, 2)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(logHas(site.log, "Client connected: desk1 (127.0.0.1)"));
    EXPECT_TRUE(logHas(site.log, "[3] Sending old call: on"));
}

TEST_F(CallServerTest, AReplayTooLongForOneMessageGoesInPartsAsTheClientReads)
{
    // Some megabytes of missed calls, for a client that does not read while they are sent.
    constexpr int kRows = 30000;
    site.visibleNumbers = {QStringLiteral("111")};
    for (int i = 0; i < kRows; ++i)
        site.rows << callRow(i, "111", QStringLiteral("Caller %1 with a name of some length").arg(i));
    auto client = connectClient();
    CConnection* entry = server->clients().NewEnum().value(0);
    ASSERT_TRUE(entry);
    // A system that takes little at a time, as over a slow network.
    entry->wsConnection()->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16384);
    client->sendMessage("listen", {"", "secret", "desk1", "20240307090500", "1.0.0"});
    ASSERT_TRUE(settle([&] { return entry->Verified; }));
    // What the client has not taken waits in the database, not all at once in the server or the socket.
    EXPECT_NE(entry->replay, nullptr);
    EXPECT_LE(entry->wsConnection()->bytesToWrite(), 2 * protocol::kAcceptedPartBytes);
    EXPECT_LT(site.rowsHanded, kRows / 2);

    int parts = 0;
    qsizetype records = 0;
    while (records < kRows) {
        const auto part = client->next();
        ASSERT_TRUE(part) << records;
        ASSERT_EQ(part->word(), QStringLiteral("accepted"));
        ++parts;
        records += MissedCallRecord::parseList(part->field(1)).size();
    }
    EXPECT_EQ(records, kRows);
    EXPECT_GT(parts, 1);
    EXPECT_EQ(site.rowsHanded, kRows);
    // The first calls are logged one by one, the rest in one line.
    EXPECT_EQ(site.log.filter("Sending old call").size(), CallServer::kLoggedOldCalls);
    EXPECT_TRUE(settle([&] {
        return logHas(site.log,
                      QStringLiteral("%1 more old calls sent to desk1").arg(kRows - CallServer::kLoggedOldCalls));
    }));
    EXPECT_EQ(entry->replay, nullptr);
    EXPECT_FALSE(entry->overflowed());
    EXPECT_TRUE(client->connected());
}

// The replays of several clients at once share the replays' turns: each client gets its calls whole, once and in
// order, while one that leaves midway and one that logs in again midway change nothing for the others.
TEST_F(CallServerTest, ReplaysOfSeveralClientsGoOnSideBySide)
{
    constexpr int kRows = 20000;
    site.visibleNumbers = {QStringLiteral("111")};
    QStringList names;
    for (int i = 0; i < kRows; ++i) {
        names << QStringLiteral("Caller %1 with a name of some length").arg(i);
        site.rows << callRow(i, "111", names.last());
    }
    const QStringList login = {"", "secret", "desk", "20240307090500", "1.0.0"};
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(connectClient());
        clients.back()->sendMessage("listen", login);
    }
    enum
    {
        kLeaves = 2,
        kLogsInAgain = 3
    };
    std::vector<QStringList> received(clients.size());
    std::vector<bool> done(clients.size(), false);
    for (int parts = 0; std::count(done.begin(), done.end(), true) < int(clients.size()); ++parts) {
        ASSERT_LT(parts, 1000);
        for (size_t c = 0; c < clients.size(); ++c) {
            if (done[c])
                continue;
            const auto part = clients[c]->next();
            ASSERT_TRUE(part) << c;
            ASSERT_EQ(part->word(), QStringLiteral("accepted"));
            for (const QStringList& record : MissedCallRecord::parseList(part->field(1)))
                received[c] << record[MissedCallRecord::CallerName];
            if (c == kLeaves) {
                clients[c]->socket().abort();
                done[c] = true;
            } else if (c == kLogsInAgain && parts == 0) {
                clients[c]->sendMessage("listen", login);
            } else {
                // The replay begun again ends the list the client reads.
                done[c] = received[c].size() >= kRows && received[c].mid(received[c].size() - kRows) == names;
            }
        }
    }
    for (const size_t c : {0, 1})
        EXPECT_EQ(received[c], names) << c;
    EXPECT_GT(received[kLogsInAgain].size(), kRows);
    ASSERT_TRUE(settle([&] { return server->clients().Count() == 3; }));
    for (CConnection* client : server->clients().NewEnum())
        EXPECT_TRUE(settle([&] { return client->replay == nullptr; }));
}

// However many clients take long replays at once, all of them together read for one bounded turn of the event loop: a
// timer of the window's thread ticks between the turns. The database is slow here: each page read moves the server's
// clock on.
TEST_F(CallServerTest, ReplaysOfManyClientsShareOneBoundedTurn)
{
    constexpr int kRows = 20000;
    constexpr int kClients = 6;
    constexpr qint64 kPageMs = 4;
    qint64 steadyNow = 0;
    server->setSteadyClock([&steadyNow] { return steadyNow; });
    site.pageRead = [&steadyNow] { steadyNow += kPageMs; };
    // Few of the calls are for the clients: a replay reads page after page without waiting for a client to read.
    constexpr int kEvery = 100;
    site.visibleNumbers = {QStringLiteral("111")};
    for (int i = 0; i < kRows; ++i)
        site.rows << callRow(i, i % kEvery == 0 ? "111" : "222", QStringLiteral("Caller %1").arg(i));

    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, steadyNow - lastTick);
        lastTick = steadyNow;
    });
    tick.start();
    // One login at a time, each read with its first page; their replays then go on together.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(connectClient());
        clients.back()->sendMessage("listen", {"", "secret", "desk", "20240307090500", "1.0.0"});
        ASSERT_TRUE(settle([&] { return server->loggedInCount() == c + 1; }));
    }
    std::vector<int> received(kClients, 0);
    for (int c = 0; c < kClients; ++c) {
        while (received[size_t(c)] < kRows / kEvery) {
            const auto part = clients[size_t(c)]->next();
            ASSERT_TRUE(part) << c;
            received[size_t(c)] += int(MissedCallRecord::parseList(part->field(1)).size());
        }
    }
    // A turn ends once its time is spent, after the page under way; a login read in the same pass adds its page.
    EXPECT_LE(longestGap, CallServer::kReplayTurnMs + 2 * kPageMs);
    EXPECT_GE(steadyNow, kClients * (kRows / MissedCallReplay::kPageRows) * kPageMs) << "every page was read";
}

TEST_F(CallServerTest, APeersNamesAreCleanedAndCutAsTheyCome)
{
    basFuncs::logFlags().log = true;
    const auto restoreLog = qScopeGuard([] { basFuncs::logFlags().log = false; });
    // Within the size of a login: a longer one is refused before it is read.
    const QString hostName = "desk\x1b[2J\u202e1" + QString(2000, 'h');
    const QString version = "9\x07" + QString(1000, 'v');
    struct Case
    {
        const char* name;
        QStringList fields;
        const char* answer;
    };
    const Case cases[] = {
        {"wrong password", {"", "wrong", hostName, "", "1.0.0"}, "wrongpass"},
        {"wrong version", {"", "secret", hostName, "", version}, "wrongprotocol"},
        {"logged in", {QString(5000, '1'), "secret", hostName, "", "1.0.0"}, "accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = listenAfterAQuietMinute(c.fields);
        const auto answer = client->next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), QString::fromLatin1(c.answer));
        for (const QString& line : site.log) {
            EXPECT_LT(line.size(), 2048) << line.left(80).toStdString();
            EXPECT_FALSE(line.contains(QChar(0x1b)) || line.contains(QChar(0x202e)) || line.contains(QChar(7)));
        }
    }
    CConnection* entry = server->clients().NewEnum().value(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->HostName, "desk1" + QString(CallServer::kPeerNameLength - 5, 'h'));
    EXPECT_EQ(entry->ListenNumber.size(), CallServer::kListenNumberLength);
    EXPECT_EQ(server->grdClients()->item(0, 1)->text(), entry->HostName);
}

TEST_F(CallServerTest, LoginWithoutDateAsksNoDatabase)
{
    auto client = connectClient();
    client->sendMessage("listen", listenFields("desk1"));
    const auto answer = client->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
    EXPECT_EQ(answer->fieldCount(), 1);
    EXPECT_TRUE(answer->field(1).isEmpty());
    EXPECT_TRUE(site.queries.isEmpty());
}

TEST_F(CallServerTest, RefusedLoginsAreAnsweredAndClosed)
{
    struct Case
    {
        const char* name;
        QStringList fields;
        QString answer;
        QString logLine;
    };
    const QList<Case> cases = {
        {"wrong password", {"", "Secret", "desk1", "", "1.0.0"}, "wrongpass", "Wrong password from: desk1"},
        {"empty password", {"", "", "desk1", "", "1.0.0"}, "wrongpass", "Wrong password from: desk1"},
        {"its beginning", {"", "secre", "desk1", "", "1.0.0"}, "wrongpass", "Wrong password from: desk1"},
        {"longer", {"", "secrets", "desk1", "", "1.0.0"}, "wrongpass", "Wrong password from: desk1"},
        {"twice", {"", "secretsecret", "desk1", "", "1.0.0"}, "wrongpass", "Wrong password from: desk1"},
        {"other version",
         {"", "secret", "desk1", "", "0.9"},
         "wrongprotocol",
         "Client 127.0.0.1 rejected: Wrong protocol version (Client: 0.9 vs. Server: 1.0.0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = listenAfterAQuietMinute(c.fields);
        const auto answer = client->next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), c.answer);
        if (c.answer == QLatin1String("wrongprotocol")) {
            EXPECT_EQ(answer->field(1), QStringLiteral("1.0.0"));
        }
        EXPECT_TRUE(client->waitClosed());
        EXPECT_TRUE(logHas(site.log, c.logLine));
        EXPECT_EQ(server->clients().Count(), 0);
        EXPECT_EQ(server->grdClients()->rowCount(), 0);
    }
}

// A server without a password (none, or blanks only) lets nobody in, whatever password a login gives, and the log says
// why and what to do.
TEST_F(CallServerTest, AServerWithoutAPasswordLetsNoLoginIn)
{
    struct Case
    {
        const char* password;
        const char* given;
    };
    // A password of blanks is none, even to a login that gives the same blanks.
    const Case cases[] = {{"", ""}, {"", "x"}, {"", "secret"}, {"   ", "   "}, {" ", " "}, {"  ", "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + "|" + c.given);
        site.password = QString::fromLatin1(c.password);
        site.log.clear();
        auto client = listenAfterAQuietMinute(listenFields("desk1", "", QString::fromLatin1(c.given)));
        const auto answer = client->next();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word(), QStringLiteral("wrongpass"));
        EXPECT_TRUE(client->waitClosed());
        EXPECT_EQ(server->loggedInCount(), 0);
        EXPECT_TRUE(logHas(site.log, "Client desk1 refused: this server has no password. Set one on the Server page"))
            << site.log.join('\n').toStdString();
        EXPECT_FALSE(logHas(site.log, "Client connected"));
    }
    EXPECT_TRUE(settle([this] { return server->clients().Count() == 0; }));
}

TEST_F(CallServerTest, PasswordNeverReachesTheLog)
{
    basFuncs::logFlags().log = true;
    auto client = connectClient();
    client->sendMessage("listen", listenFields("desk1", "", "secret"));
    client->next();
    auto other = connectClient();
    other->sendMessage("listen", listenFields("desk2", "", "guess"));
    other->next();
    basFuncs::logFlags().log = false;
    EXPECT_TRUE(logHas(site.log, "listen |  | ***** | desk1"));
    EXPECT_FALSE(logHas(site.log, "secret"));
    EXPECT_FALSE(logHas(site.log, "guess"));
}

// A connection has one password: what it sends after a wrong one, another login included, is not read, whether its
// source's next password may be read at once or only after a delay.
TEST_F(CallServerTest, NothingAfterAWrongPasswordOnItsConnectionIsRead)
{
    for (const int delayMs : {0, 200}) {
        SCOPED_TRACE(delayMs);
        server->setPasswordDelays(delayMs, delayMs);
        auto client = connectClient();
        client->send(ProtocolMessage("listen", listenFields("desk1", "", "guess")).encode() +
                     ProtocolMessage("listen", listenFields("desk1")).encode() +
                     ProtocolMessage("getoutgoingdevices", {}).encode());
        const auto before = client->messagesBefore("wrongpass");
        ASSERT_TRUE(before);
        EXPECT_TRUE(before->isEmpty()) << wordsAndFirstFields(*before).join(", ").toStdString();
        EXPECT_TRUE(client->waitClosed());
        EXPECT_TRUE(client->pending().isEmpty());
        EXPECT_EQ(server->loggedInCount(), 0);
    }
}

// Until its login a peer cannot make the server hold more for it than a login's size: its socket takes no more at
// once, and a message longer than that ends its connection. A logged-in client's messages may be as long as any.
TEST_F(CallServerTest, APeerThatHasNotLoggedInIsHeldToTheSizeOfALogin)
{
    auto peer = connectClient();
    const auto entry = [this] { return server->clients().NewEnum().value(0); };
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->wsConnection()->readBufferSize(), CConnection::kLoginMessageBytes);
    // Nor does the system take in much more for it.
    EXPECT_LE(entry()->wsConnection()->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toLongLong(),
              2 * CallServer::kPeerReceiveBytes);
    peer->send(QByteArray(CConnection::kLoginMessageBytes / 2, 'x'));
    ASSERT_TRUE(settle([&] { return entry() && entry()->reader().pending() == CConnection::kLoginMessageBytes / 2; }));
    peer->send(QByteArray(CConnection::kLoginMessageBytes, 'x'));
    EXPECT_TRUE(peer->waitClosed());
    EXPECT_EQ(server->clients().Count(), 0);
    EXPECT_TRUE(logHas(site.log, "Client 127.0.0.1 sent more than 8192 bytes without logging in; disconnecting"));

    auto desk = loggedInClient("desk1");
    ASSERT_TRUE(entry());
    EXPECT_EQ(entry()->wsConnection()->readBufferSize(), 0);
    desk->sendMessage("getoutgoingdevices", {QString(100000, 'x')});
    const auto answer = desk->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("outgoingdevices"));
}

TEST_F(CallServerTest, SilentClientTimesOutAfter120Seconds)
{
    auto client = loggedInClient("desk1");
    auto quiet = connectClient(); // never logs in
    // What the server sends arrives in order: a marker sent after the tick shows whether the tick sent anything.
    const auto nothingSentBefore = [this](TestClient& to, const QString& marker) {
        CConnection* entry = server->clients().NewEnum().value(0);
        ASSERT_TRUE(entry);
        entry->SendData("answered", {marker});
        const auto before = to.messagesBefore("answered");
        ASSERT_TRUE(before) << marker.toStdString();
        EXPECT_TRUE(before->isEmpty()) << wordsAndFirstFields(*before).join(", ").toStdString();
    };
    now = now.addSecs(120);
    server->tmrCleanClients_Timer();
    {
        SCOPED_TRACE("exactly 120 s is not yet too long");
        nothingSentBefore(*client, "after 120 s");
    }
    client->sendMessage("ping");
    ASSERT_TRUE(settle([this] { return server->clients().NewEnum().value(0)->dtLastPing == now; }));
    now = now.addSecs(1);
    server->tmrCleanClients_Timer();
    const auto timeout = quiet->next();
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->word(), QStringLiteral("timeout"));
    EXPECT_TRUE(quiet->waitClosed());
    EXPECT_TRUE(client->connected());

    // The ping was a second before the other client's time-out.
    now = now.addSecs(119);
    server->tmrCleanClients_Timer();
    nothingSentBefore(*client, "120 s after the ping");
    now = now.addSecs(1);
    server->tmrCleanClients_Timer();
    const auto second = client->next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->word(), QStringLiteral("timeout"));
    EXPECT_TRUE(client->waitClosed());
    EXPECT_EQ(server->clients().Count(), 0);
    EXPECT_EQ(server->grdClients()->rowCount(), 0);
    EXPECT_TRUE(logHas(site.log, "Client desk1 timed out, disconnecting"));
}

TEST_F(CallServerTest, TrayTipIsRefreshedEveryTwelfthTickUnlessHidden)
{
    for (int i = 0; i < 24; ++i)
        server->tmrCleanClients_Timer();
    EXPECT_EQ(site.trayRefreshes, 2);
    basCalindo::SaveRegSetting(QString(), "HideTrayIcon", "1");
    for (int i = 0; i < 12; ++i)
        server->tmrCleanClients_Timer();
    EXPECT_EQ(site.trayRefreshes, 2);
}

TEST_F(CallServerTest, ThreeHundredClientsGetOneAnswerEach)
{
    // In waves smaller than the number of connections that may wait for their login at once.
    constexpr int kClients = 300;
    constexpr int kWave = 30;
    std::vector<std::unique_ptr<TestClient>> clients;
    int accepted = 0;
    int refused = 0;
    for (int first = 0; first < kClients; first += kWave) {
        for (int i = first; i < std::min(first + kWave, kClients); ++i) {
            clients.push_back(std::make_unique<TestClient>(server->serverPort()));
            clients.back()->sendMessage("listen", listenFields(QStringLiteral("pc%1").arg(i)));
        }
        for (int i = first; i < std::min(first + kWave, kClients); ++i) {
            const auto greeting = clients[i]->next();
            ASSERT_TRUE(greeting);
            EXPECT_EQ(greeting->word(), QStringLiteral("connect"));
            const auto answer = clients[i]->next();
            ASSERT_TRUE(answer);
            if (answer->word() == QLatin1String("accepted"))
                ++accepted;
            else if (answer->word() == QLatin1String("maxreached"))
                ++refused;
        }
    }
    EXPECT_EQ(accepted, 256);
    EXPECT_EQ(refused, 44);
    EXPECT_EQ(server->loggedInCount(), 256);
    for (auto& client : clients)
        EXPECT_TRUE(client->pending().isEmpty());
}

TEST_F(CallServerTest, MessageInSingleBytesIsHandledOnce)
{
    auto client = connectClient();
    CConnection* entry = server->clients().NewEnum().value(0);
    ASSERT_TRUE(entry);
    const QByteArray bytes = ProtocolMessage("listen", listenFields("desk1")).encode();
    // Each byte is taken in on its own before the next is sent; the last one ends the message.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        client->send(bytes.mid(i, 1));
        ASSERT_TRUE(settle([&] { return entry->reader().pending() == i + 1; })) << "byte " << i;
    }
    client->send(bytes.right(1));
    const auto answer = client->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));
    // Answers come in order: a login handled twice would answer again before the request sent after it.
    client->sendMessage("getoutgoingdevices");
    const auto before = client->messagesBefore("outgoingdevices");
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->isEmpty()) << wordsAndFirstFields(*before).join('\n').toStdString();
    EXPECT_TRUE(client->pending().isEmpty());
    EXPECT_EQ(server->loggedInCount(), 1);
}

TEST_F(CallServerTest, RequestsAreServedOnlyAfterLogin)
{
    site.inProgress = {12};
    site.lines = {{"Line A", 8}};
    auto client = connectClient();
    client->send(ProtocolMessage("rejectcall", {"12"}).encode() + ProtocolMessage("getoutgoingdevices", {}).encode() +
                 ProtocolMessage("startcall", {"500", "0301"}).encode() + ProtocolMessage("ping", {}).encode());
    // One arrival: once the first is logged (before the login, the only one logged), all were handled.
    ASSERT_TRUE(settle([this] { return logHas(site.log, "request ignored: rejectcall"); }));
    EXPECT_TRUE(site.tapi.isEmpty());
    EXPECT_TRUE(site.rejects.isEmpty());
    EXPECT_TRUE(client->pending().isEmpty());

    client->sendMessage("listen", listenFields("desk1"));
    EXPECT_EQ(client->next()->word(), QStringLiteral("accepted"));
    client->send(ProtocolMessage("rejectcall", {"12"}).encode() +
                 ProtocolMessage("startcall", {"500", "0301"}).encode());
    ASSERT_TRUE(settle([this] { return site.tapi.size() == 1; }));
    EXPECT_EQ(site.tapi, QStringList({"StartCall 0301"}));
    EXPECT_EQ(site.rejects, QList<std::optional<qint32>>({12}));
}

// A client's Reject names the call it was sent; the window rejects that call (the one in progress when the client
// names none). A call it cannot reject, and one somebody answered meanwhile, which goes on, are said in the log.
TEST_F(CallServerTest, AClientsRejectNamesItsCall)
{
    struct Case
    {
        const char* name;
        QStringList fields;
        std::optional<qint32> asked;
        const char* logged; // null when nothing is said
    };
    const char* const notHere = "desk1 asked to reject call %1, which is not in progress here or cannot be rejected";
    const Case cases[] = {
        {"the call in progress", {"42"}, 42, nullptr},
        {"no identifier: the current call", {}, std::nullopt, nullptr},
        {"a call not in progress", {"43"}, 43, notHere},
        {"no number: no call", {"4x"}, 0, notHere},
        {"a call answered meanwhile",
         {"44"},
         44,
         "desk1 asked to reject call %1, but somebody has answered it meanwhile: it was not rejected and goes on"},
    };
    site.inProgress = {44, 42};
    site.answered = {44};
    auto client = loggedInClient("desk1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.rejects.clear();
        site.log.clear();
        client->sendMessage("rejectcall", c.fields);
        client->sendMessage("nonsense");
        ASSERT_TRUE(settle([this] { return logHas(site.log, "unknown command: nonsense"); }));
        EXPECT_EQ(site.rejects, QList<std::optional<qint32>>({c.asked}));
        const QStringList said = site.log.filter("desk1 asked to reject call");
        if (c.logged)
            EXPECT_EQ(said, QStringList{QString::fromLatin1(c.logged).arg(c.fields.value(0))});
        else
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    }
}

// A client's unknown word reaches the log as its fields do: cleaned, and cut to what a log line can hold.
TEST_F(CallServerTest, AnUnknownWordIsLoggedCleanedAndCut)
{
    auto client = loggedInClient("desk1");
    site.log.clear();
    client->sendMessage(QString::fromUtf16(u"bad\x1b[2J\u202e\u009b\u200f") + QString(100 * 1024, 'w'));
    ASSERT_TRUE(settle([this] { return logHas(site.log, "unknown command: badwww"); }))
        << site.log.join('\n').left(300).toStdString();
    for (const QString& line : site.log) {
        EXPECT_LT(line.size(), 2048) << line.left(80).toStdString();
        for (const QChar c : {QChar(0x1b), QChar(0x202e), QChar(0x9b), QChar(0x200f)})
            EXPECT_FALSE(line.contains(c)) << line.left(80).toStdString();
    }
}

TEST_F(CallServerTest, OutgoingDevicesOfLinesAndPlugins)
{
    site.lines = {{"Line A", 8}, {"No dial", 0}, {"IPCONF line", 8}, {"ipconf small", 8 | 4}, {"H323 gate", 8}};
    auto plugin = std::make_unique<FakeConnection>();
    qint32 id = 1;
    QString first = "SIP 1";
    QString second = "SIP 2";
    plugin->devices.Add(id, first);
    plugin->devices.Add(id, second);
    site.plugins.Add("Test.Connection", std::move(plugin));
    auto client = loggedInClient("desk1");
    client->sendMessage("getoutgoingdevices");
    const auto answer = client->next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("outgoingdevices"));
    const QList<OutgoingDeviceEntry> entries = OutgoingDeviceEntry::parseList(answer->field(1));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].id, 500);
    EXPECT_EQ(entries[0].name, QStringLiteral("Line A (Calindo Server)"));
    EXPECT_EQ(entries[1].id, 503);
    EXPECT_EQ(entries[2].id, 1);
    EXPECT_EQ(entries[3].id, 1);
    EXPECT_EQ(entries[3].name, QStringLiteral("SIP 2 (Calindo Server)"));
}

TEST_F(CallServerTest, SecondConnectionFromTheSameAddressTakesNothingOver)
{
    auto first = loggedInClient("desk1", "111");
    auto second = connectClient();
    ASSERT_EQ(server->clients().Count(), 2);
    second->sendMessage("listen", listenFields("intruder", "", "wrong"));
    EXPECT_EQ(second->next()->word(), QStringLiteral("wrongpass"));
    EXPECT_TRUE(second->waitClosed());
    ASSERT_EQ(server->clients().Count(), 1);
    const CConnection* entry = server->clients().NewEnum().value(0);
    EXPECT_EQ(entry->HostName, QStringLiteral("desk1"));
    EXPECT_TRUE(entry->Verified);
    EXPECT_EQ(server->loggedInCount(), 1);

    // A client that logs in again keeps a single row.
    first->sendMessage("listen", listenFields("desk1"));
    EXPECT_EQ(first->next()->word(), QStringLiteral("accepted"));
    EXPECT_EQ(server->loggedInCount(), 1);
}

TEST_F(CallServerTest, PeerErrorsAreLoggedAndTheRestOfTheArrivalDropped)
{
    site.rows = {callRow(1, "111")};
    struct Case
    {
        const char* name;
        QString lastCall;
        bool databaseFails;
    };
    for (const Case& c : {Case{"letters in the date", "2024x307090500", false}, Case{"too short", "2024030709", false},
                          Case{"no such day", "20240230090500", false}, Case{"database", "20240307090500", true}}) {
        SCOPED_TRACE(c.name);
        site.log.clear();
        site.databaseFails = c.databaseFails;
        // Each a minute after the last, so each is logged in full.
        now = now.addSecs(CallServer::kQuietPeerSeconds);
        auto client = connectClient();
        client->send(ProtocolMessage("listen", listenFields("desk1", c.lastCall)).encode() +
                     ProtocolMessage("startcall", {"1", "999"}).encode());
        ASSERT_TRUE(settle([this] { return logHas(site.log, "Error ocured: "); }));
        if (c.databaseFails) {
            // No accepted, nor later, when the database is back and something else is sent to the client:
            // what the server sends arrives in order, so each message sent last shows nothing came before it.
            site.databaseFails = false;
            CConnection* entry = server->clients().NewEnum().value(0);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->replay, nullptr);
            for (const QString& marker : {QStringLiteral("1"), QStringLiteral("2")}) {
                entry->SendData("answered", {marker});
                const auto before = client->messagesBefore("answered");
                ASSERT_TRUE(before) << "answered " << marker.toStdString();
                EXPECT_TRUE(before->isEmpty()) << wordsAndFirstFields(*before).join('\n').toStdString();
            }
            EXPECT_TRUE(client->pending().isEmpty());
        } else {
            // A date that cannot be read is refused like a client of another protocol: answered, closed
            // and never counted among the logged-in clients.
            const auto answer = client->next();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->word(), QStringLiteral("wrongprotocol"));
            EXPECT_TRUE(client->waitClosed());
            EXPECT_EQ(server->loggedInCount(), 0);
            EXPECT_TRUE(site.queries.isEmpty());
        }
        EXPECT_FALSE(site.tapi.contains("StartCall 999"));
    }
}

// Idle connections that never log in cannot take the server's place: at most 64 wait at once (the oldest
// go for new ones), so a real client still gets in after a flood of them.
TEST_F(CallServerTest, ConnectionsWaitingForTheirLoginAreCappedOldestFirst)
{
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < CallServer::kMaxWaitingForLogin + 6; ++i) {
        idle.push_back(std::make_unique<TestClient>(server->serverPort()));
        const auto greeting = idle.back()->next();
        ASSERT_TRUE(greeting);
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(idle[i]->waitClosed()) << i;
    for (size_t i = 6; i < idle.size(); ++i)
        EXPECT_TRUE(idle[i]->connected()) << i;
    EXPECT_EQ(server->clients().Count(), CallServer::kMaxWaitingForLogin);
    // What the cap closes is logged: one line at once, the count at the next clean-up.
    const auto count = [this](const QString& text) {
        return std::count_if(site.log.begin(), site.log.end(), [&](const QString& l) { return l.contains(text); });
    };
    EXPECT_EQ(count("More than 256 connections are waiting for their login; the oldest are closed"), 1);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(count("6 connections that had not logged in were closed to make room for new ones"), 1);

    // A logged-in client is never among those dropped. (The new ones come from another address: those of the desk's
    // are a crowd of their own now.)
    auto desk = loggedInClient("desk1");
    for (int i = 0; i < 10; ++i)
        idle.push_back(std::make_unique<TestClient>(server->serverPort(), QHostAddress("127.0.0.2")));
    ASSERT_TRUE(settle([this] { return server->clients().Count() == CallServer::kMaxWaitingForLogin + 1; }));
    EXPECT_TRUE(desk->connected());
    EXPECT_EQ(server->loggedInCount(), 1);
}

TEST_F(CallServerTest, ThousandIdleConnectionsLeaveRoomForARealLogin)
{
    raiseOpenFilesLimit();
    std::vector<std::unique_ptr<TestClient>> idle;
    for (int i = 0; i < 1100; ++i)
        idle.push_back(std::make_unique<TestClient>(server->serverPort()));
    // Every idle connection has reached the server (some only after the system's resend, when the listen
    // queue was full) and all but the newest 64 are gone again.
    ASSERT_TRUE(settle([&] {
        return std::count_if(idle.begin(), idle.end(), [](const auto& c) { return !c->connected(); }) ==
                   1100 - CallServer::kMaxWaitingForLogin &&
               server->clients().Count() == CallServer::kMaxWaitingForLogin;
    }));
    site.log.clear();
    auto desk = loggedInClient("desk1");
    EXPECT_TRUE(desk->connected());
    EXPECT_EQ(server->loggedInCount(), 1) << site.log.join("\n").toStdString();
}

// A crowd of idle peers pushed out of the places for connections waiting for their login leaves a few lines in the
// log, not one each; and a PC whose address logged in lately is never pushed out by them: its connection waits for
// its login however many others come, and is let in.
TEST_F(CallServerTest, AnIdleCrowdIsLoggedInAFewLinesAndNeverClosesAKnownPC)
{
    basFuncs::logFlags().log = true;
    const auto resetLog = qScopeGuard([] { basFuncs::logFlags().log = false; });
    const QHostAddress deskAddress("127.0.0.3");
    const QHostAddress crowdAddress("127.0.0.2");
    {
        TestClient before(server->serverPort(), deskAddress);
        ASSERT_TRUE(before.next());
        before.sendMessage("listen", listenFields("desk"));
        const auto answer = before.next();
        ASSERT_TRUE(answer && answer->word() == QStringLiteral("accepted"));
    }
    ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
    // The desk connects again and is slow to send its login.
    TestClient desk(server->serverPort(), deskAddress);
    ASSERT_TRUE(desk.next());

    site.log.clear();
    constexpr int kCrowd = CallServer::kMaxWaitingForLogin + 200;
    std::vector<std::unique_ptr<TestClient>> crowd;
    for (int i = 0; i < kCrowd; ++i)
        crowd.push_back(std::make_unique<TestClient>(server->serverPort(), crowdAddress));
    ASSERT_TRUE(settle([&] {
        return std::count_if(crowd.begin(), crowd.end(), [](const auto& c) { return !c->connected(); }) ==
               kCrowd - CallServer::kMaxWaitingForLogin;
    }));
    EXPECT_TRUE(desk.connected());
    desk.sendMessage("listen", listenFields("desk"));
    const auto answer = desk.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->word(), QStringLiteral("accepted"));

    server->tmrCleanClients_Timer();
    EXPECT_LE(site.log.size(), 12) << site.log.join("\n").toStdString();
    for (const QString& line : site.log)
        EXPECT_FALSE(line.startsWith(QStringLiteral("socket-error"))) << line.toStdString();
    EXPECT_TRUE(logHas(site.log, "200 connections that had not logged in were closed to make room for new ones"));
}

TEST_F(CallServerTest, ConnectionThatDoesNotLogInInTimeIsTimedOut)
{
    // The time runs on a clock the test moves: the desk logs in within it however busy the machine.
    qint64 steadyNow = 0;
    server->setSteadyClock([&steadyNow] { return steadyNow; });
    server->setLoginTimeLimit(50);
    // The server looks at the times to log in at `atMs`; then the peer hears what it was told. Still open: a probe
    // the server sends last to every connection it holds is the first it hears. Timed out: "timeout", and closed.
    const auto stillOpenAt = [&](qint64 atMs, TestClient& peer) {
        steadyNow = atMs;
        server->loginTimesUp();
        for (CConnection* connection : server->clients().NewEnum())
            connection->SendData(QStringLiteral("probe"));
        const auto before = peer.messagesBefore(QStringLiteral("probe"));
        return before && before->isEmpty() && peer.connected();
    };
    const auto timedOutAt = [&](qint64 atMs, TestClient& peer) {
        steadyNow = atMs;
        server->loginTimesUp();
        const auto word = peer.next();
        return word && word->word() == QStringLiteral("timeout") && peer.waitClosed();
    };
    auto silent = connectClient();
    auto desk = loggedInClient("desk1");
    EXPECT_TRUE(stillOpenAt(49, *silent));
    EXPECT_TRUE(timedOutAt(50, *silent));
    // The limit is for the login only: a logged-in client stays past it. A connection made after the login is
    // timed out after the logged-in client's own time has run out, on its own time.
    auto later = connectClient();
    EXPECT_TRUE(stillOpenAt(99, *later));
    EXPECT_TRUE(timedOutAt(100, *later));
    EXPECT_TRUE(desk->connected());
    EXPECT_EQ(server->clients().Count(), 1);
}

TEST_F(CallServerTest, EachConnectionHasItsOwnTimeToLogIn)
{
    // A later connection with a shorter time is timed out first; the earlier one waits for its own time.
    server->setLoginTimeLimit(60000);
    auto patient = connectClient();
    server->setLoginTimeLimit(50);
    auto hasty = connectClient();
    const auto word = hasty->next();
    ASSERT_TRUE(word);
    EXPECT_EQ(word->word(), QStringLiteral("timeout"));
    EXPECT_TRUE(hasty->waitClosed());
    EXPECT_TRUE(patient->connected());
    EXPECT_EQ(server->clients().Count(), 1);
    // It still logs in.
    patient->sendMessage(QStringLiteral("listen"), listenFields(QStringLiteral("desk1")));
    const auto accepted = patient->next();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->word(), QStringLiteral("accepted"));
}

// Before its login a peer gets one log line for what it sends, however much it sends; after the login
// everything is logged as before.
TEST_F(CallServerTest, WhatAPeerSendsBeforeItsLoginIsLoggedOnce)
{
    basFuncs::logFlags().log = true;
    auto client = connectClient();
    QByteArray flood;
    for (int i = 0; i < 200; ++i)
        flood += ProtocolMessage(QStringLiteral("noise%1").arg(i), {}).encode() +
                 ProtocolMessage("getoutgoingdevices", {}).encode();
    client->send(flood + ProtocolMessage("listen", listenFields("desk1")).encode());
    ASSERT_EQ(client->next()->word(), QStringLiteral("accepted"));
    const auto count = [this](const QString& text) {
        return std::count_if(site.log.begin(), site.log.end(), [&](const QString& l) { return l.contains(text); });
    };
    EXPECT_EQ(count("sent an unknown command"), 1);
    EXPECT_EQ(count("request ignored"), 0);
    EXPECT_EQ(count("Data from "), 2) << "the first message and the login";

    client->send(ProtocolMessage("noise", {}).encode() + ProtocolMessage("noise", {}).encode());
    ASSERT_TRUE(settle([&] { return count("sent an unknown command") == 3; }));
    basFuncs::logFlags().log = false;
}

// A peer that connects again and again without logging in (guessing the password, or connecting and going
// idle) is logged in full once per address and minute; the others of the minute are counted in one line.
TEST_F(CallServerTest, PeersThatNeverLogInAreLoggedOncePerAddressAndMinute)
{
    basFuncs::logFlags().log = true;
    const auto count = [this](const QString& text) {
        return std::count_if(site.log.begin(), site.log.end(), [&](const QString& l) { return l.contains(text); });
    };
    // Only the idle ones are timed out: a guess has all the time it needs to send its password, however busy
    // the machine.
    const auto guess = [this] {
        server->setLoginTimeLimit(60000);
        auto client = connectClient();
        client->sendMessage("listen", listenFields("guess", "", "wrong"));
        const auto answer = client->next();
        EXPECT_TRUE(answer && answer->word() == QStringLiteral("wrongpass"));
        EXPECT_TRUE(client->waitClosed());
    };
    const auto idle = [this] {
        server->setLoginTimeLimit(20);
        auto client = connectClient();
        const auto answer = client->next();
        EXPECT_TRUE(answer && answer->word() == QStringLiteral("timeout"));
        EXPECT_TRUE(client->waitClosed());
    };
    for (int i = 0; i < 20; ++i) {
        guess();
        idle();
    }
    ASSERT_TRUE(settle([&] { return server->clients().Count() == 0; }));
    EXPECT_EQ(count("Connection request"), 1);
    EXPECT_EQ(count("Wrong password from: guess"), 1);
    EXPECT_EQ(count("Data from "), 1);
    EXPECT_EQ(count("Sending "), 2) << "connect and wrongpass of the first";
    EXPECT_EQ(count("timed out"), 0);
    EXPECT_EQ(count("Client disconnected"), 1);
    EXPECT_EQ(count("did not log in"), 0) << "the minute is not over";

    // A client from the same address that logs in is served and logged as ever.
    server->setLoginTimeLimit(60000);
    auto desk = loggedInClient("desk1");
    EXPECT_TRUE(logHas(site.log, "Client connected: desk1 (127.0.0.1)"));

    now = now.addSecs(CallServer::kQuietPeerSeconds);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(count("did not log in"), 1);
    EXPECT_TRUE(logHas(site.log, "39 more connections from 127.0.0.1 did not log in within a minute"));

    // The next minute begins with a connection logged in full.
    guess();
    EXPECT_EQ(count("Wrong password from: guess"), 2);
    server->tmrCleanClients_Timer();
    EXPECT_EQ(count("did not log in"), 1);

    // A quiet connection that outlasts its minute is counted in the next one, which still ends.
    server->setLoginTimeLimit(60000);
    auto lingering = connectClient();
    now = now.addSecs(CallServer::kQuietPeerSeconds);
    server->tmrCleanClients_Timer();
    lingering->socket().disconnectFromHost();
    ASSERT_TRUE(settle([this] { return server->clients().Count() == 1; }));
    now = now.addSecs(CallServer::kQuietPeerSeconds);
    server->tmrCleanClients_Timer();
    EXPECT_TRUE(logHas(site.log, "1 more connections from 127.0.0.1 did not log in within a minute"));
    guess();
    EXPECT_EQ(count("Wrong password from: guess"), 3);
    basFuncs::logFlags().log = false;
}

TEST_F(CallServerTest, ClientThatClosesLeavesListAndGrid)
{
    auto client = loggedInClient("desk1");
    client->socket().disconnectFromHost();
    ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
    EXPECT_EQ(server->loggedInCount(), 0);
    EXPECT_TRUE(logHas(site.log, "Client disconnected: desk1 (127.0.0.1)"));
    // The server still takes new clients.
    auto next = loggedInClient("desk2");
    EXPECT_EQ(server->loggedInCount(), 1);
}

TEST_F(CallServerTest, WindowGridDestroyedFirstIsNotTouched)
{
    // A window closed without its unload takes its client grid with it while clients are still on.
    auto windowGrid = std::make_unique<QTableWidget>(0, 3);
    server = std::make_unique<CallServer>(site, windowGrid.get());
    server->setClock([this] { return now; });
    server->startListening(0);
    ASSERT_TRUE(server->isListening());
    auto client = loggedInClient("desk1");
    ASSERT_EQ(windowGrid->rowCount(), 1);

    windowGrid.reset();
    client->socket().disconnectFromHost();
    ASSERT_TRUE(settle([this] { return server->clients().Count() == 0; }));
    EXPECT_EQ(server->loggedInCount(), 0);
    auto next = loggedInClient("desk2");
    EXPECT_EQ(server->loggedInCount(), 1);
}

TEST_F(CallServerTest, DataIsNotReadWhileTheServerBoxIsOff)
{
    site.enabled = false;
    auto client = connectClient();
    const QByteArray login = ProtocolMessage("listen", listenFields("desk1")).encode();
    client->send(login);
    // The server's socket was told of the data (it tells as it takes it in) and left all of it there.
    CConnection* entry = server->clients().NewEnum().value(0);
    ASSERT_TRUE(entry);
    ASSERT_TRUE(settle([&] { return entry->wsConnection()->bytesAvailable() >= login.size(); }));
    EXPECT_EQ(entry->wsConnection()->bytesAvailable(), login.size());
    EXPECT_TRUE(client->pending().isEmpty());
    EXPECT_EQ(server->loggedInCount(), 0);
}

// The stop of the server, and the program's exit, say goodbye to each logged-in client in the log; the connections
// that never logged in are nobody to say goodbye to: one line, in the user's language, counts them all, however many
// there are.
TEST_F(CallServerTest, StopAndExitLogGoodbyeForEachClientAndOneCountOfTheOthers)
{
    struct Way
    {
        const char* goodbye;
        void (CallServer::*close)();
        bool stops; // the stop of the monitor, which also forgets every client; the exit leaves that to the end
    };
    const Way ways[] = {
        {"Disconnected ", &CallServer::stopServer, true},
        {"Disconnected: ", &CallServer::closeServerSockets, false},
    };
    struct Strangers
    {
        int count;
        const char* line;
    };
    const Strangers crowds[] = {
        {1, "1 connection that had not logged in was closed"},
        {3, "%s connections that had not logged in were closed"},
    };
    for (const Way& way : ways) {
        for (const Strangers& crowd : crowds) {
            SCOPED_TRACE(std::string(way.goodbye) + std::to_string(crowd.count));
            server = std::make_unique<CallServer>(site);
            server->setClock([this] { return now; });
            server->startListening(0);
            auto a = loggedInClient("desk1");
            auto b = loggedInClient("desk2");
            std::vector<std::unique_ptr<TestClient>> strangers;
            for (int i = 0; i < crowd.count; ++i)
                strangers.push_back(connectClient());
            site.log.clear();
            site.translated.clear();
            (server.get()->*way.close)();
            EXPECT_FALSE(server->isListening());
            const QString goodbye = QString::fromLatin1(way.goodbye);
            const auto lines = [this](const QString& text) { return site.log.filter(text).join('\n').toStdString(); };
            EXPECT_EQ(lines(goodbye), (goodbye + "desk1\n" + goodbye + "desk2").toStdString());
            const QString count = QString::fromLatin1(crowd.line);
            EXPECT_EQ(lines("had not logged in"),
                      QString(count).replace("%s", QString::number(crowd.count)).toStdString());
            EXPECT_TRUE(site.translated.contains(count)) << "the count is logged in the user's language";
            if (way.stops) {
                EXPECT_EQ(server->clients().Count(), 0);
                EXPECT_EQ(server->loggedInCount(), 0);
                EXPECT_TRUE(logHas(site.log, "Stopped server "));
            }
            EXPECT_TRUE(a->waitClosed());
            EXPECT_TRUE(b->waitClosed());
            for (const auto& stranger : strangers)
                EXPECT_TRUE(stranger->waitClosed());
        }
    }
}

// A port that another program holds is refused with the error the box shows, and the log says the same.
TEST_F(CallServerTest, APortThatCannotBeOpenedIsLoggedAsTheBoxShowsIt)
{
    CallServer second(site);
    try {
        second.startListening(server->serverPort());
        FAIL() << "the port is taken";
    } catch (const ErrInfo& err) {
        EXPECT_EQ(err.number, 0) << "no number of another system goes with the socket's words";
        EXPECT_TRUE(logHas(
            site.log,
            QStringLiteral("Server could not listen on port %1: %2").arg(server->serverPort()).arg(err.description)))
            << site.log.join("\n").toStdString();
        EXPECT_FALSE(site.log.join("\n").contains(QLatin1Char('#'))) << site.log.join("\n").toStdString();
    }
    EXPECT_FALSE(second.isListening());
}

// Logins of nearly a login's greatest size from many peers at once: more than one turn of the event loop reads
// from peers that have not logged in, and what waits for the next turn is read then, every one of them.
TEST_F(CallServerTest, PeersSendingAtOnceAreAllReadOverSeveralTurns)
{
    constexpr int kPeers = 2 * int(CallServer::kPeerBytesPerTurn / CConnection::kLoginMessageBytes);
    const QString longHost(CConnection::kLoginMessageBytes - 200, QLatin1Char('h'));
    std::vector<std::unique_ptr<TestClient>> peers;
    for (int i = 0; i < kPeers; ++i)
        peers.push_back(std::make_unique<TestClient>(server->serverPort()));
    for (auto& peer : peers)
        ASSERT_TRUE(peer->next());
    for (auto& peer : peers)
        peer->sendMessage("listen", listenFields(longHost));
    for (size_t i = 0; i < peers.size(); ++i) {
        const auto answer = peers[i]->next();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->word(), QStringLiteral("accepted")) << i;
    }
    EXPECT_EQ(server->loggedInCount(), kPeers);
}

TEST(CallServerPortTest, OnlyPortsOneTo65535)
{
    const QList<QPair<QString, int>> cases = {{"5773", 5773}, {" 80abc", 80}, {"65535", 65535}, {"1", 1},
                                              {"", -1},       {"0", -1},      {"65536", -1},    {"99999999999", -1},
                                              {"abc", -1},    {"-5", -1}};
    for (const auto& [text, port] : cases) {
        const auto result = CallServer::portFromText(text);
        EXPECT_EQ(result ? int(*result) : -1, port) << text.toStdString();
    }
}

TEST(SelfLinkGuardTest, EveryNameOfThisMachineIsRefused)
{
    selflink::Machine machine;
    machine.hostName = QStringLiteral("Desk-01");
    machine.localAddresses = {QHostAddress("192.168.1.20"), QHostAddress("fe80::1"), QHostAddress::LocalHost};
    machine.resolve = [](const QString& name) {
        if (name == QLatin1String("desk-alias"))
            return QList<QHostAddress>{QHostAddress("192.168.1.20")};
        if (name == QLatin1String("other"))
            return QList<QHostAddress>{QHostAddress("192.168.1.30")};
        return QList<QHostAddress>{};
    };
    const QList<QPair<QString, bool>> cases = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.0.0.2", true},
        {"::1", true},
        {"desk-01", true},
        {"DESK-01", true},
        {"192.168.1.20", true},
        {"::ffff:192.168.1.20", true},
        {"desk-alias", true},
        {"0.0.0.0", true},
        {"other", false},
        {"192.168.1.30", false},
        {"", false},
        {"unknown.example", false},
    };
    for (const auto& [server, refused] : cases)
        EXPECT_EQ(selflink::pointsToThisMachine(server, machine), refused) << server.toStdString();
}

} // namespace
