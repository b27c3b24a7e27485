// The TAPI device list, the monitor's start and stop with lines, plug-ins and the call server, on the real
// window with the real control over the simulated TAPI provider.

#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/devices/MainFormMonitor.h"
#include "monitor/mainform/MainFormPlugins.h"
#include "monitor/mainform/MainFormTelwick.h"
#include "monitor/mainform/StatusDisplay.h"
#include "monitor/roads/MainFormCallRoads.h"
#include "monitor/tests/WiredFormSupport.h"
#include "platform/com/LateBind.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"
#include "plugin-interfaces/Connection.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/PluginHost.h"
#include "tapicontrol/TelwickModule.h"
#include "testsupport/ReservedPort.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>

using basCalindo::SaveRegSetting;

namespace {

class StubConnection : public QObject, public Connection
{
    Q_OBJECT
    Q_INTERFACES(Connection)
public:
    explicit StubConnection(QStringList& journal, QString name, bool connects)
        : m_journal(journal), m_name(std::move(name)), m_connects(connects)
    {
    }
    bool Init(ConnectionEvents*) override { return true; }
    bool IsConnected() const override { return false; }
    bool HasSettings() const override { return false; }
    bool CanReject() const override { return false; }
    OutgoingDeviceList* OutgoingCallDevices() override { return nullptr; }
    bool Connect() override
    {
        m_journal << "Connect " + m_name;
        if (during)
            during();
        return m_connects;
    }
    bool Disconnect() override
    {
        m_journal << "Disconnect " + m_name;
        return true;
    }
    void ShowSettings() override {}
    void ShowHelp() override {}
    void ShowAbout() override {}
    bool RejectCall(qint32&) override { return false; }
    bool DropCall(qint32&) override { return false; }
    bool StartCall(qint32&, QString&) override { return false; }
    QString CallerExtra() const override { return {}; }
    QVariant vntUniversal(QString&, const QVariant&) override { return {}; }

    // Runs inside Connect, while the link waits for its server.
    std::function<void()> during;

private:
    QStringList& m_journal;
    QString m_name;
    bool m_connects;
};

SimLineConfig line(const QString& name, tapi::DWORD modes = tapi::LINEMEDIAMODE_INTERACTIVEVOICE)
{
    SimLineConfig config;
    config.name = name;
    config.mediaModes = modes;
    return config;
}

QList<quint32> opened(const char* field = "dwDeviceID")
{
    QList<quint32> values;
    for (const TapiJournalEntry& e : SimTapi::instance().journalOf("lineOpen"))
        values << e.arg(QString::fromLatin1(field)).toUInt();
    return values;
}

// The contact source, counting how often the lookup was asked to ready its index.
class PreparingContacts : public NullContactSourceLink
{
public:
    void prepareLookup() override { ++prepared; }
    int prepared = 0;
};

class MonitorStartStopTest : public WiredFormTest
{
protected:
    void SetUp() override
    {
        SimTapi::instance().reset();
        SimDeviceConfig config;
        config.lines = {line("Line A"), line("Data only", tapi::LINEMEDIAMODE_DATAMODEM), line("IPCONF conf"),
                        line("H323 gate"), line("ipconf small")};
        SimTapi::instance().setConfig(config);
        modTelwick::resetModule();
        WiredFormTest::SetUp();
        links.telwick = std::make_shared<MainFormTelwick>();
        links.monitor = monitor;
        links.contacts = contacts;
        // Start asks nothing about locked settings.
        SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        SaveRegSetting("Options\\Devices\\Line A", "Monitor", "1");
    }
    void TearDown() override
    {
        WiredFormTest::TearDown();
        SimTapi::instance().reset();
        QCoreApplication::processEvents();
        modTelwick::resetModule();
    }

    MainForm& started()
    {
        MainForm& f = loadedForm();
        SimTapi::instance().clearJournal();
        monitor->btnStartStop_Click(f);
        return f;
    }
    StubConnection* addPlugin(MainForm& f, const QString& progId, bool connects)
    {
        auto made = std::make_unique<StubConnection>(pluginJournal, progId, connects);
        StubConnection* stub = made.get();
        f.links().plugins->host()->connectionPlugins().Add(progId, std::move(made));
        auto* item = new QListWidgetItem(progId, f.lstConnectionPlugins);
        item->setCheckState(Qt::Checked);
        return stub;
    }
    bool logged(const QString& text) const
    {
        for (const QString& line : logEntries())
            if (line.contains(text))
                return true;
        return false;
    }
    // The port the server listens on, held for it from the start of the test.
    quint16 freePort() const { return m_port.port(); }
    const ReservedPort m_port;

    std::shared_ptr<MainFormMonitor> monitor = std::make_shared<MainFormMonitor>();
    std::shared_ptr<PreparingContacts> contacts = std::make_shared<PreparingContacts>();
    QStringList pluginJournal;
};

TEST_F(MonitorStartStopTest, ListShowsVoiceLinesButConferenceAndGatewayOnes)
{
    MainForm& f = loadedForm();
    QStringList rows;
    QList<int> ids;
    for (int i = 0; i < f.lstTapiDevices->count(); ++i) {
        rows << f.lstTapiDevices->item(i)->text();
        ids << f.lstTapiDevices->item(i)->data(Qt::UserRole).toInt();
    }
    EXPECT_EQ(rows, QStringList({"Line A", "ipconf small"}));
    EXPECT_EQ(ids, QList<int>({0, 4}));
    EXPECT_EQ(f.lstTapiDevices->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(f.lstTapiDevices->item(1)->checkState(), Qt::Unchecked) << "a line seen for the first time";
    EXPECT_TRUE(monitor->devices()->Item(0)->bMonitor);
    EXPECT_EQ(monitor->devices()->NewEnum().first()->DeviceName, QStringLiteral("foo plugin"));
    EXPECT_EQ(monitor->devices()->Count(), 3);
    EXPECT_EQ(f.cmbOutgoingDevice->findText("ipconf small"), 1);
    EXPECT_EQ(f.cmbOutgoingDevice->findText("Data only"), -1);
    EXPECT_TRUE(f.btnEditDevice->isEnabled());
}

TEST_F(MonitorStartStopTest, NoLinesLeavesTheListsEmpty)
{
    SimTapi::instance().setConfig(SimDeviceConfig{});
    MainForm& f = loadedForm();
    EXPECT_EQ(f.lstTapiDevices->count(), 0);
    EXPECT_FALSE(f.btnEditDevice->isEnabled());
    EXPECT_EQ(monitor->devices()->Count(), 1);
}

TEST_F(MonitorStartStopTest, TickOfTheCurrentRowFollowsTheRecord)
{
    MainForm& f = loadedForm();
    f.lstTapiDevices->setCurrentRow(1);
    f.lstTapiDevices->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(monitor->devices()->Item(4)->bMonitor);
    f.lstTapiDevices->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(monitor->devices()->Item(0)->bMonitor);
}

TEST_F(MonitorStartStopTest, StartOpensTheTickedLineWithFlags27AndStopClosesIt)
{
    basFuncs::logFlags().log = true;
    SaveRegSetting("Options\\Devices\\ipconf small", "Monitor", "1");
    SaveRegSetting("Options\\Devices\\ipconf small", "AsDataModem", "1");
    SaveRegSetting("Options\\Devices\\ipconf small", "Owner", "0");
    MainForm& f = started();
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(opened(), QList<quint32>({0, 4}));
    EXPECT_EQ(opened("dwMediaModes"), QList<quint32>({4, 16}));
    EXPECT_EQ(opened("dwPrivileges"), QList<quint32>({6, 2}));
    EXPECT_EQ(modTelwick::state().lines[0].lineOpenFlags, 27u);
    EXPECT_TRUE(logged("Start listen to TAPI Device: Line A (ID: 0)"));
    EXPECT_EQ(f.btnStartStop->text(), QStringLiteral("&Stop"));
    EXPECT_EQ(contacts->prepared, 1) << "the number index is readied as monitoring starts";

    SimTapi::instance().clearJournal();
    monitor->btnStartStop_Click(f);
    EXPECT_FALSE(f.Active());
    EXPECT_EQ(SimTapi::instance().journalOf("lineClose").size(), 2);
    EXPECT_TRUE(logged("stop listen to TAPI Device: Line A (ID: 0)"));
    EXPECT_TRUE(logged("Stopping Calindo monitor"));
}

TEST_F(MonitorStartStopTest, LineLogLinesNeedTheLogSwitch)
{
    basFuncs::logFlags().debug = true;
    MainForm& f = started();
    monitor->btnStartStop_Click(f);
    EXPECT_FALSE(logged("Start listen to TAPI Device"));
    EXPECT_FALSE(logged("stop listen to TAPI Device"));
    EXPECT_TRUE(logged("Starting Calindo monitor"));
}

TEST_F(MonitorStartStopTest, RefusedStartsOpenNothing)
{
    struct Case
    {
        const char* name;
        QString password2;
        QString port;
        QString prompt;
        // A port no client could know keeps the server from running: the warning sign. A typo between the password
        // boxes is pointed out.
        int sign;
    };
    const QList<Case> cases = {
        {"passwords differ", "other", "5773", "Please enter the password twice to make sure you had no typo",
         msgbox::vbInformation},
        {"empty port", "pw", "", "is not valid", msgbox::vbExclamation},
        {"port 0", "pw", "0", "is not valid", msgbox::vbExclamation},
        {"port too large", "pw", "70000", "is not valid", msgbox::vbExclamation},
    };
    MainForm& f = loadedForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimTapi::instance().clearJournal();
        f.cbClxServer->setCheckState(Qt::Checked);
        f.txtPassword->setText("pw");
        f.txtPassword2->setText(c.password2);
        f.txtPort->setText(c.port);
        const qsizetype boxes = seam.shown().size();
        monitor->btnStartStop_Click(f);
        EXPECT_FALSE(f.Active());
        EXPECT_TRUE(opened().isEmpty());
        ASSERT_TRUE(boxesShown(boxes + 1));
        ASSERT_EQ(seam.shown().size(), boxes + 1);
        EXPECT_TRUE(seam.shown().last().request.prompt.contains(c.prompt));
        EXPECT_EQ(seam.shown().last().request.style, c.sign);
        EXPECT_FALSE(monitor->callServer()->isListening());
    }
}

// A server without a password does not listen, whether the home had none stored or the box was emptied: the lines are
// monitored, and the log, a box and the Server page say why and what to do. Stop logs no server stopping.
TEST_F(MonitorStartStopTest, AServerWithoutAPasswordDoesNotListenAndSaysWhy)
{
    struct Case
    {
        const char* name;
        bool stored; // the home had the server on with no password; else the boxes are set to `typed` before Start
        const char* typed;
    };
    const Case cases[] = {
        {"stored empty", true, ""},
        {"emptied", false, ""},
        {"blanks only", false, "   "},
    };
    SaveRegSetting("Options\\Server", "Enabled", "1");
    SaveRegSetting("Options\\Server", "Port", QString::number(freePort()));
    SaveRegSetting("Options\\Server", "Pass", "", true);
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.cbClxServer->isChecked());
    const QString why = "The Calindo server does not listen: it has no password.";
    qsizetype times = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stored) {
            f.txtPassword->setText("pw");
            f.txtPassword2->setText("pw");
            EXPECT_TRUE(f.lblPasswordNeeded->isHidden()) << "a password is set";
            f.txtPassword->setText(c.typed);
            f.txtPassword2->setText(c.typed);
        }
        EXPECT_FALSE(f.lblPasswordNeeded->isHidden());
        const qsizetype boxes = seam.shown().size();
        SimTapi::instance().clearJournal();
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(f.Active()) << "the lines are monitored";
        EXPECT_EQ(opened(), QList<quint32>({0}));
        EXPECT_FALSE(monitor->callServer()->isListening());
        QTcpSocket login;
        login.connectToHost(QHostAddress::LocalHost, freePort());
        EXPECT_FALSE(login.waitForConnected(5000)) << "nobody listens on the server's port";
        EXPECT_EQ(logEntries().filter(why).size(), ++times);
        EXPECT_FALSE(logged("Enabled server"));
        ASSERT_TRUE(boxesShown(boxes + 1));
        EXPECT_TRUE(seam.shown().last().request.prompt.contains(why));
        EXPECT_TRUE(seam.shown().last().request.prompt.contains("Enter a password on the Server page"));
        EXPECT_EQ(seam.shown().last().request.style, msgbox::vbExclamation) << "a refusal: the warning sign";
        EXPECT_EQ(f.TabStrip1->currentIndex(), 4) << "the Server page is shown";
        monitor->btnStartStop_Click(f);
        EXPECT_FALSE(f.Active());
        EXPECT_FALSE(logged("Stopped server"));
    }
}

// A port another program holds: the box says that monitoring did not start, names the port and the setting that
// chooses it, keeps the socket's own words without a number of another system, and sends nobody to reinstall; no
// line stays open.
TEST_F(MonitorStartStopTest, APortAnotherProgramHoldsIsNamedWithItsSetting)
{
    struct Case
    {
        const char* name;
        QHostAddress heldOn;
    };
    const Case cases[] = {
        {"every address", QHostAddress(QHostAddress::AnyIPv4)},
        {"loopback only", QHostAddress(QHostAddress::LocalHost)},
    };
    MainForm& f = loadedForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer other;
        ASSERT_TRUE(other.listen(c.heldOn, 0));
        const QString port = QString::number(other.serverPort());
        f.cbClxServer->setCheckState(Qt::Checked);
        f.txtPassword->setText("pw");
        f.txtPassword2->setText("pw");
        f.txtPort->setText(port);
        const qsizetype boxes = seam.shown().size();
        SimTapi::instance().clearJournal();
        monitor->btnStartStop_Click(f);
        EXPECT_FALSE(f.Active());
        ASSERT_TRUE(boxesShown(boxes + 1));
        const QString prompt = seam.shown().last().request.prompt;
        for (const QString& named :
             {QString("Monitoring did not start: the telephone lines are not watched."), "port " + port + ",",
              QString("\"Server-Port (TCP)\""), QString("Server page of the main window"),
              QString("Options\\Server\\Port"), QString("The bound address is already in use\r\n")})
            EXPECT_TRUE(prompt.contains(named)) << named.toStdString() << " in " << prompt.toStdString();
        EXPECT_FALSE(prompt.contains("reinstalling")) << prompt.toStdString();
        EXPECT_FALSE(prompt.contains('#')) << prompt.toStdString();
        EXPECT_FALSE(opened().isEmpty());
        EXPECT_EQ(SimTapi::instance().journalOf("lineClose").size(), opened().size())
            << "the lines the start opened are closed again";
        EXPECT_FALSE(monitor->callServer()->isListening());
    }
}

// On a first start the box that says the settings are locked holds nothing of the start: it comes up once the start is
// through (this PC's call server listens, "Monitoring started" is logged), also with a link still connecting. A start
// that fails (the server's port is taken) says only that, not that the settings are locked.
TEST_F(MonitorStartStopTest, TheSettingsLockedBoxComesUpOnlyOnceMonitoringRuns)
{
    struct Case
    {
        const char* name;
        bool portTaken;
        bool active;
        const char* box;
    };
    const Case cases[] = {
        {"port free", false, true, "Info: The settings are locked when Calindo listens for calls."},
        {"port taken", true, false, "Monitoring did not start"},
    };
    MainForm& f = loadedForm();
    StubConnection* link = addPlugin(f, "Test.Link", false);
    ConnectionEvents& events = f.links().plugins->host()->mobjConnectionEventObject();
    link->during = [&] { events.RaiseConnecting("Test.Link"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRegSetting("Warnings", "WarnSettingsLocked", "0");
        QTcpServer other;
        if (c.portTaken) {
            ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
        }
        f.cbClxServer->setCheckState(Qt::Checked);
        f.txtPassword->setText("pw");
        f.txtPassword2->setText("pw");
        f.txtPort->setText(QString::number(c.portTaken ? other.serverPort() : freePort()));
        QStringList prompts;
        bool startThroughAtTheBox = false;
        seam.answerWith([&](const MsgBoxRequest& request) {
            prompts << request.prompt;
            startThroughAtTheBox = monitor->callServer()->isListening() && logged("Monitoring started");
            return MsgBoxAnswer{msgbox::vbOK, true};
        });
        const QStringList before = logEntries();
        monitor->btnStartStop_Click(f);
        EXPECT_EQ(f.Active(), c.active);
        EXPECT_TRUE(prompts.isEmpty()) << "no box comes up inside the start";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.isEmpty(); }, 30000));
        QCoreApplication::processEvents();
        ASSERT_EQ(prompts.size(), 1) << prompts.join("\n").toStdString();
        EXPECT_TRUE(prompts.first().contains(c.box)) << prompts.first().toStdString();
        EXPECT_EQ(startThroughAtTheBox, c.active);
        if (f.Active())
            monitor->btnStartStop_Click(f);
        seam.answer(msgbox::vbOK);
    }
}

// A link that connects in the background has not failed: the reconnect timer's ticks leave it to its attempt (a slow
// answer begun again every 30 s would never come in). Once the attempt fails, the log says so, and the next tick tries
// again.
TEST_F(MonitorStartStopTest, TheReconnectTimerLeavesALinkThatConnectsInTheBackgroundToItsAttempt)
{
    SaveRegSetting("ConnectionPlugins\\Test.Link", "AutoConnect", "1");
    MainForm& f = loadedForm();
    StubConnection* link = addPlugin(f, "Test.Link", false);
    ConnectionEvents& events = f.links().plugins->host()->mobjConnectionEventObject();
    link->during = [&] { events.RaiseConnecting("Test.Link"); };
    monitor->btnStartStop_Click(f);
    ASSERT_TRUE(f.Active());
    events.RaiseDisconnected("Test.Link");
    ASSERT_TRUE(f.tmrReconnect->isActive());
    pluginJournal.clear();
    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(pluginJournal, QStringList({"Connect Test.Link"}));
    EXPECT_EQ(f.lblStatus->text(), "connecting: Test.Link");
    for (int tick = 0; tick < 3; ++tick)
        f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(pluginJournal, QStringList({"Connect Test.Link"})) << "the attempt is left to run";
    EXPECT_FALSE(logged("Unable to reconnect"));
    EXPECT_TRUE(f.tmrReconnect->isActive());

    events.RaiseDisconnected("Test.Link");
    EXPECT_EQ(logEntries().filter("Unable to reconnect to Test.Link. Trying again in 30 seconds.").size(), 1);
    EXPECT_TRUE(f.tmrReconnect->isActive());
    f.callRoads().tmrReconnect_Timer();
    EXPECT_EQ(pluginJournal, QStringList({"Connect Test.Link", "Connect Test.Link"}));
    EXPECT_EQ(logEntries().filter("Unable to reconnect").size(), 1);
}

TEST_F(MonitorStartStopTest, NothingTickedIsReported)
{
    SaveRegSetting("Options\\Devices\\Line A", "Monitor", "0");
    MainForm& f = started();
    EXPECT_FALSE(f.Active());
    ASSERT_TRUE(boxesShown(1));
    EXPECT_TRUE(boxPrompts().last().contains("Please select at least one device to listen to"));
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(contacts->prepared, 0) << "a refused start reads no contacts";
}

// With only links to monitor, a link that fails to connect undoes the start; with a line of this machine open, the
// start goes on without that link (it is away, and comes in later by itself).
TEST_F(MonitorStartStopTest, PluginThatFailsToConnectUndoesTheStartWithoutAnOwnLine)
{
    SaveRegSetting("Options\\Devices\\Line A", "Monitor", "0");
    MainForm& f = loadedForm();
    addPlugin(f, "Test.First", true);
    addPlugin(f, "Test.Second", false);
    SimTapi::instance().clearJournal();
    monitor->btnStartStop_Click(f);
    EXPECT_FALSE(f.Active());
    EXPECT_TRUE(logged("Initializing failed"));
    // A start the user asks for begins each link afresh.
    EXPECT_EQ(pluginJournal, QStringList({"Disconnect Test.First", "Connect Test.First", "Disconnect Test.Second",
                                          "Connect Test.Second", "Disconnect Test.First"}));
    EXPECT_TRUE(opened().isEmpty());
    EXPECT_EQ(f.btnStartStop->text(), QStringLiteral("&Start"));
}

TEST_F(MonitorStartStopTest, PluginThatFailsToConnectLeavesTheOwnLineMonitored)
{
    MainForm& f = loadedForm();
    addPlugin(f, "Test.First", true);
    addPlugin(f, "Test.Second", false);
    SimTapi::instance().clearJournal();
    monitor->btnStartStop_Click(f);
    EXPECT_TRUE(f.Active());
    EXPECT_EQ(pluginJournal, QStringList({"Disconnect Test.First", "Connect Test.First", "Disconnect Test.Second",
                                          "Connect Test.Second"}));
    EXPECT_EQ(opened(), QList<quint32>({0}));
    EXPECT_TRUE(SimTapi::instance().journalOf("lineClose").isEmpty());
    EXPECT_EQ(f.btnStartStop->text(), QStringLiteral("&Stop"));
    EXPECT_EQ(f.lblStatus->text(), QStringLiteral("waiting for calls; link lost: Test.Second"));
}

// However long the status grows (the names of every link lost), the window keeps the size the user gave it: the status
// line holds what fits of it.
TEST_F(MonitorStartStopTest, ALongStatusLeavesTheWindowTheSizeTheUserGaveIt)
{
    MainForm& f = loadedForm();
    f.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.isVisible() && !f.isMinimized(); }, 5000));
    QApplication::processEvents();
    const QSize given = f.size();
    for (int i = 1; i <= 4; ++i)
        addPlugin(f, QStringLiteral("Test.ALinkWithQuiteALongNameOfItsOwn%1").arg(i), false);
    monitor->btnStartStop_Click(f);
    ASSERT_TRUE(f.lblStatus->text().startsWith("waiting for calls; link lost: Test.ALink"))
        << f.lblStatus->text().toStdString();
    // The status asks its layouts again, up to the window's.
    f.centralWidget()->layout()->activate();
    f.layout()->activate();
    QApplication::processEvents();
    EXPECT_EQ(f.size(), given);
    EXPECT_LE(f.minimumSizeHint().width(), given.width());
    EXPECT_LT(f.lblStatus->width(), f.lblStatus->fontMetrics().horizontalAdvance(f.lblStatus->text()))
        << "a status longer than its line";
}

// While a link waits for its server's answer the status says that it is connecting, never the green "waiting for calls"
// of a monitor that is linked; once the answer is in, it says what came of it. A link lost afterwards leaves the own
// line watched; with no line of its own nothing is watched until the link is back, which the status and the tray tip
// say whole (not green). A link whose server still answers when the attempt returns does not hold the start: monitoring
// runs, the status says the link connects until it reports itself up or lost, and the reconnect timer leaves it be.
struct ConnectingCase
{
    bool ownLine;
    bool connects;
    const char* after;
    const char* later; // after the link that came up is lost (or the one connecting reports); nullptr for neither
    bool greenLater;
    // The attempt returns while the server still answers; the link then reports itself up (or lost).
    bool background = false;
    bool upLater = false;
};

class MonitorConnectingStatusTest : public MonitorStartStopTest, public ::testing::WithParamInterface<ConnectingCase>
{
};

TEST_P(MonitorConnectingStatusTest, TheStatusSaysALinkConnectsUntilItsServerHasAnswered)
{
    const ConnectingCase c = GetParam();
    SaveRegSetting("Options\\Devices\\Line A", "Monitor", c.ownLine ? "1" : "0");
    SaveRegSetting("ConnectionPlugins\\Test.Link", "AutoConnect", "1");
    MainForm& f = loadedForm();
    StubConnection* link = addPlugin(f, "Test.Link", c.connects);
    QString during;
    bool greenDuring = true;
    ConnectionEvents& events = f.links().plugins->host()->mobjConnectionEventObject();
    link->during = [&] {
        during = f.lblStatus->text();
        greenDuring = f.imgState->pixmap().toImage() == f.imgOn->pixmap().toImage();
        if (c.background)
            events.RaiseConnecting("Test.Link");
    };
    monitor->btnStartStop_Click(f);
    EXPECT_EQ(during, "connecting: Test.Link");
    EXPECT_FALSE(greenDuring);
    EXPECT_EQ(f.lblStatus->text(), c.after);
    if (c.background) {
        EXPECT_TRUE(f.Active());
        EXPECT_FALSE(logged("Initializing failed"));
        EXPECT_FALSE(f.imgState->pixmap().toImage() == f.imgOn->pixmap().toImage());
        // Nothing is away to be tried again meanwhile.
        EXPECT_FALSE(f.tmrReconnect->isActive());
    }
    if (!c.later)
        return;
    if (c.upLater)
        events.RaiseConnected("Test.Link");
    else
        events.RaiseDisconnected("Test.Link");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.lblStatus->text() != c.after; }, 30000));
    EXPECT_EQ(f.lblStatus->text(), c.later);
    EXPECT_EQ(f.imgState->pixmap().toImage() == f.imgOn->pixmap().toImage(), c.greenLater);
    EXPECT_EQ(statusdisplay::TrayTip(f), QStringLiteral("Calindo - ") + c.later);
    // A link given up in the background is tried again.
    if (!c.upLater) {
        EXPECT_TRUE(f.tmrReconnect->isActive());
    }
}

INSTANTIATE_TEST_SUITE_P(
    LinesAndAnswers, MonitorConnectingStatusTest,
    ::testing::Values(ConnectingCase{true, true, "waiting for calls", "waiting for calls; link lost: Test.Link", true},
                      ConnectingCase{true, false, "waiting for calls; link lost: Test.Link", nullptr, false},
                      ConnectingCase{false, true, "waiting for calls",
                                     "no calls are watched until the link is back; link lost: Test.Link", false},
                      ConnectingCase{false, false, "not listening", nullptr, false},
                      ConnectingCase{true, false, "connecting: Test.Link", "waiting for calls", true, true, true},
                      ConnectingCase{false, false, "connecting: Test.Link",
                                     "no calls are watched until the link is back; link lost: Test.Link", false, true,
                                     false}),
    [](const ::testing::TestParamInfo<ConnectingCase>& info) {
        return std::string(info.param.ownLine ? "OwnLine" : "LinkOnly") +
               (info.param.background ? (info.param.upLater ? "AnsweredInTheBackground" : "GivenUpInTheBackground")
                : info.param.connects ? "Answered"
                                      : "Failed");
    });

// A link refused at the start (a wrong password) says why in a box that may close by itself: the status and the tray
// tip go on saying it, beside what still runs, until the link is up, its plug-in has nothing more to say (its settings
// changed) or the plug-in is no longer ticked.
struct RefusedCase
{
    bool ownLine;
    const char* status;
};

class MonitorRefusedLinkStatusTest : public MonitorStartStopTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(MonitorRefusedLinkStatusTest, TheStatusSaysWhyALinkIsDownUntilItIsMended)
{
    const RefusedCase c = GetParam();
    const QString why = "wrong password: enter it on the Connection page (Calindo Server-Connection's settings)";
    SaveRegSetting("Options\\Devices\\Line A", "Monitor", c.ownLine ? "1" : "0");
    MainForm& f = loadedForm();
    StubConnection* link = addPlugin(f, "Test.Link", false);
    // As the plug-in does: through the host window, by name.
    link->during = [&] { latebind::call(&f, "setLinkDownReason", QVariantList{QStringLiteral("test.link"), why}); };
    monitor->btnStartStop_Click(f);
    const QString status = QString::fromLatin1(c.status) + "; " + why;
    EXPECT_EQ(f.lblStatus->text(), status);
    EXPECT_EQ(statusdisplay::TrayTip(f), "Calindo - " + status);

    // What ends the reason: the plug-in unticked (while it is), the plug-in's word, the link up.
    const QString plain = QString::fromLatin1(c.status);
    f.lstConnectionPlugins->item(0)->setCheckState(Qt::Unchecked);
    f.RefreshShowStatus();
    EXPECT_FALSE(f.lblStatus->text().contains(why)) << f.lblStatus->text().toStdString();
    f.lstConnectionPlugins->item(0)->setCheckState(Qt::Checked);
    f.RefreshShowStatus();
    EXPECT_EQ(f.lblStatus->text(), status);
    latebind::call(&f, "setLinkDownReason", QVariantList{QStringLiteral("Test.Link"), QString()});
    EXPECT_EQ(f.lblStatus->text(), plain);
    latebind::call(&f, "setLinkDownReason", QVariantList{QStringLiteral("Test.Link"), why});
    EXPECT_EQ(f.lblStatus->text(), status);
    f.links().plugins->host()->mobjConnectionEventObject().RaiseConnected("Test.Link");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.lblStatus->text().contains(why); }, 30000));
    EXPECT_FALSE(statusdisplay::TrayTip(f).contains(why));
}

INSTANTIATE_TEST_SUITE_P(LinesAndLinks, MonitorRefusedLinkStatusTest,
                         ::testing::Values(RefusedCase{true, "waiting for calls; link lost: Test.Link"},
                                           RefusedCase{false, "not listening"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.ownLine ? "OwnLine" : "LinkOnly");
                         });

TEST_F(MonitorStartStopTest, ServerLinkToThisMachineIsRefusedOnlyWhileTheServerIsOn)
{
    MainForm& f = loadedForm();
    // Stored after the load, so that the load does not take the key for an installed plug-in.
    SaveRegSetting("ConnectionPlugins\\ClxConnectionTapiServer.Connection", "server", "LocalHost");
    addPlugin(f, "ClxConnectionTapiServer.Connection", true);
    monitor->btnStartStop_Click(f);
    EXPECT_EQ(pluginJournal, QStringList({"Disconnect ClxConnectionTapiServer.Connection",
                                          "Connect ClxConnectionTapiServer.Connection"}));
    monitor->btnStartStop_Click(f);

    pluginJournal.clear();
    f.cbClxServer->setCheckState(Qt::Checked);
    f.txtPassword->setText("pw");
    f.txtPassword2->setText("pw");
    f.txtPort->setText(QString::number(freePort()));
    monitor->btnStartStop_Click(f);
    EXPECT_TRUE(f.Active());
    EXPECT_TRUE(pluginJournal.isEmpty());
    EXPECT_EQ(f.lstConnectionPlugins->item(0)->checkState(), Qt::Unchecked);
    ASSERT_TRUE(boxesShown(1));
    EXPECT_TRUE(boxPrompts().last().contains("Calindo Server plugin: Not allowed to connect to local machine"));
    EXPECT_TRUE(monitor->callServer()->isListening());
}

TEST_F(MonitorStartStopTest, StopWithClientsAsksUnlessClosing)
{
    MainForm& f = loadedForm();
    f.cbClxServer->setCheckState(Qt::Checked);
    f.txtPassword->setText("pw");
    f.txtPassword2->setText("pw");
    const quint16 port = freePort();
    f.txtPort->setText(QString::number(port));
    monitor->btnStartStop_Click(f);
    ASSERT_TRUE(f.Active());
    struct Crowd
    {
        int clients;
        const char* question;
    };
    const Crowd crowds[] = {
        {1, "There is 1 client connected.\r"},
        {2, "There are 2 clients connected.\r"},
    };
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const Crowd& crowd : crowds) {
        SCOPED_TRACE(crowd.clients);
        while (int(sockets.size()) < crowd.clients) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->callServer()->clients().Count() == crowd.clients; }));

        seam.answer(msgbox::vbNo);
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(boxPrompts().last().startsWith(crowd.question)) << boxPrompts().last().toStdString();
        EXPECT_TRUE(f.Active());
        EXPECT_EQ(f.btnStartStop->text(), QStringLiteral("&Stop"));
        EXPECT_TRUE(monitor->callServer()->isListening());
    }

    const qsizetype boxes = seam.shown().size();
    f.Unload(MainForm::vbFormCode);
    EXPECT_EQ(seam.shown().size(), boxes) << "no question while the window closes";
    EXPECT_FALSE(f.Active());
    // Neither connection logged in: no goodbye each, one line for both.
    EXPECT_EQ(logEntries().filter("Disconnected ").size(), 0);
    EXPECT_EQ(logEntries().filter("2 connections that had not logged in were closed").size(), 1);
}

TEST_F(MonitorStartStopTest, OutlookBufferTimerFollowsTheContactSource)
{
    MainForm& f = loadedForm();
    f.tmrBufferOutlookContacts->start();
    f.cmbDataConnection->setCurrentIndex(1);
    SimTapi::instance().clearJournal();
    monitor->btnStartStop_Click(f);
    EXPECT_TRUE(f.Active());
    EXPECT_FALSE(f.tmrBufferOutlookContacts->isActive());
    EXPECT_TRUE(logged("Monitoring started"));
}

} // namespace

#include "MonitorStartStopTest.moc"
