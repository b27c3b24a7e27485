// Time from the TAPI offer of an incoming call to its stored row in data.mdb, through the real main window,
// its TAPI control on the simulated provider's first line, and the call roads.
#include "common/Settings.h"
#include "monitor/CallsDatabase.h"
#include "monitor/MainCallsDatabase.h"
#include "monitor/MainForm.h"
#include "monitor/MainFormLanguage.h"
#include "monitor/MainFormMonitor.h"
#include "monitor/MainFormPlugins.h"
#include "monitor/MainFormTelwick.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/db/SchemaScript.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/paths/Paths.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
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

void prepare(const QString& dataDir)
{
    QFile schema(paths::shareDir() + "/schema/data.sql");
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("Cannot read %s", qPrintable(schema.fileName()));
    QString error;
    if (!db::createDatabaseFromScript(dataDir + "data.mdb", QString::fromUtf8(schema.readAll()), &error))
        qFatal("%s", qPrintable(error));
    basCalindo::SaveRegSetting(QString(), "InstallDir", dataDir);
    basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    basCalindo::SaveRegSetting("Options\\Devices\\" + SimDeviceConfig::defaults().lines.at(0).name, "Monitor", "1");
    // No popups: the time is the road's up to the stored row, not the window system's.
    basCalindo::SaveRegSetting("Options", "ShowPopup", "0");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("CALINDO_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    paths::ensureDir(paths::dataDir());
    prepare(paths::dataDir());
    SimTapi::instance().setConfig(SimDeviceConfig::defaults());
    // Nobody is there to answer a box.
    MsgBoxSeam boxes;
    boxes.answer(msgbox::vbOK);

    MainFormLinks links;
    links.database = std::make_shared<MainCallsDatabase>();
    links.plugins = std::make_shared<MainFormPlugins>();
    links.language = std::make_shared<MainFormLanguage>();
    links.telwick = std::make_shared<MainFormTelwick>();
    auto monitor = std::make_shared<MainFormMonitor>();
    links.monitor = monitor;
    links.endProgram = [] {};
    auto form = std::make_unique<MainForm>(links);
    form->Form_Load();
    monitor->btnStartStop_Click(*form);
    if (!form->Active())
        qFatal("Monitoring did not start");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    form.reset();
    CallsDatabase::releaseConnection();
    SimTapi::instance().reset();
    return 0;
}
