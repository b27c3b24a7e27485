// The server link against the real call server over loopback: how long a call the server forwards takes
// to become the client's event, and how long a login takes that replays 1,000 missed calls into the
// client's calls database.
#include "bench/CallServerBench.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "common/ValueCheckBox.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionObject.h"
#include "platform/db/SchemaScript.h"
#include "platform/paths/Paths.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "pluginhost/CConnection.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/CallServerSite.h"
#include "plugins/serverlink/Connection.h"
#include "plugins/serverlink/basCalindoServerConnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// The client's main window as the plug-in reaches it by name.
class BenchHost : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QObject* objLocGuru READ objLocGuru)
    Q_PROPERTY(QObject* objDataConn READ objDataConn)
public:
    // Both helper objects are parented to the widget. The two child widgets get the exact object
    // names txtAcceptedNumber and cbReverseLookup, because the plug-in finds the host's parts by
    // name.
    explicit BenchHost(std::shared_ptr<db::Connection> calls)
        : m_loc(new LocGuru(this)), m_conn(new db::ConnectionObject(std::move(calls), this))
    {
        (new QLineEdit(this))->setObjectName(QStringLiteral("txtAcceptedNumber"));
        (new ValueCheckBox(QString(), this))->setObjectName(QStringLiteral("cbReverseLookup"));
    }
    QObject* objLocGuru() const { return m_loc; }
    QObject* objDataConn() const { return m_conn; }
    Q_INVOKABLE void DoLogStr(const QString&) {}
    // Both call-handling methods only count into handled and return no object. The login benchmark
    // uses this count to confirm that all 1,000 replayed rows arrived.
    Q_INVOKABLE QObject* IncomingCallHandling(QString&, qint32&)
    {
        ++handled;
        return nullptr;
    }
    Q_INVOKABLE QObject* OutgoingCallHandling(QString&, qint32&)
    {
        ++handled;
        return nullptr;
    }
    int handled = 0;

private:
    LocGuru* m_loc;
    db::ConnectionObject* m_conn;
};

// Returns null when the schema script cannot be read or the database cannot be built from it.
// Otherwise it returns a connection opened on the new file.
std::shared_ptr<db::Connection> callsDatabase()
{
    QFile schema(paths::shareDir() + QStringLiteral("/schema/data.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        return nullptr;
    const QString file = paths::dataDir() + QStringLiteral("data.mdb");
    // Deleting any earlier file means each Rig starts from an empty calls database.
    QFile::remove(file);
    paths::ensureDir(paths::dataDir());
    if (!db::createDatabaseFromScript(file, QString::fromUtf8(schema.readAll())))
        return nullptr;
    auto conn = db::Connection::create();
    conn->open(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
    return conn;
}

// The password "pw" matches the one QuietSite is built with in Rig.
void pointAt(quint16 port)
{
    const QString section = basCalindoServerConnection::kSettingsSection;
    basCalindo::SaveRegSetting(section, QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    basCalindo::SaveRegSetting(section, QStringLiteral("Port"), QString::number(port));
    basCalindo::SaveRegSetting(section, QStringLiteral("Password"), QStringLiteral("pw"), true);
}

struct Rig
{
    // Members are initialised in declaration order, so calls exists before host takes it and site
    // exists before server takes it. The server listens on port 0 and its actual port is written
    // to settings before the link is set up.
    Rig() : calls(callsDatabase()), host(calls), server(site)
    {
        events.setHostForm(&host);
        server.startListening(0);
        pointAt(server.serverPort());
        ClxConnectionTapiServer::LinkTimings fast;
        fast.loginPasses = 1000;
        fast.loginPassMs = 10;
        fast.connectPassMs = 10;
        fast.connectPasses = 500;
        link.setTimings(fast);
        link.Init(&events);
    }
    // Disconnects while the server and database are still alive. Members are then destroyed in
    // reverse order: link, server, events, host, site, calls.
    ~Rig()
    {
        link.Disconnect();
        calls->close();
    }
    std::shared_ptr<db::Connection> calls;
    benchsupport::QuietSite site{QStringLiteral("pw")};
    BenchHost host;
    ConnectionEvents events;
    CallServer server;
    ClxConnectionTapiServer::Connection link;
};

void BM_ForwardToClientEvent(benchmark::State& state)
{
    Rig rig;
    // After Connect, the server must hold exactly one client, the link itself, whose connection is
    // used below.
    if (!rig.link.Connect() || rig.server.clients().NewEnum().size() != 1) {
        state.SkipWithError("no link");
        return;
    }
    CConnection* client = rig.server.clients().NewEnum().first();
    int received = 0;
    QObject::connect(&rig.events, &ConnectionEvents::evtIncomingCall, [&received] { ++received; });
    const ProtocolMessage message = protocol::incomingCall({QStringLiteral("12"),
                                                            QStringLiteral("0301234567"),
                                                            QStringLiteral("5551"),
                                                            QStringLiteral("Office"),
                                                            QStringLiteral("Erika Example"),
                                                            true,
                                                            QString(),
                                                            {}});
    std::vector<double> times;
    for (auto _ : state) {
        // The counter is compared with its value before the send, so one signal connection serves
        // every iteration.
        const int before = received;
        QElapsedTimer timer;
        timer.start();
        client->SendData(message.word(), message.fields());
        // Spins the event loop in slices of at most 5 ms until the event arrives, giving up after
        // 10 s.
        while (received == before && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (received == before) {
            state.SkipWithError("the event never came");
            return;
        }
    }
    // Takes the median as element size/2 of the sorted times: with 200 samples, that is index 100.
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
}
BENCHMARK(BM_ForwardToClientEvent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_LoginReplaying1000MissedCalls(benchmark::State& state)
{
    for (auto _ : state) {
        // Building the Rig and queuing the rows stays outside the timing; only Connect, which logs
        // in and replays the calls, is measured.
        state.PauseTiming();
        auto rig = std::make_unique<Rig>();
        for (int i = 0; i < 1000; ++i) {
            QVariantMap row;
            // Row i is dated i minutes after 08:00 and its caller is "030" plus i padded to seven
            // digits (i = 7 gives 0300000007). Incoming alternates between 0 and 1.
            row[QStringLiteral("CallDate")] = QDateTime(QDate(2024, 3, 7), QTime(8, 0)).addSecs(i * 60);
            row[QStringLiteral("CallerID")] = QStringLiteral("030%1").arg(i, 7, 10, QLatin1Char('0'));
            row[QStringLiteral("CallerName")] = QStringLiteral("Caller %1").arg(i);
            row[QStringLiteral("CalledID")] = QStringLiteral("5551");
            row[QStringLiteral("Incoming")] = i % 2;
            rig->site.missedCalls << row;
        }
        state.ResumeTiming();
        const bool linked = rig->link.Connect();
        state.PauseTiming();
        // handled counts both the incoming and the outgoing handler, so it reaches 1000 only when
        // every replayed row got to the host.
        if (!linked || rig->host.handled != 1000)
            state.SkipWithError("the replay did not complete");
        // Tears down the Rig while timing is paused, so disconnecting and closing the database are
        // not measured.
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoginReplaying1000MissedCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runInFreshHome(argc, argv);
}

#include "ServerLinkBench.moc"
