// The server's messages as the linked plug-in handles them, against a scripted server.
#include "ServerLinkTestSupport.h"
#include "common/FileSystem.h"
#include "common/Settings.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/db/Connection.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/MissedCallRecord.h"
#include "plugins/serverlink/ServerMessageDecoder.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <sys/ioctl.h>

namespace {

const QChar kEnd(0xFF);

QString record(const QStringList& fields)
{
    return fields.join(QLatin1Char('|')) + kEnd;
}

QStringList missedCall(const QString& incoming, const QString& caller = "0301111", const QString& called = "555")
{
    return {"20101124103703", "20101124103833", "Line 1", caller, "Ann", "{A}", called, "Office", "{B}", incoming, "1",
            "extra A",        "extra B"};
}

class ServerMessagesTest : public ServerLinkTest
{
protected:
    void SetUp() override
    {
        ServerLinkTest::SetUp();
        ASSERT_TRUE(connectWith("accepted", {""}));
        ASSERT_TRUE(link->IsConnected());
    }

    // Sends the bytes and waits until the host saw `events` events in all.
    bool sendAndWait(const QByteArray& bytes, int events)
    {
        server.send(bytes);
        return ScriptedServer::settle([&] { return recorder->events.size() >= events; });
    }
    // Bytes for the link that neither it nor its socket has read yet.
    static qint64 unreadAtTheLink()
    {
        const frmMessageWindow* window = frmMessageWindow::loaded();
        if (!window || !window->wsConnection)
            return 0;
        int queued = 0;
        if (::ioctl(static_cast<int>(window->wsConnection->socketDescriptor()), FIONREAD, &queued) != 0)
            queued = 0;
        return window->wsConnection->bytesAvailable() + queued;
    }
    int base() const { return static_cast<int>(recorder->events.size()); }
    QByteArray msg(const QString& word, const QStringList& fields = {})
    {
        return ProtocolMessage(word, fields).encode();
    }
    // Waits until everything sent before has been handled: messages are handled in order, so once a call state sent
    // last has reached the host, so has all before it. The marker's event is taken out again. (An unknown word would
    // not do: a flood of them is summed up, not logged one by one.)
    bool flush()
    {
        const QString marker = QStringLiteral("answered 2147480000");
        server.sendMessage("answered", {"2147480000"});
        const bool handled = ScriptedServer::settle([&] { return recorder->events.contains(marker); });
        recorder->events.removeAll(marker);
        return handled;
    }
};

TEST_F(ServerMessagesTest, MessagesAreHandledOnceAndInOrderHoweverTheyArrive)
{
    const int start = base();
    ASSERT_TRUE(sendAndWait(msg("answered", {"1"}) + msg("disconnect", {"1"}), start + 2));
    const QByteArray cut = msg("answered", {"2"}) + msg("disconnect", {"2"});
    // Each byte reaches the link on its own before the next is sent.
    for (char byte : cut)
        ASSERT_TRUE(sendAndWaitForArrival(QByteArray(1, byte)));
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.size() >= start + 4; }));
    // A message handled twice would be so by the time one sent after them all is.
    ASSERT_TRUE(flush());
    EXPECT_EQ(recorder->events.mid(start), QStringList({"answered 1", "disconnect 1", "answered 2", "disconnect 2"}));
}

TEST_F(ServerMessagesTest, AMessageArrivingWhileTheHostHandlesACallIsNotLost)
{
    // The host's call handling lets events run; the next message arrives meanwhile.
    bool once = true;
    QObject::connect(&events, &ConnectionEvents::evtIncomingCall, &host, [&] {
        if (!once)
            return;
        once = false;
        const QByteArray next = msg("answered", {"21"});
        server.send(next);
        // It arrives while the handling runs: the socket (which tells of nothing during its own signal) or the
        // system holds it for the link, or the link has taken it in.
        EXPECT_TRUE(
            ScriptedServer::settle([&] { return unreadAtTheLink() >= next.size() || link->waitingMessages() > 0; }));
    });
    const int start = base();
    server.sendMessage("incomingcall", {"21", "0301234", "555", "Office", "Ann", "1", ""});
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.size() >= start + 2; }));
    EXPECT_EQ(recorder->events.mid(start), QStringList({"incoming 21 0301234 Ann [] 555 Office", "answered 21"}));
}

TEST_F(ServerMessagesTest, LoginSendsFiveFieldsAndLogsThePasswordMasked)
{
    const QList<ProtocolMessage> listens = [&] {
        QList<ProtocolMessage> out;
        for (const ProtocolMessage& m : server.received)
            if (m.word() == "listen")
                out << m;
        return out;
    }();
    ASSERT_EQ(listens.size(), 1);
    const ProtocolMessage& listen = listens.first();
    EXPECT_EQ(listen.fieldCount(), 5);
    EXPECT_EQ(listen.field(2), "pw");
    EXPECT_FALSE(listen.field(3).isEmpty());
    EXPECT_EQ(listen.field(4).size(), 14);
    EXPECT_EQ(listen.field(5), "1.0.0");
    // The login happened in SetUp; log it again to see the line.
    host.txtAcceptedNumber->setText("555;556");
    basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "LastCall", "20240102030405");
    server.received.clear();
    server.sendMessage("connect");
    ASSERT_TRUE(server.waitForMessage("listen"));
    const ProtocolMessage again = server.received.last();
    EXPECT_EQ(again.field(1), "555;556");
    EXPECT_EQ(again.field(4), "20240102030405");
    QString line;
    for (const QString& l : host.logged)
        if (l.startsWith("Sending: listen"))
            line = l;
    EXPECT_TRUE(line.startsWith("Sending: listen\r\n555;556\r\n*****\r\n")) << line.toStdString();
    EXPECT_FALSE(line.contains("pw")) << line.toStdString();
}

TEST_F(ServerMessagesTest, AcceptedWithoutAnEndedRecordReplaysNothing)
{
    struct Case
    {
        const char* name;
        QString list;
    };
    const Case cases[] = {
        {"empty list", ""},
        {"record without its end", missedCall("1").join('|')},
    };
    host.cbReverseLookup->setValue(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.logged.clear();
        server.sendMessage("accepted", {c.list});
        ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
        EXPECT_EQ(rowCount(), 0);
        EXPECT_TRUE(host.handled.isEmpty());
        EXPECT_EQ(host.cbReverseLookup->Value(), 1);
    }
}

TEST_F(ServerMessagesTest, ReplayedCallsBecomeRowsAndReachTheHostWithReverseLookupOff)
{
    host.cbReverseLookup->setValue(1);
    const QString list = record(missedCall("1", "0301111", "555")) + record(missedCall("0", "556", "0302222"));
    server.sendMessage("accepted", {list});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.handled.size() == 2; }));
    EXPECT_EQ(host.handled, QStringList({"in 0301111 1", "out 0302222 2"}));
    EXPECT_EQ(host.lookupDuring, QList<int>({0, 0}));
    EXPECT_EQ(host.cbReverseLookup->Value(), 1);
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0]["CallerID"].toString(), "0301111");
    EXPECT_EQ(stored[0]["Incoming"].toInt(), 1);
    EXPECT_EQ(stored[0]["Answered"].toInt(), 1);
    EXPECT_EQ(stored[0]["New"].toInt(), 1);
    EXPECT_EQ(stored[0]["CallDate"].toString(), "2010-11-24T10:37:03");
    EXPECT_EQ(stored[0]["CallEnd"].toString(), "2010-11-24T10:38:33");
    EXPECT_NEAR(stored[0]["CallDuration"].toDouble(), 90.0 / 86400.0, 1e-9);
    EXPECT_EQ(stored[0]["CallerExtra"].toString(), "extra A");
    EXPECT_EQ(stored[1]["Incoming"].toInt(), 0);
    EXPECT_TRUE(host.hasLogged("[1] Received old call: on"));
}

TEST_F(ServerMessagesTest, ABoxTickedDuringTheReplayWaitsForItsEnd)
{
    struct Case
    {
        const char* name;
        int before;
        QString callers; // the two old calls' first digits, each case its own calls
    };
    const Case cases[] = {{"on before", 1, "0301"}, {"off before", 0, "0302"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.handled.clear();
        host.lookupDuring.clear();
        host.heldDuring.clear();
        host.cbReverseLookup->setValue(c.before);
        // The user ticks the box while the first old call is taken up.
        host.onHandling = [&] {
            if (host.handled.size() == 1)
                host.cbReverseLookup->setValue(1);
        };
        host.logged.clear();
        server.sendMessage("accepted",
                           {record(missedCall("1", c.callers + "111")) + record(missedCall("1", c.callers + "222"))});
        ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
        EXPECT_EQ(host.handled.size(), 2);
        EXPECT_EQ(host.lookupDuring, QList<int>({0, 0}));
        EXPECT_EQ(host.cbReverseLookup->Value(), 1);
        // While the box is held the user's choice stands beside it, for a save meanwhile; not once it is back.
        EXPECT_EQ(host.heldDuring.value(1), QVariant(1));
        EXPECT_FALSE(host.cbReverseLookup->property("HeldValue").isValid());
    }
}

TEST_F(ServerMessagesTest, EachReplayedCallLeavesItsOwnTimeAsTheLastCall)
{
    const QString section = basCalindoServerConnection::kSettingsSection;
    // The host notes its clock as its last call, as the program does for every call it handles: the link's own last
    // call is not moved by it.
    QStringList seen;
    host.onHandling = [&] {
        seen << basCalindo::GetRegSetting(section, "LastCall", "").toString();
        basCalindo::SaveRegSetting("", "LastCall", "20991231235959");
    };
    // Two calls of one turn, and one more after a call that came again.
    QStringList later = missedCall("1", "0302222");
    later[0] = "20101124110000";
    basCalindo::SaveRegSetting(section, "LastCall", "20101124000000");
    host.logged.clear();
    server.sendMessage("accepted", {record(missedCall("1")) + record(later)});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    // Stored together, the two are held together: had the link broken off after the first was handed to the host,
    // the next login would have asked from the second's time on.
    EXPECT_EQ(seen, QStringList({"20101124110000", "20101124110000"}));
    EXPECT_EQ(basCalindo::GetRegSetting(section, "LastCall", "").toString(), "20101124110000");
    EXPECT_EQ(basCalindo::GetRegSetting("", "LastCall", "").toString(), "20991231235959");
    // A live call of the server: the link holds the server's calls until now.
    link->setClock([] { return QDateTime(QDate(2010, 11, 25), QTime(9, 30)); });
    server.sendMessage("incomingcall", {"21", "0301234", "555", "Office", "Ann", "1", ""});
    ASSERT_TRUE(
        ScriptedServer::settle([&] { return recorder->events.contains("incoming 21 0301234 Ann [] 555 Office"); }));
    EXPECT_EQ(basCalindo::GetRegSetting(section, "LastCall", "").toString(), "20101125093000");
}

TEST_F(ServerMessagesTest, BadRecordsAreSkippedAndTheRestReplayed)
{
    QStringList shortRecord = missedCall("1");
    shortRecord = shortRecord.mid(0, 10);
    QStringList badFlag = missedCall("yes");
    QStringList badDate = missedCall("1");
    badDate[0] = "abc";
    QStringList noEnd = missedCall("1", "0303333");
    noEnd[1] = "201011";
    QStringList longName = missedCall("1", "0304444");
    longName[4] = QString(300, 'x');
    host.cbReverseLookup->setValue(1);
    server.sendMessage("accepted",
                       {record(shortRecord) + record(badFlag) + record(badDate) + record(noEnd) + record(longName)});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.handled.size() == 2; }));
    EXPECT_EQ(host.handled, QStringList({"in 0303333 1", "in 0304444 2"}));
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored[0]["CallEnd"].isNull());
    EXPECT_TRUE(stored[0]["CallDuration"].isNull());
    EXPECT_EQ(stored[1]["CallerName"].toString().size(), 100);
    EXPECT_EQ(host.cbReverseLookup->Value(), 1);
    EXPECT_TRUE(boxes.shown().isEmpty());
}

TEST_F(ServerMessagesTest, ACallTheHostHoldsIsNotStoredAgain)
{
    struct Case
    {
        const char* name;
        QList<QStringList> replayed; // one list, after a login of its own
        int stored;
    };
    QStringList otherCaller = missedCall("1", "0309999");
    QStringList otherDirection = missedCall("0");
    QStringList otherSecond = missedCall("1");
    otherSecond[0] = "20101124103704";
    QStringList otherDevice = missedCall("1");
    otherDevice[2] = "Line 2";
    const QStringList thirdCaller = missedCall("1", "0308888");
    const Case cases[] = {
        {"the call the host stored when it came", {missedCall("1")}, 0},
        {"the same call replayed again", {missedCall("1")}, 0},
        {"another caller in the same second", {otherCaller}, 1},
        {"the other direction", {otherDirection}, 1},
        {"the next second", {otherSecond}, 1},
        {"a second call in the same second on another device", {missedCall("1"), otherDevice}, 1},
        {"both again", {missedCall("1"), otherDevice}, 0},
        {"a new call twice in one list", {thirdCaller, thirdCaller}, 1},
    };
    // The call as the host stored it when the server announced it, before the link was lost: under the link's name.
    basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "Name", "Calindo Server");
    calls->executeCommand("INSERT INTO Calls (CallID, CallDate, Incoming, CallerID, CalledID, CalledDevice) "
                          "VALUES (7, '2010-11-24T10:37:03', 1, '0301111', '555', 'Calindo Server')");
    // Each list after a login of its own, which the server answers with the list alone.
    server.onMessage = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = rowCount();
        host.logged.clear();
        server.sendMessage("connect");
        QString list;
        for (const QStringList& r : c.replayed)
            list += record(r);
        server.sendMessage("accepted", {list});
        ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
        EXPECT_EQ(rowCount(), before + c.stored);
        EXPECT_EQ(static_cast<int>(host.logged.filter("Old call already stored: on").size()),
                  static_cast<int>(c.replayed.size()) - c.stored);
    }
    EXPECT_EQ(host.handled.size(), 5);
    // Stored under the link's name, as the host stored the first.
    EXPECT_EQ(calls->execute("SELECT COUNT(*) FROM Calls WHERE CalledDevice<>'Calindo Server'").value(0).toInt(), 0);
}

// A replayed call is stored under the link's name, the device the host stores the server's live calls under, not
// under the server's own line, which may have the name of a line of this machine. A call stored by an earlier
// version under the server's line is still held.
TEST_F(ServerMessagesTest, ReplayedCallsAreStoredUnderTheLinksNameAsItsLiveCallsAre)
{
    basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "Name", "Office server");
    QStringList replayed = missedCall("1", "0301111");
    replayed[2] = "ISDN Line 1";
    QStringList storedBefore = missedCall("1", "0302222");
    storedBefore[2] = "ISDN Line 1";
    calls->executeCommand("INSERT INTO Calls (CallID, CallDate, Incoming, CallerID, CalledID, CalledDevice) "
                          "VALUES (7, '2010-11-24T10:37:03', 1, '0302222', '555', 'ISDN Line 1')");
    host.logged.clear();
    server.sendMessage("accepted", {record(replayed) + record(storedBefore)});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    EXPECT_EQ(host.handled, QStringList({"in 0301111 8"}));
    EXPECT_EQ(calls->execute("SELECT CalledDevice FROM Calls WHERE CallID=8").value(0).toString(), "Office server");
    EXPECT_TRUE(host.hasLogged("[7] Old call already stored: on"));
    EXPECT_EQ(rowCount(), 2);
}

TEST_F(ServerMessagesTest, ARecordWithADateBeyondAnyYearIsSkippedAndTheRestStored)
{
    QStringList farStart = missedCall("1", "0302222");
    farStart[0] = "99999999999999";
    QStringList farEnd = missedCall("1", "0303333");
    farEnd[1] = "99991231235999";
    QStringList letters = missedCall("1", "0307777");
    letters[0] = "2026XX99zz0000";
    host.logged.clear();
    server.sendMessage("accepted",
                       {record(farStart) + record(farEnd) + record(letters) + record(missedCall("1", "0304444")) +
                        record(missedCall("0", "0305555", "0306666"))});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    EXPECT_EQ(host.handled, QStringList({"in 0304444 1", "out 0306666 2"}));
    for (const QVariantMap& row : rows()) {
        EXPECT_EQ(row["CallDate"].toString(), "2010-11-24T10:37:03");
        EXPECT_GT(row["CallDuration"].toDouble(), 0);
    }
    EXPECT_TRUE(host.hasLogged("Skipped an old call that cannot be read (no call date): 99999999999999|"));
    EXPECT_TRUE(host.hasLogged("Skipped an old call that cannot be read (no end date): 20101124103703|99991231235999"));
    EXPECT_TRUE(host.hasLogged("Skipped an old call that cannot be read (no call date): 2026XX99zz0000|"));
    EXPECT_EQ(basCalindo::GetRegSetting(basCalindoServerConnection::kSettingsSection, "LastCall", "").toString(),
              "20101124103703");
}

// Only a real date and time is taken: a record with any other is skipped with a log line, whatever day a roll-over
// would have made of it. A call the server stored with its clock ahead is stored, but the link's last call never
// passes the present, and a login asks for the calls since a real moment that has passed.
TEST_F(ServerMessagesTest, ImpossibleDatesAreSkippedAndTheLastCallNeverPassesThePresent)
{
    const QDateTime now(QDate(2026, 5, 4), QTime(12, 0, 0));
    link->setClock([&] { return now; });
    const QStringList impossible = {"20261399256161", "20260230000000", "20269999999999"};
    QString list;
    for (const QString& date : impossible) {
        QStringList r = missedCall("1", "0301111");
        r[0] = date;
        r[1] = QString();
        list += record(r);
    }
    QStringList badEnd = missedCall("1", "0302222");
    badEnd[0] = "20260504110000";
    badEnd[1] = "20260230000000";
    QStringList past = missedCall("1", "0303333");
    past[0] = "20260504110000";
    past[1] = "20260504110100";
    QStringList ahead = missedCall("1", "0304444");
    ahead[0] = "20340611000000";
    ahead[1] = "20340611000100";
    host.logged.clear();
    server.sendMessage("accepted", {list + record(badEnd) + record(past) + record(ahead)});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    EXPECT_EQ(host.handled, QStringList({"in 0303333 1", "in 0304444 2"}));
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0]["CallDate"].toString(), "2026-05-04T11:00:00");
    EXPECT_EQ(stored[1]["CallDate"].toString(), "2034-06-11T00:00:00");
    for (const QString& date : impossible)
        EXPECT_TRUE(host.hasLogged("Skipped an old call that cannot be read (no call date): " + date + "|"))
            << date.toStdString();
    EXPECT_TRUE(host.hasLogged("Skipped an old call that cannot be read (no end date): 20260504110000|20260230000000"));
    EXPECT_EQ(basCalindo::GetRegSetting(basCalindoServerConnection::kSettingsSection, "LastCall", "").toString(),
              "20260504120000");

    // What a login asks for: the stored last call while it is a real moment not after now, else now.
    struct Case
    {
        const char* stored;
        const char* asked;
    };
    const Case cases[] = {
        {"", "20260504120000"},
        {"20260504115959", "20260504115959"},
        {"20260504120000", "20260504120000"},
        {"20340611000000", "20260504120000"},
        {"20261399256161", "20260504120000"},
        {"2026", "20260504120000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        basCalindo::SaveRegSetting(basCalindoServerConnection::kSettingsSection, "LastCall", c.stored);
        server.received.clear();
        server.sendMessage("connect");
        ASSERT_TRUE(server.waitForMessage("listen"));
        EXPECT_EQ(server.received.last().field(4), c.asked);
    }
}

TEST_F(ServerMessagesTest, NamesInEveryScriptArriveWhole)
{
    const QString caller = QString::fromUtf8("Иван Петров");
    const QString called = QString::fromUtf8("Νίκη Παπαδοπούλου");
    const QString arabic = QString::fromUtf8("علي حسن");
    const QString cjk = QString::fromUtf8("王小明");
    const QString latin = QString::fromUtf8("Jürgen Müller-Lüdenscheidt");
    const int start = base();
    server.sendMessage("incomingcall", {"31", "0301234", "555", called, caller, "0", arabic});
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.size() >= start + 1; }));
    EXPECT_EQ(recorder->events.last(), "incoming 31 0301234 " + caller + " [] 555 " + called);
    EXPECT_EQ(link->CallerExtra(), arabic);

    QStringList old = missedCall("1");
    old[4] = cjk;
    old[7] = latin;
    server.sendMessage("accepted", {record(old)});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.handled.size() == 1; }));
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["CallerName"].toString(), cjk);
    EXPECT_EQ(stored[0]["CalledName"].toString(), latin);

    // A server that writes the Windows code page is still read.
    const int later = base();
    server.send(QByteArray("incomingcall\r\n32\r\n0301234\r\n555\r\nB\xFCro\r\nJ\xFCrgen\r\n0\r\n\x80") +
                QByteArray(1, '\0'));
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.size() >= later + 1; }));
    EXPECT_EQ(recorder->events.last(), QString::fromUtf8("incoming 32 0301234 Jürgen [] 555 Büro"));
    EXPECT_EQ(link->CallerExtra(), QString::fromUtf8("€"));
}

TEST_F(ServerMessagesTest, ALongListGoesInOverTurnsOfTheEventLoopAndTheMessagesAfterItWait)
{
    constexpr int kCalls = 200;
    host.cbReverseLookup->setValue(1);
    QString list;
    for (int i = 0; i < kCalls; ++i)
        list += record(missedCall("1", QStringLiteral("0301%1").arg(i, 4, 10, QLatin1Char('0'))));
    // What the database holds each time the event loop comes round, with the call stored last then.
    QList<qint64> storedAtTurns;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] { storedAtTurns << rowCount(); });
    turns.start();
    host.logged.clear();
    const int start = base();
    server.send(msg("accepted", {list}) + msg("answered", {"5"}));
    // However slow the machine, the list goes in while it is waited for.
    ASSERT_TRUE(ScriptedServer::settleWhileProgressing([&] { return recorder->events.size() > start; },
                                                       [&] { return rowCount() + host.handled.size(); }));
    turns.stop();
    ASSERT_EQ(rowCount(), kCalls);
    EXPECT_EQ(host.handled.size(), kCalls);
    // The event loop ran between the turns, and no turn stored more than its share.
    qint64 before = 0;
    int between = 0;
    for (const qint64 stored : storedAtTurns) {
        EXPECT_LE(stored - before, ClxConnectionTapiServer::Connection::kReplayRecordsPerTurn);
        between += stored > 0 && stored < kCalls ? 1 : 0;
        before = stored;
    }
    EXPECT_GT(between, 0);
    // The reverse lookup came back, and "Connected to" was logged, with the last call; the call state sent after
    // the list came after it too.
    const auto lineStarting = [&](const QString& text) {
        for (qsizetype i = 0; i < host.logged.size(); ++i)
            if (host.logged[i].startsWith(text))
                return i;
        return qsizetype(-1);
    };
    const qsizetype connected = lineStarting("Connected to 127.0.0.1");
    const qsizetype lastCall = lineStarting(QStringLiteral("[%1] Received old call").arg(kCalls));
    ASSERT_GE(lastCall, 0);
    EXPECT_GT(connected, lastCall);
    EXPECT_EQ(host.cbReverseLookup->Value(), 1);
    EXPECT_EQ(recorder->events.mid(start), QStringList({"answered 5"}));
    EXPECT_EQ(host.lookupDuring.count(0), kCalls);
}

TEST_F(ServerMessagesTest, TheServersTextsAreCleanedAndCutToTheirColumnsBeforeTheyAreLogged)
{
    const QString number = "0301" + QString(100 * 1024, '7');
    const QString name = QString::fromUtf8("Ann\x1b[31m\u202eRed\x07") + QString(200, 'n');
    const QString extra = QString("x\x7f\ty") + QString(100 * 1024, 'e');
    host.logged.clear();
    const int start = base();
    server.sendMessage("incomingcall", {"31", number, "555\x1b", "Off\u2066ice", name, "0", extra});
    ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.size() > start; }));
    // A whole escape sequence goes. The number is cut only past any number's length: the lookup compares it as it
    // came, and only the stored value is cut to its column.
    const QString cleanName = "AnnRed" + QString(94, 'n');
    EXPECT_EQ(recorder->events.last(),
              "incoming 31 " + number.left(fieldsize::kNumberAsItCame) + " " + cleanName + " [] 555 Office");
    EXPECT_EQ(link->CallerExtra(), "x y" + QString(252, 'e'));

    QStringList old = missedCall("1", number, "555\x1b");
    old[4] = name;
    old[2] = QString("Line\r1") + QString(1000, 'L');
    server.sendMessage("accepted", {record(old)});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1"); }));
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]["CallerID"].toString(), number.left(50));
    EXPECT_EQ(stored[0]["CalledID"].toString(), "555");
    EXPECT_EQ(stored[0]["CallerName"].toString(), cleanName);
    // The server's device is not stored: the call is stored under the link's name (none given here).
    EXPECT_EQ(stored[0]["CalledDevice"].toString(), QString());

    // A few KB of log for all of it, and nothing in it from the controls.
    const QString log = host.logged.join('\n');
    EXPECT_LT(log.size(), 4096);
    for (const QChar c : QString("\x1b\x07\x7f\u202e\u2066"))
        EXPECT_FALSE(log.contains(c)) << int(c.unicode());
}

TEST_F(ServerMessagesTest, ALongReplayPingsTheServerWhileItStores)
{
    // Each call takes the host 20 s: six take longer than the server waits for a ping.
    QDateTime now(QDate(2024, 3, 7), QTime(9, 0, 0));
    link->setClock([&] { return now; });
    QList<int> pingsSeen;
    host.onHandling = [&] {
        now = now.addSecs(20);
        // What has reached the server by now, while the host is still busy (a ping is due before the third
        // and the fifth call).
        const bool pingDue = host.handled.size() == 3 || host.handled.size() == 5;
        // The host holds the thread: the server reads as a process of its own would, until the ping has come (a fault
        // fails within the bound), or only what is there when none is due.
        const qsizetype pingsBefore = server.words().count("ping");
        QElapsedTimer waited;
        waited.start();
        if (server.client)
            server.client->waitForReadyRead(0);
        while (pingDue && server.client && server.words().count("ping") == pingsBefore && waited.elapsed() < kAnswerMs)
            server.client->waitForReadyRead(100);
        pingsSeen << static_cast<int>(server.words().count("ping"));
    };
    server.received.clear();
    QString list;
    for (int i = 0; i < 6; ++i)
        list += record(missedCall("1", QStringLiteral("030100%1").arg(i)));
    server.sendMessage("accepted", {list});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.handled.size() == 6; }));
    // Pings after 40, 80 and 120 s, each at the server before the next call is stored.
    EXPECT_EQ(pingsSeen, QList<int>({0, 0, 1, 1, 2, 2}));
    ASSERT_TRUE(ScriptedServer::settle([&] { return server.words().count("ping") == 3; }));
    EXPECT_TRUE(link->IsConnected());
}

TEST_F(ServerMessagesTest, ReverseLookupOffBeforeStaysOffAndANewRowTakesTheNextKey)
{
    calls->executeCommand("INSERT INTO Calls (CallID, CallerID) VALUES (41, 'old')");
    host.cbReverseLookup->setValue(0);
    server.sendMessage("accepted", {record(missedCall("1"))});
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.handled.size() == 1; }));
    EXPECT_EQ(host.handled.first(), "in 0301111 42");
    EXPECT_EQ(host.cbReverseLookup->Value(), 0);
}

TEST_F(ServerMessagesTest, IncomingCallCarriesItsFieldsAndPicture)
{
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');
    protocol::IncomingCallMessage call{"7", "0301234", "555", "Office", "Ann Example", true, "VIP", {}};
    call.picture = protocol::CallPicture{"ann.png", picture};
    const int start = base();
    ASSERT_TRUE(sendAndWait(protocol::incomingCall(call).encode(), start + 1));
    EXPECT_EQ(recorder->events.last(), "incoming 7 0301234 Ann Example [] 555 Office");
    EXPECT_TRUE(link->CanReject());
    EXPECT_EQ(link->CallerExtra(), "VIP");
    const QString file = recorder->lastPicture;
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.endsWith(".png"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), picture);

    // An outgoing call leaves CanReject alone and takes its picture after field 16.
    protocol::OutgoingCallMessage out{"8", "555", "Office", "0309876", "Bob", protocol::CallPicture{"b.jpg", "JPEG"}};
    ASSERT_TRUE(sendAndWait(protocol::outgoingCall(out).encode(), start + 2));
    EXPECT_EQ(recorder->events.last(), "outgoing 8 555 Office 0309876 Bob");
    EXPECT_TRUE(link->CanReject());
    EXPECT_EQ(link->CallerExtra(), "");
    QFile outFile(recorder->lastPicture);
    ASSERT_TRUE(outFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(outFile.readAll(), QByteArray("JPEG"));

    call.picture.reset();
    call.canReject = false;
    ASSERT_TRUE(sendAndWait(protocol::incomingCall(call).encode(), start + 3));
    EXPECT_FALSE(link->CanReject());
    EXPECT_TRUE(recorder->lastPicture.isEmpty());
}

struct BadPictureCase
{
    const char* name;
    QString extension;
    QStringList base64;
    const char* logged;
};

class BadPictureTest : public ServerMessagesTest, public ::testing::WithParamInterface<BadPictureCase>
{
};

TEST_P(BadPictureTest, GivesACallWithoutPictureAndWritesNothing)
{
    const BadPictureCase& c = GetParam();
    QStringList fields = {"9", "0301234", "555", "Office", "Ann", "0", ""};
    for (int i = 0; i < 10; ++i)
        fields << QString();
    fields << c.extension << c.base64;
    const QDir temp(m_FileSystem::GetTempFolder());
    const QStringList before = temp.entryList(QDir::Files);
    const int start = base();
    ASSERT_TRUE(sendAndWait(msg("incomingcall", fields), start + 1));
    EXPECT_EQ(recorder->events.last(), "incoming 9 0301234 Ann [] 555 Office");
    EXPECT_TRUE(recorder->lastPicture.isEmpty());
    EXPECT_EQ(temp.entryList(QDir::Files), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(m_FileSystem::GetTempFolder()).filePath("../x")));
    EXPECT_TRUE(host.hasLogged(c.logged));
}

INSTANTIATE_TEST_SUITE_P(
    ServerLink, BadPictureTest,
    ::testing::Values(BadPictureCase{"PathInExtension", "../x", {"QUJD"}, "invalid extension: ../x"},
                      BadPictureCase{"LongExtension", "abcdef", {"QUJD"}, "invalid extension"},
                      BadPictureCase{"BadBase64", "png", {"QU*D"}, "cannot be decoded"},
                      BadPictureCase{"CutBase64", "png", {"QUJ"}, "cannot be decoded"}),
    [](const ::testing::TestParamInfo<BadPictureCase>& info) { return std::string(info.param.name); });

TEST_F(ServerMessagesTest, UnreadableServerDataIsLoggedNeverBoxed)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"identifier beyond 32 bits", msg("answered", {"99999999999"}), "invalid identifier: 99999999999"},
        {"word in another case", msg("Answered", {"1"}), "unknown command: Answered"},
        {"unknown word", msg("hello"), "unknown command: hello"},
        {"devices not asked for", msg("outgoingdevices", {"1|Line" + QString(kEnd)}), "not asked for"},
    };
    const int start = base();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.logged.clear();
        server.send(c.bytes);
        ASSERT_TRUE(flush());
        EXPECT_TRUE(host.hasLogged(c.logged));
    }
    EXPECT_EQ(recorder->events.size(), start);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(link->IsConnected());
}

TEST_F(ServerMessagesTest, ABurstOfMalformedMessagesLeavesOnlyShortLinesInTheLog)
{
    // The host keeps its log lines for long: a line that held what the server sent kept it all.
    const QString big(100 * 1024, 'w');
    const QByteArray burst =
        msg(QString(1000 * 1024, 'w')) + msg("incomingcall", {"99999999999" + big, big, big, big, big, "1", big}) +
        msg("answered", {big}) + msg("outgoingdevices", {QString(300 * 1024, '|')}) +
        msg("incomingcall",
            {"1", "0301", "555", "O", "N", "0", "", "", "", "", "", "", "", "", "", "", "", big, "QUJD"}) +
        msg("accepted", {"2026XX99zz0000|" + big + QChar(0xFF)});
    host.logged.clear();
    server.send(burst);
    ASSERT_TRUE(flush());
    EXPECT_TRUE(host.hasLogged("unknown command: www"));
    EXPECT_TRUE(host.hasLogged("invalid identifier: 99999999999ww"));
    EXPECT_TRUE(host.hasLogged("invalid extension: www"));
    EXPECT_TRUE(host.hasLogged("Skipped an old call that cannot be read"));
    for (const QString& line : host.logged)
        EXPECT_LT(line.size(), 1024) << line.left(60).toStdString();
    EXPECT_EQ(link->waitingMessages(), 0);
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(ServerMessagesTest, AnOversizedMessageIsDroppedAndTheNextOneRead)
{
    const int start = base();
    server.send(QByteArray(ClxConnectionTapiServer::Connection::kMessageLimit + 10, 'a'));
    ASSERT_TRUE(sendAndWait(QByteArray(1, '\0') + msg("answered", {"5"}), start + 1));
    EXPECT_EQ(recorder->events.mid(start), QStringList({"answered 5"}));
    EXPECT_TRUE(host.hasLogged("longer than"));
}

TEST_F(ServerMessagesTest, ReceivedLinesAreCutAt256Characters)
{
    struct Case
    {
        int length;
        bool cut;
    };
    for (const Case c : {Case{300, true}, Case{256, false}}) {
        SCOPED_TRACE(c.length);
        host.logged.clear();
        const QString text = "x" + QString(c.length - 1, 'y');
        server.send(ProtocolMessage::parse(text).encode());
        ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("unknown command"); }));
        const QString line = host.logged.first();
        EXPECT_EQ(line, "Received: " + (c.cut ? text.left(256) + "..." : text));
    }
}

TEST_F(ServerMessagesTest, TimeoutEndsTheLink)
{
    const int start = base();
    ASSERT_TRUE(sendAndWait(msg("timeout"), start + 1));
    EXPECT_EQ(recorder->events.last(), "disconnected ClxConnectionTapiServer.Connection");
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(host.hasLogged("Calindo Server kicked me (timeout)"));
}

TEST_F(ServerMessagesTest, HandleServerMessageTakesEveryPieceOfAText)
{
    const int start = base();
    link->HandleServerMessage(QStringLiteral("answered\r\n3") + QChar(0) + QChar(0) + "disconnect\r\n3");
    EXPECT_EQ(recorder->events.mid(start), QStringList({"answered 3", "disconnect 3"}));
}

// The list of missed calls is read a record at a time, cut as the server's own reader cuts it; only a list with a
// record terminator is replayed at all.
TEST(ReplayListTest, IsReadARecordAtATime)
{
    struct Case
    {
        const char* name;
        QString list;
        bool replayed;
        QList<QStringList> records;
    };
    const QString end(QChar(0xFF));
    const Case cases[] = {
        {"empty", "", false, {}},
        {"only terminators", end + end, false, {}},
        {"one record", "a|b" + end, true, {{"a", "b"}}},
        {"no terminator", "a|b", false, {{"a", "b"}}},
        {"a piece after the last terminator", "a" + end + "b|c", true, {{"a"}, {"b", "c"}}},
        {"a terminator first", end + "a", true, {{"a"}}},
        {"empty pieces skipped, empty fields kept", end + "||" + end + end + "x" + end, true, {{"", "", ""}, {"x"}}},
        {"other characters above Latin-1 are not terminators",
         QString::fromUtf8("é|Ÿ") + end,
         true,
         {{QString::fromUtf8("é"), QString::fromUtf8("Ÿ")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serverlink::hasReplayRecord(c.list), c.replayed);
        QList<QStringList> records;
        qsizetype from = 0;
        while (const std::optional<QStringList> record = serverlink::nextReplayRecord(c.list, from)) {
            records << *record;
            ASSERT_LE(records.size(), c.list.size()) << "the reader moves on";
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(records, MissedCallRecord::parseList(c.list)) << "as the server's reader cuts it";
        EXPECT_FALSE(serverlink::nextReplayRecord(c.list, from)) << "nothing after the last";
    }
}

struct DateCase
{
    const char* name;
    QString text;
    bool withTime;
    QDateTime expected; // invalid: the empty text
};

class ParseServerDateTest : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(ParseServerDateTest, ReadsTheServersDates)
{
    const DateCase& c = GetParam();
    const std::optional<QDateTime> when = serverlink::parseServerDateTime(c.text, c.withTime);
    if (!c.expected.isValid()) {
        EXPECT_FALSE(when.has_value());
        EXPECT_EQ(ClxConnectionTapiServer::Connection::ParseServerDate(c.text, c.withTime), "");
        return;
    }
    ASSERT_TRUE(when.has_value());
    EXPECT_EQ(*when, c.expected);
    EXPECT_FALSE(ClxConnectionTapiServer::Connection::ParseServerDate(c.text, c.withTime).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ServerLink, ParseServerDateTest,
    ::testing::Values(
        DateCase{"FourteenWithTime", "20101124103703", true, QDateTime(QDate(2010, 11, 24), QTime(10, 37, 3))},
        DateCase{"FourteenWithoutTime", "20101124103703", false, QDateTime(QDate(2010, 11, 24), QTime(0, 0))},
        DateCase{"EightCharacters", "20101124", true, QDateTime(QDate(2010, 11, 24), QTime(0, 0))},
        DateCase{"FiveCharacters", "20101", true, QDateTime()}, DateCase{"SixCharacters", "201011", false, QDateTime()},
        DateCase{"TwelveCharacters", "201011241037", true, QDateTime()},
        DateCase{"LeapDay", "20240229120000", true, QDateTime(QDate(2024, 2, 29), QTime(12, 0))},
        DateCase{"LastSecondOfTheLastYear", "99991231235959", true, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
        DateCase{"FirstYear", "01000101", false, QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        // Nothing rolls over into another day.
        DateCase{"MonthThirteen", "20101301", false, QDateTime()}, DateCase{"DayZero", "20100300", false, QDateTime()},
        DateCase{"NoLeapDay", "20230229", false, QDateTime()},
        DateCase{"ThirtiethOfFebruary", "20260230000000", true, QDateTime()},
        DateCase{"MonthAndTimeBeyond", "20261399256161", true, QDateTime()},
        DateCase{"AllNines", "20269999999999", true, QDateTime()},
        DateCase{"HourBeyondTheDay", "20101124250000", true, QDateTime()},
        DateCase{"HourBeyondTheDayWithoutTime", "20101124250000", false, QDateTime()},
        DateCase{"SecondSixty", "20101124103760", true, QDateTime()},
        DateCase{"RolledPastTheLastYear", "99999999999999", true, QDateTime()},
        DateCase{"TimeRolledPastTheLastYear", "99991231240000", true, QDateTime()},
        DateCase{"RolledBeforeTheFirstYear", "01000000", false, QDateTime()},
        DateCase{"BeforeTheFirstYear", "00991231", false, QDateTime()},
        DateCase{"NoDigits", "abcdefgh", true, QDateTime()},
        DateCase{"LettersAmongTheDigits", "2026XX99zz0000", true, QDateTime()},
        DateCase{"LettersInTheTime", "20261124zz0000", false, QDateTime()},
        DateCase{"Blank", "2026 1124", false, QDateTime()}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

} // namespace
