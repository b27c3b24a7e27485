// The call roads on the real main window: the real TAPI control over the simulated provider's default lines,
// the device list, the calls database, the connection event object and the window's late-bound members.

#include "callwindows/frmNotification.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallClock.h"
#include "monitor/calls/CallSaveRetry.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/MainFormMonitor.h"
#include "monitor/mainform/MainFormTelwick.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/roads/NumberRoutines.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "platform/com/LateBind.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/SchemaScript.h"
#include "platform/mci/FakeSoundBackend.h"
#include "platform/paths/Paths.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"
#include "plugin-interfaces/CallInfo.h"
#include "plugin-interfaces/Connection.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/MissedCallReplay.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/ProtocolMessage.h"
#include "tapicontrol/TelwickModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVariantMap>
#include <algorithm>
#include <ctime>
#include <functional>

using basCalindo::SaveRegSetting;

namespace {

TEST_F(CallRoadsScenarioTest, OfferedCallOnAMonitoredLineIsStoredWithItsDurationAndLogged)
{
    mci::FakeSoundBackendScope sound;
    MainForm& f = monitoring();
    // The line's ring sound: the data folder's ring.wav, played when it exists.
    QFile ring(home.dataDir() + "ring.wav");
    ASSERT_TRUE(ring.open(QIODevice::WriteOnly));
    ring.write("RIFF");
    ring.close();

    const tapi::DWORD id = offer(0, "0301234567", "Erika Muster", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    const QString caller = basSingle::CallerDisplayText("0301234567", "Erika Muster");
    ASSERT_TRUE(pumpUntil([&] { return !logWith("Incoming call from: " + caller).isEmpty(); }));

    ASSERT_TRUE(SimTapi::instance().connectCall(id));
    ASSERT_TRUE(pumpUntil([] { return rows().value(0).value("Answered").toInt() != 0; }));
    ASSERT_TRUE(SimTapi::instance().idleCall(id));
    ASSERT_TRUE(pumpUntil([] { return !rows().value(0).value("CallEnd").isNull(); }));
    pump();

    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("CallerID").toString(), "0301234567");
    EXPECT_EQ(stored[0].value("CalledID").toString(), "5551");
    EXPECT_NE(stored[0].value("Incoming").toInt(), 0);
    EXPECT_NE(stored[0].value("Answered").toInt(), 0);
    EXPECT_FALSE(stored[0].value("CallDuration").isNull());
    EXPECT_GE(stored[0].value("CallDuration").toDouble(), 0.0);

    const QStringList incoming = logWith("Incoming call from: ");
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_TRUE(incoming[0].contains("Incoming call from: " + caller + ". Callee: ")) << incoming[0].toStdString();
    const QStringList ended = logWith("Disconnected call from ");
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0].contains("Disconnected call from " + caller + ". Callee: ")) << ended[0].toStdString();

    // The road asked the sound layer for the line's ring.
    EXPECT_FALSE(sound.fake.journal.filter("ring.wav").isEmpty());
    // The window's members reach the call the roads handled last.
    EXPECT_EQ(latebind::get(&f, "CurrentCallDBID").toInt(), stored[0].value("CallID").toInt());
    EXPECT_EQ(latebind::get(&f, "OriginalCallerID").toString(), "0301234567");
}

TEST_F(CallRoadsScenarioTest, CallerNameBeyondTheCodePageReachesThePopupAndTheCallsRowWhole)
{
    MainForm& f = monitoring();
    f.cbPopup->setCheckState(Qt::Checked);
    const QString name = QStringLiteral("J\u00fcrgen \u00d8ster \u0141ukasz \u674e\u96f7");
    offer(0, "0301234567", name, "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    pump();
    EXPECT_EQ(rows()[0].value("CallerName").toString(), name);
    std::shared_ptr<CCall> shown;
    for (const auto& call : f.callRoads().calls())
        shown = call;
    ASSERT_TRUE(shown && shown->frmNotification);
    auto* popup = qobject_cast<frmNotification*>(shown->frmNotification.data());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(frmNotification::callerText(popup->lblCallerName).trimmed(), name);
}

TEST_F(CallRoadsScenarioTest, RingThatCannotPlayIsLoggedOncePerFile)
{
    mci::FakeSoundBackendScope sound;
    monitoring();
    // No ring.wav in the data folder: the device's default sound is missing.
    int offered = 0;
    for (const char* from : {"0301111111", "0302222222"}) {
        const tapi::DWORD id = offer(0, from, "", "5551");
        ++offered;
        ASSERT_TRUE(pumpUntil([&] { return logWith("Incoming call from: ").size() == offered; }));
        SimTapi::instance().idleCall(id);
        pump();
    }
    ASSERT_EQ(logWith("Incoming call from: ").size(), 2);
    const QStringList silent = logWith("Cannot play the sound file");
    ASSERT_EQ(silent.size(), 1);
    EXPECT_TRUE(silent[0].contains(home.dataDir() + "ring.wav")) << silent[0].toStdString();
}

TEST_F(CallRoadsScenarioTest, CallsOnAnUnmonitoredLineOrAfterTheStopStoreNothing)
{
    MainForm& f = monitoring();
    const tapi::DWORD other = offer(1, "0301111111", "", "5552");
    pump();
    SimTapi::instance().idleCall(other);
    pump();
    EXPECT_TRUE(rows().isEmpty());

    monitor->btnStartStop_Click(f);
    ASSERT_FALSE(f.Active());
    const tapi::DWORD late = offer(0, "0302222222", "", "5551");
    pump();
    SimTapi::instance().idleCall(late);
    pump();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(logWith("Incoming call from: ").isEmpty());
}

TEST_F(CallRoadsScenarioTest, AcceptedNumberFilterStoresTheCallButRefusesItsRoad)
{
    MainForm& f = monitoring();
    f.txtAcceptedNumber->setText("5559");
    const tapi::DWORD id = offer(0, "0301234567", "", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    pump();
    EXPECT_TRUE(logWith("Incoming call from: ").isEmpty());
    SimTapi::instance().idleCall(id);
    pump();
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(CallRoadsScenarioTest, RejectLinkOfAPopupActsOnThatPopupsCall)
{
    MainForm& f = monitoring();
    f.cbPopup->setCheckState(Qt::Checked);
    offer(0, "0301111111", "", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    offer(0, "0302222222", "", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 2; }));
    pump();

    std::shared_ptr<CCall> first;
    std::shared_ptr<CCall> second;
    for (const auto& call : f.callRoads().calls()) {
        if (call->CallerID() == "0301111111")
            first = call;
        if (call->CallerID() == "0302222222")
            second = call;
    }
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->frmNotification);
    ASSERT_NE(f.callRoads().roads().CurrentCall(), first);

    // The first popup's Reject link, clicked after the second call reported.
    QLabel* reject = nullptr;
    for (QLabel* link : first->frmNotification->findChildren<QLabel*>())
        if (link->objectName().startsWith("lblAction(") && link->text() == "Reject")
            reject = link;
    ASSERT_NE(reject, nullptr) << "the line offers no answer, so no Reject link";
    QTest::mouseClick(reject, Qt::LeftButton);

    // The click answers the call and returns; the drop follows from a timer while the roads go on.
    EXPECT_EQ(SimTapi::instance().journalOf("lineAnswer").size(), 1);
    EXPECT_TRUE(SimTapi::instance().journalOf("lineDrop").isEmpty());
    offer(0, "0303333333", "", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 3; }));
    ASSERT_TRUE(pumpUntil([] { return SimTapi::instance().journalOf("lineDrop").size() == 1; }));
    EXPECT_EQ(SimTapi::instance().journalOf("lineDrop").first().arg("hCall"),
              SimTapi::instance().journalOf("lineAnswer").first().arg("hCall"));

    EXPECT_EQ(logWith("[" + first->CallID + "] Rejecting call on " + lineName(0)).size(), 1);
    EXPECT_TRUE(logWith("[" + second->CallID + "] Rejecting call").isEmpty());
}

TEST_F(CallRoadsScenarioTest, LoggedInClientHearsOfTheCallItsAnswerAndItsEnd)
{
    officeForEveryClient();
    MainForm& f = loadedForm();
    const quint16 port = startServing(f);
    ASSERT_TRUE(f.Active());

    QTcpSocket client;
    MessageReader reader;
    QList<ProtocolMessage> heard;
    const auto until = [&](const QString& word) {
        return pumpUntil([&] {
            if (client.bytesAvailable() > 0)
                heard << reader.append(client.readAll()).messages;
            for (const ProtocolMessage& m : heard)
                if (m.word() == word)
                    return true;
            return false;
        });
    };
    // The server drops the client while the window (and its client grid) still stands.
    const auto dropClient = qScopeGuard([&] {
        client.abort();
        pumpUntil([&] { return monitor->callServer()->clients().Count() == 0; });
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(until("connect"));
    client.write(ProtocolMessage("listen", {QString(), "pw", "testclient", QString(), "1.0.0"}).encode());
    ASSERT_TRUE(until("accepted"));

    const tapi::DWORD id = offer(0, "0301234567", "Erika", "5551");
    ASSERT_TRUE(until("incomingcall")) << logEntries().join('\n').toStdString();
    SimTapi::instance().connectCall(id);
    ASSERT_TRUE(until("answered"));
    SimTapi::instance().idleCall(id);
    ASSERT_TRUE(until("disconnect"));

    QStringList words;
    for (const ProtocolMessage& m : heard)
        words << m.word();
    EXPECT_EQ(words.filter("incomingcall").size(), 1);
    EXPECT_LT(words.indexOf("incomingcall"), words.indexOf("answered"));
    EXPECT_LT(words.indexOf("answered"), words.indexOf("disconnect"));
    const ProtocolMessage incoming = heard.at(words.indexOf("incomingcall"));
    EXPECT_TRUE(incoming.fields().contains("0301234567")) << incoming.fields().join('|').toStdString();
    // The subscriber number's name reaches the client as the callee's.
    EXPECT_TRUE(incoming.fields().contains("Office")) << incoming.fields().join('|').toStdString();
    const QString callId = incoming.fields().value(0);
    EXPECT_EQ(heard.at(words.indexOf("answered")).fields(), QStringList{callId});
    EXPECT_EQ(heard.at(words.indexOf("disconnect")).fields(), QStringList{callId});
}

// A client's Reject, sent while two calls ring, reaches the call it names and leaves the other ringing. Once that one
// is answered at the phone, its popup takes Reject away, and a Reject that comes all the same, from the client or from
// the popup, is refused and logged: the line neither answers nor drops the call, and the conversation goes on.
TEST_F(CallRoadsScenarioTest, AClientsRejectReachesTheCallItNamesAndOnlyWhileItRings)
{
    officeForEveryClient();
    MainForm& f = loadedForm();
    f.cbPopup->setCheckState(Qt::Checked);
    const quint16 port = startServing(f);
    ASSERT_TRUE(f.Active());

    QTcpSocket client;
    MessageReader reader;
    QList<ProtocolMessage> heard;
    // The message with the word (and the value in the field, when one is given), once it has come.
    const auto until = [&](const QString& word, int field = 0, const QString& value = QString()) {
        std::optional<ProtocolMessage> found;
        pumpUntil([&] {
            if (client.bytesAvailable() > 0)
                heard << reader.append(client.readAll()).messages;
            for (const ProtocolMessage& m : heard)
                if (m.word() == word && (field == 0 || m.field(field) == value))
                    found = m;
            return found.has_value();
        });
        return found;
    };
    const auto dropClient = qScopeGuard([&] {
        client.abort();
        pumpUntil([&] { return monitor->callServer()->clients().Count() == 0; });
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(until("connect"));
    client.write(ProtocolMessage("listen", {QString(), "pw", "testclient", QString(), "1.0.0"}).encode());
    ASSERT_TRUE(until("accepted"));

    // Two calls ring; the client was told of each, each offered to be rejected.
    const tapi::DWORD older = offer(0, "0301111111", "", "5551");
    const tapi::DWORD newer = offer(0, "0302222222", "", "5551");
    QString olderId, newerId;
    for (const auto& [from, id] : {std::pair{"0301111111", &olderId}, std::pair{"0302222222", &newerId}}) {
        const std::optional<ProtocolMessage> incoming = until("incomingcall", 2, from);
        ASSERT_TRUE(incoming) << logEntries().join('\n').toStdString();
        EXPECT_EQ(incoming->field(6), "1") << from;
        *id = incoming->field(1);
    }
    ASSERT_NE(olderId, newerId);

    // The client rejects the older call by name, after the newer one reported: the line answers and drops that one.
    client.write(ProtocolMessage("rejectcall", {olderId}).encode());
    ASSERT_TRUE(pumpUntil([&] {
        const auto call = SimTapi::instance().call(older);
        return !call || call->state == tapi::LINECALLSTATE_IDLE;
    })) << logEntries().join('\n').toStdString();
    ASSERT_EQ(SimTapi::instance().journalOf("lineAnswer").size(), 1);
    // The newer call rings on (the control has taken it: accepted, not answered).
    ASSERT_TRUE(SimTapi::instance().call(newer));
    EXPECT_EQ(SimTapi::instance().call(newer)->state, tapi::LINECALLSTATE_ACCEPTED);
    EXPECT_EQ(logWith("[" + olderId + "] Rejecting call on " + lineName(0)).size(), 1);

    // Somebody answers the newer call at the phone: the client hears so, and this PC's popup offers Reject no more.
    ASSERT_TRUE(SimTapi::instance().connectCall(newer));
    ASSERT_TRUE(until("answered", 1, newerId));
    std::shared_ptr<CCall> talking;
    for (const auto& call : f.callRoads().calls())
        if (call->CallerID() == "0302222222")
            talking = call;
    ASSERT_TRUE(talking);
    auto* popup = qobject_cast<frmNotification*>(talking->frmNotification.data());
    ASSERT_NE(popup, nullptr);
    for (QLabel* link : popup->lblAction)
        EXPECT_FALSE(link->isVisibleTo(popup) && link->text() == "Reject");

    // A Reject that comes all the same, from the client or from the popup (a click that came just before its link
    // went), is refused and said in the log; the call stays connected.
    client.write(ProtocolMessage("rejectcall", {newerId}).encode());
    ASSERT_TRUE(pumpUntil([&] {
        return !logWith("testclient asked to reject call " + newerId + ", but somebody has answered it meanwhile")
                    .isEmpty();
    })) << logEntries().join('\n').toStdString();
    QString action = "Reject";
    f.callRoads().roads().RaiseNotificationAction(action, popup);
    EXPECT_TRUE(action.isEmpty());
    EXPECT_EQ(logWith("[" + newerId + "] Not rejected: somebody has answered the call meanwhile").size(), 1);
    EXPECT_EQ(SimTapi::instance().journalOf("lineAnswer").size(), 1);
    EXPECT_EQ(SimTapi::instance().journalOf("lineDrop").size(), 1);
    ASSERT_TRUE(SimTapi::instance().call(newer));
    EXPECT_EQ(SimTapi::instance().call(newer)->state, tapi::LINECALLSTATE_CONNECTED);
    EXPECT_TRUE(logWith("[" + newerId + "] Rejecting call").isEmpty());
}

// The callers of the calls replayed to a client of `server` that logs in with a last call at the start of 2024, in
// the order it hears of them, once it has heard of `count` (or the wait is over).
QStringList replayedCallers(CallServer& server, quint16 port, qsizetype count)
{
    constexpr int kWaitMs = 60000; // only a fault takes this long
    QTcpSocket client;
    MessageReader reader;
    QStringList callers;
    bool greeted = false;
    const auto readSome = [&] {
        if (client.bytesAvailable() > 0)
            for (const ProtocolMessage& m : reader.append(client.readAll()).messages) {
                greeted = greeted || m.word() == QLatin1String("connect");
                if (m.word() == QLatin1String("accepted"))
                    for (const QStringList& record : MissedCallRecord::parseList(m.field(1)))
                        callers << record[MissedCallRecord::CallerID];
            }
    };
    const auto dropClient = qScopeGuard([&] {
        client.abort();
        (void)QTest::qWaitFor([&] { return server.clients().Count() == 0; }, kWaitMs);
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readSome(), greeted; }, kWaitMs));
    client.write(ProtocolMessage("listen", {QString(), "pw", "testclient", "20240101000000", "1.0.0"}).encode());
    EXPECT_TRUE(QTest::qWaitFor([&] { return readSome(), callers.size() >= count; }, kWaitMs));
    return callers;
}

// A client's replay of calls from the calls database, read a page at a time: many calls of one second across the end
// of a page, and calls before the client's last call, reach it as they are, whole, once and in the order of time.
TEST_F(CallRoadsScenarioTest, AReplayOverManyPagesReachesTheClientWholeAndInOrder)
{
    constexpr int kPerSecond = 700;
    officeForEveryClient();
    MainForm& f = loadedForm();
    const quint16 port = startServing(f);
    ASSERT_TRUE(gCallsConn);
    // Two seconds of calls, their keys running against their times, and older calls before them.
    gCallsConn->executeCommand("INSERT INTO Calls (CallID, CallerID, CalledID, CallDate) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "SELECT 10000 - i, printf('0%d', i), '5551', "
                               "CASE WHEN i % 10 = 0 THEN '2023-12-31T23:59:59' WHEN i <= ? THEN '2024-03-07T08:00:02' "
                               "ELSE '2024-03-07T08:00:01' END FROM n",
                               {2 * kPerSecond, kPerSecond});
    QStringList expected;
    for (int second : {1, 2})
        for (int i = 2 * kPerSecond; i >= 1; --i)
            if (i % 10 != 0 && (i <= kPerSecond) == (second == 2))
                expected << QStringLiteral("0%1").arg(i);

    EXPECT_EQ(replayedCallers(*monitor->callServer(), port, expected.size()), expected);
}

// A call stored at a time the clock now skips (the machine's time zone changed since: its spring change of the clock
// passes over that time) ends a page of a replay: the replay goes on past it, whole and once, also when calls stored
// after it carry earlier times.
TEST_F(CallRoadsScenarioTest, AReplayGoesOnPastACallAtATimeTheClockSkips)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto zoneBack = qScopeGuard([&] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    });
    ASSERT_FALSE(QDateTime::fromString("2024-03-31T02:30:00", Qt::ISODate).isValid());
    officeForEveryClient();
    MainForm& f = loadedForm();
    const quint16 port = startServing(f);
    ASSERT_TRUE(gCallsConn);
    // A page's worth up to the skipped time, stored after it, and some calls after it.
    const int before = MissedCallReplay::kPageRows - 1;
    constexpr int kAfter = 10;
    const auto insert = [](int firstId, int count, const char* date) {
        gCallsConn->executeCommand("INSERT INTO Calls (CallID, CallerID, CalledID, CallDate) "
                                   "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                                   "SELECT ? + i, printf('0%d', ? + i), '5551', ? FROM n",
                                   {count, firstId, firstId, QString::fromLatin1(date)});
    };
    insert(1000, before, "2024-03-30T10:00:00");
    insert(1, 1, "2024-03-31T02:30:00");
    insert(100, kAfter, "2024-04-01T10:00:00");
    QStringList expected;
    for (int i = 0; i < before; ++i)
        expected << QStringLiteral("0%1").arg(1000 + i);
    expected << QStringLiteral("01");
    for (int i = 0; i < kAfter; ++i)
        expected << QStringLiteral("0%1").arg(100 + i);

    EXPECT_EQ(replayedCallers(*monitor->callServer(), port, expected.size()), expected);
}

// Another program holds the calls database locked while calls come and go: the client is still told at
// once, the popup still comes, one box tells of the outage, and once the lock goes every row is written
// with the times the calls really had.
TEST_F(CallRoadsScenarioTest, LockedCallsDatabaseDelaysNoCallAndLosesNoRow)
{
    officeForEveryClient();
    QDateTime now(QDate(2024, 3, 7), QTime(10, 0, 0));
    const callclock::Override clock([&] { return now; });
    MainForm& f = loadedForm();
    basFuncs::logFlags().log = true;
    const quint16 port = startServing(f);
    ASSERT_TRUE(f.Active());

    QTcpSocket client;
    MessageReader reader;
    QList<ProtocolMessage> heard;
    const auto heardCount = [&](const QString& word) {
        if (client.bytesAvailable() > 0)
            heard << reader.append(client.readAll()).messages;
        return std::count_if(heard.begin(), heard.end(), [&](const ProtocolMessage& m) { return m.word() == word; });
    };
    const auto dropClient = qScopeGuard([&] {
        client.abort();
        pumpUntil([&] { return monitor->callServer()->clients().Count() == 0; });
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(pumpUntil([&] { return heardCount("connect") == 1; }));
    client.write(ProtocolMessage("listen", {QString(), "pw", "testclient", QString(), "1.0.0"}).encode());
    ASSERT_TRUE(pumpUntil([&] { return heardCount("accepted") == 1; }));

    // The box of the outage comes only after the call went to the client.
    QList<bool> toldBeforeBox;
    seam.answerWith([&](const MsgBoxRequest& request) {
        toldBeforeBox << !logWith("Sending \"incomingcall\"").isEmpty();
        return MsgBoxAnswer{MsgBox::defaultResult(request.style), request.checked};
    });

    const QString file = home.dataDir() + "data.mdb";
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "lock-holder");
        other.setDatabaseName(file);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec("BEGIN EXCLUSIVE"));

        const tapi::DWORD answered = offer(0, "0301234567", "Erika", "5551");
        ASSERT_TRUE(pumpUntil([&] { return heardCount("incomingcall") == 1; }));
        now = now.addSecs(5);
        SimTapi::instance().connectCall(answered);
        ASSERT_TRUE(pumpUntil([&] { return heardCount("answered") == 1; }));
        now = now.addSecs(15);
        SimTapi::instance().idleCall(answered);
        ASSERT_TRUE(pumpUntil([&] { return heardCount("disconnect") == 1; }));
        now = now.addSecs(60);
        const tapi::DWORD missed = offer(0, "0409999", "Max", "5551");
        ASSERT_TRUE(pumpUntil([&] { return heardCount("incomingcall") == 2; }));
        now = now.addSecs(10);
        SimTapi::instance().idleCall(missed);
        ASSERT_TRUE(pumpUntil([&] { return heardCount("disconnect") == 2; }));
        pump();

        EXPECT_EQ(toldBeforeBox, QList<bool>{true}) << "one box for the outage, after the call was told";
        EXPECT_TRUE(CallSaveRetry::instance().inOutage());
        QSqlQuery(other).exec("ROLLBACK");
        other.close();
    }
    QSqlDatabase::removeDatabase("lock-holder");

    CallSaveRetry::instance().setInterval(10);
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2 && !CallSaveRetry::instance().inOutage(); }));
    const QList<QVariantMap> stored = rows();
    EXPECT_EQ(stored[0].value("CallerID").toString(), "0301234567");
    EXPECT_EQ(stored[0].value("CallDate").toString(), "2024-03-07T10:00:00");
    EXPECT_EQ(stored[0].value("CallEnd").toString(), "2024-03-07T10:00:20");
    EXPECT_NE(stored[0].value("Answered").toInt(), 0);
    EXPECT_EQ(stored[1].value("CallerID").toString(), "0409999");
    EXPECT_EQ(stored[1].value("CallDate").toString(), "2024-03-07T10:01:20");
    EXPECT_EQ(toldBeforeBox.size(), 1);
}

// data.mdb taken away while the program runs: the standard database is made anew (or the file put in its
// place is used) and every call goes on being stored, the one under way when the file went included; at
// most one box for it all.
struct RemovedDatabaseCase
{
    const char* name;
    std::function<void(const QString& file)> takeAway;
};

class RemovedCallsDatabase : public CallRoadsScenarioTest, public ::testing::WithParamInterface<RemovedDatabaseCase>
{
};

TEST_P(RemovedCallsDatabase, IsMadeAnewAndLosesNoCall)
{
    QDateTime now(QDate(2024, 3, 7), QTime(10, 0, 0));
    const callclock::Override clock([&] { return now; });
    monitoring();
    const QString file = home.dataDir() + "data.mdb";
    const qsizetype boxesBefore = seam.shown().size();
    // Another program's view of the file on disk.
    const auto callersOnDisk = [&] {
        QStringList callers;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "disk-reader");
            other.setDatabaseName(file);
            other.setConnectOptions("QSQLITE_OPEN_READONLY");
            if (QFileInfo::exists(file) && other.open()) {
                QSqlQuery q(other);
                q.exec("SELECT CallerID, CallEnd FROM Calls ORDER BY CallID");
                while (q.next())
                    callers << q.value(0).toString() + (q.value(1).isNull() ? "" : " ended");
            }
        }
        QSqlDatabase::removeDatabase("disk-reader");
        return callers;
    };

    // Answered calls, so that each row gets its end too.
    const tapi::DWORD before = offer(0, "0301", "Erika", "5551");
    SimTapi::instance().connectCall(before);
    ASSERT_TRUE(pumpUntil([&] { return callersOnDisk() == QStringList{"0301"}; }))
        << callersOnDisk().join(',').toStdString();

    GetParam().takeAway(file);
    now = now.addSecs(30);
    SimTapi::instance().idleCall(before);
    for (const char* caller : {"0402", "0503"}) {
        now = now.addSecs(60);
        const tapi::DWORD call = offer(0, caller, "Max", "5551");
        SimTapi::instance().connectCall(call);
        now = now.addSecs(10);
        SimTapi::instance().idleCall(call);
    }
    const QStringList expected{"0301 ended", "0402 ended", "0503 ended"};
    EXPECT_TRUE(pumpUntil([&] { return callersOnDisk() == expected; })) << callersOnDisk().join(',').toStdString();
    EXPECT_LE(seam.shown().size() - boxesBefore, 1) << boxPrompts().join('\n').toStdString();
    EXPECT_FALSE(CallSaveRetry::instance().inOutage());
    // The call under way keeps the time it came.
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].value("CallDate").toString(), "2024-03-07T10:00:00");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemovedCallsDatabase,
    ::testing::Values(RemovedDatabaseCase{"DatabaseFileAlone", [](const QString& file) { QFile::remove(file); }},
                      RemovedDatabaseCase{"WithItsLogFiles",
                                          [](const QString& file) {
                                              QFile::remove(file);
                                              QFile::remove(file + "-wal");
                                              QFile::remove(file + "-shm");
                                          }},
                      RemovedDatabaseCase{"ReplacedByAnEmptyCopy",
                                          [](const QString& file) {
                                              const QString fresh = file + ".new";
                                              QString error;
                                              QFile schema(paths::shareDir() + "/schema/data.sql");
                                              ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
                                              ASSERT_TRUE(db::createDatabaseFromScript(
                                                  fresh, QString::fromUtf8(schema.readAll()), &error));
                                              ASSERT_TRUE(QFile::rename(file, file + ".old"));
                                              ASSERT_TRUE(QFile::rename(fresh, file));
                                          }}),
    [](const ::testing::TestParamInfo<RemovedDatabaseCase>& info) { return std::string(info.param.name); });

TEST_F(CallRoadsScenarioTest, ConnectionEventObjectReportsTakeTheRoadsOfTheWindow)
{
    MainForm& f = monitoring();
    ConnectionEvents& events = f.links().plugins->host()->mobjConnectionEventObject();
    events.RaiseIncomingCall("Calindo.Automation", 7, "0401234", "Max", "", "", "5551", "");
    pump();
    // A reporter that is no loaded plug-in still leaves its stored call.
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].value("CallerID").toString(), "0401234");

    // A plug-in's copy of the queued call, through the window's member by name.
    QObject* copy = latebind::call(&f, "GetCallByID", QVariantList{7}).value<QObject*>();
    ASSERT_NE(copy, nullptr);
    std::unique_ptr<QObject> owned(copy);
    EXPECT_EQ(latebind::get(copy, "CallerID").toString(), "0401234");

    events.RaiseCallAnswered("Calindo.Automation", 7);
    events.RaiseCallDisconnected("Calindo.Automation", 7);
    pump();
    EXPECT_EQ(logWith("Disconnected call from " + basSingle::CallerDisplayText("0401234", "Max")).size(), 1);
    EXPECT_FALSE(rows()[0].value("CallEnd").isNull());
}

TEST_F(CallRoadsScenarioTest, ALinkLostByNoMonitoredPluginChangesNothingAndAReportedLinkCountsAsRunning)
{
    MainForm& f = monitoring();
    ConnectionEvents& events = f.links().plugins->host()->mobjConnectionEventObject();
    events.RaiseDisconnected("Some.Plugin");
    pump();
    EXPECT_TRUE(f.Active());
    EXPECT_FALSE(f.tmrReconnect->isActive());
    EXPECT_EQ(f.lblStatus->text(), "waiting for calls");

    f.tmrReconnect->start();
    events.RaiseConnected("Some.Plugin");
    pump();
    EXPECT_FALSE(f.tmrReconnect->isActive());
    EXPECT_TRUE(f.Active());
}

// A Calindo that monitors its own line and is linked to a call server: the server going away takes only the link.
TEST_F(CallRoadsScenarioTest, ALostLinkLeavesTheLinesMonitoredAndTheTimerReconnectsTheLinkAlone)
{
    SaveRegSetting("ConnectionPlugins\\Test.Link", "AutoConnect", "1");
    MainForm& f = monitoring();
    auto plugin = std::make_unique<LinkPlugin>();
    LinkPlugin* link = plugin.get();
    f.links().plugins->host()->connectionPlugins().Add("Test.Link", std::move(plugin));
    auto* item = new QListWidgetItem("Test.Link", f.lstConnectionPlugins);
    item->setCheckState(Qt::Checked);
    link->connects = false;

    f.links().plugins->host()->mobjConnectionEventObject().RaiseDisconnected("Test.Link");
    pump();
    EXPECT_TRUE(f.Active());
    EXPECT_TRUE(logWith("Stopping Calindo monitor").isEmpty());
    EXPECT_EQ(f.lblStatus->text(), "waiting for calls; link lost: Test.Link");
    EXPECT_EQ(logWith("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds.").size(), 1);
    EXPECT_TRUE(f.tmrReconnect->isActive());

    // The own line goes on.
    offer(0, "0301234567", "Erika Muster", "5551");
    EXPECT_TRUE(pumpUntil([] { return rows().size() == 1; }));

    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(link->connectCalls, 1);
    EXPECT_EQ(logWith("Unable to reconnect to Test.Link. Trying again in 30 seconds.").size(), 1);
    EXPECT_TRUE(f.tmrReconnect->isActive());
    EXPECT_TRUE(f.Active());

    link->connects = true;
    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(link->connectCalls, 2);
    EXPECT_EQ(logWith("Trying to reconnect...").size(), 2);
    EXPECT_FALSE(f.tmrReconnect->isActive());
    EXPECT_EQ(f.lblStatus->text(), "waiting for calls");
    EXPECT_EQ(logWith("Starting Calindo monitor").size(), 1) << "the monitor itself never restarted";

    // Away again, then stopped by the user: nothing is away any more and nothing is retried.
    link->connects = false;
    f.links().plugins->host()->mobjConnectionEventObject().RaiseDisconnected("Test.Link");
    pump();
    EXPECT_TRUE(f.tmrReconnect->isActive());
    monitor->btnStartStop_Click(f);
    EXPECT_FALSE(f.Active());
    EXPECT_FALSE(f.tmrReconnect->isActive());
    EXPECT_EQ(f.lblStatus->text(), "not listening");
    EXPECT_TRUE(f.callRoads().linksAway().isEmpty());
}

// A linked Calindo that monitors its own line, started while its call server is away: the start goes on without the
// link, so calls on the own line are stored and pop up, and the reconnect timer brings the link in alone. The link
// reports itself lost during its failed connect, or just fails.
class StartWithTheServerAway : public CallRoadsScenarioTest, public ::testing::WithParamInterface<bool>
{
protected:
    LinkPlugin* addLink(MainForm& f)
    {
        auto plugin = std::make_unique<LinkPlugin>();
        LinkPlugin* link = plugin.get();
        PluginHost& host = *f.links().plugins->host();
        host.connectionPlugins().Add("Test.Link", std::move(plugin));
        auto* item = new QListWidgetItem("Test.Link", f.lstConnectionPlugins);
        item->setCheckState(Qt::Checked);
        link->connects = false;
        if (GetParam())
            link->reportsTo = &host.mobjConnectionEventObject();
        return link;
    }
};

TEST_P(StartWithTheServerAway, MonitorsTheOwnLineAndTheTimerBringsTheLinkInAlone)
{
    SaveRegSetting("ConnectionPlugins\\Test.Link", "AutoConnect", "1");
    MainForm& f = loadedForm();
    f.cbPopup->setCheckState(Qt::Checked);
    LinkPlugin* link = addLink(f);

    monitor->btnStartStop_Click(f);
    pump();
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(link->connectCalls, 1);
    EXPECT_EQ(logWith("Initializing failed").size(), 1);
    EXPECT_EQ(logWith("Monitoring started").size(), 1);
    EXPECT_EQ(f.lblStatus->text(), "waiting for calls; link lost: Test.Link");
    EXPECT_EQ(logWith("Auto-Reconnect timer started. Trying to reconnect to server in 30 seconds.").size(), 1);
    EXPECT_TRUE(f.tmrReconnect->isActive());

    offer(0, "0301234567", "Erika Muster", "5551");
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    EXPECT_EQ(rows()[0].value("CallerID").toString(), "0301234567");
    std::shared_ptr<CCall> shown;
    for (const auto& call : f.callRoads().calls())
        shown = call;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->frmNotification);

    // Still away: the link alone is tried again, monitoring goes on.
    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(link->connectCalls, 2);
    EXPECT_TRUE(f.Active());
    EXPECT_TRUE(f.tmrReconnect->isActive());

    link->connects = true;
    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(link->connectCalls, 3);
    EXPECT_FALSE(f.tmrReconnect->isActive());
    EXPECT_EQ(f.lblStatus->text(), "waiting for calls");
    EXPECT_EQ(logWith("Starting Calindo monitor").size(), 1) << "the monitor itself never restarted";
    EXPECT_EQ(rows().size(), 1);
}

// With no line of this machine chosen, the link is all there is to monitor: a start it fails stays stopped, and the
// retry a lost link armed starts the whole monitor again.
TEST_P(StartWithTheServerAway, WithoutAnOwnLineTheStartFailsAndIsRetriedWhole)
{
    SaveRegSetting("ConnectionPlugins\\Test.Link", "AutoConnect", "1");
    SaveRegSetting("Options\\Devices\\" + lineName(0), "Monitor", "0");
    MainForm& f = loadedForm();
    LinkPlugin* link = addLink(f);

    monitor->btnStartStop_Click(f);
    pump();
    EXPECT_FALSE(f.Active());
    EXPECT_EQ(logWith("Initializing failed").size(), 1);
    EXPECT_TRUE(logWith("Monitoring started").isEmpty());
    EXPECT_EQ(f.tmrReconnect->isActive(), GetParam());
    if (!GetParam())
        return;

    link->connects = true;
    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(link->connectCalls, 2);
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(logWith("Starting Calindo monitor").size(), 2);
    EXPECT_FALSE(f.tmrReconnect->isActive());
    EXPECT_EQ(f.lblStatus->text(), "waiting for calls");
}

INSTANTIATE_TEST_SUITE_P(LinkReport, StartWithTheServerAway, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ReportsItselfLost" : "JustFails");
                         });

} // namespace

// Calls, Start call on a line: a dial the line refuses, at once or in its reply, or that meets a call of the line
// still in progress, is said to the user in words with what to do (and the line's answer, where the line gave one),
// under the warning sign; a dial the line takes starts a call and says nothing. The same dial asked by a script
// shows no box: the script has its answer and the log says why.
enum class OnTheLine
{
    Nothing,
    IncomingCall,     // offered, not answered
    OutgoingRinging,  // an earlier dial, ringing at the far end
    OutgoingAnswered, // an earlier dial, answered by the far end
};

struct RefusedDialCase
{
    const char* name;
    OnTheLine before;        // the call left on the line when the dial comes
    const char* failAtOnce;  // lineMakeCall returns this error
    const char* failInReply; // lineMakeCall's reply carries this error
    const char* words;       // what the box says stops the call; empty: the call starts
    const char* answer;      // the line's answer after the words; empty: the line was not asked
};

class RefusedDial : public CallRoadsScenarioTest,
                    public ::testing::WithParamInterface<std::tuple<RefusedDialCase, CallRoads::DialAsker>>
{
};

TEST_P(RefusedDial, IsSaidInWordsWithTheLinesAnswer)
{
    const RefusedDialCase& c = std::get<0>(GetParam());
    const CallRoads::DialAsker asker = std::get<1>(GetParam());
    // Only the user at this screen is shown a box; a script or a client PC is answered, and the log says why.
    const bool byScript = asker != CallRoads::DialAsker::User;
    const QHash<QString, tapi::LONG> errors{{"LINEERR_RESOURCEUNAVAIL", tapi::LINEERR_RESOURCEUNAVAIL},
                                            {"LINEERR_CALLUNAVAIL", tapi::LINEERR_CALLUNAVAIL}};
    MainForm& f = monitoring();
    f.cmbOutgoingDevice->setCurrentIndex(f.cmbOutgoingDevice->findData(0));
    ASSERT_EQ(f.cmbOutgoingDevice->currentData().toInt(), 0);
    const auto outgoing = [] {
        QList<SimCallView> out;
        for (const SimCallView& call : SimTapi::instance().calls())
            if (call.outgoing)
                out << call;
        return out;
    };
    // The program has heard of the call's state, not only the line.
    const auto heard = [](tapi::DWORD state) {
        return pumpUntil([state] { return modTelwick::state().lines[0].lastCallState == state; });
    };
    tapi::DWORD first = 0;
    if (c.before == OnTheLine::IncomingCall) {
        first = offer(0, "0301234567", "Ann Example", "5551");
        ASSERT_TRUE(pumpUntil([] { return !rows().isEmpty(); }));
    } else if (c.before != OnTheLine::Nothing) {
        ASSERT_TRUE(f.callRoads().roads().StartCall("0307654321"));
        ASSERT_TRUE(pumpUntil(
            [&] { return outgoing().size() == 1 && outgoing().first().state == tapi::LINECALLSTATE_RINGBACK; }));
        first = outgoing().first().callId;
        ASSERT_TRUE(heard(tapi::LINECALLSTATE_RINGBACK));
        if (c.before == OnTheLine::OutgoingAnswered) {
            ASSERT_TRUE(SimTapi::instance().connectCall(first));
            ASSERT_TRUE(heard(tapi::LINECALLSTATE_CONNECTED));
        }
    }
    if (*c.failAtOnce)
        SimTapi::instance().failNext("lineMakeCall", errors.value(c.failAtOnce));
    if (*c.failInReply)
        SimTapi::instance().failReply("lineMakeCall", errors.value(c.failInReply));
    const qsizetype outgoingBefore = outgoing().size();
    SimTapi::instance().clearJournal();

    const bool started = f.callRoads().roads().StartCall("0309876543", asker);
    const QString said = "The call to 0309876543 on " + lineName(0) + " did not start: ";
    if (*c.words) {
        const QString box = said + c.words + (*c.answer ? QString(" The line answered: ") + c.answer : QString());
        if (byScript) {
            ASSERT_TRUE(pumpUntil([&] { return !logWith(box).isEmpty(); })) << logEntries().join('\n').toStdString();
            pump();
            EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
        } else {
            ASSERT_TRUE(pumpUntil([&] { return !boxPrompts().isEmpty(); })) << logEntries().join('\n').toStdString();
            EXPECT_EQ(boxPrompts().join('|').trimmed().toStdString(), box.toStdString());
            EXPECT_EQ(seam.shown().last().request.style & 0x70, msgbox::vbExclamation);
        }
        EXPECT_EQ(logWith(box).size(), 1);
        EXPECT_EQ(outgoing().size(), outgoingBefore);
        // Refused before the line was asked, nothing went into the call still on the line: its number is the one
        // it was dialled with.
        for (const TapiJournalEntry& entry : SimTapi::instance().journal()) {
            if (!*c.answer) {
                EXPECT_NE(entry.function, "lineDial");
            }
        }
        if (c.before == OnTheLine::OutgoingRinging || c.before == OnTheLine::OutgoingAnswered) {
            EXPECT_EQ(outgoing().first().called, "0307654321");
        }
        // Refused before the line was asked: the caller hears so at once.
        if (!*c.answer) {
            EXPECT_FALSE(started);
        }
    } else {
        EXPECT_TRUE(started);
        ASSERT_TRUE(pumpUntil([&] { return outgoing().size() == 1; }));
        pump();
        EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('|').toStdString();
    }

    // Once the first call has ended, the line takes the next dial.
    if (c.before != OnTheLine::Nothing) {
        ASSERT_TRUE(SimTapi::instance().remoteHangUp(first));
        ASSERT_TRUE(SimTapi::instance().idleCall(first));
        ASSERT_TRUE(heard(tapi::LINECALLSTATE_IDLE));
        ASSERT_TRUE(outgoing().isEmpty());
        const qsizetype boxes = boxPrompts().size();
        ASSERT_TRUE(f.callRoads().roads().StartCall("0309876543"));
        ASSERT_TRUE(pumpUntil([&] { return outgoing().size() == 1; }));
        pump();
        EXPECT_EQ(outgoing().first().called, "0309876543");
        EXPECT_EQ(boxPrompts().size(), boxes) << boxPrompts().join('|').toStdString();
    }
}

namespace {
constexpr const char* kEndTheCallFirst =
    "the line still has a call in progress. End the call on the line first, then start the call again.";
}

INSTANTIATE_TEST_SUITE_P(
    Dials, RefusedDial,
    ::testing::Combine(
        ::testing::Values(
            RefusedDialCase{"Taken", OnTheLine::Nothing, "", "", "", ""},
            RefusedDialCase{"IncomingCallStillOnTheLine", OnTheLine::IncomingCall, "", "", kEndTheCallFirst,
                            "LINEERR_INVALCALLSTATE"},
            RefusedDialCase{"OutgoingCallStillRinging", OnTheLine::OutgoingRinging, "", "", kEndTheCallFirst, ""},
            RefusedDialCase{"OutgoingCallStillTalking", OnTheLine::OutgoingAnswered, "", "", kEndTheCallFirst, ""},
            RefusedDialCase{"RefusedAtOnce", OnTheLine::Nothing, "LINEERR_RESOURCEUNAVAIL", "",
                            "the line is busy just now. Start the call again in a moment.", "LINEERR_RESOURCEUNAVAIL"},
            RefusedDialCase{"RefusedInTheReply", OnTheLine::Nothing, "", "LINEERR_CALLUNAVAIL", kEndTheCallFirst,
                            "LINEERR_CALLUNAVAIL"}),
        ::testing::Values(CallRoads::DialAsker::User, CallRoads::DialAsker::Script, CallRoads::DialAsker::Client)),
    [](const auto& info) {
        const CallRoads::DialAsker asker = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (asker == CallRoads::DialAsker::User     ? "ByUser"
                                                            : asker == CallRoads::DialAsker::Script ? "ByScript"
                                                                                                    : "ByClient");
    });
