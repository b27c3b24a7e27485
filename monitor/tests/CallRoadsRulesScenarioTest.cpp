// The rules of the call roads on the real main window: the device's number rules, the accepted-number filter
// and the subscriber number's name on a TAPI call, repeats within ten seconds, a caller number that arrives
// after the offer, and what a logged-in client on loopback hears of a call.

#include "common/Settings.h"
#include "monitor/calls/CallClock.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/roads/NumberRoutines.h"
#include "monitor/tests/CallRoadsScenarioSupport.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/PluginHost.h"
#include "pluginhost/ProtocolMessage.h"
#include "pluginhost/colConnectionPlugins.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

using basCalindo::SaveRegSetting;

namespace {

class CallRoadsRulesScenarioTest : public CallRoadsScenarioTest
{
protected:
    // Matches the log line the roads write when an offer repeats a call already in the queue.
    QStringList ignoredRepeats() const { return logWith("Ignoring call: already in queue ("); }
};

// ---------------------------------------------------------------------------------------------------
// Number rules of the line's device

struct RulesCase
{
    const char* name;
    // Semicolon-separated prefixes; each is checked once, in list order, against the number as
    // changed so far.
    const char* cutIncoming;
    const char* prependIncoming;
    const char* cutCalled;
    const char* prependCalled;
    // When set, the caller number must reach CallerIDMinLength (5 in this test) before it is
    // changed.
    bool checkMinLength;
    // Semicolon-separated called numbers the filter lets through; empty accepts every number.
    const char* accepted;
    const char* from;
    const char* to;
    // The numbers of the stored row; the road's log line (empty: the call takes the whole road).
    const char* storedCaller;
    const char* storedCalled;
    // An empty refusal means the test expects the incoming-call log line instead.
    const char* refusal;
};

// First case: caller "00493012345" loses "0049" and gains "0", giving "03012345". Called "04930"
// loses "0", then "49", then gains "+", giving "+30". In the second case "49" fails against
// "04930" before "0" is cut, so "+4930" remains.
const RulesCase kRulesCases[] = {
    {"PrefixesCutInListOrderThenPrepended", "0049", "0", "0;49", "+", true, "", "00493012345", "04930", "03012345",
     "+30", ""},
    {"PrefixEntriesInTheOtherOrderCutOnlyTheFirst", "", "", "49;0", "+", false, "", "03012345", "04930", "03012345",
     "+4930", ""},
    {"AcceptedNumberMatchesTheChangedCalledNumber", "", "", "0;49", "+", false, "123;+30", "03012345", "04930",
     "03012345", "+30", ""},
    {"PrependedDigitLiftsTheCallerOverTheMinimum", "", "0", "", "", true, "", "1234", "5551", "01234", "5551", ""},
    // Dropped before the numbers change: the row keeps what the line reported.
    {"TooShortCallerAfterThePrefixes", "", "", "", "", true, "", "1234", "5551", "1234", "5551",
     "Ignoring call: too short (1234 <- 5)"},
    {"BlankBeforeAnAcceptedEntryBelongsToIt", "", "", "", "", false, "123; 5551", "03012345", "5551", "03012345",
     "5551", "Call from: 03012345. Callee: \u2068Office\u2069 (\u20685551\u2069) not accepted by filter"},
    {"NumberWithAFurtherDigitIsRefused", "", "", "", "", false, "123;555", "03012345", "5551", "03012345", "5551",
     "Call from: 03012345. Callee: \u2068Office\u2069 (\u20685551\u2069) not accepted by filter"},
};

class DeviceRulesTest : public CallRoadsRulesScenarioTest, public ::testing::WithParamInterface<RulesCase>
{
};

TEST_P(DeviceRulesTest, OfferedCallGivesOneRowWithTheChangedNumbersAndItsLogLines)
{
    const RulesCase& c = GetParam();
    // Settings are written before the form loads, so the device picks them up when it is read.
    const QString section = "Options\\Devices\\" + lineName(0);
    SaveRegSetting(section, "CutIncoming", c.cutIncoming);
    SaveRegSetting(section, "PrependIncoming", c.prependIncoming);
    SaveRegSetting(section, "CutCalled", c.cutCalled);
    SaveRegSetting(section, "PrependCalled", c.prependCalled);
    SaveRegSetting(section, "CheckMinLength", c.checkMinLength ? "1" : "0");
    SaveRegSetting(section, "CallerIDMinLength", "5");
    // The subscriber numbers' names: the called number as the line reports it and as the rules change it.
    SaveRegSetting("Options\\MSNs\\Office", "MSN", "5551");
    SaveRegSetting("Options\\MSNs\\Berlin", "MSN", "+30");
    MainForm& f = loadedForm();
    loadMSNs(f);
    f.txtAcceptedNumber->setText(c.accepted);
    monitor->btnStartStop_Click(f);
    ASSERT_TRUE(f.Active());

    const tapi::DWORD id = offer(0, c.from, "", c.to);
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    // The extra pump lets log lines written after the row is stored arrive before they are
    // counted.
    pump();
    const QString refusal = c.refusal;
    const QString called = c.storedCalled;
    // Maps the stored called number to its subscriber name; any other number shows as itself.
    const QString calleeName = called == "+30" ? "Berlin" : called == "5551" ? "Office" : called;
    const QString caller = basSingle::CallerDisplayText(c.storedCaller, "");
    const QString callee = basSingle::CallerDisplayText(called, calleeName);
    if (refusal.isEmpty()) {
        EXPECT_EQ(logWith("Incoming call from: " + caller + ". Callee: " + callee).size(), 1)
            << logEntries().join('\n').toStdString();
    } else {
        EXPECT_EQ(logWith(refusal).size(), 1) << logEntries().join('\n').toStdString();
        EXPECT_TRUE(logWith("Incoming call from: ").isEmpty());
    }

    // Connecting and then idling ends the call, and the wait on CallEnd makes sure the row is
    // final before it is checked.
    ASSERT_TRUE(SimTapi::instance().connectCall(id));
    ASSERT_TRUE(SimTapi::instance().idleCall(id));
    ASSERT_TRUE(pumpUntil([] { return !rows().value(0).value("CallEnd").isNull(); }));
    pump();

    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("CallerID").toString(), c.storedCaller);
    EXPECT_EQ(stored[0].value("CalledID").toString(), called);
    EXPECT_NE(stored[0].value("Incoming").toInt(), 0);
    // Every call that was queued ends with its line, whether or not it took the road.
    const QStringList ended = logWith("Disconnected call from ");
    ASSERT_EQ(ended.size(), 1) << logEntries().join('\n').toStdString();
    if (refusal.isEmpty()) {
        EXPECT_TRUE(ended[0].contains("Disconnected call from " + caller + ". Callee: " + callee))
            << ended[0].toStdString();
    }
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(CallRoadsRules, DeviceRulesTest, ::testing::ValuesIn(kRulesCases),
                         [](const ::testing::TestParamInfo<RulesCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// The same numbers on a second handle

struct RepeatCase
{
    const char* name;
    // How far the queue's clock jumps between the first and the second offer.
    int secondsApart;
    // Expected rows and incoming-call log lines.
    int calls;
};

const RepeatCase kRepeatCases[] = {
    {"ThreeSecondsApartAreOneCall", 3, 1},
    {"TenSecondsApartAreTwoCalls", 10, 2},
};

class RepeatedOfferTest : public CallRoadsRulesScenarioTest, public ::testing::WithParamInterface<RepeatCase>
{
};

TEST_P(RepeatedOfferTest, SameNumbersOnASecondHandle)
{
    const RepeatCase& c = GetParam();
    // The stored row gives the call its start (the database's own clock), so the queue's clock runs on from
    // the real time and only jumps ahead.
    qint64 ahead = 0;
    // ahead is captured by reference, so setting it later moves this clock without replacing the
    // override.
    const callclock::Override clock([&ahead] { return QDateTime::currentDateTime().addSecs(ahead); });
    MainForm& f = monitoring();

    const tapi::DWORD first = offer(0, "0301234567", "", "5551");
    ASSERT_TRUE(pumpUntil([this] { return !logWith("Incoming call from: ").isEmpty(); }));
    pump();
    ASSERT_EQ(f.callRoads().calls().Count(), 1);
    const QString firstCallId = f.callRoads().calls().Item(0)->CallID;
    // A snapshot, so only ignore lines caused by the second offer are counted below.
    const QStringList repeatsBefore = ignoredRepeats();

    const QDateTime firstStart = f.callRoads().calls().Item(0)->CallStart;
    ahead = c.secondsApart;
    const tapi::DWORD second = offer(0, "0301234567", "", "5551");
    pump();
    // With one expected call, wait for a new ignore line; with two, wait for the second
    // incoming-call line.
    const auto settled = [&] {
        return c.calls == 1 ? ignoredRepeats().size() > repeatsBefore.size()
                            : logWith("Incoming call from: ").size() == c.calls;
    };
    ASSERT_TRUE(pumpUntil(settled)) << logEntries().join('\n').toStdString();
    pump();

    EXPECT_EQ(rows().size(), c.calls) << logEntries().join('\n').toStdString();
    EXPECT_EQ(logWith("Incoming call from: ").size(), c.calls);
    QStringList repeats = ignoredRepeats();
    // Removes each earlier line once, leaving only lines that are new since the snapshot.
    for (const QString& line : repeatsBefore)
        repeats.removeOne(line);
    if (c.calls == 1) {
        // The second handle's report names the first call and its start.
        ASSERT_EQ(repeats.size(), 1) << logEntries().join('\n').toStdString();
        // The expected line names the first call's id, both numbers and its start in the locale's
        // short date-time format.
        EXPECT_TRUE(repeats[0].contains("[" + firstCallId +
                                        "] Ignoring call: already in queue (0301234567 -> 5551 on " +
                                        QLocale().toString(firstStart, QLocale::ShortFormat) + ")"))
            << repeats[0].toStdString();
    } else {
        EXPECT_TRUE(repeats.isEmpty()) << repeats.join('\n').toStdString();
    }

    // Either handle's end ends the call once.
    SimTapi::instance().idleCall(second);
    pump();
    SimTapi::instance().idleCall(first);
    ASSERT_TRUE(pumpUntil([&] { return logWith("Disconnected call from ").size() == c.calls; }));
    pump();
    EXPECT_EQ(logWith("Disconnected call from ").size(), c.calls);
    EXPECT_EQ(rows().size(), c.calls);
    // Neither handle leaves a record behind in the queue.
    EXPECT_EQ(f.callRoads().calls().Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(CallRoadsRules, RepeatedOfferTest, ::testing::ValuesIn(kRepeatCases),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// The caller number delivered after the offer

TEST_F(CallRoadsRulesScenarioTest, CallerNumberDeliveredLaterCompletesTheCall)
{
    // The device waits for a separate caller-number event instead of taking the number from the
    // offer.
    SaveRegSetting("Options\\Devices\\" + lineName(0), "GetCallerIDInOnCallerID", "1");
    // The late number "301234567" gains this "0", so the stored "0301234567" shows that the rules
    // also apply to a number arriving after the offer.
    SaveRegSetting("Options\\Devices\\" + lineName(0), "PrependIncoming", "0");
    monitoring();

    SimOffer call;
    call.to = "5551";
    // The offer reports no caller number; setCallerId delivers it below.
    call.callerIdLater = true;
    const tapi::DWORD id = SimTapi::instance().offerCall(0, call);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(pumpUntil([] { return rows().size() == 1; }));
    pump();
    // The device waits for the caller number: the call is queued and stored, but has not taken its road.
    EXPECT_TRUE(logWith("Incoming call from: ").isEmpty()) << logEntries().join('\n').toStdString();
    // The row exists with an empty caller number until the late number arrives.
    EXPECT_EQ(rows()[0].value("CallerID").toString(), "");

    ASSERT_TRUE(SimTapi::instance().setCallerId(id, "301234567", "Erika Muster"));
    const QString caller = basSingle::CallerDisplayText("0301234567", "Erika Muster");
    ASSERT_TRUE(pumpUntil([&] { return !logWith("Incoming call from: " + caller).isEmpty(); }))
        << logEntries().join('\n').toStdString();
    ASSERT_TRUE(SimTapi::instance().connectCall(id));
    ASSERT_TRUE(SimTapi::instance().idleCall(id));
    ASSERT_TRUE(pumpUntil([] { return !rows().value(0).value("CallEnd").isNull(); }));
    pump();

    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("CallerID").toString(), "0301234567");
    EXPECT_EQ(stored[0].value("CallerName").toString(), "Erika Muster");
    EXPECT_EQ(stored[0].value("CalledID").toString(), "5551");
    EXPECT_NE(stored[0].value("Answered").toInt(), 0);
    EXPECT_EQ(logWith("Incoming call from: ").size(), 1);
    EXPECT_EQ(logWith("Disconnected call from " + caller + ". Callee: ").size(), 1)
        << logEntries().join('\n').toStdString();
}

TEST_F(CallRoadsRulesScenarioTest, DeviceWaitingForTheCallerNumberTakesOneAlreadyReportedWithTheOffer)
{
    // Here the number comes with the offer itself; the test expects it used at once, with exactly
    // one incoming-call line.
    SaveRegSetting("Options\\Devices\\" + lineName(0), "GetCallerIDInOnCallerID", "1");
    monitoring();

    const tapi::DWORD id = offer(0, "0301234567", "Erika Muster", "5551");
    const QString caller = basSingle::CallerDisplayText("0301234567", "Erika Muster");
    ASSERT_TRUE(pumpUntil([&] { return !logWith("Incoming call from: " + caller).isEmpty(); }))
        << logEntries().join('\n').toStdString();
    pump();
    EXPECT_EQ(logWith("Incoming call from: ").size(), 1);
    EXPECT_EQ(logWith("Incoming call from: " + caller + ". Callee: 5551").size(), 1)
        << logEntries().join('\n').toStdString();
    ASSERT_TRUE(SimTapi::instance().connectCall(id));
    ASSERT_TRUE(SimTapi::instance().idleCall(id));
    ASSERT_TRUE(pumpUntil([] { return !rows().value(0).value("CallEnd").isNull(); }));
    pump();
    const QList<QVariantMap> stored = rows();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("CallerID").toString(), "0301234567");
    EXPECT_EQ(stored[0].value("CalledID").toString(), "5551");
}

// ---------------------------------------------------------------------------------------------------
// What a logged-in client hears

class ClientScenarioTest : public CallRoadsRulesScenarioTest
{
protected:
    // Window loaded with the call server on a free loopback port and the subscriber number 5551 ("Office")
    // sent to every client; a test client connected and logged in.
    MainForm& serving()
    {
        // Must precede loadedForm so the subscriber number is part of the settings the form reads.
        officeForEveryClient();
        MainForm& f = loadedForm();
        const quint16 port = startServing(f);

        client.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(until("connect"));
        // The client logs in before waiting for "accepted"; messages sent before that are kept in
        // heard as well.
        client.write(ProtocolMessage("listen", {QString(), "pw", "testclient", QString(), "1.0.0"}).encode());
        EXPECT_TRUE(until("accepted"));
        return f;
    }

    void TearDown() override
    {
        // The server drops the client while the window (and its client grid) still stands.
        client.abort();
        // The result is ignored; the wait only gives the server time to drop the client before the
        // base teardown destroys the window.
        if (monitor->callServer())
            pumpUntil([this] { return monitor->callServer()->clients().Count() == 0; });
        CallRoadsRulesScenarioTest::TearDown();
    }

    bool until(const QString& word)
    {
        // heard keeps every message, so a word heard earlier makes this return true at once. Each
        // pass moves any bytes that arrived into the reader and stores the messages it returns.
        return pumpUntil([&] {
            if (client.bytesAvailable() > 0)
                heard << reader.append(client.readAll()).messages;
            return !messages(word).isEmpty();
        });
    }

    QList<ProtocolMessage> messages(const QString& word) const
    {
        QList<ProtocolMessage> found;
        for (const ProtocolMessage& m : heard)
            if (m.word() == word)
                found << m;
        return found;
    }

    int indexOf(const QString& word) const
    {
        // Position of the first message with the word, or -1 if none was heard.
        for (int i = 0; i < heard.size(); ++i)
            if (heard[i].word() == word)
                return i;
        return -1;
    }

    void expectAnsweredThenDisconnect(const QString& callId)
    {
        // Exactly one message of each word, in the order incoming call, answered, disconnect, with
        // the last two carrying only the call id.
        ASSERT_EQ(messages("incomingcall").size(), 1);
        ASSERT_EQ(messages("answered").size(), 1);
        ASSERT_EQ(messages("disconnect").size(), 1);
        EXPECT_LT(indexOf("incomingcall"), indexOf("answered"));
        EXPECT_LT(indexOf("answered"), indexOf("disconnect"));
        EXPECT_EQ(messages("answered")[0].fields(), QStringList{callId});
        EXPECT_EQ(messages("disconnect")[0].fields(), QStringList{callId});
    }

    QTcpSocket client;
    MessageReader reader;
    QList<ProtocolMessage> heard;
};

TEST_F(ClientScenarioTest, PluginCallWithAPictureReachesTheClientFieldByField)
{
    MainForm& f = serving();
    // The plug-in is added under the same key the events below name, so the roads can find it.
    f.links().plugins->host()->connectionPlugins().Add("Test.Link", std::make_unique<LinkPlugin>());
    // 57 bytes: exactly one Base64 line of 76 characters.
    QByteArray picture;
    for (int i = 0; i < 57; ++i)
        picture.append(static_cast<char>((i * 37 + 11) % 256));
    // The picture goes in as a file path; the client receives the file's bytes, not the path.
    const QString pictureFile = home.dataDir() + "face.jpg";
    QFile file(pictureFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(picture), 57);
    file.close();

    ConnectionEvents& events = f.links().plugins->host()->mobjConnectionEventObject();
    // Call id 7 from plug-in "Test.Link"; the same id carries the answer and the end.
    events.RaiseIncomingCall("Test.Link", 7, "0401234", "Max Muster", "", pictureFile, "5551", "");
    ASSERT_TRUE(until("incomingcall")) << logEntries().join('\n').toStdString();
    events.RaiseCallAnswered("Test.Link", 7);
    ASSERT_TRUE(until("answered"));
    events.RaiseCallDisconnected("Test.Link", 7);
    ASSERT_TRUE(until("disconnect"));

    // Seven fields, then ten empty ones, then the extension and the Base64 text: 7 + 10 + 2 = 19.
    // The sixth field is "0" here, against "1" for the line call below.
    QStringList expected{"7", "0401234", "5551", "Office", "Max Muster", "0", ""};
    for (int i = 0; i < 10; ++i)
        expected << QString();
    expected << "jpg" << QString::fromLatin1(picture.toBase64());
    const ProtocolMessage incoming = messages("incomingcall").value(0);
    EXPECT_EQ(incoming.fieldCount(), 19);
    EXPECT_EQ(incoming.fields(), expected) << incoming.fields().join('|').toStdString();
    expectAnsweredThenDisconnect("7");
}

TEST_F(ClientScenarioTest, LineCallReachesTheClientWithTheChangedNumbersAndNoPictureFields)
{
    // "00493012345" loses "0049" and gains "0", so the client should see "03012345".
    SaveRegSetting("Options\\Devices\\" + lineName(0), "CutIncoming", "0049");
    SaveRegSetting("Options\\Devices\\" + lineName(0), "PrependIncoming", "0");
    serving();

    const tapi::DWORD id = offer(0, "00493012345", "Erika", "5551");
    ASSERT_TRUE(until("incomingcall")) << logEntries().join('\n').toStdString();
    SimTapi::instance().connectCall(id);
    ASSERT_TRUE(until("answered"));
    SimTapi::instance().idleCall(id);
    ASSERT_TRUE(until("disconnect"));

    const ProtocolMessage incoming = messages("incomingcall").value(0);
    // field(1) is the first entry of fields(), the call id the roads assigned to this line call.
    const QString callId = incoming.field(1);
    ASSERT_FALSE(callId.isEmpty());
    // The line can answer the call, so the client may reject it.
    EXPECT_EQ(incoming.fields(), (QStringList{callId, "03012345", "5551", "Office", "Erika", "1", ""}))
        << incoming.fields().join('|').toStdString();
    expectAnsweredThenDisconnect(callId);
}

} // namespace
