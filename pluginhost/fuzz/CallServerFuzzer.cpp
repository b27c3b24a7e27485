// Feeds whole sequences of arrivals from several clients to a real call server over loopback TCP: logins
// right and wrong, requests before and after them, unknown words, raw bytes, closes and resets (also
// right after a message, before the server answers it), calls fanned out to the logged-in clients, and the
// clean-up timer with the clock moved. Checks that the server keeps its bounds and that its list of
// connections and its grid of logged-in clients agree, whatever the peers send.
#include "common/LogFile.h"
#include "common/Settings.h"
#include "pluginhost/CallForwarding.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/CallServerSite.h"
#include "pluginhost/ProtocolMessage.h"
#include "pluginhost/TrafficLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/socket.h>

namespace {

const QString kPassword = QStringLiteral("pw");
const QString kVersion = QStringLiteral("1.0.0");

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class FuzzSite : public CallServerSite
{
public:
    // CALINDO_FUZZ_LOG=1 shows the server's log, to follow a crashing input.
    void LogStr(const QString& text) override
    {
        if (showLog)
            qInfo("%s", qPrintable(text));
    }
    QString getTranslation(const QString& text, const QStringList& params = {}) override
    {
        return protocol::fillParams(text, params);
    }
    bool serverEnabled() override { return true; }
    QString serverPassword() override { return kPassword; }
    // "0" is a number no client may see.
    bool ClientGetsNotification(const QString& called, const CConnection&) override { return called != "0"; }
    QList<QVariantMap> callsSince(const QDateTime& since, const std::optional<CallsPosition>& after, int limit) override
    {
        // Two rows, the first page holding both.
        if (after || limit < 2)
            return {};
        return {{{"CallID", 1}, {"CallerID", "0301"}, {"CalledID", "5551"}, {"CallDate", since.addSecs(60)}},
                {{"CallID", 2}, {"CallerID", "0302"}, {"CalledID", "0"}, {"CallDate", since.addSecs(90)}}};
    }
    // Calls 0 to 3 are in progress, as fanOut tells them; call 3 has been answered.
    RejectOutcome rejectCall(std::optional<qint32> callId) override
    {
        if (callId == 3)
            return RejectOutcome::Answered;
        return !callId || (*callId >= 0 && *callId < 3) ? RejectOutcome::Rejected : RejectOutcome::NotInProgress;
    }
    colConnectionPlugins* connectionPlugins() override { return nullptr; }
    void StartCall(const QString&) override {}
    qint32 DeviceCount() override { return 2; }
    qint32 getAdvancedFeatures(qint32, qint32, qint32) override { return 8; }
    QString getDeviceName(qint32 id) override { return id == 0 ? QStringLiteral("Line") : QStringLiteral("H323"); }
    void refreshTrayTip() override {}

    bool showLog = qEnvironmentVariableIntValue("CALINDO_FUZZ_LOG") == 1;
};

constexpr std::size_t kClients = 4;
using Clients = std::array<std::unique_ptr<QTcpSocket>, kClients>;

struct World
{
    QTemporaryDir home;
    FuzzSite site;
    std::unique_ptr<CallServer> server;
    std::unique_ptr<CallForwarding> forwarding;
    QDateTime now = QDateTime(QDate(2024, 3, 7), QTime(9, 0));
};

World* world = nullptr;

// Lets the server take in what the clients wrote (and the clients what it answered).
void settle(const Clients& clients)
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
        if (c && c->isOpen())
            c->readAll();
}

// The server's list of connections and its grid of logged-in clients tell the same story.
void checkBounds()
{
    CallServer& server = *world->server;
    QStringList verified;
    for (const CConnection* client : server.clients().NewEnum())
        if (client->Verified)
            verified << client->key();
    QStringList rows;
    for (int row = 0; row < server.grdClients()->rowCount(); ++row)
        rows << server.grdClients()->item(row, CallServer::kAddressColumn)->data(Qt::UserRole).toString();
    verified.sort();
    rows.sort();
    check(rows == verified);
    check(server.loggedInCount() <= CallServer::kMaxClients);
    check(server.heldLogins() <= CallServer::kMaxHeldLogins);
    // Once the peer's address has logged in, its connections are a crowd of their own, bounded alike.
    check(server.clients().Count() <=
          2 * CallServer::kMaxWaitingForLogin + server.heldLogins() + server.loggedInCount());
}

// A message from the fuzzer's bytes: the first picks the word, the rest are the fields cut at "|". A login
// "with the password" has the right password and version around the given number, host and last call.
QByteArray message(const QByteArray& bytes)
{
    const std::uint8_t choice = bytes.isEmpty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
    QStringList fields;
    for (const QByteArray& piece : bytes.mid(1).split('|'))
        fields << QString::fromLatin1(piece);
    switch (choice % 7) {
    case 0:
        while (fields.size() < 3)
            fields << QString();
        return ProtocolMessage(QStringLiteral("listen"), {fields[0], kPassword, fields[1], fields[2], kVersion})
            .encode();
    case 1:
        return ProtocolMessage(QStringLiteral("listen"), fields).encode();
    case 2:
        return ProtocolMessage(QStringLiteral("ping"), fields).encode();
    case 3:
        return ProtocolMessage(QStringLiteral("rejectcall"), fields).encode();
    case 4:
        return ProtocolMessage(QStringLiteral("getoutgoingdevices"), fields).encode();
    case 5:
        return ProtocolMessage(QStringLiteral("startcall"), fields).encode();
    default: {
        const QString word = fields.takeFirst();
        return ProtocolMessage(word, fields).encode();
    }
    }
}

// A call of this PC told to the clients: the first byte picks the message, the second the call, the third
// whether its number may be seen and whether it can be rejected.
void fanOut(const QByteArray& bytes)
{
    const auto at = [&bytes](qsizetype i) { return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0; };
    ForwardedCall call;
    call.CallID = QString::number(at(1) % 4);
    call.CallerID = QStringLiteral("0301");
    call.CalledID = at(2) & 2 ? QStringLiteral("0") : QStringLiteral("5551");
    call.CallerName = QStringLiteral("Caller");
    switch (at(0) % 4) {
    case 0:
        world->forwarding->incomingCall(call, at(2) & 4);
        break;
    case 1:
        world->forwarding->outgoingCall(call);
        break;
    case 2:
        world->forwarding->answered(call);
        break;
    default:
        world->forwarding->disconnect(call);
        break;
    }
}

void connectIfNeeded(std::unique_ptr<QTcpSocket>& client)
{
    if (client && client->state() != QAbstractSocket::UnconnectedState)
        return;
    client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, world->server->serverPort());
}

// Ends the connection with a reset rather than a close: the server learns of it only when it reads or
// writes next.
void reset(QTcpSocket& client)
{
    if (client.socketDescriptor() >= 0) {
        const linger now{1, 0};
        ::setsockopt(static_cast<int>(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    client.abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    world = new World;
    qputenv("CALINDO_HOME", world->home.path().toUtf8());
    basCalindo::SaveRegSetting(QString(), QStringLiteral("InstalledVersion"), kVersion);
    // The traffic log runs too: it is part of what a peer's bytes reach.
    basFuncs::logFlags().log = true;
    world->server = std::make_unique<CallServer>(world->site);
    world->server->setClock([] { return world->now; });
    // Delays after wrong passwords short enough that an input meets both a source read at once and one whose logins
    // wait for its turn.
    world->server->setPasswordDelays(10, 40);
    world->server->startListening(0);
    CallForwarding::Site site;
    site.clients = [] { return forwardingClientsOf([] { return world->server.get(); }); };
    site.clientGetsNotification = [](const QString& number, const ForwardingClient&) { return number != "0"; };
    site.log = [](const QString& text) { world->site.LogStr(text); };
    world->forwarding = std::make_unique<CallForwarding>(std::move(site));
    return 0;
}

// The input is a list of operations: one byte, one length byte and that many bytes. The operation byte:
// bits 0-1 the client, bits 2-4 the kind, bit 5 set to go on without letting the server run first (so that
// a reset can come right behind a message). Kinds: 0 raw bytes from the client, 1 and 6-7 a message from
// it (connecting it first), 2 a close, 3 a reset, 4 the clock moved by the first byte's seconds (times 4)
// and the clean-up run, 5 a call fanned out to the clients.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Clients clients;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t op = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at + 2), static_cast<qsizetype>(length));
        at += 2 + length;
        auto& client = clients[op % kClients];
        switch ((op >> 2) & 7) {
        case 0:
            connectIfNeeded(client);
            client->write(bytes);
            break;
        case 2:
            if (client)
                client->abort();
            break;
        case 3:
            if (client)
                reset(*client);
            break;
        case 4:
            world->now = world->now.addSecs(4 * (bytes.isEmpty() ? 30 : static_cast<std::uint8_t>(bytes[0])));
            world->server->tmrCleanClients_Timer();
            break;
        case 5:
            fanOut(bytes);
            break;
        default:
            connectIfNeeded(client);
            client->write(message(bytes));
            break;
        }
        if (op & 0x20) {
            // The bytes go out now, the server sees them only later.
            if (client && client->state() == QAbstractSocket::ConnectedState)
                client->flush();
            continue;
        }
        settle(clients);
        checkBounds();
    }
    for (auto& client : clients)
        if (client)
            client->abort();
    settle(clients);
    // Every connection of this input goes again; the next input starts from an empty server.
    clients = {};
    for (int i = 0; i < 50 && world->server->clients().Count() > 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    checkBounds();
    return 0;
}
