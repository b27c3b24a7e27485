// Time from the TAPI offer of an incoming call to its stored row in data.mdb and to the incomingcall message
// that a logged-in client of the call server receives, through the real main window,
// its TAPI control on the simulated provider's first line, and the call roads.
#include "bench/BenchApp.h"
#include "bench/BenchmarkRun.h"
#include "common/Settings.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/calls/MainCallsDatabase.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/MainFormMonitor.h"
#include "monitor/mainform/MainForm.h"
#include "monitor/mainform/MainFormLanguage.h"
#include "monitor/mainform/MainFormPlugins.h"
#include "monitor/mainform/MainFormTelwick.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/paths/Paths.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/NullLinks.h"
#include "testsupport/ReservedPort.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

int storedRows()
{
    db::Recordset set = gCallsConn->execute("SELECT COUNT(*) AS n FROM Calls");
    return set.value("n").toInt();
}

void pumpUntilRows(int rows)
{
    while (storedRows() < rows)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_OfferToStoredRow(benchmark::State& state)
{
    int serial = 0;
    for (auto _ : state) {
        const int before = storedRows();
        SimOffer offer;
        // A number of its own each time: the same numbers within 10 s count as one call.
        offer.from = QStringLiteral("030%1").arg(1000000 + ++serial);
        offer.to = QStringLiteral("5551");
        const tapi::DWORD call = SimTapi::instance().offerCall(0, offer);
        pumpUntilRows(before + 1);

        state.PauseTiming();
        SimTapi::instance().idleCall(call);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OfferToStoredRow)->Unit(benchmark::kMillisecond);

// A client logged in to the call server on loopback.
QTcpSocket* gClient = nullptr;
MessageReader gReader;

bool heard(const QString& word)
{
    if (gClient->bytesAvailable() > 0)
        for (const ProtocolMessage& m : gReader.append(gClient->readAll()).messages)
            if (m.word() == word)
                return true;
    return false;
}

void waitFor(const QString& word)
{
    while (!heard(word))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_OfferToClientMessage(benchmark::State& state)
{
    int serial = 0;
    for (auto _ : state) {
        SimOffer offer;
        offer.from = QStringLiteral("040%1").arg(1000000 + ++serial);
        offer.to = QStringLiteral("5551");
        const tapi::DWORD call = SimTapi::instance().offerCall(0, offer);
        waitFor(QStringLiteral("incomingcall"));

        state.PauseTiming();
        SimTapi::instance().idleCall(call);
        waitFor(QStringLiteral("disconnect"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OfferToClientMessage)->Unit(benchmark::kMillisecond);

void prepare(const QString& dataDir)
{
    benchsupport::createCallsDatabase(dataDir);
    basCalindo::SaveRegSetting(QString(), "InstallDir", dataDir);
    basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    basCalindo::SaveRegSetting("Options\\Devices\\" + SimDeviceConfig::defaults().lines.at(0).name, "Monitor", "1");
    // No popups: the time is the road's up to the stored row, not the window system's.
    basCalindo::SaveRegSetting("Options", "ShowPopup", "0");
    basCalindo::SaveRegSetting(QString(), "InstalledVersion", "1.0.0");
    basCalindo::SaveRegSetting("Options\\MSNs\\Office", "MSN", "5551");
    basCalindo::SaveRegSetting("Options\\MSNs\\Office", "Clients", "*");
}

} // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchApp app(argc, argv);
    prepare(paths::dataDir());
    SimTapi::instance().setConfig(SimDeviceConfig::defaults());
    // Nobody is there to answer a box.
    MsgBoxSeam boxes;
    boxes.answer(msgbox::vbOK);

    // Only the parts the call road runs through are real.
    MainFormLinks links = nullLinks();
    links.database = std::make_shared<MainCallsDatabase>();
    links.plugins = std::make_shared<MainFormPlugins>();
    links.language = std::make_shared<MainFormLanguage>();
    links.telwick = std::make_shared<MainFormTelwick>();
    auto monitor = std::make_shared<MainFormMonitor>();
    links.monitor = monitor;
    links.endProgram = [] {};
    auto form = std::make_unique<MainForm>(links);
    form->Form_Load();
    form->colMSNs = std::make_shared<ColMSNs>();
    form->colMSNs->Load();
    // Held for the server from here on, so nothing else takes it before it listens.
    const ReservedPort serverPort;
    const quint16 port = serverPort.port();
    form->cbClxServer->setCheckState(Qt::Checked);
    form->txtPassword->setText("pw");
    form->txtPassword2->setText("pw");
    form->txtPort->setText(QString::number(port));
    monitor->btnStartStop_Click(*form);
    if (!form->Active())
        qFatal("Monitoring did not start");
    QTcpSocket client;
    gClient = &client;
    client.connectToHost(QHostAddress::LocalHost, port);
    waitFor(QStringLiteral("connect"));
    client.write(ProtocolMessage("listen", {QString(), "pw", "benchclient", QString(), "1.0.0"}).encode());
    waitFor(QStringLiteral("accepted"));

    benchsupport::runBenchmarks(argc, argv);
    // The server drops the client while the window's client grid still stands.
    client.abort();
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
    form->Unload(MainForm::vbFormCode);
    form.reset();
    CallsDatabase::releaseConnection();
    SimTapi::instance().reset();
    return 0;
}
