// Resident memory of the running program under a long load: the installed program (offscreen) takes
// 10,000 complete calls through the line simulator's control socket and 100,000 device-list requests
// from a logged-in client of its call server. Reports the figure at start, the idle figure after a first
// call and the growth after each load from that idle figure; the growth should stay within a few
// megabytes (nothing that grows per call or per request).
//
// Run from the build tree: bin/bench_reliability_rss [--benchmark_counters_tabular=true]
#include "bench/BenchmarkRun.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/ReservedPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int kCalls = 10000;
constexpr int kDeviceRequests = 100000;

QString program(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// VmRSS of the process in bytes.
double residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

class RunningProgram
{
public:
    bool start(QString* error)
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        qputenv("CALINDO_HOME", home.path().toUtf8());
        QProcess install;
        install.setProcessEnvironment(env);
        install.start(program("calindo-install"), {});
        if (!install.waitForFinished(60000) || install.exitCode() != 0) {
            *error = "calindo-install failed";
            return false;
        }
        port = serverPort.port();
        basCalindo::SaveRegSetting("Options\\Devices\\" + SimDeviceConfig::defaults().lines.at(0).name, "Monitor", "1");
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
        basCalindo::SaveRegSetting("Options\\Server", "Enabled", "1");
        basCalindo::SaveRegSetting("Options\\Server", "Port", QString::number(port));
        basCalindo::SaveRegSetting("Options\\Server", "Pass", "pw", true);
        process.setProcessEnvironment(env);
        // The program's output goes to files: a pipe that nobody reads (the bench waits on its sockets) fills
        // up after a few hundred calls' warnings and stops the program in its write.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(home.filePath("calindo-stderr.log"));
        process.start(program("calindo"), {});
        if (!process.waitForStarted()) {
            *error = "calindo did not start";
            return false;
        }
        const QString socket =
            runtime.path() + "/calindo/" + QFileInfo(TapiControlServer::socketPathFor(process.processId())).fileName();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && control.state() != QLocalSocket::ConnectedState) {
            control.connectToServer(socket);
            if (!control.waitForConnected(500))
                QThread::msleep(200);
        }
        if (control.state() != QLocalSocket::ConnectedState) {
            *error = "no control socket";
            return false;
        }
        // Monitoring has opened the first line.
        while (ask({{"cmd", "lines"}}).value("lines").toArray().at(0).toObject().value("opens").toInt() < 1) {
            if (clock.elapsed() > 60000) {
                *error = "the first line was never opened";
                return false;
            }
            QThread::msleep(100);
        }
        client.connectToHost(QHostAddress::LocalHost, port);
        if (!next("connect"))
            return false;
        client.write(ProtocolMessage("listen", {QString(), "pw", "bench", QString(), "1.0.0"}).encode());
        if (!next("accepted")) {
            *error = "the call server did not accept the login";
            return false;
        }
        sincePing.start();
        return true;
    }

    QJsonObject ask(const QJsonObject& request)
    {
        control.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        while (!control.canReadLine())
            if (!control.waitForReadyRead(30000))
                return {};
        return QJsonDocument::fromJson(control.readLine()).object();
    }

    // The client behaves as a real one between its requests: it takes what the server tells it (left unread,
    // the calls' messages pile up until the server drops it as a client that does not read) and pings (the
    // server times out a client silent for two minutes, less than the calls take).
    void keepClientAlive()
    {
        if (client.waitForReadyRead(0))
            reader.append(client.readAll());
        if (sincePing.elapsed() > 30000) {
            client.write(ProtocolMessage("ping", {}).encode());
            client.flush();
            sincePing.restart();
        }
    }

    bool next(const QString& word)
    {
        for (;;) {
            while (!pending.isEmpty()) {
                if (pending.takeFirst().word() == word)
                    return true;
            }
            if (!client.waitForReadyRead(30000))
                return false;
            pending << reader.append(client.readAll()).messages;
        }
    }

    ~RunningProgram()
    {
        process.kill();
        process.waitForFinished(10000);
    }

    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess process;
    QLocalSocket control;
    QTcpSocket client;
    MessageReader reader;
    QList<ProtocolMessage> pending;
    // Held for the program's server from the start, so nothing else takes it before the program listens.
    const ReservedPort serverPort;
    quint16 port = 0;
    QElapsedTimer sincePing;
};

void BM_ResidentMemoryUnderLoad(benchmark::State& state)
{
    for (auto _ : state) {
        RunningProgram run;
        QString error;
        if (!run.start(&error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        QThread::sleep(2);
        const qint64 pid = run.process.processId();
        const double started = residentBytes(pid);
        const auto call = [&run](int i) {
            const QJsonObject offered =
                run.ask({{"cmd", "offer"}, {"line", 0}, {"from", QString::number(30000000 + i)}, {"to", "5551"}});
            run.ask({{"cmd", "idle"}, {"call", offered.value("call")}});
            run.keepClientAlive();
        };
        // The first call loads once what every later one uses (the popup's window and fonts, the media back
        // end asked for an output): the idle figure is taken after it, the figure at start is reported too.
        call(0);
        QThread::sleep(5);
        const double idle = residentBytes(pid);

        for (int i = 1; i <= kCalls; ++i)
            call(i);
        QThread::sleep(5);
        const double afterCalls = residentBytes(pid);

        const QByteArray request = ProtocolMessage("getoutgoingdevices", {}).encode();
        for (int i = 0; i < kDeviceRequests; ++i) {
            run.keepClientAlive();
            run.client.write(request);
            if (!run.next("outgoingdevices")) {
                state.SkipWithError("no device list");
                return;
            }
        }
        const double afterRequests = residentBytes(pid);

        state.counters["started_MB"] = started / 1e6;
        state.counters["idle_MB"] = idle / 1e6;
        state.counters["growth_after_calls_MB"] = (afterCalls - idle) / 1e6;
        state.counters["growth_after_requests_MB"] = (afterRequests - idle) / 1e6;
    }
}
BENCHMARK(BM_ResidentMemoryUnderLoad)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchsupport::runBenchmarks(argc, argv);
    return 0;
}
