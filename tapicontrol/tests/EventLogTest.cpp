// The event log file, the developer trace, the IP event texts and the IP event transport over real TCP.

#include "tapicontrol/EventLog.h"

#include "common/RegistryWrappers.h"
#include "platform/paths/Paths.h"
#include "tapicontrol/IpTransport.h"
#include "tapicontrol/tests/TelwickTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Runs the real log, trace and IP transport writers instead of the fixture's capturing ones. It
// reads back the files they write into the data directory and talks to the transport through a
// local QTcpServer. Transport settings go into the registry wrapper under the transport's settings
// key before start(). waitFor spins the Qt event loop so that socket activity and connection
// reports can arrive. TearDown stops the transport singleton so that a connection does not outlive
// its test.
class EventLogTest : public TelwickTest
{
protected:
    void SetUp() override
    {
        TelwickTest::SetUp();
        // The real writers this time.
        modTelwick::installOutputs(module().outputs);
        // Relative log and trace names resolve against the data directory, which must exist.
        paths::ensureDir(paths::dataDir());
    }
    void TearDown() override
    {
        IpTransport::instance().stop();
        TelwickTest::TearDown();
    }
    static QStringList fileLines(const QString& path)
    {
        QFile f(path);
        // A missing file reads as no lines.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Lines end in CRLF, so the split leaves an empty last element after the final one, which
        // is dropped below.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    static void setTcp(const QString& name, const QString& value)
    {
        basRegistry::SetRegValue(basRegistry::HKEY_CURRENT_USER, QString::fromLatin1(IpTransport::kSettingsKey), name,
                                 value);
    }
    // Runs the event loop until the condition holds or five seconds have passed.
    template <typename F> static bool waitFor(F condition)
    {
        QDeadlineTimer deadline(5000);
        for (;;) {
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
            // Each round processes events for at most 20 ms, so the deadline is checked often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

TEST_F(EventLogTest, OfferingWithTheCallStateBitWritesOneLineOfThirtySevenColumns)
{
    control->setLogFileName("protocol.log");
    start();
    openLine(0, 0);
    // 0x1000 is the event-log mask bit that logs call states.
    qint32 device = 0, events = 0x1000;
    control->setEventLog(device, events);
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    const QStringList lines = fileLines(QDir(paths::dataDir()).filePath("protocol.log"));
    ASSERT_EQ(lines.size(), 1);
    const QStringList columns = lines[0].split(';');
    ASSERT_EQ(columns.size(), 38); // 37 columns, each followed by ";"
    EXPECT_FALSE(columns[0].isEmpty());
    EXPECT_EQ(columns[1], "OnCallState");
    EXPECT_EQ(columns[2], "0");
    // Column 3 holds the handle of the offered call.
    EXPECT_EQ(columns[3], QString::number(line(0).offeredCall));
    // Apart from the time, name, device and handle, only column 15 holds a value.
    EXPECT_EQ(columns[15], "2");
    for (int i = 4; i < 37; ++i) {
        if (i == 15)
            continue;
        EXPECT_TRUE(columns[i].isEmpty()) << i;
    }
}

TEST_F(EventLogTest, OpenLinesEntryNamesNoLineAndDigitTimeKeepsItsColumn)
{
    EventLogEntry entry;
    entry.columns[1] = "OnDigitMonitoring";
    entry.columns[17] = "5";
    entry.columns[18] = "1234";
    entry.columns[19] = "x";
    // eventLogLine writes the columns as given, so a digit-monitoring entry keeps its values in
    // columns 17 to 19.
    const QStringList columns = modTelwick::eventLogLine(entry).split(';');
    EXPECT_EQ(columns[17], "5");
    EXPECT_EQ(columns[18], "1234");
    EXPECT_EQ(columns[19], "x");

    start();
    openLine(0);
    // With this mask bit, closing the line logs one OnNumLinesOpen entry.
    qint32 device = 0, events = 0x1000000;
    control->setEventLog(device, events);
    logged.clear();
    // The writer is replaced after setEventLog so the close is captured instead of written.
    module().outputs.writeEventLog = [this](qint32, const EventLogEntry& e) { logged.push_back(e); };
    control->TapiLineClose(device);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].name(), "OnNumLinesOpen");
    // Column 2, the device column, stays empty: the entry names no line.
    EXPECT_TRUE(logged[0].column(2).isEmpty());
    EXPECT_EQ(logged[0].column(20), "0");
}

TEST_F(EventLogTest, EveryEntryIntoAMissingFolderIsReportedOnce)
{
    control->setLogFileName(QDir(paths::dataDir()).filePath("missing/protocol.log"));
    start();
    openLine(0, 0);
    qint32 device = 0, events = 0x1000;
    control->setEventLog(device, events);
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    const QStringList reports = messages(take());
    // The single entry reports its failed write once, and the writer neither creates the folder
    // nor the file.
    EXPECT_EQ(reports.count("-1|0|EVLOG_ERROR_WRITE_FILE|writeLogFile|1012"), 1);
    EXPECT_FALSE(QFile::exists(QDir(paths::dataDir()).filePath("missing/protocol.log")));
}

TEST_F(EventLogTest, TraceLinesOfDialAndDropGoToTheTraceFile)
{
    control->setDebugFileName("trace.txt");
    control->setDebugLevel(0x1000 | 0x200);
    start();
    openLine(0);
    qint32 device = 0, address = 0;
    QString number = "0407777";
    control->TapiLineDial(device, number, address);
    control->TapiLineDrop(device);
    const QStringList lines = fileLines(QDir(paths::dataDir()).filePath("trace.txt"));
    // Each trace line is followed by an empty line, so two calls give four lines.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_THAT(lines[0].toStdString(),
                ::testing::EndsWith(";TapiLineDial;CDEVICEID: 0;CNUMBER: 0407777;CADDRESSID: 0;CALLHANDLE: 0"));
    EXPECT_THAT(lines[2].toStdString(), ::testing::HasSubstr(";TapiLineDrop;DEVICEID: 0;CALLHANDLE: 0;ACTIVECALL: "));
}

struct IpTextCase
{
    const char* name;
    TelwickEvent event;
    const char* text;
};

class IpTextTest : public EventLogTest, public ::testing::WithParamInterface<IpTextCase>
{
};

TEST_P(IpTextTest, CarriesTheRecordsValues)
{
    start();
    LineEventRecord& e = record(1);
    e.callHandle = 77;
    e.callId = 5;
    e.callState = 2;
    e.partyNumber = "0301234";
    e.partyName = "Ann";
    e.partyId = 12;
    e.callData = "data";
    e.chargeInfo = "3 units";
    e.callOrigin = 4;
    e.callReason = 1;
    e.busyMode = 1;
    e.callPrivilege = 4;
    AgentStatusValues& a = module().agent;
    a.addressId = 0;
    a.agentStates = 1;
    a.activityId = 9;
    a.activity = "Lunch";
    a.groupList = "Sales";
    a.numEntries = 1;
    a.validStates = 6;
    a.state = 2;
    a.validNextStates = 4;
    // The text is built from record 1 and from the module's agent values filled in above.
    EXPECT_EQ(modTelwick::ipEventText(GetParam().event, 1), QString::fromLatin1(GetParam().text));
}

// The expected texts pin the exact format: which events end in CRLF, the space after the call id
// and some party fields, and an empty text for events not sent over IP.
INSTANTIATE_TEST_SUITE_P(
    Events, IpTextTest,
    ::testing::Values(
        IpTextCase{"CallState", TelwickEvent::OnCallState, "<OnCallState;1;77;5 ;2>\r\n"},
        IpTextCase{"CallerId", TelwickEvent::OnCallerID, "<OnCallerID;1;77;5 ;0301234;Ann;12>"},
        IpTextCase{"CalledId", TelwickEvent::OnCalledID, "<OnCalledID;1;77;5 ;0301234 ;Ann ;12>\r\n"},
        IpTextCase{"CallData", TelwickEvent::OnCallData, "<OnCallData;1;77;5 ;data>\r\n"},
        IpTextCase{"CallInfoDevSpecific", TelwickEvent::OnCallInfoDevSpecific, "<OnCallInfoDevSpecific;1;77>\r\n"},
        IpTextCase{"ChargeInfo", TelwickEvent::OnChargeInfo, "<OnChargeInfo;1;77;5 ;3 units>"},
        IpTextCase{"CallOrigin", TelwickEvent::OnCallOrigin, "<OnCallOrigin;1;77;5 ;4>"},
        IpTextCase{"CallReason", TelwickEvent::OnCallReason, "<OnCallReason;1;77;5 ;1>"},
        IpTextCase{"Busy", TelwickEvent::OnBusy, "<OnBusy;1;77;5 ;1>"},
        IpTextCase{"CallPrivilege", TelwickEvent::OnCallPrivilege, "<OnCallPrivilege;1;77;4>"},
        IpTextCase{"AgentStatus", TelwickEvent::OnAgentStatus, "<OnAgentStatus;1;0;1 ;9;Lunch;Sales;1;6;2;4>"},
        IpTextCase{"NotCarried", TelwickEvent::OnRinging, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the Linux process map to see whether a module named TelwickIP has been mapped into this
// process.
bool telwickIpMapped()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("TelwickIP");
}

TEST_F(EventLogTest, TransportOffNeverLoadsTheModule)
{
    // Once mapped, a module stays in the process, so the check only means something in a fresh
    // process.
    if (telwickIpMapped())
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    start(); // use_TCP unset: "0"
    setTcp("use_TCP", "0");
    control->TapiLineShutdown();
    // Restarting with use_TCP set to "0" must not load the module either.
    start();
    EXPECT_FALSE(telwickIpMapped());
    EXPECT_FALSE(IpTransport::instance().started());
}

TEST_F(EventLogTest, PeerReceivesTheEventTextsAndConnectionChangesAreReported)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is then passed to the transport.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    setTcp("use_TCP", "1");
    setTcp("ClientPort_CS", QString::number(server.serverPort()));
    start();
    ASSERT_TRUE(IpTransport::instance().started());
    // The transport connects out to the test's server.
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(waitFor([&] { return messages(seen).contains("0|0|TCP_CONNECTED|TCP Events|1050"); }));

    openLine(0, 27 | 0x400);
    // The IP bit survives the open because the transport is running.
    ASSERT_TRUE(line(0).lineOpenFlags & 0x400);
    sim().offerCall(0, offerFrom("0301234"));
    pump();
    QByteArray received;
    // Only the prefix is matched, as the peer may receive the text in pieces.
    const QByteArray expected = "<OnCallState;0;" + QByteArray::number(line(0).offeredCall);
    ASSERT_TRUE(waitFor([&] {
        received += peer->readAll();
        return received.contains(expected);
    })) << received.constData();
    // The peer writes; the transport ignores it.
    peer->write("hello");
    peer->flush();
    take();
    peer->close();
    // Closing the peer is reported as a disconnect.
    EXPECT_TRUE(waitFor([&] { return messages(take()).contains("0|0|TCP_DISCONNECTED|TCP Events|1051"); }));
}

TEST_F(EventLogTest, APeerThatNeverReadsIsDroppedWhileTheLoopRuns)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    setTcp("use_TCP", "1");
    setTcp("ClientPort_CS", QString::number(server.serverPort()));
    start();
    ASSERT_TRUE(waitFor([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // With a one-byte read buffer the peer stops reading, and the kernel buffers fill up.
    peer->setReadBufferSize(1); // reads nothing more: the kernel buffers fill up
    ASSERT_TRUE(waitFor([&] { return messages(seen).contains("0|0|TCP_CONNECTED|TCP Events|1050"); }));
    take();
    const QString text(60000, QLatin1Char('x'));
    bool dropped = false;
    // Events are processed each round so the transport can notice the stalled peer and drop it;
    // 2000 rounds of 60000 characters bound the wait.
    for (int i = 0; i < 2000 && !dropped; ++i) {
        IpTransport::instance().send(text);
        QCoreApplication::processEvents();
        dropped = messages(take()).contains("0|0|TCP_DISCONNECTED|TCP Events|1051");
    }
    EXPECT_TRUE(dropped);
}

struct BadSettingCase
{
    const char* name;
    const char* address;
    const char* port;
};

class BadTransportSettingTest : public EventLogTest, public ::testing::WithParamInterface<BadSettingCase>
{
};

TEST_P(BadTransportSettingTest, ReportsTheLinkDownOnce)
{
    setTcp("use_TCP", "1");
    setTcp("ClientIP_CS", GetParam().address);
    setTcp("ClientPort_CS", GetParam().port);
    start();
    // Each bad setting makes the transport report the link down without ever connecting.
    ASSERT_TRUE(waitFor([&] { return messages(seen).contains("0|0|TCP_DISCONNECTED|TCP Events|1051"); }));
    // Nothing follows later.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(messages(seen).count("0|0|TCP_DISCONNECTED|TCP Events|1051"), 1);
    EXPECT_FALSE(messages(seen).contains("0|0|TCP_CONNECTED|TCP Events|1050"));
}

// Port 0, a port above 65535, a non-numeric port and a host under the reserved .invalid domain.
INSTANTIATE_TEST_SUITE_P(Settings, BadTransportSettingTest,
                         ::testing::Values(BadSettingCase{"PortZero", "127.0.0.1", "0"},
                                           BadSettingCase{"PortTooHigh", "127.0.0.1", "65536"},
                                           BadSettingCase{"PortNotANumber", "127.0.0.1", "http"},
                                           BadSettingCase{"UnknownHost", "no-such-host.invalid", "6790"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
