// Feeds whole sequences of arrivals from several clients to the call server over loopback TCP: logins
// right and wrong, requests before and after them, closes, and the clean-up timer with the clock moved.
// Checks that the server keeps its bounds whatever the peers send.
#include "common/LogFile.h"
#include "common/Settings.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/ProtocolMessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class FuzzSite : public CallServerSite
{
public:
    void LogStr(const QString&) override {}
    bool serverEnabled() override { return true; }
    QString serverPassword() override { return QStringLiteral("pw"); }
    bool ClientGetsNotification(const QString& called, const CConnection&) override { return called != "0"; }
    QList<QVariantMap> callsSince(const QDateTime&) override
    {
        return {
            {{"CallID", 1}, {"CallerID", "0301"}, {"CalledID", "5551"}, {"CallDate", QDateTime::currentDateTime()}}};
    }
    std::optional<CurrentCall> currentCall() override { return CurrentCall{1, QStringLiteral("7")}; }
    qint32 currentCallHandle() override { return 7; }
    colConnectionPlugins* connectionPlugins() override { return nullptr; }
    void StartCall(const QString&) override {}
    qint32 DeviceCount() override { return 2; }
    qint32 getAdvancedFeatures(qint32, qint32, qint32) override { return 8; }
    QString getDeviceName(qint32 id) override { return id == 0 ? QStringLiteral("Line") : QStringLiteral("H323"); }
    void TapiLineAnswer(qint32, qint32) override {}
    void TapiLineDrop(qint32, qint32) override {}
};

struct World
{
    QTemporaryDir home;
    FuzzSite site;
    std::unique_ptr<CallServer> server;
    QDateTime now = QDateTime(QDate(2024, 3, 7), QTime(9, 0));
};

World* world = nullptr;

// Lets the server take in what the clients wrote (and the clients what it answered).
void settle(const std::array<std::unique_ptr<QTcpSocket>, 4>& clients)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        bool busy = false;
        for (const auto& c : clients)
            if (c && (c->bytesToWrite() > 0 || c->state() == QAbstractSocket::ConnectingState))
                busy = true;
        if ((!busy && clock.elapsed() > 2) || clock.elapsed() > 200)
            break;
    }
    for (const auto& c : clients)
        if (c)
            c->readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    world = new World;
    qputenv("CALINDO_HOME", world->home.path().toUtf8());
    basCalindo::SaveRegSetting(QString(), QStringLiteral("InstalledVersion"), QStringLiteral("1.0.0"));
    // The traffic log runs too: it is part of what a peer's bytes reach.
    basFuncs::logFlags().log = true;
    world->server = std::make_unique<CallServer>(world->site);
    world->server->setClock([] { return world->now; });
    world->server->startListening(0);
    return 0;
}

// The input is a list of operations: one byte (client = bits 0-1, kind = bits 2-3), one length byte and
// that many bytes. Kinds: 0 and 1 send the bytes from the client (connecting it first), 2 closes the
// client, 3 moves the clock by the first byte's seconds (times 4) and runs the clean-up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::array<std::unique_ptr<QTcpSocket>, 4> clients;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at + 2), static_cast<qsizetype>(length));
        at += 2 + length;
        auto& client = clients[op & 3];
        switch ((op >> 2) & 3) {
        case 0:
        case 1:
            if (!client || client->state() == QAbstractSocket::UnconnectedState) {
                client = std::make_unique<QTcpSocket>();
                client->connectToHost(QHostAddress::LocalHost, world->server->serverPort());
            }
            client->write(bytes);
            break;
        case 2:
            if (client)
                client->abort();
            break;
        default:
            world->now = world->now.addSecs(4 * (bytes.isEmpty() ? 30 : static_cast<std::uint8_t>(bytes[0])));
            world->server->tmrCleanClients_Timer();
            break;
        }
        settle(clients);
        check(world->server->loggedInCount() <= CallServer::kMaxClients);
        check(world->server->clients().Count() <= CallServer::kMaxWaitingForLogin + world->server->loggedInCount());
    }
    for (auto& client : clients)
        if (client)
            client->abort();
    settle(clients);
    // Every connection of this input is gone again; the next input starts from an empty server.
    clients = {};
    for (int i = 0; i < 50 && world->server->clients().Count() > 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return 0;
}
