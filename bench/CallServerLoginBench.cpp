// Time and memory of 256 clients logging in to the call server at once over loopback.
#include "common/Settings.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/MessageReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kClients = 256;

class QuietSite : public CallServerSite
{
public:
    void LogStr(const QString&) override {}
    bool serverEnabled() override { return true; }
    QString serverPassword() override { return QStringLiteral("secret"); }
    bool ClientGetsNotification(const QString&, const CConnection&) override { return true; }
    QList<QVariantMap> callsSince(const QDateTime&) override { return {}; }
    std::optional<CurrentCall> currentCall() override { return std::nullopt; }
    qint32 currentCallHandle() override { return 0; }
    colConnectionPlugins* connectionPlugins() override { return nullptr; }
    void StartCall(const QString&) override {}
    qint32 DeviceCount() override { return 0; }
    qint32 getAdvancedFeatures(qint32, qint32, qint32) override { return 0; }
    QString getDeviceName(qint32) override { return {}; }
    void TapiLineAnswer(qint32, qint32) override {}
    void TapiLineDrop(qint32, qint32) override {}
};

// Resident memory of the process in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

void BM_LoginOf256Clients(benchmark::State& state)
{
    const QByteArray login =
        ProtocolMessage(QStringLiteral("listen"),
                        {QString(), QStringLiteral("secret"), QStringLiteral("pc"), QString(), QStringLiteral("1.0.0")})
            .encode();
    double memory = 0;
    for (auto _ : state) {
        QuietSite site;
        CallServer server(site);
        server.startListening(0);
        const double before = residentBytes();
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        int answered = 0;
        for (int i = 0; i < kClients; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            auto reader = std::make_shared<MessageReader>();
            QTcpSocket* raw = socket.get();
            QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, reader, &answered] {
                for (const ProtocolMessage& m : reader->append(raw->readAll()).messages)
                    if (m.word() == QLatin1String("accepted"))
                        ++answered;
            });
            socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
            socket->write(login);
            clients.push_back(std::move(socket));
        }
        QElapsedTimer guard;
        guard.start();
        while (answered < kClients && guard.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (answered < kClients)
            state.SkipWithError("not every client was accepted");
        memory = residentBytes() - before;
        clients.clear();
        QCoreApplication::processEvents();
    }
    state.counters["clients"] = kClients;
    state.counters["memory_bytes"] = memory;
    state.counters["bytes_per_client"] = memory / kClients;
}
BENCHMARK(BM_LoginOf256Clients)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("CALINDO_HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    basCalindo::SaveRegSetting(QString(), "InstalledVersion", "1.0.0");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
