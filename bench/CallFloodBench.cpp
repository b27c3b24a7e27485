// The installed program (offscreen, or on the display with --platform xcb) flooded with calls, by default
// from a call server: a loopback server of this process logs the program's server link in and sends it N
// calls in S seconds (40,000 in 20 s, each an "incomingcall" followed by its "disconnect"; --no-ends sends
// only the "incomingcall"s, calls that never end). --automation sends the N calls as ShowIncomingCall of the
// automation API instead (calls that never end), and --universal N calls of vntUniversal, each answered to
// the client without a box. Meanwhile this process asks the program's line control socket for its lines every
// 100 ms. Reports the longest and the 99th-percentile wait for the control socket's answer from the first
// call until the last is stored (or answered), the program's resident memory at its peak, the calls stored
// and how long storing them all took.
//
// Three more modes run the program on its simulated line: --broken-contacts offers N calls in S seconds (200 in
// 10 s) with the contact database overwritten, and reports how long each took from the offer to a client of the
// program's call server, the calls stored and the error reports logged; --sigterm offers one call with its popup
// open, sends SIGTERM and reports how long the program took to end and whether the call is stored; --hostile
// offers calls whose names and numbers carry controls, direction overrides and a huge number, and reports what
// of them reached table Calls and protocol.log, and how much log the huge number wrote.
//
// --replay N runs two installed programs instead: a call server holding N calls that its client missed, and the
// client, which gets them all at its login. Both programs' line control sockets are asked every 100 ms; it reports
// each program's longest and 99th-percentile wait from the client's start until the last call is stored, the
// calls stored and how long that took, and the server's resident memory idle before the login and at its peak.
//
// --malformed sends N malformed messages instead of the calls (overlong ones, calls with no identifier and huge
// fields, unknown words, lists nobody asked for, bad pictures) and reports the program's resident memory idle,
// at its peak and ten seconds after the last one.
//
// --unreadable-replay N answers the link's login with two lists of missed calls that hold N unreadable records in all
// (in the Windows code page, each record a letter and its end: just under a message's limit each), and reports the
// control socket's waits, the resident memory idle, at its peak and ten seconds after, and how long a SIGTERM then
// takes to end the program (--term-after-ms MS after the answers, 10,000 unless given).
//
// Three modes aim at the program's call server from peers that have not logged in. --peers N opens N connections
// in each of --rounds R (3) that each connect and send --megabytes M (1) at once without a message end, while the
// line control socket is asked every 100 ms and a real client logs in once a second from another address, and
// reports the program's resident memory idle, at its peak in each round and three seconds after it, the control
// socket's waits and the real client's login times. --guess S has --guessers K (1) peers try wrong passwords for
// S seconds, each on a connection of its own and waiting for its answer, from 127.0.0.1 or, with --sources N, each
// try from the next of N loopback addresses (127.1.0.1 on), while a real client logs in with the right password
// once a second from the guessers' (first) address and another once a second from another address (127.0.0.9); it
// reports how many wrong passwords were answered, how long the answers took, the real clients' login times and
// what the log got. --dictionary N is a dictionary attacker: N wrong passwords and then the right one, --guessers
// K at a time from 127.0.0.1 or from --sources S addresses in turn (127.1.0.1 on), each taken as wrong when no
// answer came within --patience MS (1000), for at most --limit S seconds (45), --retry trying a guess that got no
// answer again, at the program started here or with --port P --password W at one that runs already; it reports
// whether and when the password was found, how many passwords the server answered, the logins during the attack of a
// real client from another address that logged in once before it, whether a PC that never logged in gets in meanwhile
// (trying as the server link does, every 30 s) and how long after the attack a client on the attacker's address is in.
//
// --replay-clients K, with --replay N, has the program's call server hold N missed calls while K clients at a time log
// in and take their replay for --seconds S, each leaving in its turn in another way (reading it whole, closing,
// resetting, logging in again, sending garbage, stalling for 10 s), while the line control socket is asked every
// 100 ms and a linked client from another address logs in once a second: the control socket's waits, the linked
// client's login times and the replays read whole. --neighbours S has two hosts of one IPv6 /64 (--from6, --client6:
// addresses of this machine, say of a network namespace of the bench's own) side by side for S seconds, one sending a
// wrong password every 3 s, the other logging in with the right one once a second: the second one's login times.
//
// Three modes crowd the program's call server with peers that never log in, each round or phase for --seconds S,
// while a PC that logged in once before (127.0.0.9) logs in once a second, each login given 30 s and counted over 1 s
// when it took longer: --guess-crowd has --peers N (512) connections at once from --sources A (4,000) loopback
// addresses in turn (127.2.0.1 on), each sending a wrong password before its greeting and again right after it, an
// answer awaited 100 ms, for --rounds R (3): whether the program runs on, and what the peers got. --idle-crowd holds
// --peers N (1,000) connections at once that send nothing, from --sources A addresses (1: 127.0.0.1), each opened
// again once the server closes it: what the protocol log grew by. --slow-senders has --peers N (64) connections from
// --sources A (16) addresses send a wrong password a byte every 100 ms, while a PC that never logged in (a new address
// each time, 127.3.0.1 on) logs in once a second: its login times.
//
// Run from the build tree, the automation modes on a session bus of their own:
//   bin/bench_call_flood [--calls N] [--seconds S] [--no-ends | --automation | --universal] [--platform xcb]
//   dbus-run-session -- bin/bench_call_flood --automation --calls 12000 --seconds 5
//   bin/bench_call_flood --broken-contacts --calls 200 --seconds 10
//   bin/bench_call_flood --sigterm
//   bin/bench_call_flood --hostile
//   bin/bench_call_flood --replay 20000
//   bin/bench_call_flood --malformed --calls 2000 --seconds 5
//   bin/bench_call_flood --unreadable-replay 780000
//   bin/bench_call_flood --peers 300 --rounds 3
//   bin/bench_call_flood --peers 4800 --megabytes 4 --rounds 3
//   bin/bench_call_flood --guess 60 --guessers 4
//   bin/bench_call_flood --guess 10 --guessers 16 --sources 4000
//   bin/bench_call_flood --dictionary 3000 --guessers 128 [--sources 100] [--retry]
//   bin/bench_call_flood --dictionary 30000 --guessers 256 --sources 6000 --limit 60 [--retry]
//   bin/bench_call_flood --replay 80000 --replay-clients 20 --seconds 30
//   bin/bench_call_flood --guess-crowd --seconds 40
//   bin/bench_call_flood --idle-crowd --seconds 30 [--sources 2000]
//   bin/bench_call_flood --slow-senders --seconds 30
//   unshare -n sh -c 'ip link set lo up; ip -6 addr add 2001:db8:0:1::a/64 dev lo nodad;
//       ip -6 addr add 2001:db8:0:1::b/64 dev lo nodad; bin/bench_call_flood --neighbours 60'
#include "bench/ControlProbe.h"
#include "bench/Percentiles.h"
#include "bench/ProcessStatus.h"
#include "calindo_version.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "plugins/serverlink/basCalindoServerConnection.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/ReservedPort.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

qint64 callCount(const QString& file)
{
    const QList<QVariantList> rows = sqlRows(file, QStringLiteral("SELECT COUNT(*) FROM Calls"));
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

enum class Source
{
    ServerLink,
    Automation,
    Universal,
    BrokenContacts,
    Sigterm,
    Hostile,
};

struct Options
{
    int calls = 40000;
    int seconds = 20;
    bool ends = true;
    Source source = Source::ServerLink;
    QString platform = QStringLiteral("offscreen");
    int replay = 0;
    bool malformed = false;
    // Unreadable records in two login answers, in place of the calls; the SIGTERM so long after them.
    int unreadable = 0;
    int termAfterMs = 10000;
    int peers = 0;
    int megabytes = 1;
    int rounds = 3;
    int guessSeconds = 0;
    int guessers = 1;
    int sources = 1;
    int dictionary = 0;
    int patienceMs = 1000;
    int limitSeconds = 45;
    bool retry = false;
    int port = 0;
    QString password;
    int replayClients = 0;
    int neighbourSeconds = 0;
    enum class Crowd
    {
        None,
        Guessing,
        Idle,
        Slow
    } crowd = Crowd::None;
    // --peers and --sources as given: each crowd has its own defaults.
    bool peersGiven = false;
    bool sourcesGiven = false;
    QString from6 = QStringLiteral("2001:db8:0:1::a");
    QString client6 = QStringLiteral("2001:db8:0:1::b");
};

Options options(const QStringList& arguments)
{
    Options o;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--calls") && i + 1 < arguments.size())
            o.calls = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--seconds") && i + 1 < arguments.size())
            o.seconds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--no-ends"))
            o.ends = false;
        else if (arguments[i] == QLatin1String("--automation"))
            o.source = Source::Automation;
        else if (arguments[i] == QLatin1String("--universal"))
            o.source = Source::Universal;
        else if (arguments[i] == QLatin1String("--broken-contacts"))
            o.source = Source::BrokenContacts;
        else if (arguments[i] == QLatin1String("--sigterm"))
            o.source = Source::Sigterm;
        else if (arguments[i] == QLatin1String("--hostile"))
            o.source = Source::Hostile;
        else if (arguments[i] == QLatin1String("--platform") && i + 1 < arguments.size())
            o.platform = arguments[++i];
        else if (arguments[i] == QLatin1String("--malformed"))
            o.malformed = true;
        else if (arguments[i] == QLatin1String("--unreadable-replay") && i + 1 < arguments.size())
            o.unreadable = arguments[++i].toInt(), o.malformed = true;
        else if (arguments[i] == QLatin1String("--term-after-ms") && i + 1 < arguments.size())
            o.termAfterMs = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--replay") && i + 1 < arguments.size())
            o.replay = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--peers") && i + 1 < arguments.size())
            o.peers = arguments[++i].toInt(), o.peersGiven = true;
        else if (arguments[i] == QLatin1String("--guess-crowd"))
            o.crowd = Options::Crowd::Guessing;
        else if (arguments[i] == QLatin1String("--idle-crowd"))
            o.crowd = Options::Crowd::Idle;
        else if (arguments[i] == QLatin1String("--slow-senders"))
            o.crowd = Options::Crowd::Slow;
        else if (arguments[i] == QLatin1String("--megabytes") && i + 1 < arguments.size())
            o.megabytes = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--rounds") && i + 1 < arguments.size())
            o.rounds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--guess") && i + 1 < arguments.size())
            o.guessSeconds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--guessers") && i + 1 < arguments.size())
            o.guessers = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--sources") && i + 1 < arguments.size())
            o.sources = std::max(1, arguments[++i].toInt()), o.sourcesGiven = true;
        else if (arguments[i] == QLatin1String("--dictionary") && i + 1 < arguments.size())
            o.dictionary = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--patience") && i + 1 < arguments.size())
            o.patienceMs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--port") && i + 1 < arguments.size())
            o.port = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--password") && i + 1 < arguments.size())
            o.password = arguments[++i];
        else if (arguments[i] == QLatin1String("--retry"))
            o.retry = true;
        else if (arguments[i] == QLatin1String("--replay-clients") && i + 1 < arguments.size())
            o.replayClients = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--neighbours") && i + 1 < arguments.size())
            o.neighbourSeconds = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--from6") && i + 1 < arguments.size())
            o.from6 = arguments[++i];
        else if (arguments[i] == QLatin1String("--client6") && i + 1 < arguments.size())
            o.client6 = arguments[++i];
        else if (arguments[i] == QLatin1String("--limit") && i + 1 < arguments.size())
            o.limitSeconds = std::max(1, arguments[++i].toInt());
    }
    return o;
}

// One request on the program's line control socket; its answer, empty when none came.
QJsonObject ask(QLocalSocket& control, const QJsonObject& request)
{
    control.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    while (!control.canReadLine())
        if (!control.waitForReadyRead(30000))
            return {};
    return QJsonDocument::fromJson(control.readLine()).object();
}

// Installs into the home with the first simulated line monitored at start; false when that failed.
bool installOnLine(MonitorRun& run)
{
    const std::string failure = run.installMonitoring({SimDeviceConfig::defaults().lines.at(0).name});
    if (!failure.empty()) {
        std::printf("  install failed: %s\n", failure.c_str());
        return false;
    }
    basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    return true;
}

bool startOnLine(MonitorRun& run, const QString& home)
{
    run.monitor.setStandardOutputFile(QProcess::nullDevice());
    run.monitor.setStandardErrorFile(home + "/calindo-stderr.log");
    const std::string failure = run.startMonitor(SimDeviceConfig::defaults().lines.at(0).name);
    if (!failure.empty()) {
        std::printf("  start failed: %s\n", failure.c_str());
        return false;
    }
    return true;
}

// Writes `count` missed calls into the calls database, one a second from 7 March 2024, 08:00, each to 5551.
void insertMissedCalls(const QString& file, int count, QString* error)
{
    sqlRows(file,
            QStringLiteral("INSERT INTO Calls (CallID, CallerID, CallerName, CalledID, CalledName, CalledDevice, "
                           "Incoming, Answered, \"New\", CallDate, CallEnd) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") +
                QString::number(count) +
                QStringLiteral(") SELECT i, printf('030%07d', i), 'Caller ' || i, '5551', 'Office', 'Line 1', 1, 1, 1, "
                               "strftime('%Y-%m-%dT%H:%M:%S', '2024-03-07 08:00:00', printf('+%d seconds', i)), "
                               "strftime('%Y-%m-%dT%H:%M:%S', '2024-03-07 08:00:30', printf('+%d seconds', i)) "
                               "FROM n"),
            error, QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
}

// Broken contact database: N line calls in S seconds, each timed from its offer until a client of the program's
// call server has it.
int brokenContacts(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    if (!installOnLine(run))
        return 1;
    const ReservedPort serverPort;
    const quint16 port = serverPort.port();
    run.serveCalls(port, "pw");
    basCalindo::SaveRegSetting("Options", "DataSource", "1");
    // Error reports reach the log file only with both.
    basCalindo::SaveRegSetting(QString(), "Debug", "1");
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    {
        QFile contacts(home + "/data/contacts.mdb");
        if (!contacts.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        contacts.write(QByteArray(256 * 1024, 'x'));
    }
    if (!startOnLine(run, home))
        return 1;
    std::printf("bench_call_flood: %d line calls in %d s with the contact database overwritten\n", o.calls, o.seconds);

    QTcpSocket client;
    MessageReader reader;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(10000))
        return 1;
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    client.write(ProtocolMessage("listen", {QString(), "pw", "bench", QString(), version}).encode());
    std::map<QString, qint64> offeredAt;
    std::vector<double> delays;
    QElapsedTimer clock;
    clock.start();
    bool loggedIn = false;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] {
        for (const ProtocolMessage& m : reader.append(client.readAll()).messages) {
            if (m.word() == QLatin1String("accepted"))
                loggedIn = true;
            if (m.word() != QLatin1String("incomingcall"))
                continue;
            const auto it = offeredAt.find(m.field(2));
            if (it != offeredAt.end()) {
                delays.push_back(double(clock.elapsed() - it->second));
                offeredAt.erase(it);
            }
        }
    });
    if (!QTest::qWaitFor([&] { return loggedIn; }, 20000)) {
        std::printf("  the call server did not accept the client\n");
        return 1;
    }
    QLocalSocket control;
    control.connectToServer(run.controlSocket());
    if (!control.waitForConnected(10000))
        return 1;
    const qint64 step = std::max<qint64>(1, qint64(o.seconds) * 1000 / std::max(1, o.calls));
    const qint64 start = clock.elapsed();
    for (int i = 0; i < o.calls; ++i) {
        while (clock.elapsed() < start + i * step)
            QTest::qWait(1);
        const QString number = QString::number(40000000 + i);
        offeredAt[number] = clock.elapsed();
        const QJsonObject offered =
            ask(control, {{"cmd", "offer"}, {"line", 0}, {"from", number}, {"name", "Flood"}, {"to", "5551"}});
        if (!offered.value("ok").toBool())
            std::printf("  offer %d refused: %s\n", i, qPrintable(offered.value("error").toString()));
        else
            ask(control, {{"cmd", "idle"}, {"call", offered.value("call")}});
    }
    const QString data = home + "/data/data.mdb";
    (void)QTest::qWaitFor([&] { return offeredAt.empty() && callCount(data) >= o.calls; }, 60000);
    std::sort(delays.begin(), delays.end());
    QFile log(home + "/data/protocol.log");
    int reports = 0;
    if (log.open(QIODevice::ReadOnly))
        reports = int(log.readAll().count("RaiseError: "));
    std::printf("  offered %d, heard by the client %zu (never %zu), stored %lld, error reports logged %d\n", o.calls,
                delays.size(), offeredAt.size(), static_cast<long long>(callCount(data)), reports);
    std::printf("  offer to client: p50 %.0f ms, p99 %.0f ms, longest %.0f ms; program %s\n", benchstats::p50(delays),
                benchstats::p99(delays), delays.empty() ? 0.0 : delays.back(),
                run.monitor.state() == QProcess::Running ? "running" : "ended");
    return 0;
}

// A TCP connection to the loopback port, with time-outs for its sends and receives, from the local address `from`
// (an IPv4 one connects to 127.0.0.1, an IPv6 one to ::1; null or 0.0.0.0: the system's choice); -1 when it failed.
int connectLoopback(quint16 port, int timeoutMs, const QHostAddress& from = QHostAddress())
{
    const bool v6 = from.protocol() == QAbstractSocket::IPv6Protocol;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in local{};
    sockaddr_in address{};
    sockaddr_in6 local6{};
    sockaddr_in6 address6{};
    if (v6) {
        local6.sin6_family = address6.sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = from.toIPv6Address();
        std::memcpy(&local6.sin6_addr, &bytes, sizeof bytes);
        address6.sin6_port = htons(port);
        address6.sin6_addr = in6addr_loopback;
    } else {
        local.sin_family = address.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from.toIPv4Address());
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    const auto bound = [&] {
        if (v6)
            return ::bind(fd, reinterpret_cast<sockaddr*>(&local6), sizeof local6) == 0;
        return local.sin_addr.s_addr == 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    };
    const auto connected = [&] {
        if (v6)
            return ::connect(fd, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0;
        return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    };
    if (!bound() || !connected()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the installed program as call server on its simulated line, logging, on the port held for it; that
// port, 0 when that failed.
quint16 startCallServer(MonitorRun& run, const QString& home, const ReservedPort& reserved)
{
    if (reserved.port() == 0 || !installOnLine(run))
        return 0;
    const quint16 port = reserved.port();
    run.serveCalls(port, "pw");
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    return startOnLine(run, home) ? port : 0;
}

// What one login on a connection of its own got: the answer's word ("" when the connection closed without one,
// "-" when none came in time) and how long it took from the connection's start.
struct LoginTry
{
    std::string word;
    double ms = 0;
    // When the connection stood and when the greeting came, from the start.
    double connectedMs = 0;
    double greetedMs = 0;
};

LoginTry tryLogin(quint16 port, const QHostAddress& from, const QByteArray& login, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&start] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const int fd = connectLoopback(port, timeoutMs, from);
    if (fd < 0)
        return {"-", since()};
    std::string received;
    char buffer[4096];
    bool sent = false;
    LoginTry result{"-", 0};
    result.connectedMs = since();
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            result.word.clear();
        if (n <= 0)
            break;
        received.append(buffer, size_t(n));
        size_t end = received.find('\0');
        if (!sent && end != std::string::npos) {
            result.greetedMs = since();
            sent = ::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL) == login.size();
            received.erase(0, end + 1);
            end = received.find('\0');
        }
        if (sent && end != std::string::npos) {
            const size_t fieldEnd = received.find("\r\n");
            result.word = received.substr(0, std::min(end, fieldEnd));
            break;
        }
    }
    ::close(fd);
    result.ms = since();
    return result;
}

// Asks the program's line control socket every 100 ms while `goOn` holds, running `each` every 20 ms; the request
// still unanswered at the end counts with its wait so far.
void probeWhile(ControlProbe& probe, const std::function<bool()>& goOn, const std::function<void()>& each = {})
{
    probe.measuring = true;
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    probe.tick();
    while (goOn()) {
        if (each)
            each();
        QTest::qWait(20);
        if (sinceProbe.elapsed() >= 100) {
            sinceProbe.restart();
            probe.tick();
        }
    }
    probe.finish();
}

// A real client that logs in with the right password once a second while `goOn` holds, waiting up to `timeoutMs`
// for each answer: its login times, and its failures with the last one's answer.
struct RealLogins
{
    std::vector<double> ms;
    int failed = 0;
    std::string lastFailure;
    // The longest login that came in.
    LoginTry longest;

    void everySecond(quint16 port, const QHostAddress& from, const QByteArray& login, int timeoutMs,
                     const std::function<bool()>& goOn)
    {
        while (goOn()) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            const LoginTry got = tryLogin(port, from, login, timeoutMs);
            if (got.word == "accepted") {
                ms.push_back(got.ms);
                if (got.ms > longest.ms)
                    longest = got;
            } else {
                ++failed;
                lastFailure = got.word.empty() ? "closed" : got.word;
            }
            std::this_thread::sleep_until(next);
        }
        std::sort(ms.begin(), ms.end());
    }
    // The logins that took longer than `limitMs`.
    int over(double limitMs) const
    {
        return int(std::count_if(ms.begin(), ms.end(), [limitMs](double m) { return m > limitMs; }));
    }
};

// Peers that never log in, each sending --megabytes M (1) without a message end, while the program's line control
// socket is asked every 100 ms and a real client logs in once a second from another address.
int unauthenticatedPeers(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    const ReservedPort reserved;
    const quint16 port = startCallServer(run, home, reserved);
    if (port == 0)
        return 1;
    const qint64 pid = run.monitor.processId();
    QTest::qWait(2000);
    const double idle = statusMB(pid, "VmRSS");
    std::printf("bench_call_flood: %d connections that send %d MB each without logging in, %d rounds\n", o.peers,
                o.megabytes, o.rounds);
    std::printf("  resident memory idle %.1f MB\n", idle);
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    const QByteArray right = ProtocolMessage("listen", {QString(), "pw", "desk", QString(), version}).encode();
    const QHostAddress kClientAddress(QStringLiteral("127.0.0.9"));
    const std::string chunk(1 << 20, 'x');
    for (int round = 1; round <= o.rounds; ++round) {
        std::atomic<bool> done{false};
        std::atomic<qint64> taken{0};
        std::atomic<int> ended{0};
        std::thread peers([&] {
            // Each connects and sends at once, as a flood comes: many threads, each with its share of the peers.
            constexpr size_t kSenders = 128;
            std::vector<int> fds(size_t(o.peers), -1);
            std::vector<std::thread> senders;
            for (size_t t = 0; t < kSenders; ++t)
                senders.emplace_back([&, t] {
                    for (size_t i = t; i < fds.size(); i += kSenders) {
                        fds[i] = connectLoopback(port, 5000);
                        if (fds[i] < 0)
                            continue;
                        qint64 sent = 0;
                        bool open = true;
                        for (int m = 0; open && m < o.megabytes; ++m) {
                            size_t at = 0;
                            while (at < chunk.size()) {
                                const ssize_t n = ::send(fds[i], chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
                                if (n <= 0) {
                                    open = false;
                                    break;
                                }
                                at += size_t(n);
                            }
                            sent += qint64(at);
                        }
                        taken += sent;
                        if (!open)
                            ++ended;
                    }
                });
            for (std::thread& sender : senders)
                sender.join();
            // All of them open at once; then they go.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (const int fd : fds)
                if (fd >= 0)
                    ::close(fd);
            done = true;
        });
        // The real client logs in once a second while the peers go on, waiting up to 30 s for its answer.
        RealLogins logins;
        std::thread desk([&] { logins.everySecond(port, kClientAddress, right, 30000, [&done] { return !done; }); });
        ControlProbe probe(run.controlSocket());
        double peak = idle;
        // Ended before the joins: the desk's may take a second, while an answer would wait unread.
        probeWhile(
            probe, [&done] { return !done; }, [&] { peak = std::max(peak, statusMB(pid, "VmRSS")); });
        peers.join();
        desk.join();
        QTest::qWait(3000);
        std::printf("  round %d: peak sampled %.1f MB (%+.1f MB), 3 s after %.1f MB; %.2f MB taken by the system per "
                    "peer, %d sends ended by the server\n",
                    round, peak, peak - idle, statusMB(pid, "VmRSS"), double(taken) / o.peers / (1 << 20), int(ended));
        probe.print("  program's");
        std::printf("    real client from another address: logged in %zu, not %d; login p50 %.1f ms, longest %.1f ms\n",
                    logins.ms.size(), logins.failed, benchstats::p50(logins.ms),
                    logins.ms.empty() ? 0.0 : logins.ms.back());
    }
    std::printf("  high-water mark %.1f MB; program %s\n", statusMB(pid, "VmHWM"),
                run.monitor.state() == QProcess::Running ? "running" : "ended");
    return 0;
}

// Peers that try wrong passwords as fast as the server answers them, and a real client logging in meanwhile.
int passwordGuessing(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    const ReservedPort reserved;
    const quint16 port = startCallServer(run, home, reserved);
    if (port == 0)
        return 1;
    std::printf("bench_call_flood: %d peers trying wrong passwords for %d s from %d address(es), a real client "
                "logging in once a second\n",
                o.guessers, o.guessSeconds, o.sources);
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    const QByteArray guess = ProtocolMessage("listen", {QString(), "guess", "guesser", QString(), version}).encode();
    const QByteArray right = ProtocolMessage("listen", {QString(), "pw", "desk", QString(), version}).encode();
    QFile log(home + "/data/protocol.log");
    const qint64 logBefore = log.size();
    // The guessers' addresses: 127.0.0.1 alone, or 127.1.0.1 and on.
    const auto sourceAddress = [&o](int i) {
        return QHostAddress(o.sources == 1 ? INADDR_LOOPBACK : (127u << 24) + (1u << 16) + quint32(i % o.sources) + 1);
    };
    const QHostAddress kOtherAddress(QStringLiteral("127.0.0.9"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.guessSeconds);
    const auto leftMs = [&end] {
        return int(std::max<qint64>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count()));
    };
    std::mutex lock;
    std::vector<double> waits;
    std::atomic<int> tries{0};
    std::atomic<int> closedUnanswered{0};
    std::atomic<int> cutOff{0};
    std::vector<std::thread> guessers;
    for (int g = 0; g < o.guessers; ++g) {
        guessers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < end) {
                const LoginTry got = tryLogin(port, sourceAddress(tries++), guess, leftMs());
                if (got.word == "wrongpass") {
                    const std::lock_guard<std::mutex> guard(lock);
                    waits.push_back(got.ms);
                } else if (got.word.empty()) {
                    ++closedUnanswered;
                } else {
                    ++cutOff;
                }
            }
        });
    }
    // The real clients, one from the guessers' address and one from another, each with all the time it takes.
    const auto going = [&end] { return std::chrono::steady_clock::now() < end; };
    RealLogins same;
    RealLogins other;
    std::thread sameDesk([&] { same.everySecond(port, sourceAddress(0), right, 130000, going); });
    std::thread otherDesk([&] { other.everySecond(port, kOtherAddress, right, 130000, going); });
    for (std::thread& t : guessers)
        t.join();
    sameDesk.join();
    otherDesk.join();
    std::sort(waits.begin(), waits.end());
    QTest::qWait(1000);
    int named = 0;
    int counted = 0;
    int crowded = 0;
    if (log.open(QIODevice::ReadOnly)) {
        log.seek(logBefore);
        const QByteArray text = log.readAll();
        named = int(text.count("Wrong password from:"));
        counted = int(text.count("wrong passwords from"));
        crowded = int(text.count("closed unanswered to make room"));
    }
    const double seconds = std::max(1, o.guessSeconds);
    std::printf("  wrong passwords tried %d; answered %zu (%.2f a second), closed unanswered %d, cut off at the end "
                "%d; answer p50 %.0f ms, longest %.0f ms\n",
                int(tries), waits.size(), double(waits.size()) / seconds, int(closedUnanswered), int(cutOff),
                benchstats::p50(waits), waits.empty() ? 0.0 : waits.back());
    for (auto* real : {&same, &other}) {
        std::printf("  real client from %s: logged in %zu, failed %d%s%s; login p50 %.1f ms, longest %.1f ms\n",
                    real == &same ? "the guessers' address" : "another address", real->ms.size(), real->failed,
                    real->failed ? ", last: " : "", real->lastFailure.c_str(), benchstats::p50(real->ms),
                    real->ms.empty() ? 0.0 : real->ms.back());
    }
    std::printf("  log: %.1f KB more; %d lines naming a guesser, %d counting wrong passwords, %d counting closed ones; "
                "program %s\n",
                double(log.size() - logBefore) / 1024, named, counted, crowded,
                run.monitor.state() == QProcess::Running ? "running" : "ended");
    return 0;
}

// A reply of the server on a connection with a receive timeout: the next message's word, "" when the server closed,
// "-" when nothing came in time.
std::string nextWord(int fd, std::string& received)
{
    char buffer[4096];
    for (;;) {
        const size_t end = received.find('\0');
        if (end != std::string::npos) {
            std::string word = received.substr(0, std::min(end, received.find("\r\n")));
            received.erase(0, end + 1);
            return word;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return std::string();
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? "-" : "";
        received.append(buffer, size_t(n));
    }
}

// The crowds of peers that never log in (--guess-crowd, --idle-crowd, --slow-senders), and a client logging in once
// a second meanwhile.
int crowdedServer(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    const ReservedPort reserved;
    const quint16 port = startCallServer(run, home, reserved);
    if (port == 0)
        return 1;
    using Crowd = Options::Crowd;
    const int peers = o.peersGiven ? o.peers : o.crowd == Crowd::Guessing ? 512 : o.crowd == Crowd::Idle ? 1000 : 64;
    const int sources = o.sourcesGiven               ? o.sources
                        : o.crowd == Crowd::Guessing ? 4000
                        : o.crowd == Crowd::Idle     ? 1
                                                     : 16;
    const int rounds = o.crowd == Crowd::Guessing ? std::max(1, o.rounds) : 1;
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    const QByteArray guess = ProtocolMessage("listen", {QString(), "guess", "guesser", QString(), version}).encode();
    const QByteArray right = ProtocolMessage("listen", {QString(), "pw", "desk", QString(), version}).encode();
    // The crowd's addresses: 127.0.0.1 alone, or 127.2.0.1 and on.
    const auto sourceAddress = [sources](quint32 i) {
        return QHostAddress(sources == 1 ? INADDR_LOOPBACK : (127u << 24) + (2u << 16) + i % quint32(sources) + 1);
    };
    const QHostAddress kKnownAddress(QStringLiteral("127.0.0.9"));
    const LoginTry before = tryLogin(port, kKnownAddress, right, 5000);
    if (before.word != "accepted") {
        std::printf("bench_call_flood: the known PC's first login got \"%s\"\n", before.word.c_str());
        return 1;
    }
    const char* what = o.crowd == Crowd::Guessing ? "guessing connections, a password before and after the greeting"
                       : o.crowd == Crowd::Idle   ? "idle connections"
                                                  : "slow senders, a byte every 100 ms";
    std::printf("bench_call_flood: %d %s at once from %d address(es), %d s, %d round(s)\n", peers, what, sources,
                o.seconds, rounds);
    QFile log(home + "/data/protocol.log");
    const qint64 pid = run.monitor.processId();
    for (int round = 1; round <= rounds; ++round) {
        const qint64 logBefore = log.size();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
        const auto going = [&end] { return std::chrono::steady_clock::now() < end; };
        std::atomic<quint32> next{0};
        std::atomic<int> connects{0};
        std::atomic<int> refused{0};
        std::atomic<int> answered{0};
        std::atomic<int> closedUnanswered{0};
        std::atomic<int> silent{0};
        std::vector<std::thread> crowd;
        for (int p = 0; p < peers; ++p) {
            crowd.emplace_back([&] {
                while (going()) {
                    const quint32 n = next++;
                    const int timeoutMs = o.crowd == Crowd::Guessing ? 100 : 1000;
                    const int fd = connectLoopback(port, timeoutMs, sourceAddress(n));
                    if (fd < 0) {
                        ++refused;
                        continue;
                    }
                    ++connects;
                    std::string received;
                    if (o.crowd == Crowd::Guessing) {
                        // Before the greeting, and again right after it.
                        ::send(fd, guess.constData(), size_t(guess.size()), MSG_NOSIGNAL);
                        const std::string greeting = nextWord(fd, received);
                        if (greeting == "connect") {
                            ::send(fd, guess.constData(), size_t(guess.size()), MSG_NOSIGNAL);
                            const std::string word = nextWord(fd, received);
                            ++(word == "-" ? silent : word.empty() ? closedUnanswered : answered);
                        } else {
                            ++(greeting == "-" ? silent : closedUnanswered);
                        }
                    } else if (o.crowd == Crowd::Idle) {
                        // Until the server closes it.
                        while (going() && nextWord(fd, received) != "")
                            ;
                    } else {
                        for (qsizetype at = 0; going(); at = (at + 1) % guess.size()) {
                            if (::send(fd, guess.constData() + at, 1, MSG_NOSIGNAL) != 1)
                                break;
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        }
                    }
                    ::close(fd);
                }
            });
        }
        // The known PC, and for the slow senders a PC that never logged in, each from an address of its own.
        RealLogins known;
        std::thread desk([&] { known.everySecond(port, kKnownAddress, right, 30000, going); });
        std::vector<double> newcomerMs;
        int newcomerFailed = 0;
        std::thread newcomer([&] {
            for (quint32 n = 1; o.crowd == Crowd::Slow && going(); ++n) {
                const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                const LoginTry got = tryLogin(port, QHostAddress((127u << 24) + (3u << 16) + n), right, 30000);
                if (got.word == "accepted")
                    newcomerMs.push_back(got.ms);
                else
                    ++newcomerFailed;
                std::this_thread::sleep_until(due);
            }
            std::sort(newcomerMs.begin(), newcomerMs.end());
        });
        ControlProbe probe(run.controlSocket());
        probeWhile(probe, [&] { return going() && run.monitor.state() == QProcess::Running; });
        for (std::thread& t : crowd)
            t.join();
        desk.join();
        newcomer.join();
        QTest::qWait(1000);
        std::printf("  round %d: program %s (pid %lld); %d connections, %d not taken within their time; answered %d, "
                    "closed unanswered %d, no answer in time %d\n",
                    round, run.monitor.state() == QProcess::Running ? "running" : "ENDED", pid, int(connects),
                    int(refused), int(answered), int(closedUnanswered), int(silent));
        probe.print("  program's");
        std::printf(
            "    PC that logged in before: in %zu times, not %d%s%s; over 1 s %d; p50 %.1f ms, longest %.1f ms\n",
            known.ms.size(), known.failed, known.failed ? ", last: " : "", known.lastFailure.c_str(), known.over(1000),
            benchstats::p50(known.ms), known.ms.empty() ? 0.0 : known.ms.back());
        if (o.crowd == Crowd::Slow)
            std::printf(
                "    PC that never logged in: in %zu times, not %d; over 1 s %d; p50 %.1f ms, longest %.1f ms\n",
                newcomerMs.size(), newcomerFailed,
                int(std::count_if(newcomerMs.begin(), newcomerMs.end(), [](double m) { return m > 1000; })),
                benchstats::p50(newcomerMs), newcomerMs.empty() ? 0.0 : newcomerMs.back());
        std::printf("    protocol.log grew %.1f KB\n", double(log.size() - logBefore) / 1024);
        if (run.monitor.state() != QProcess::Running)
            return 1;
    }
    return 0;
}

// One guess as a dictionary attacker makes it: a connection of its own, the greeting awaited, the login sent, and
// `patienceMs` for the answer from then on. The answer's word; "" when the server closed without one, "-" when none
// came in time.
std::string guessOnce(quint16 port, const QHostAddress& from, const QByteArray& login, int patienceMs)
{
    const int fd = connectLoopback(port, 5000, from);
    if (fd < 0)
        return "-";
    std::string received;
    char buffer[4096];
    const auto answerIn = [&](int waitMs) -> std::optional<std::string> {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            const size_t end = received.find('\0');
            if (end != std::string::npos) {
                std::string word = received.substr(0, std::min(end, received.find("\r\n")));
                received.erase(0, end + 1);
                return word;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, int(left)) <= 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return std::string();
            received.append(buffer, size_t(n));
        }
    };
    std::string word = "-";
    if (answerIn(5000) == std::optional<std::string>("connect") &&
        ::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL) == login.size())
        word = answerIn(patienceMs).value_or("-");
    ::close(fd);
    return word;
}

// A dictionary attacker: --dictionary N wrong passwords and then the right one, --guessers K connections at a time
// from --sources S loopback addresses in turn, each guess taken as wrong when no answer came within --patience MS,
// for at most --limit S seconds; meanwhile a real client from another address logs in once a second. Once the attack
// is over, a client on the attacker's (first) address logs in as the server link does (3 s for its answer), once a
// second until it is in.
int dictionaryAttack(const Options& o, const QString& home)
{
    // The program started here, or with --port one that runs already (whose password is --password).
    MonitorRun run(home, o.platform);
    const ReservedPort reserved;
    const quint16 port = o.port > 0 ? quint16(o.port) : startCallServer(run, home, reserved);
    if (port == 0)
        return 1;
    std::printf("bench_call_flood: %d wrong passwords and then the right one, %d connections at a time from %d "
                "address(es), no answer within %d ms taken as wrong, for at most %d s\n",
                o.dictionary, o.guessers, o.sources, o.patienceMs, o.limitSeconds);
    const QString version = o.port > 0 ? QStringLiteral(CALINDO_VERSION)
                                       : basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    const auto loginWith = [&version](const QString& password, const QString& host) {
        return ProtocolMessage("listen", {QString(), password, host, QString(), version}).encode();
    };
    const QByteArray right = loginWith(o.port > 0 ? o.password : QStringLiteral("pw"), "desk");
    QFile log(home + "/data/protocol.log");
    const qint64 logBefore = log.size();
    // The attacker's addresses: 127.0.0.1 alone, or 127.1.0.1 and on; the other client's 127.0.0.9.
    const auto sourceAddress = [&o](int i) {
        return QHostAddress(o.sources == 1 ? INADDR_LOOPBACK : (127u << 24) + (1u << 16) + quint32(i % o.sources) + 1);
    };
    const QHostAddress kOtherAddress(QStringLiteral("127.0.0.9"));
    // The client from another address has logged in once before the attack, as an office's PC has.
    const LoginTry before = tryLogin(port, kOtherAddress, right, 30000);
    std::printf("  a client from another address logged in before the attack: %s after %.1f ms\n", before.word.c_str(),
                before.ms);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(o.limitSeconds);
    const auto secondsSince = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    std::atomic<int> next{0};
    std::atomic<bool> over{false};
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> closedUnanswered{0};
    std::atomic<int> noAnswerInTime{0};
    std::atomic<int> rightTried{0};
    std::mutex lock;
    double foundAfter = -1;
    // With --retry a guess that got no answer is tried again (before the next new one), as a patient attacker would.
    std::deque<int> retries;
    std::atomic<int> retried{0};
    std::atomic<int> inFlight{0};
    std::vector<std::thread> attackers;
    for (int a = 0; a < o.guessers; ++a) {
        attackers.emplace_back([&] {
            while (!over && std::chrono::steady_clock::now() < end) {
                int i = -1;
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (!retries.empty()) {
                        i = retries.front();
                        retries.pop_front();
                    }
                }
                if (i < 0 && next <= o.dictionary)
                    i = next++;
                if (i < 0 || i > o.dictionary) {
                    // A guess still out may be handed back.
                    if (!o.retry || inFlight == 0)
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                ++inFlight;
                const auto done = qScopeGuard([&] { --inFlight; });
                const bool last = i == o.dictionary;
                if (last)
                    ++rightTried;
                const std::string word =
                    guessOnce(port, sourceAddress(i), last ? right : loginWith(QStringLiteral("guess%1").arg(i), "x"),
                              o.patienceMs);
                if (word == "accepted") {
                    const std::lock_guard<std::mutex> guard(lock);
                    foundAfter = secondsSince(start);
                    over = true;
                } else if (word == "wrongpass") {
                    ++wrongAnswers;
                } else {
                    ++(word.empty() ? closedUnanswered : noAnswerInTime);
                    if (o.retry) {
                        ++retried;
                        const std::lock_guard<std::mutex> guard(lock);
                        retries.push_back(i);
                    }
                }
            }
        });
    }
    // The real client from another address, once a second while the attack goes on.
    RealLogins other;
    std::atomic<bool> attackOver{false};
    std::thread desk([&] { other.everySecond(port, kOtherAddress, right, 30000, [&] { return !attackOver; }); });
    // A PC that never logged in, from an address of its own, logging in as the server link does: 3 s for its answer,
    // then again 30 s later, while the attack goes on.
    double newcomerAfter = -1;
    int newcomerTries = 0;
    std::thread newcomer([&] {
        const QHostAddress from(QStringLiteral("127.0.0.10"));
        while (!attackOver && newcomerAfter < 0) {
            ++newcomerTries;
            if (guessOnce(port, from, right, 3000) == "accepted") {
                newcomerAfter = secondsSince(start);
                break;
            }
            for (int i = 0; i < 300 && !attackOver; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (std::thread& t : attackers)
        t.join();
    const double attackSeconds = secondsSince(start);
    const auto attackEnd = std::chrono::steady_clock::now();
    attackOver = true;
    desk.join();
    newcomer.join();
    // A client on the attacker's address: as the server link logs in, once a second until it is in.
    double sameAfter = -1;
    int sameTries = 0;
    while (secondsSince(attackEnd) < 120) {
        const auto nextTry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        ++sameTries;
        if (guessOnce(port, sourceAddress(0), right, 3000) == "accepted") {
            sameAfter = secondsSince(attackEnd);
            break;
        }
        std::this_thread::sleep_until(nextTry);
    }
    QTest::qWait(500);
    qint64 logBytes = 0;
    int named = 0;
    if (log.open(QIODevice::ReadOnly)) {
        log.seek(logBefore);
        const QByteArray text = log.readAll();
        logBytes = text.size();
        named = int(text.count("Wrong password from:"));
    }
    const int tried = std::min(int(next), o.dictionary + 1);
    if (foundAfter >= 0)
        std::printf("  FOUND the password after %.1f s, %d guesses tried\n", foundAfter, tried);
    else
        std::printf("  password not found: attack over after %.1f s, %d of %d guesses tried (the right one %s)\n",
                    attackSeconds, tried, o.dictionary + 1, rightTried ? "among them" : "not reached");
    std::printf("  answered wrong (passwords checked) %d, closed unanswered %d, no answer within %d ms %d, tried again "
                "%d\n",
                int(wrongAnswers), int(closedUnanswered), o.patienceMs, int(noAnswerInTime), int(retried));
    std::printf("  real client from another address during the attack: logged in %zu, not %d, in more than 1 s %d; "
                "login p50 %.1f ms, longest %.1f ms\n",
                other.ms.size(), other.failed, other.over(1000.0), benchstats::p50(other.ms),
                other.ms.empty() ? 0.0 : other.ms.back());
    if (newcomerAfter >= 0)
        std::printf("  a PC that never logged in, trying every 30 s: in %.1f s after the attack began (try %d)\n",
                    newcomerAfter, newcomerTries);
    else
        std::printf("  a PC that never logged in, trying every 30 s: not in during the attack (%d tries)\n",
                    newcomerTries);
    if (sameAfter >= 0)
        std::printf("  client on the attacker's address: in %.1f s after the attack's end (try %d)\n", sameAfter,
                    sameTries);
    else
        std::printf("  client on the attacker's address: NOT in within 120 s of the attack's end\n");
    if (o.port == 0)
        std::printf("  log: %.1f KB more, %d lines naming a guesser; program %s\n", double(logBytes) / 1024, named,
                    run.monitor.state() == QProcess::Running ? "running" : "ended");
    return 0;
}

// One connection of a bench client to the call server, read as the messages come: the words and, in "accepted"
// parts, the missed calls (each record ends with the character 255, two bytes in UTF-8).
struct WireReader
{
    int fd = -1;
    std::string buffer;
    int messages = 0;
    int accepted = 0;
    qint64 records = 0;
    bool closed = false;

    // Reads until `enough` holds; false when the connection closed or `waitMs` ran out first.
    bool readUntil(const std::function<bool()>& enough, int waitMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        char chunk[64 * 1024];
        while (!enough()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0 || closed)
                return false;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, int(left)) <= 0)
                continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                closed = true;
                return false;
            }
            buffer.append(chunk, size_t(n));
            size_t end;
            while ((end = buffer.find('\0')) != std::string::npos) {
                const std::string_view message(buffer.data(), end);
                ++messages;
                if (message.substr(0, message.find("\r\n")) == "accepted") {
                    ++accepted;
                    for (size_t at = message.find("\xC3\xBF"); at != std::string_view::npos;
                         at = message.find("\xC3\xBF", at + 2))
                        ++records;
                }
                buffer.erase(0, end + 1);
            }
        }
        return true;
    }
};

// The ways a client taking its replay leaves once its first part came: it reads the replay whole, closes, resets the
// connection, logs in again and reads that replay whole, sends garbage and reads on, or stops reading for 10 s and
// then closes.
enum class Leaving
{
    Whole,
    Close,
    Reset,
    LoginAgain,
    Garbage,
    Stall,
};
constexpr int kLeavingWays = 6;

struct ReplayTally
{
    std::atomic<int> sessions{0};
    std::atomic<int> wholeReplays{0};
    std::atomic<int> failed{0};
    std::atomic<qint64> records{0};
    std::mutex lock;
    std::vector<double> firstPartMs;
};

// One client's login with a replay of `rows` missed calls, left in the way given.
void replaySession(quint16 port, const QHostAddress& from, const QByteArray& login, Leaving leaving, qint64 rows,
                   ReplayTally& tally)
{
    ++tally.sessions;
    WireReader reader;
    reader.fd = connectLoopback(port, 10000, from);
    if (reader.fd < 0) {
        ++tally.failed;
        return;
    }
    const auto done = qScopeGuard([&] {
        tally.records += reader.records;
        ::close(reader.fd);
    });
    const auto send = [&reader](const QByteArray& bytes) {
        return ::send(reader.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    };
    if (!reader.readUntil([&] { return reader.messages >= 1; }, 10000) || !send(login)) {
        ++tally.failed;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!reader.readUntil([&] { return reader.accepted >= 1; }, 30000)) {
        ++tally.failed;
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(tally.lock);
        tally.firstPartMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const auto readWhole = [&](qint64 upTo) {
        if (reader.readUntil([&] { return reader.records >= upTo; }, 120000))
            ++tally.wholeReplays;
    };
    switch (leaving) {
    case Leaving::Whole:
        readWhole(rows);
        break;
    case Leaving::Close:
        break;
    case Leaving::Reset: {
        const linger reset{1, 0};
        setsockopt(reader.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        break;
    }
    case Leaving::LoginAgain:
        // The first replay's parts on their way count too: the second one is whole a little later than this says.
        if (send(login))
            readWhole(reader.records + rows);
        break;
    case Leaving::Garbage: {
        QByteArray junk(4096, '\0');
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 256);
        if (send(junk))
            readWhole(rows);
        break;
    }
    case Leaving::Stall:
        std::this_thread::sleep_for(std::chrono::seconds(10));
        break;
    }
}

// --replay-clients K: the program's call server holding --replay N missed calls, K clients at a time logging in and
// taking their replay, each leaving in its turn in one of the ways above, for --seconds S; meanwhile the line control
// socket is asked every 100 ms and a linked client from another address, which logged in once before, logs in once
// a second (with nothing to replay).
int replayClients(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    const ReservedPort reserved;
    if (reserved.port() == 0 || !installOnLine(run))
        return 1;
    const quint16 port = reserved.port();
    run.serveCalls(port, "pw");
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    QString error;
    insertMissedCalls(home + "/data/data.mdb", o.replay, &error);
    if (!error.isEmpty()) {
        std::printf("  the calls could not be written: %s\n", qPrintable(error));
        return 1;
    }
    if (!startOnLine(run, home))
        return 1;
    const qint64 pid = run.monitor.processId();
    QTest::qWait(2000);
    const double idle = statusMB(pid, "VmRSS");
    std::printf("bench_call_flood: %d clients at a time taking a replay of %d missed calls for %d s, each leaving in "
                "its turn (whole, close, reset, login again, garbage, stall)\n",
                o.replayClients, o.replay, o.seconds);
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    const QByteArray replayLogin =
        ProtocolMessage("listen", {QString(), "pw", "replay", "20240101000000", version}).encode();
    const QByteArray linkedLogin =
        ProtocolMessage("listen", {QString(), "pw", "desk",
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")), version})
            .encode();
    // The linked client has logged in before, as a PC of the office has.
    const QHostAddress linkedAddress(QStringLiteral("127.0.0.9"));
    const LoginTry before = tryLogin(port, linkedAddress, linkedLogin, 30000);
    std::printf("  the linked client logged in before the replays: %s after %.1f ms\n", before.word.c_str(), before.ms);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    const auto going = [&end] { return std::chrono::steady_clock::now() < end; };
    ReplayTally tally;
    std::vector<std::thread> clients;
    for (int c = 0; c < o.replayClients; ++c) {
        clients.emplace_back([&, c] {
            const QHostAddress from((127u << 24) + (3u << 8) + quint32(c) + 1);
            for (int session = 0; going(); ++session)
                replaySession(port, from, replayLogin, Leaving((c + session) % kLeavingWays), o.replay, tally);
        });
    }
    RealLogins linked;
    std::thread desk([&] { linked.everySecond(port, linkedAddress, linkedLogin, 30000, going); });
    ControlProbe probe(run.controlSocket());
    double peak = idle;
    probeWhile(probe, going, [&] { peak = std::max(peak, statusMB(pid, "VmRSS")); });
    // The sessions under way end on their own (a whole replay, a stall); the program is not asked meanwhile.
    for (std::thread& t : clients)
        t.join();
    desk.join();
    std::sort(tally.firstPartMs.begin(), tally.firstPartMs.end());
    std::printf("  sessions %d, replays read whole %d, failed %d; missed calls received %lld; first part after p50 "
                "%.0f ms, longest %.0f ms\n",
                int(tally.sessions), int(tally.wholeReplays), int(tally.failed), static_cast<long long>(tally.records),
                benchstats::p50(tally.firstPartMs), tally.firstPartMs.empty() ? 0.0 : tally.firstPartMs.back());
    probe.print("program's");
    std::printf("  linked client from another address: logged in %zu, not %d, in more than 1 s %d; login p50 %.1f ms, "
                "longest %.1f ms (connected after %.1f ms, greeted after %.1f ms)\n",
                linked.ms.size(), linked.failed, linked.over(1000.0), benchstats::p50(linked.ms),
                linked.ms.empty() ? 0.0 : linked.ms.back(), linked.longest.connectedMs, linked.longest.greetedMs);
    std::printf("  resident memory idle %.1f MB, peak sampled %.1f MB, high-water mark %.1f MB; program %s\n", idle,
                peak, statusMB(pid, "VmHWM"), run.monitor.state() == QProcess::Running ? "running" : "ended");
    return 0;
}

// --neighbours S: two hosts of one IPv6 /64 (--from6, --client6; both must be addresses of this machine, say on the
// loopback interface of a network namespace of the bench's own), one sending a wrong password every 3 s, the other
// logging in with the right one once a second, for S seconds: the second one's login times.
int neighbours(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    const ReservedPort reserved;
    const quint16 port = startCallServer(run, home, reserved);
    if (port == 0)
        return 1;
    const QHostAddress guesser(o.from6);
    const QHostAddress desk(o.client6);
    std::printf("bench_call_flood: %s sends a wrong password every 3 s, %s logs in once a second, for %d s\n",
                qPrintable(guesser.toString()), qPrintable(desk.toString()), o.neighbourSeconds);
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
    const QByteArray wrong = ProtocolMessage("listen", {QString(), "old", "laptop", QString(), version}).encode();
    const QByteArray right = ProtocolMessage("listen", {QString(), "pw", "desk", QString(), version}).encode();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.neighbourSeconds);
    const auto going = [&end] { return std::chrono::steady_clock::now() < end; };
    std::atomic<int> answered{0};
    std::atomic<int> unanswered{0};
    std::thread laptop([&] {
        while (going()) {
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            ++(guessOnce(port, guesser, wrong, 3000) == "wrongpass" ? answered : unanswered);
            std::this_thread::sleep_until(next);
        }
    });
    RealLogins logins;
    logins.everySecond(port, desk, right, 30000, going);
    laptop.join();
    std::printf("  wrong passwords answered %d, not answered within 3 s %d\n", int(answered), int(unanswered));
    std::printf("  the other host: logged in %zu, not %d, in more than 1 s %d; login p50 %.1f ms, longest %.1f ms; "
                "program %s\n",
                logins.ms.size(), logins.failed, logins.over(1000.0), benchstats::p50(logins.ms),
                logins.ms.empty() ? 0.0 : logins.ms.back(),
                run.monitor.state() == QProcess::Running ? "running" : "ended");
    return 0;
}

// SIGTERM while a call rings with its popup open.
int sigterm(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    if (!installOnLine(run))
        return 1;
    basCalindo::SaveRegSetting("Options", "ShowPopup", "1");
    if (!startOnLine(run, home))
        return 1;
    std::printf("bench_call_flood: SIGTERM while a call rings with its popup open\n");
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    const QString data = home + "/data/data.mdb";
    (void)QTest::qWaitFor([&] { return callCount(data) >= 1; }, 20000);
    QTest::qWait(1000);
    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(run.monitor.processId()), SIGTERM);
    const bool ended = run.monitor.waitForFinished(30000);
    const qint64 took = ending.elapsed();
    std::printf("  %s after %lld ms (exit code %d); ringing call %s\n", ended ? "ended" : "still running",
                static_cast<long long>(took), run.monitor.exitCode(), callCount(data) == 1 ? "stored" : "NOT stored");
    return 0;
}

// Hostile texts on the line: what reaches table Calls and the log.
int hostile(const Options& o, const QString& home)
{
    MonitorRun run(home, o.platform);
    if (!installOnLine(run))
        return 1;
    basCalindo::SaveRegSetting(QString(), "Log", "1");
    if (!startOnLine(run, home))
        return 1;
    std::printf("bench_call_flood: hostile names and numbers on the line\n");
    QLocalSocket control;
    control.connectToServer(run.controlSocket());
    if (!control.waitForConnected(10000))
        return 1;
    const QString rlo = QString(QChar(0x202E));
    const QString lri = QString(QChar(0x2066));
    // C1 controls (U+009B starts an escape in some terminals), direction marks, separators and invisible characters.
    const QString c1 = QString::fromUtf16(u"\u009b31m\u0085\u0080");
    const QString invisible = QString::fromUtf16(u"\u200e\u200f\u061c\u2028\u2029\ufeff\u200b");
    const QStringList names = {"Eve\x1b[31mlyn",    "Bell\x07\x7f",     rlo + "evil" + lri,
                               "Tab\tName\r\nNext", "C1" + c1 + "Name", invisible + "Hidden" + invisible};
    const QStringList numbers = {"0301\x1b"
                                 "234",
                                 "+49" + rlo + "30",
                                 "0302\x07",
                                 "0303\x7f",
                                 "0304" + c1,
                                 invisible + "0305"};
    const QString data = home + "/data/data.mdb";
    int offered = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject answer = ask(control, {{"cmd", "offer"},
                                                 {"line", 0},
                                                 {"from", numbers.at(i)},
                                                 {"name", names.at(i)},
                                                 {"to", "5551"},
                                                 {"toName", names.at(i)}});
        if (answer.value("ok").toBool()) {
            ++offered;
            ask(control, {{"cmd", "idle"}, {"call", answer.value("call")}});
        }
    }
    (void)QTest::qWaitFor([&] { return callCount(data) >= offered; }, 20000);
    // The largest number the line control takes in one request (64 KB).
    const qint64 logBefore = QFileInfo(home + "/data/protocol.log").size();
    const QString huge(60 * 1024, QLatin1Char('9'));
    const QJsonObject answer =
        ask(control, {{"cmd", "offer"}, {"line", 0}, {"from", huge}, {"name", "Huge"}, {"to", "5551"}});
    if (answer.value("ok").toBool()) {
        ++offered;
        ask(control, {{"cmd", "idle"}, {"call", answer.value("call")}});
    }
    (void)QTest::qWaitFor([&] { return callCount(data) >= offered; }, 20000);
    QTest::qWait(1000);
    const qint64 logAfter = QFileInfo(home + "/data/protocol.log").size();

    const auto outside = [](const QString& text, bool lineBreaksAllowed) {
        int found = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (lineBreaksAllowed && (u == '\r' || u == '\n'))
                continue;
            // The program's own first-strong isolates (U+2068/U+2069) around names are not counted.
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || u == 0x2066 || u == 0x2067 ||
                u == 0x200B || u == 0x200E || u == 0x200F || u == 0x061C || u == 0x2028 || u == 0x2029 || u == 0xFEFF)
                ++found;
        }
        return found;
    };
    int inCalls = 0;
    int longest = 0;
    QStringList shown;
    for (const QVariantList& row : sqlRows(data, "SELECT CallerID, CallerName, CalledID, CalledName FROM Calls"))
        for (const QVariant& value : row) {
            const int found = outside(value.toString(), false);
            inCalls += found;
            longest = std::max<int>(longest, int(value.toString().size()));
            if (found && shown.size() < 5)
                shown << QString::fromLatin1(value.toString().toUtf8().toPercentEncoding(" +"));
        }
    QFile log(home + "/data/protocol.log");
    int inLog = 0;
    if (log.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"))) {
            const int found = outside(line, false);
            inLog += found;
            if (found && shown.size() < 10)
                shown << QString::fromLatin1(line.toUtf8().toPercentEncoding(" +:;()[]"));
        }
    for (const QString& text : shown)
        std::printf("  found in: %s\n", qPrintable(text));
    std::printf("  calls stored %lld of %d; control, DEL, bidi or invisible characters from outside: %d in Calls, "
                "%d in the log; longest stored field %d characters\n",
                static_cast<long long>(callCount(data)), offered, inCalls, inLog, longest);
    std::printf("  a call from a %lld KB number wrote %.1f KB of log\n", static_cast<long long>(huge.size() / 1024),
                double(logAfter - logBefore) / 1024);
    return 0;
}

// One of the malformed messages a broken or hostile server may send, the n-th of a cycle.
QByteArray malformedMessage(int n)
{
    const QString big(200 * 1024, QLatin1Char('7'));
    switch (n % 6) {
    case 0: // beyond the limit of a message, without its end for a while
        return QByteArray(1100 * 1024, 'x') + QByteArray(1, '\0');
    case 1: // a call without an identifier, with huge fields
        return ProtocolMessage("incomingcall", {"x", big, big, big, big, "1", big}).encode();
    case 2: // an unknown word of nearly a megabyte
        return QByteArray(1000 * 1024, 'w') + QByteArray(1, '\0');
    case 3: // devices nobody asked for
        return ProtocolMessage("outgoingdevices", {QString(300 * 1024, QLatin1Char('|'))}).encode();
    case 4: // a picture that is no Base64
        return ProtocolMessage("incomingcall", {"1", "0301", "5551", "O", "N", "0", "", "", "", "", "", "", "", "", "",
                                                "", "", "png", QString(500 * 1024, QLatin1Char('*'))})
            .encode();
    default: // a field full of controls and separators
        return ProtocolMessage("answered", {QString(100 * 1024, QChar(0x1b))}).encode() + QByteArray(50 * 1024, '\0');
    }
}

// Runs `write` with the settings store pointed at the home.
void inHome(const QString& home, const std::function<void()>& write)
{
    const QByteArray previous = qgetenv("CALINDO_HOME");
    qputenv("CALINDO_HOME", home.toLocal8Bit());
    write();
    qputenv("CALINDO_HOME", previous);
}

int replayBench(QCoreApplication& app, const Options& o)
{
    QTemporaryDir serverHome;
    QTemporaryDir clientHome;
    // Both programs take the automation API's name: each on a bus of its own.
    PrivateBus serverBus;
    PrivateBus clientBus;
    MonitorRun server(serverHome.path(), o.platform);
    MonitorRun client(clientHome.path(), o.platform);
    server.env.insert("DBUS_SESSION_BUS_ADDRESS", serverBus.address());
    client.env.insert("DBUS_SESSION_BUS_ADDRESS", clientBus.address());
    const ReservedPort serverPort;
    const quint16 port = serverPort.port();
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    std::string failure;
    inHome(serverHome.path(), [&] {
        failure = server.installMonitoring({firstLine});
        server.serveCalls(port, "pw");
        basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    });
    if (!failure.empty())
        qFatal("%s", failure.c_str());
    // The calls the server took while the client was away, one a second.
    QString error;
    insertMissedCalls(serverHome.filePath("data/data.mdb"), o.replay, &error);
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    if (const std::string installed = client.runToEnd("calindo-install"); !installed.empty())
        qFatal("%s", installed.c_str());
    inHome(clientHome.path(), [&] {
        const QString link = basCalindoServerConnection::kSettingsSection;
        basCalindo::SaveRegSetting(link, "Enabled", "1");
        basCalindo::SaveRegSetting(link, "Server", "127.0.0.1");
        basCalindo::SaveRegSetting(link, "Port", QString::number(port));
        basCalindo::SaveRegSetting(link, "Password", "pw", true);
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
        basCalindo::SaveRegSetting(QString(), "LastCall", "20240101000000");
    });
    server.monitor.setStandardOutputFile(QProcess::nullDevice());
    server.monitor.setStandardErrorFile(serverHome.filePath("calindo-stderr.log"));
    client.monitor.setStandardOutputFile(QProcess::nullDevice());
    client.monitor.setStandardErrorFile(clientHome.filePath("calindo-stderr.log"));
    if (const std::string started = server.startMonitor(firstLine); !started.empty())
        qFatal("%s", started.c_str());
    const qint64 serverPid = server.monitor.processId();
    // Idle: the server up with its line open and nobody logged in.
    QTest::qWait(3000);
    const double serverIdle = statusMB(serverPid, "VmRSS");
    std::printf("bench_call_flood: a replay of %d missed calls from a call server to its client\n", o.replay);

    client.launch();
    if (!client.monitor.waitForStarted())
        qFatal("the client did not start");
    // Each program's socket is named after its process.
    ControlProbe serverProbe(server.controlSocket());
    ControlProbe clientProbe(client.controlSocket());
    serverProbe.measuring = clientProbe.measuring = true;
    const qint64 clientPid = client.monitor.processId();
    QElapsedTimer sinceStart;
    sinceStart.start();
    const QString clientData = clientHome.filePath("data/data.mdb");
    double serverPeak = serverIdle;
    double clientPeak = 0;
    qint64 stored = 0;
    qint64 allStoredMs = -1;
    QElapsedTimer lastProgress;
    lastProgress.start();
    int ticks = 0;
    QTimer probe;
    probe.setInterval(100);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        serverPeak = std::max(serverPeak, statusMB(serverPid, "VmRSS"));
        clientPeak = std::max(clientPeak, statusMB(clientPid, "VmRSS"));
        serverProbe.tick();
        clientProbe.tick();
        if (++ticks % 10 != 0)
            return;
        const qint64 rows = callCount(clientData);
        if (rows > stored) {
            stored = rows;
            lastProgress.restart();
        }
        if (stored >= o.replay && allStoredMs < 0)
            allStoredMs = sinceStart.elapsed();
        if (allStoredMs >= 0 || lastProgress.elapsed() > 60000 || client.monitor.state() != QProcess::Running ||
            server.monitor.state() != QProcess::Running)
            app.quit();
    });
    probe.start();
    app.exec();
    serverProbe.finish();
    clientProbe.finish();
    const double serverAfter = statusMB(serverPid, "VmRSS");
    const double serverHwm = statusMB(serverPid, "VmHWM");
    const double clientHwm = statusMB(clientPid, "VmHWM");
    const bool running = client.monitor.state() == QProcess::Running && server.monitor.state() == QProcess::Running;
    std::printf("  calls stored %lld of %d, all stored after %s\n", static_cast<long long>(stored), o.replay,
                allStoredMs < 0 ? "never" : qPrintable(QStringLiteral("%1 s").arg(allStoredMs / 1000.0, 0, 'f', 1)));
    serverProbe.print("server's");
    clientProbe.print("client's");
    std::printf("  server resident memory: idle %.1f MB, peak sampled %.1f MB (%+.1f MB), high-water mark %.1f MB, "
                "after %.1f MB\n",
                serverIdle, serverPeak, serverPeak - serverIdle, serverHwm, serverAfter);
    std::printf("  client resident memory: peak sampled %.1f MB, high-water mark %.1f MB; programs %s at the end\n",
                clientPeak, clientHwm, running ? "still running" : "ended");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options o = options(app.arguments());
    if (o.replay > 0 && o.replayClients == 0)
        return replayBench(app, o);
    QTemporaryDir home;
    qputenv("CALINDO_HOME", home.path().toUtf8());
    if (o.replayClients > 0)
        return replayClients(o, home.path());
    if (o.neighbourSeconds > 0)
        return neighbours(o, home.path());
    if (o.source == Source::BrokenContacts)
        return brokenContacts(o, home.path());
    if (o.source == Source::Sigterm)
        return sigterm(o, home.path());
    if (o.source == Source::Hostile)
        return hostile(o, home.path());
    if (o.crowd != Options::Crowd::None)
        return crowdedServer(o, home.path());
    if (o.peers > 0)
        return unauthenticatedPeers(o, home.path());
    if (o.guessSeconds > 0)
        return passwordGuessing(o, home.path());
    if (o.dictionary > 0)
        return dictionaryAttack(o, home.path());
    MonitorRun run(home.path(), o.platform);
    if (const std::string failure = run.runToEnd("calindo-install"); !failure.empty())
        qFatal("%s", failure.c_str());

    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const QString link = basCalindoServerConnection::kSettingsSection;
    basCalindo::SaveRegSetting(link, "Enabled", "1");
    basCalindo::SaveRegSetting(link, "Server", "127.0.0.1");
    basCalindo::SaveRegSetting(link, "Port", QString::number(server.serverPort()));
    basCalindo::SaveRegSetting(link, "Password", "pw", true);
    basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
    basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    basCalindo::SaveRegSetting(QString(), "Look4Update", "0");
    // The log file shows what was dropped.
    basCalindo::SaveRegSetting(QString(), "Log", o.source == Source::Universal ? "1" : "0");

    QProcess& calindo = run.monitor;
    // The program's output goes to files: a pipe that nobody reads fills up and stops the program in its write.
    calindo.setStandardOutputFile(QProcess::nullDevice());
    calindo.setStandardErrorFile(home.filePath("calindo-stderr.log"));
    run.launch();
    if (!calindo.waitForStarted())
        qFatal("calindo did not start");
    const qint64 pid = calindo.processId();
    const char* what = o.unreadable > 0                 ? "unreadable records in two login answers"
                       : o.malformed                    ? "malformed server-link messages"
                       : o.source == Source::Automation ? "ShowIncomingCall calls over the session bus"
                       : o.source == Source::Universal  ? "vntUniversal calls over the session bus"
                       : o.ends                         ? "server-link calls, each ended"
                                                        : "server-link calls, none ended";
    if (o.unreadable > 0)
        std::printf("bench_call_flood: %d %s\n", o.unreadable, what);
    else
        std::printf("bench_call_flood: %d %s in %d s\n", o.calls, what, o.seconds);

    // The server: greets, accepts the login, then sends the calls in 10 ms slices.
    QPointer<QTcpSocket> client;
    MessageReader reader;
    int sent = 0;
    int logins = 0;
    QElapsedTimer sinceFirstCall;
    double idleRss = 0;
    QTimer flood;
    flood.setInterval(10);
    const int slices = std::max(1, o.seconds * 100);
    // The automation client: the same slices as bus calls, each reply (or error) counted.
    QDBusConnection bus = QDBusConnection::sessionBus();
    int replies = 0;
    int errors = 0;
    const auto callOverBus = [&](int n) {
        QDBusMessage message =
            QDBusMessage::createMethodCall("com.veloran.Calindo", "/Application", "com.veloran.Calindo.Application",
                                           o.source == Source::Automation ? "ShowIncomingCall" : "vntUniversal");
        if (o.source == Source::Automation)
            message << QString("Flood") << QString::number(30000000 + n) << QString("Flood") << QString("5551")
                    << QString("Office");
        else
            message << QString("k%1").arg(n) << QVariant::fromValue(QVariantList{QString("x")});
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
            if (w->isError() && errors == 0)
                std::printf("  first bus error: %s\n", qPrintable(w->error().message()));
            ++(w->isError() ? errors : replies);
            w->deleteLater();
        });
    };
    QObject::connect(&flood, &QTimer::timeout, [&] {
        if (o.source != Source::ServerLink) {
            if (!sinceFirstCall.isValid())
                sinceFirstCall.start();
            const int due = std::min<qint64>(o.calls, (sinceFirstCall.elapsed() / 10 + 1) * o.calls / slices);
            for (; sent < due; ++sent)
                callOverBus(sent);
            if (sent >= o.calls)
                flood.stop();
            return;
        }
        if (!client || client->state() != QAbstractSocket::ConnectedState)
            return;
        if (!sinceFirstCall.isValid()) {
            sinceFirstCall.start();
            idleRss = statusMB(pid, "VmRSS");
        }
        const int due = std::min<qint64>(o.calls, (sinceFirstCall.elapsed() / 10 + 1) * o.calls / slices);
        QByteArray bytes;
        for (; o.malformed && sent < due; ++sent)
            bytes += malformedMessage(sent);
        for (; sent < due; ++sent) {
            const QString id = QString::number(sent % 1000000 + 1);
            bytes += ProtocolMessage("incomingcall",
                                     {id, QString::number(30000000 + sent), "5551", "Office", "Flood", "1", ""})
                         .encode();
            if (o.ends)
                bytes += ProtocolMessage("disconnect", {id}).encode();
        }
        client->write(bytes);
        if (sent >= o.calls)
            flood.stop();
    });
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            client = socket;
            reader = MessageReader();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                for (const ProtocolMessage& m : reader.append(socket->readAll()).messages) {
                    if (m.word() == QLatin1String("listen")) {
                        ++logins;
                        if (o.unreadable > 0 && logins == 1) {
                            idleRss = statusMB(pid, "VmRSS");
                            sinceFirstCall.start();
                            // A record is a letter and its end, character 255 as the Windows code page writes it.
                            for (int half = 0; half < 2; ++half) {
                                const int records = half == 0 ? o.unreadable / 2 : o.unreadable - o.unreadable / 2;
                                QByteArray answer = "accepted\r\n";
                                answer.reserve(answer.size() + 2 * records + 1);
                                for (int r = 0; r < records; ++r)
                                    answer += "x\xff";
                                answer += '\0';
                                socket->write(answer);
                            }
                            sent = o.calls;
                            continue;
                        }
                        socket->write(ProtocolMessage("accepted", {QString()}).encode());
                        if (sent < o.calls)
                            flood.start();
                    }
                }
            });
            socket->write(ProtocolMessage("connect", {}).encode());
        }
    });

    // The probe: one request at a time on the control socket, every 100 ms.
    QLocalSocket control;
    const QString socketPath = run.controlSocket();
    std::vector<double> waits;
    QElapsedTimer asked;
    bool outstanding = false;
    QObject::connect(&control, &QLocalSocket::readyRead, [&] {
        while (control.canReadLine()) {
            control.readLine();
            if (outstanding && sinceFirstCall.isValid())
                waits.push_back(double(asked.nsecsElapsed()) / 1e6);
            outstanding = false;
        }
    });
    double peakRss = 0;
    qint64 stored = 0;
    qint64 allStoredMs = -1;
    QElapsedTimer lastProgress;
    lastProgress.start();
    QTimer probe;
    probe.setInterval(100);
    int ticks = 0;
    QElapsedTimer sinceAllAnswered;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        peakRss = std::max(peakRss, statusMB(pid, "VmRSS"));
        if (o.source != Source::ServerLink && !flood.isActive() && sent == 0 && bus.isConnected() &&
            bus.interface()->isServiceRegistered("com.veloran.Calindo"))
            flood.start();
        if (control.state() != QLocalSocket::ConnectedState) {
            control.connectToServer(socketPath);
        } else if (!outstanding) {
            outstanding = true;
            asked.start();
            control.write(QJsonDocument(QJsonObject{{"cmd", "lines"}}).toJson(QJsonDocument::Compact) + '\n');
        }
        if (++ticks % 10 != 0 || !sinceFirstCall.isValid())
            return;
        if (o.source == Source::Universal) {
            // Done a few seconds after every call was answered, or when the program ended.
            if (replies + errors >= o.calls && !sinceAllAnswered.isValid())
                sinceAllAnswered.start();
            if ((sinceAllAnswered.isValid() && sinceAllAnswered.elapsed() > 3000) ||
                calindo.state() != QProcess::Running || lastProgress.elapsed() > 120000)
                app.quit();
            return;
        }
        if (o.malformed) {
            // Done ten seconds after the last one went, its memory then read.
            if (sent >= o.calls && !sinceAllAnswered.isValid())
                sinceAllAnswered.start();
            if ((sinceAllAnswered.isValid() && sinceAllAnswered.elapsed() > o.termAfterMs) ||
                calindo.state() != QProcess::Running)
                app.quit();
            return;
        }
        const qint64 rows = callCount(home.filePath("data/data.mdb"));
        if (rows > stored) {
            stored = rows;
            lastProgress.restart();
        }
        // Over the bus, a call answered with an error was not taken: every one taken must be stored.
        const qint64 due = o.source == Source::Automation && replies + errors >= o.calls ? replies : o.calls;
        if (stored >= due && allStoredMs < 0)
            allStoredMs = sinceFirstCall.elapsed();
        // Done once every call is stored, or when nothing was stored for a minute.
        if (allStoredMs >= 0 || lastProgress.elapsed() > 60000 || calindo.state() != QProcess::Running)
            app.quit();
    });
    probe.start();
    QTimer::singleShot(30 * 60 * 1000, &app, [&] { app.quit(); });
    app.exec();

    if (outstanding && sinceFirstCall.isValid())
        waits.push_back(double(asked.nsecsElapsed()) / 1e6);
    const double hwm = statusMB(pid, "VmHWM");
    const double atTheEnd = statusMB(pid, "VmRSS");
    const bool running = calindo.state() == QProcess::Running;
    if (o.unreadable > 0 && running) {
        QElapsedTimer ending;
        ending.start();
        calindo.terminate();
        calindo.waitForFinished(30000);
        std::printf("  SIGTERM ended the program after %.2f s\n", double(ending.elapsed()) / 1000);
    }
    calindo.kill();
    calindo.waitForFinished(10000);
    std::sort(waits.begin(), waits.end());
    if (o.source != Source::ServerLink)
        std::printf("  bus replies %d, errors %d\n", replies, errors);
    if (o.source == Source::Universal) {
        QFile log(home.filePath("data/protocol.log"));
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (line.contains("automation clients"))
                    std::printf("  log: %s\n", line.trimmed().constData());
    }
    if (o.source != Source::Universal)
        std::printf("  calls sent %d (logins %d), stored %lld, all stored after %s\n", sent, logins,
                    static_cast<long long>(stored),
                    allStoredMs < 0 ? "never"
                                    : qPrintable(QStringLiteral("%1 s").arg(allStoredMs / 1000.0, 0, 'f', 1)));
    std::printf("  control socket: %zu answers, p50 %.1f ms, p99 %.1f ms, longest %.1f ms\n", waits.size(),
                benchstats::p50(waits), benchstats::p99(waits), waits.empty() ? 0.0 : waits.back());
    std::printf("  resident memory: before the first call %.1f MB, peak sampled %.1f MB, high-water mark %.1f MB, "
                "at the end %.1f MB; program %s at the end\n",
                idleRss, peakRss, hwm, atTheEnd, running ? "still running" : "ended");
    return 0;
}
