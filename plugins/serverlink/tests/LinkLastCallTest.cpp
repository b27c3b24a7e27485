// The last call a login asks the server from: the link's own, moved only by the server's calls it holds, so that every
// call the server holds for this PC arrives once, whatever this PC's own line handled meanwhile and however the tries
// before ended: an answer cut off, given up for its rate or at the bound of a message, a refused password, the
// program ending while the answer arrives.
#include "ServerLinkTestSupport.h"
#include "common/Settings.h"
#include "platform/db/Connection.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "plugins/serverlink/frmMessageWindow.h"

#include <QElapsedTimer>
#include <QTest>
#include <linux/sockios.h>
#include <sys/ioctl.h>

using namespace basCalindoServerConnection;

namespace {

const QString kDisconnected = "disconnected ClxConnectionTapiServer.Connection";
const QString kOwnCaller = "0309999999";

// How the first try ends.
enum class Ending
{
    Cut,     // the server goes away halfway through its answer
    TooSlow, // the answer falls behind the slowest rate the link waits for
    TooLong, // the answer is longer than a message may be
    WrongPassword,
    ProgramEnds // the program ends while the answer arrives
};

// When this PC's own line has a call: before the first login, while the first try runs, after it.
enum class OwnCall
{
    Before,
    During,
    After
};

struct LastCallCase
{
    const char* name;
    Ending ending;
    OwnCall ownCall;
};

// The server's calls for this PC, a minute apart, each padded to about so many bytes.
struct ServerCalls
{
    static constexpr int kCount = 40;
    int bytesEach = 200;

    static QString caller(int i) { return QStringLiteral("0301%1").arg(i, 6, 10, QLatin1Char('0')); }
    static QString date(int i)
    {
        return QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(60 * i).toString(QStringLiteral("yyyyMMddHHmmss"));
    }
    QString record(int i) const
    {
        const QString ended =
            QDateTime(QDate(2024, 3, 7), QTime(8, 0, 30)).addSecs(60 * i).toString(QStringLiteral("yyyyMMddHHmmss"));
        return QStringList{date(i),  ended,    "Line 1", caller(i), "Ann", "{A}",
                           "5551",   "Office", "{B}",    "1",       "1",   QString(std::max(0, bytesEach - 100), 'a'),
                           "extra B"}
                   .join('|') +
               QChar(0xFF);
    }
    // The answer to a login: the calls since its last call, as a server sends them (the last call held comes again).
    QByteArray answerTo(const QString& lastCall) const
    {
        QString list;
        for (int i = 0; i < kCount; ++i)
            if (date(i) >= lastCall)
                list += record(i);
        return ProtocolMessage("accepted", {list}).encode();
    }
    // The time of the last call that came whole in the first bytes of an answer.
    static QString lastWholeIn(const QByteArray& bytes)
    {
        const QString text = QString::fromUtf8(bytes.left(bytes.lastIndexOf("\xC3\xBF")));
        const qsizetype start = std::max(text.lastIndexOf(QChar(0xFF)) + 1, text.indexOf(QLatin1String("\r\n")) + 2);
        return text.mid(start, 14);
    }
};

void PrintTo(const LastCallCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkLastCallTest : public ServerLinkTest, public ::testing::WithParamInterface<LastCallCase>
{
protected:
    void SetUp() override
    {
        ServerLinkTest::SetUp();
        useShortWaits(*link);
    }

    // The attempt hands an answer that has begun to the background at once; a pause of the server's as long as it may
    // hold a login gives no answer up.
    void useShortWaits(ClxConnectionTapiServer::Connection& l)
    {
        ClxConnectionTapiServer::LinkTimings timings = answerTimings();
        timings.loginPasses = 1;
        timings.loginPassMs = 10;
        timings.heldLoginPasses = kAnswerMs / 100;
        timings.heldLoginPassMs = 100;
        l.setTimings(timings);
        l.setTurnClock([this] { return m_clock.elapsed() + m_clockAhead; });
    }

    // A call on this PC's own line, as the program stores it and notes it as its last call.
    void ownLineCall()
    {
        const QDateTime now = QDateTime::currentDateTime();
        calls->executeCommand("INSERT INTO Calls (CallID, CallDate, Incoming, CallerID, CalledID, CalledDevice) VALUES "
                              "((SELECT COALESCE(MAX(CallID), 0) + 1 FROM Calls), ?, 1, ?, '5551', 'ISDN Line 1')",
                              {now.toString(Qt::ISODate), kOwnCaller});
        basCalindo::SaveRegSetting(QString(), "LastCall", now.toString("yyyyMMddHHmmss"));
    }

    // The link has taken every byte the server sent.
    bool allTaken() const
    {
        const frmMessageWindow* w = frmMessageWindow::loaded();
        if (!server.client || !w || !w->wsConnection)
            return false;
        int unsent = 0;
        int unread = 0;
        return server.client->bytesToWrite() == 0 &&
               ::ioctl(static_cast<int>(server.client->socketDescriptor()), SIOCOUTQ, &unsent) == 0 && unsent == 0 &&
               ::ioctl(static_cast<int>(w->wsConnection->socketDescriptor()), FIONREAD, &unread) == 0 && unread == 0 &&
               w->wsConnection->bytesAvailable() == 0;
    }

    // How often each caller is stored.
    QMap<QString, int> storedCallers()
    {
        QMap<QString, int> out;
        for (const QVariantMap& row : rows())
            ++out[row.value("CallerID").toString()];
        return out;
    }

    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 m_clockAhead = 0;
};

TEST_P(LinkLastCallTest, EveryCallOfTheServerArrivesOnceWhateverThisPCsOwnLineHandled)
{
    const LastCallCase c = GetParam();
    ServerCalls serverCalls;
    // An answer longer than a message may be, whole calls and all.
    if (c.ending == Ending::TooLong)
        serverCalls.bytesEach = 32 * 1024;
    // The link held the server's calls until the first of them; this PC's own line took calls since.
    const QString linkedUntil = "20240307000000";
    basCalindo::SaveRegSetting(kSettingsSection, "LastCall", linkedUntil);
    basCalindo::SaveRegSetting(QString(), "LastCall", "20240306120000");

    QStringList asked;
    QByteArray firstPart;
    const auto answerWhole = [&](const ProtocolMessage& m) {
        if (m.word() == "listen")
            server.send(serverCalls.answerTo(m.field(4)));
    };
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() != "listen")
            return;
        asked << m.field(4);
        if (c.ending == Ending::WrongPassword) {
            // The server holds the login a while after a wrong password, then refuses it.
            if (c.ownCall == OwnCall::During)
                ownLineCall();
            server.sendMessage("wrongpass");
            return;
        }
        const QByteArray answer = serverCalls.answerTo(m.field(4));
        ASSERT_EQ(c.ending == Ending::TooLong, answer.size() > MessageReader::kDefaultLimit);
        // Half of it, whole calls and part of one; for an answer too long, less than a message may be.
        firstPart = answer.left(c.ending == Ending::TooLong ? MessageReader::kDefaultLimit / 2 : answer.size() / 2);
        server.send(firstPart);
    };

    if (c.ownCall == OwnCall::Before)
        ownLineCall();
    link->Connect();
    ASSERT_TRUE(ScriptedServer::settle([&] { return !asked.isEmpty(); }));
    QString keptUntil = linkedUntil;
    if (c.ending == Ending::WrongPassword) {
        ASSERT_TRUE(ScriptedServer::settle(
            [&] { return host.hasLogged("The Calindo server rejected the password") && !frmMessageWindow::loaded(); }));
    } else {
        ASSERT_TRUE(ScriptedServer::settle([&] { return allTaken(); }));
        if (c.ownCall == OwnCall::During)
            ownLineCall();
        keptUntil = ServerCalls::lastWholeIn(firstPart);
        switch (c.ending) {
        case Ending::Cut:
            server.closeClient();
            break;
        case Ending::TooSlow:
            // Far beyond the time the bytes that came allow.
            m_clockAhead += 3600 * 1000;
            break;
        case Ending::TooLong: {
            const QByteArray whole = serverCalls.answerTo(asked.first());
            server.send(whole.mid(firstPart.size()));
            keptUntil = ServerCalls::lastWholeIn(whole.left(MessageReader::kDefaultLimit));
            break;
        }
        case Ending::ProgramEnds:
            // The host ends the link, and the program its event loop: what is kept is stored before either returns.
            link->Disconnect();
            link.reset();
            EXPECT_EQ(storedCallers().value(ServerCalls::caller(0)), 1);
            link = std::make_unique<ClxConnectionTapiServer::Connection>();
            ASSERT_TRUE(link->Init(&events));
            useShortWaits(*link);
            break;
        case Ending::WrongPassword:
            break;
        }
        if (c.ending != Ending::ProgramEnds) {
            ASSERT_TRUE(ScriptedServer::settle([&] { return recorder->events.contains(kDisconnected); }))
                << host.logged.join('\n').toStdString();
        }
    }
    ASSERT_TRUE(ScriptedServer::settle([&] { return !link->replaying(); }));
    // The log says what became of the try, and that the calls that came whole are stored.
    const char* said = c.ending == Ending::Cut       ? "closed the connection in the middle of its answer to the login"
                       : c.ending == Ending::TooSlow ? "answered the login too slowly"
                       : c.ending == Ending::TooLong ? "sent an answer to the login longer than 1048576 bytes"
                                                     : nullptr;
    if (said) {
        EXPECT_TRUE(host.hasLogged(said)) << host.logged.join('\n').toStdString();
        EXPECT_TRUE(host.hasLogged("old calls that came whole of the answer are stored"))
            << host.logged.join('\n').toStdString();
        // Calls came: the server did answer, it went away while it did.
        EXPECT_FALSE(host.hasLogged("before it answered the login")) << host.logged.join('\n').toStdString();
    }
    if (c.ending != Ending::WrongPassword) {
        ASSERT_GT(keptUntil, linkedUntil);
    }
    if (c.ownCall == OwnCall::After)
        ownLineCall();

    // The next try asks for the calls from the last one that came whole, and gets the rest.
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() == "listen")
            asked << m.field(4);
        answerWhole(m);
    };
    host.logged.clear();
    link->Connect();
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1") && !link->replaying(); }))
        << host.logged.join('\n').toStdString();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first(), linkedUntil);
    EXPECT_EQ(asked.last(), keptUntil);

    // Every call of the server once, this PC's own call once, nothing else.
    QMap<QString, int> expected;
    for (int i = 0; i < ServerCalls::kCount; ++i)
        expected[ServerCalls::caller(i)] = 1;
    expected[kOwnCaller] = 1;
    EXPECT_EQ(storedCallers(), expected);
    // The link holds the server's calls until its last one.
    EXPECT_EQ(basCalindo::GetRegSetting(kSettingsSection, "LastCall", "").toString(),
              ServerCalls::date(ServerCalls::kCount - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Tries, LinkLastCallTest,
    ::testing::Values(LastCallCase{"CutOwnCallBefore", Ending::Cut, OwnCall::Before},
                      LastCallCase{"CutOwnCallDuring", Ending::Cut, OwnCall::During},
                      LastCallCase{"CutOwnCallAfter", Ending::Cut, OwnCall::After},
                      LastCallCase{"TooSlowOwnCallBefore", Ending::TooSlow, OwnCall::Before},
                      LastCallCase{"TooSlowOwnCallDuring", Ending::TooSlow, OwnCall::During},
                      LastCallCase{"TooSlowOwnCallAfter", Ending::TooSlow, OwnCall::After},
                      LastCallCase{"TooLongOwnCallBefore", Ending::TooLong, OwnCall::Before},
                      LastCallCase{"TooLongOwnCallDuring", Ending::TooLong, OwnCall::During},
                      LastCallCase{"TooLongOwnCallAfter", Ending::TooLong, OwnCall::After},
                      LastCallCase{"WrongPasswordOwnCallBefore", Ending::WrongPassword, OwnCall::Before},
                      LastCallCase{"WrongPasswordOwnCallDuring", Ending::WrongPassword, OwnCall::During},
                      LastCallCase{"WrongPasswordOwnCallAfter", Ending::WrongPassword, OwnCall::After},
                      LastCallCase{"ProgramEndsOwnCallBefore", Ending::ProgramEnds, OwnCall::Before},
                      LastCallCase{"ProgramEndsOwnCallDuring", Ending::ProgramEnds, OwnCall::During},
                      LastCallCase{"ProgramEndsOwnCallAfter", Ending::ProgramEnds, OwnCall::After}),
    [](const ::testing::TestParamInfo<LastCallCase>& info) { return info.param.name; });

using LinkUpgradeTest = ServerLinkTest;

// A PC whose link kept no last call of its own (an earlier version's): the first login asks from the host's last call,
// and from then on the link asks from that, whatever this PC's own line takes, until calls of the server come.
TEST_F(LinkUpgradeTest, AnEarlierVersionsLastCallIsTakenOnceAndTheLinksOwnFromThenOn)
{
    ServerCalls serverCalls;
    basCalindo::SaveRegSetting(QString(), "LastCall", "20240307000000");
    QStringList asked;
    server.onMessage = [&](const ProtocolMessage& m) {
        if (m.word() != "listen")
            return;
        asked << m.field(4);
        // The first login is refused.
        if (asked.size() == 1)
            server.sendMessage("wrongpass");
        else
            server.send(serverCalls.answerTo(m.field(4)));
    };
    link->Connect();
    ASSERT_TRUE(ScriptedServer::settle(
        [&] { return host.hasLogged("The Calindo server rejected the password") && !frmMessageWindow::loaded(); }));
    // This PC's own line takes a call.
    basCalindo::SaveRegSetting(QString(), "LastCall", QDateTime::currentDateTime().toString("yyyyMMddHHmmss"));
    link->Connect();
    ASSERT_TRUE(ScriptedServer::settle([&] { return host.hasLogged("Connected to 127.0.0.1") && !link->replaying(); }))
        << host.logged.join('\n').toStdString();
    EXPECT_EQ(asked, QStringList({"20240307000000", "20240307000000"}));
    EXPECT_EQ(rowCount(), ServerCalls::kCount);
}

} // namespace
