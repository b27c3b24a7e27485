#pragma once

// What the benchmarks that log clients in to the call server share: a site that lets every client in and
// asks nothing of the program, and the start of the benchmark program in a home of its own.

#include "bench/BenchApp.h"
#include "bench/BenchmarkRun.h"
#include "common/Settings.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/TrafficLog.h"
#include "testsupport/CallsPage.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <benchmark/benchmark.h>
#include <utility>

namespace benchsupport {

// A call server's site: the server is on, every client with `password` is let in and told of every call, and
// the calls replayed at a login are `missedCalls`. Nothing is logged, started or answered.
class QuietSite : public CallServerSite
{
public:
    explicit QuietSite(QString password) : m_password(std::move(password)) {}
    void LogStr(const QString&) override {}
    QString getTranslation(const QString& text, const QStringList& params = {}) override
    {
        return protocol::fillParams(text, params);
    }
    bool serverEnabled() override { return true; }
    QString serverPassword() override { return m_password; }
    bool ClientGetsNotification(const QString&, const CConnection&) override { return true; }
    QList<QVariantMap> callsSince(const QDateTime&, const std::optional<CallsPosition>& after, int limit) override
    {
        return callsPage(missedCalls, after, limit);
    }
    RejectOutcome rejectCall(std::optional<qint32>) override { return RejectOutcome::NotInProgress; }
    colConnectionPlugins* connectionPlugins() override { return nullptr; }
    void StartCall(const QString&) override {}
    qint32 DeviceCount() override { return 0; }
    qint32 getAdvancedFeatures(qint32, qint32, qint32) override { return 0; }
    QString getDeviceName(qint32) override { return {}; }
    void refreshTrayTip() override {}

    QList<QVariantMap> missedCalls;

private:
    QString m_password;
};

// Runs the benchmarks named on the command line in a fresh CALINDO_HOME, offscreen unless a platform is set,
// with the program counted as installed.
inline int runInFreshHome(int argc, char** argv)
{
    const benchsupport::BenchApp app(argc, argv);
    basCalindo::SaveRegSetting(QString(), "InstalledVersion", "1.0.0");
    benchsupport::runBenchmarks(argc, argv);
    return 0;
}

} // namespace benchsupport
