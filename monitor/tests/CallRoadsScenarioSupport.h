#pragma once

// The call roads on the real main window: the fixture that drives the real TAPI control over the simulated
// provider's default lines, the device list, the calls database and the window's late-bound members, shared
// by the scenario tests of the roads.

#include "common/Settings.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/MainFormMonitor.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormTelwick.h"
#include "monitor/tests/WiredFormSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "tapicontrol/TelwickModule.h"
#include "testsupport/ReservedPort.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

// A connection plug-in whose link the test controls.
class LinkPlugin : public QObject, public Connection
{
    Q_OBJECT
    Q_INTERFACES(Connection)
public:
    bool Init(ConnectionEvents*) override { return true; }
    bool IsConnected() const override { return false; }
    bool HasSettings() const override { return false; }
    bool CanReject() const override { return false; }
    OutgoingDeviceList* OutgoingCallDevices() override { return nullptr; }
    bool Connect() override
    {
        ++connectCalls;
        // The server link reports a link that failed to come up as lost.
        if (!connects && reportsTo)
            reportsTo->RaiseDisconnected(comKey);
        return connects;
    }
    bool Disconnect() override { return true; }
    void ShowSettings() override {}
    void ShowHelp() override {}
    void ShowAbout() override {}
    bool RejectCall(qint32&) override { return false; }
    bool DropCall(qint32&) override { return false; }
    bool StartCall(qint32&, QString&) override { return false; }
    QString CallerExtra() const override { return {}; }
    QVariant vntUniversal(QString&, const QVariant&) override { return {}; }

    bool connects = true;
    int connectCalls = 0;
    ConnectionEvents* reportsTo = nullptr;
    QString comKey = QStringLiteral("Test.Link");
};

class CallRoadsScenarioTest : public WiredFormTest
{
protected:
    void SetUp() override
    {
        SimTapi::instance().reset();
        SimTapi::instance().setConfig(SimDeviceConfig::defaults());
        modTelwick::resetModule();
        WiredFormTest::SetUp();
        links.telwick = std::make_shared<MainFormTelwick>();
        links.monitor = monitor;
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        // Only the first of the two lines is monitored.
        basCalindo::SaveRegSetting("Options\\Devices\\" + lineName(0), "Monitor", "1");
    }
    void TearDown() override
    {
        WiredFormTest::TearDown();
        SimTapi::instance().reset();
        QCoreApplication::processEvents();
        modTelwick::resetModule();
    }

    static QString lineName(int line) { return SimDeviceConfig::defaults().lines.at(line).name; }

    // The window loaded and monitoring started through its Start button's handler.
    MainForm& monitoring()
    {
        MainForm& f = loadedForm();
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(f.Active());
        return f;
    }

    // The list the MSN page fills at load (that page's link is not part of this window).
    static void loadMSNs(MainForm& f)
    {
        f.colMSNs = std::make_shared<ColMSNs>();
        f.colMSNs->Load();
    }

    // An installed program whose subscriber number 5551 ("Office") is sent to every client.
    static void officeForEveryClient()
    {
        basCalindo::SaveRegSetting(QString(), "InstalledVersion", "1.0.0");
        basCalindo::SaveRegSetting("Options\\MSNs\\Office", "MSN", "5551");
        basCalindo::SaveRegSetting("Options\\MSNs\\Office", "Clients", "*");
    }

    // The loaded window serving clients with the password "pw" on a port held for it, monitoring started
    // through its Start button's handler; the port.
    quint16 startServing(MainForm& f)
    {
        loadMSNs(f);
        f.cbClxServer->setCheckState(Qt::Checked);
        f.txtPassword->setText("pw");
        f.txtPassword2->setText("pw");
        const quint16 port = m_servingPort.port();
        EXPECT_NE(port, 0);
        f.txtPort->setText(QString::number(port));
        monitor->btnStartStop_Click(f);
        EXPECT_TRUE(f.Active());
        return port;
    }

    // How long a test lets what it waits for take on a busy machine: only a fault takes this long.
    static constexpr int kAnswerMs = 60000;

    // Lets the provider's callbacks reach the control until the condition holds (or a generous time has
    // passed: popups fade on timers beside the roads, so a count of rounds says nothing about time).
    static bool pumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < kAnswerMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    static void pump()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    static QList<QVariantMap> rows()
    {
        QList<QVariantMap> result;
        db::Recordset set = gCallsConn->execute("SELECT * FROM Calls ORDER BY CallID");
        for (; !set.eof(); set.moveNext()) {
            QVariantMap row;
            for (const QString& name : set.fieldNames())
                row.insert(name, set.value(name));
            result << row;
        }
        return result;
    }

    QStringList logWith(const QString& part) const
    {
        QStringList found;
        for (const QString& line : logEntries())
            if (line.contains(part))
                found << line;
        return found;
    }

    // An incoming call on the line: offered with caller-ID, answered, then idle.
    tapi::DWORD offer(int line, const QString& from, const QString& name, const QString& to)
    {
        SimOffer call;
        call.from = from;
        call.name = name;
        call.to = to;
        const tapi::DWORD id = SimTapi::instance().offerCall(line, call);
        EXPECT_NE(id, 0u);
        return id;
    }

    // Incoming calls on the first line, each answered and ended; their callers.
    QStringList callsComeAndGo(int count, int first = 0)
    {
        QStringList from;
        for (int i = first; i < first + count; ++i) {
            from << QStringLiteral("030%1").arg(1000 + i);
            const tapi::DWORD id = offer(0, from.last(), "Caller", "5551");
            SimTapi::instance().connectCall(id);
            SimTapi::instance().idleCall(id);
        }
        return from;
    }

    std::shared_ptr<MainFormMonitor> monitor = std::make_shared<MainFormMonitor>();

private:
    // Held for the server from the test's start: no other test may take it before the server listens.
    const ReservedPort m_servingPort;
};
