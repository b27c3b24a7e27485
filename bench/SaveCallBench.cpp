// Time of SaveCall for a new call when table Calls already holds 100,000 rows, until the row is on disk (the
// save's sync of the write-ahead log runs on a thread of its own; the call's handling waits for it before
// anyone hears of the call, and so does each save here), as p50 and p99 of single saves.
#include "bench/BenchApp.h"
#include "bench/BenchmarkRun.h"
#include "bench/Percentiles.h"
#include "common/Settings.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallRecordHost.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/devices/MonitorMessages.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/paths/Paths.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;

void prepare(const QString& dataDir)
{
    benchsupport::createCallsDatabase(dataDir);
    basCalindo::SaveRegSetting(QString(), "InstallDir", dataDir);
    CallsDatabase calls;
    calls.openAtStart();
    db::Transaction fill(*gCallsConn);
    for (int i = 1; i <= kRows; ++i)
        gCallsConn->executeCommand("INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledDevice, Answered, "
                                   "Incoming, \"New\") VALUES (?, ?, ?, ?, 'ISDN line 1', 1, 1, 1)",
                                   {i, QString::number(30000000 + i), QStringLiteral("Caller %1").arg(i), "4711"});
    fill.commit();
}

void BM_SaveCallNew(benchmark::State& state)
{
    for (auto _ : state) {
        CCall call;
        call.setCallerID("0301234567");
        call.CallerName = "Ann Example";
        call.setCalledID("4711");
        call.CalledName = "Office";
        call.SaveCall();
        CallsDatabase::waitUntilCallsAreOnDisk();
        benchmark::DoNotOptimize(call.DBCallID);
    }
}
BENCHMARK(BM_SaveCallNew)->Unit(benchmark::kMicrosecond)->UseRealTime()->Apply([](benchmark::internal::Benchmark* b) {
    benchstats::perOperation(b, 2000);
});

} // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchApp app(argc, argv);
    monitormsg::setReportSink([](const QString&, const std::optional<ErrInfo>& err, bool) {
        qFatal("SaveCall failed: %s", err ? qPrintable(err->description) : "");
    });
    prepare(paths::dataDir());
    benchsupport::runBenchmarks(argc, argv);
    CallsDatabase::releaseConnection();
    return 0;
}
