// Resident memory of the running program under a long load: the installed program (offscreen) takes
// 10,000 complete calls through the line simulator's control socket and 100,000 device-list requests
// from a logged-in client of its call server. Reports the figure at start, the idle figure after a first
// call (which loads what every call uses once) and the growth after each load from that idle figure; the
// growth should stay within a few megabytes (nothing that grows per call or per request).
//
// Run from the build tree: bin/bench_reliability_rss [--benchmark_counters_tabular=true]
// To look inside the program under the load (heaptrack -p, gdb), CALINDO_RSS_HOLD=<seconds> prints its
// pid and waits before the first call; CALINDO_RSS_CALLS and CALINDO_RSS_REQUESTS change the load.
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

int fromEnvironment(const char* name, int otherwise)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : otherwise;
}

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
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        basCalindo::SaveRegSetting("Options\\Devices\\" + SimDeviceConfig::defaults().lines.at(0).name, "Monitor", "1");
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
        basCalindo::SaveRegSetting("Options\\Server", "Enabled", "1");
        basCalindo::SaveRegSetting("Options\\Server", "Port", QString::number(port));
        basCalindo::SaveRegSetting("Options\\Server", "Pass", "pw", true);
        process.setProcessEnvironment(env);
        // Nobody reads the program's output here: a full pipe would stop the program at its next warning.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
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
    quint16 port = 0;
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
        const int calls = fromEnvironment("CALINDO_RSS_CALLS", 10000);
        const int deviceRequests = fromEnvironment("CALINDO_RSS_REQUESTS", 100000);
        if (const int hold = fromEnvironment("CALINDO_RSS_HOLD", 0); hold > 0) {
            std::fprintf(stderr, "calindo runs as pid %lld; the load starts in %d s\n", pid, hold);
            QThread::sleep(hold);
        }
        const auto call = [&run](int i) {
            const QJsonObject offered =
                run.ask({{"cmd", "offer"}, {"line", 0}, {"from", QString::number(30000000 + i)}, {"to", "5551"}});
            run.ask({{"cmd", "idle"}, {"call", offered.value("call")}});
        };
        // The first call loads what every later one uses (the media libraries of the ring, the popup's
        // window and pictures): the idle figure is taken after it.
        call(0);
        QThread::sleep(5);
        const double idle = residentBytes(pid);

        for (int i = 1; i <= calls; ++i)
            call(i);
        QThread::sleep(5);
        const double afterCalls = residentBytes(pid);

        const QByteArray request = ProtocolMessage("getoutgoingdevices", {}).encode();
        for (int i = 0; i < deviceRequests; ++i) {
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
