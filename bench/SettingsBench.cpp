// The settings work every incoming call does before anyone hears of it, on a hive of its own: the main window's
// save (about fifty values in one batch, none of them changed), the number lookup's dozen reads in one read batch,
// and the one value that changes on every call (the time of the last call), written on its own.
//
// Run by hand after building (the tests never run it): build/bin/bench_settings
// Prints the wall and CPU time per save, per read block and per single write.
#include "bench/BenchApp.h"
#include "bench/BenchmarkRun.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <utility>
#include <vector>

namespace {

// Section and name of the values a save writes: the options page, the server, a few plug-ins and the lines.
std::vector<std::pair<QString, QString>> savedValues()
{
    std::vector<std::pair<QString, QString>> values;
    for (const char* name :
         {"ConnectOnStart", "HideOnStart", "TrayIconAction", "CountryCode", "DataSource", "AcceptedNumber",
          "AddToCallHist", "OutgoingDevice", "ReverseLookup", "ReversePlugin", "ReverseCountry", "Enabled", "ShowPopup",
          "AutoHide", "AutoHideSeconds", "Transparency", "HideNotificationOnEndOfCall"})
        values.emplace_back("Options", name);
    values.emplace_back(QString(), "Log");
    for (const char* name : {"Port", "Pass", "Enabled"})
        values.emplace_back("Options\\Server", name);
    for (const char* plugin : {"Mail", "Skype", "Speech"})
        values.emplace_back(QStringLiteral("NotificationPlugins\\%1").arg(plugin), "Enabled");
    for (const char* line : {"ISDN line 1", "ISDN line 2"}) {
        for (const char* name :
             {"Monitor", "DeviceName", "PrependIncoming", "CutIncoming", "PrependCalled", "CutCalled", "SoundFile",
              "CheckMinLength", "MinLength", "GetCallerIDInOnCallerID", "Outgoing", "Incoming"})
            values.emplace_back(QStringLiteral("Options\\Devices\\%1").arg(line), name);
    }
    return values;
}

const QStringList kLookupSettings{"ConnectString", "DBTable", "PrimKey", "FirstName", "LastName", "ExtraField",
                                  "Picture",       "Number1", "Number2", "Number3",   "Number4",  "Number5"};

void BM_SaveUnchangedValuesInOneBatch(benchmark::State& state)
{
    const auto values = savedValues();
    for (const auto& [section, name] : values)
        basCalindo::SaveRegSetting(section, name, "1");
    for (auto _ : state) {
        const registry::Batch batch(registry::HKEY_CURRENT_USER);
        for (const auto& [section, name] : values)
            basCalindo::SaveRegSetting(section, name, "1");
    }
    state.counters["values"] = double(values.size());
}
BENCHMARK(BM_SaveUnchangedValuesInOneBatch)->Unit(benchmark::kMicrosecond);

void BM_ReadLookupSettingsInOneReadBatch(benchmark::State& state)
{
    for (const QString& name : kLookupSettings)
        basCalindo::SaveRegSetting("Data", name, name);
    for (auto _ : state) {
        const registry::ReadBatch batch(registry::HKEY_CURRENT_USER);
        for (const QString& name : kLookupSettings)
            benchmark::DoNotOptimize(basCalindo::GetRegSetting("Data", name, QString()));
    }
}
BENCHMARK(BM_ReadLookupSettingsInOneReadBatch)->Unit(benchmark::kMicrosecond);

void BM_WriteChangedValueOnItsOwn(benchmark::State& state)
{
    qint64 n = 0;
    for (auto _ : state)
        basCalindo::SaveRegSetting(QString(), "LastCall", QString::number(20260101000000 + n++));
}
BENCHMARK(BM_WriteChangedValueOnItsOwn)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchApp app(argc, argv);
    benchsupport::runBenchmarks(argc, argv);
    registry::closeHives();
    return 0;
}
