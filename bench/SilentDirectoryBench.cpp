// The installed program (offscreen) with reverse lookup through the German directory plug-in, whose directory
// accepts every question and never answers: N unknown callers offered on the simulated line in S seconds
// (48 in 6 s by default) while a client of this process is logged in to the program's call server. Reports,
// for each call, the time from its offer until the client hears of it: p50, p99, the longest, and how many
// arrived within the plug-in's limit (5 s) plus 3 s.
//
// Run from the build tree:
//   bin/bench_silent_directory [--calls N] [--seconds S]
#include "bench/Percentiles.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/ReservedPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The plug-in's own limit and what a call may take beyond it.
constexpr double kWithinMs = 5000 + 3000;

struct Options
{
    int calls = 48;
    int seconds = 6;
};

Options options(const QStringList& arguments)
{
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--calls") && i + 1 < arguments.size())
            o.calls = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--seconds") && i + 1 < arguments.size())
            o.seconds = arguments[++i].toInt();
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = options(app.arguments());
    LocalHttpServer::clearProxyVariables();
    LocalHttpServer directory;
    if (!directory.start())
        qFatal("no directory: %s", qPrintable(directory.error()));
    directory.setHandler([](const LocalHttpServer::Request&) {
        LocalHttpServer::Reply silent;
        silent.silent = true;
        return silent;
    });

    QTemporaryDir home;
    MonitorRun run(home.path());
    qputenv("CALINDO_HOME", home.path().toUtf8());
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    if (const std::string failure = run.installMonitoring({firstLine}); !failure.empty())
        qFatal("%s", failure.c_str());
    const ReservedPort serverPort;
    const quint16 port = serverPort.port();
    run.serveCalls(port, QStringLiteral("pw"));
    basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    basCalindo::SaveRegSetting("Options", "DataSource", "0");
    basCalindo::SaveRegSetting("Options", "ReverseLookup", "1");
    basCalindo::SaveRegSetting("Options", "ReverseCountry", "Germany");
    basCalindo::SaveRegSetting("Options", "ReversePlugin", "ClxDasOertliche.CLookUp");
    basCalindo::SaveRegSetting("ClxDasOertliche.CLookUp", "BaseURL", directory.url(""));
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", "").toString();
    run.monitor.setStandardOutputFile(QProcess::nullDevice());
    run.monitor.setStandardErrorFile(home.filePath("calindo-stderr.log"));
    if (const std::string failure = run.startMonitor(firstLine); !failure.empty())
        qFatal("%s", failure.c_str());
    std::printf("bench_silent_directory: %d unknown callers in %d s, the directory silent\n", o.calls, o.seconds);

    // The client: logs in, then notes when it hears of each caller.
    QTcpSocket client;
    MessageReader reader;
    QHash<QString, double> heardAt;
    QElapsedTimer clock;
    clock.start();
    bool accepted = false;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        for (const ProtocolMessage& m : reader.append(client.readAll()).messages) {
            if (m.word() == QLatin1String("connect"))
                client.write(ProtocolMessage("listen", {QString(), "pw", "bench", QString(), version}).encode());
            else if (m.word() == QLatin1String("accepted"))
                accepted = true;
            else if (m.word() == QLatin1String("incomingcall"))
                for (const QString& field : m.fields())
                    if (field.startsWith(QLatin1String("+4930")) && !heardAt.contains(field))
                        heardAt.insert(field, double(clock.nsecsElapsed()) / 1e6);
        }
    });
    client.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer waiting;
    waiting.start();
    while (!accepted && waiting.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!accepted)
        qFatal("the client was not accepted");

    // The offers: one line each on the line control socket, in 10 ms slices, none waiting for an answer.
    QLocalSocket control;
    control.connectToServer(run.controlSocket());
    if (!control.waitForConnected(10000))
        qFatal("no line control");
    QObject::connect(&control, &QLocalSocket::readyRead, [&] { control.readAll(); });
    QHash<QString, double> offeredAt;
    int sent = 0;
    QElapsedTimer sinceFirst;
    QTimer offers;
    offers.setInterval(10);
    const int slices = std::max(1, o.seconds * 100);
    QObject::connect(&offers, &QTimer::timeout, [&] {
        if (!sinceFirst.isValid())
            sinceFirst.start();
        const int due = std::min<qint64>(o.calls, (sinceFirst.elapsed() / 10 + 1) * o.calls / slices);
        for (; sent < due; ++sent) {
            const QString number = QStringLiteral("+4930%1").arg(3000000 + sent);
            offeredAt.insert(number, double(clock.nsecsElapsed()) / 1e6);
            control.write(QJsonDocument(QJsonObject{{"cmd", "offer"}, {"line", 0}, {"from", number}, {"to", "5551"}})
                              .toJson(QJsonDocument::Compact) +
                          '\n');
        }
        if (sent >= o.calls)
            offers.stop();
    });
    offers.start();
    QTimer done;
    done.setInterval(100);
    QObject::connect(&done, &QTimer::timeout, [&] {
        const bool allHeard = sent >= o.calls && heardAt.size() >= o.calls;
        const bool givenUp = sent >= o.calls && sinceFirst.elapsed() > o.seconds * 1000 + 120000;
        if (allHeard || givenUp || run.monitor.state() != QProcess::Running)
            app.quit();
    });
    done.start();
    app.exec();

    std::vector<double> waits;
    int within = 0;
    for (auto it = offeredAt.cbegin(); it != offeredAt.cend(); ++it) {
        if (!heardAt.contains(it.key()))
            continue;
        const double wait = heardAt.value(it.key()) - it.value();
        waits.push_back(wait);
        if (wait <= kWithinMs)
            ++within;
    }
    std::sort(waits.begin(), waits.end());
    const bool running = run.monitor.state() == QProcess::Running;
    run.monitor.kill();
    run.monitor.waitForFinished(10000);
    std::printf("  calls offered %d, heard by the client %zu, directory questions %lld\n", sent, waits.size(),
                static_cast<long long>(directory.requests().size()));
    std::printf("  offer to client: p50 %.0f ms, p99 %.0f ms, longest %.0f ms; within %.0f s: %d of %d\n",
                benchstats::p50(waits), benchstats::p99(waits), waits.empty() ? 0.0 : waits.back(), kWithinMs / 1000,
                within, sent);
    std::printf("  program %s at the end\n", running ? "still running" : "ended");
    return 0;
}
