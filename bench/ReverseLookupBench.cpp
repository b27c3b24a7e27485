// Time of one reverse lookup of each directory plug-in against a loopback server that answers with a
// hit at once: the plug-in's own share of a call's wait (request, page reading, decoding); p50 and p99.
#include "bench/BenchApp.h"
#include "bench/BenchmarkRun.h"
#include "bench/Percentiles.h"
#include "common/Settings.h"
#include "plugins/reverselookup/dasoertliche/CLookUp.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"
#include "plugins/reverselookup/verizonweb/CLookUp.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"
#include "testsupport/LocalHttpServer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// Builds the reply body for every request: requests for target /Controller get a list item with a
// "preview" link and a "strasse" address block, and every other target gets a link followed by a
// span with id zipVal0. Each body starts with 40,000 spaces, so the plug-in reads a page of
// realistic size before it finds its hit.
QByteArray answerPage(const LocalHttpServer::Request& request)
{
    // A page of a realistic size, the hit near its end.
    const QByteArray padding(40000, ' ');
    if (request.target == "/Controller")
        return padding + "<li><a class=\"preview\">M&uuml;ller Hans</a>\r\n<div class=\"strasse\">Hauptstr. 1,&nbsp;"
                         "10115 Berlin</div></li>";
    return padding + "<a src=sp\" target=\"_blank\" rel=\"nofollow\" >Jane Doe</a><br>12 Main St, Springfield, IL "
                     "<span id=\"zipVal0\">62701</span>";
}

// Reuses one plug-in instance across all iterations. The number is copied into n on each pass
// because ReverseLookup takes its arguments by non-const reference, so each call starts from the
// same input.
template <class Lookup> void lookUp(benchmark::State& state, const QString& number)
{
    Lookup plugin;
    for (auto _ : state) {
        QString n = number, name, image, extra;
        // A lookup that finds nothing reports "no hit" as an error for the whole benchmark rather
        // than being timed as a miss.
        if (!plugin.ReverseLookup(n, name, image, extra))
            state.SkipWithError("no hit");
        // Keeps the returned name observable, so the lookup's work cannot be dropped as unused.
        benchmark::DoNotOptimize(name);
    }
}

void BM_GermanLookup(benchmark::State& state)
{
    lookUp<ClxDasOertliche::CLookUp>(state, QStringLiteral("+49 30 1234567"));
}
// Both benchmarks get the same Apply call with 200, so their p50 and p99 figures are taken the
// same way.
BENCHMARK(BM_GermanLookup)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
    benchstats::perOperation(b, 200);
});

void BM_UsLookup(benchmark::State& state)
{
    lookUp<ClxVerizonWeb::CLookUp>(state, QStringLiteral("0015551234567"));
}
BENCHMARK(BM_UsLookup)->Unit(benchmark::kMillisecond)->Apply([](benchmark::internal::Benchmark* b) {
    benchstats::perOperation(b, 200);
});

} // namespace

int main(int argc, char** argv)
{
    // Constructed first in main, so it is destroyed last, after the server and the application.
    const benchsupport::FreshHome home;
    QCoreApplication app(argc, argv);
    LocalHttpServer::clearProxyVariables();
    LocalHttpServer server;
    // The benchmarks never run without the loopback server; the exit code is then 1.
    if (!server.start())
        return 1;
    // The handler ignores the status of the request and always answers 200, with the body chosen
    // only by the target.
    server.setHandler([](const LocalHttpServer::Request& request) {
        return LocalHttpServer::Reply::text(200, "OK", answerPage(request));
    });
    // Both plug-ins' BaseURL settings point at the loopback server's root, so every lookup reaches
    // the handler above.
    basCalindo::SaveRegSetting(ClxDasOertliche::kProgId, "BaseURL", server.url(""));
    basCalindo::SaveRegSetting(ClxVerizonWeb::kProgId, "BaseURL", server.url(""));
    benchsupport::runBenchmarks(argc, argv);
    return 0;
}
