// Time from an incoming call offered to the real calindo program until its call server's clients hold the
// call, and the program's resident memory over many calls.
//
// Run by hand after building (the tests never run it), with a session bus of its own when there is none:
//     dbus-run-session -- build/bin/bench_fanout [--clients 1,50,256] [--calls 200] [--rss-calls 10000]
//         [--client-threads 1] [--cores apart|shared]
// It installs Calindo into a temporary CALINDO_HOME with calindo-install, ticks the first simulated line,
// monitoring at start and the call server on a free loopback port, and starts calindo (offscreen). For each
// client count N it starts a second process (this program with --client-process) that logs N clients in
// over loopback and serves them from one epoll loop (--client-threads spreads them over more),
// stamping each "incomingcall" with the monotonic clock as the wait that reported it returns. Each call is
// offered through the program's TAPI control socket (from a number of its own, so no repeat rule applies)
// and ended ("idle") once every client holds it. It prints, per N, p50 and p99 of the time from the offer to
// the first and to the last client. With --rss-calls M it then runs M more calls with one client and prints
// the program's resident memory before and after them.
// It exits 1 when a client misses a call or the program ends during the run.

#include "bench/Cores.h"
#include "bench/Percentiles.h"
#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "testsupport/ReservedPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPassword[] = "bench";
// Threads the clients are spread over. One, on cores apart from the program's, keeps up with the program's
// writes; with more, each write woke a sleeping thread on another core, which cost the program more per write
// than the reading it saved (measured with 256 clients).
constexpr int kClientThreads = 1;

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---------------------------------------------------------------------------------------------------
// The client process: N logged-in clients on one epoll loop.

struct Client
{
    int fd = -1;
    std::string pending;
    bool accepted = false;
};

std::string message(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += parts[i];
    }
    text += '\0';
    return text;
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads what arrived; calls onMessage(word, first field) for every whole message. False when the server
// closed the connection.
template <typename Fn> bool readMessages(Client& client, Fn onMessage)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
        if (n > 0) {
            client.pending.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    size_t start = 0;
    for (size_t end = client.pending.find('\0'); end != std::string::npos; end = client.pending.find('\0', start)) {
        const std::string text = client.pending.substr(start, end - start);
        const size_t wordEnd = text.find("\r\n");
        const std::string word = text.substr(0, wordEnd);
        std::string first;
        if (wordEnd != std::string::npos) {
            const size_t fieldEnd = text.find("\r\n", wordEnd + 2);
            first =
                text.substr(wordEnd + 2, fieldEnd == std::string::npos ? std::string::npos : fieldEnd - wordEnd - 2);
        }
        onMessage(word, first);
        start = end + 1;
    }
    client.pending.erase(0, start);
    return true;
}

// What the client threads saw of the logins and the calls.
struct Seen
{
    struct CallTimes
    {
        qint64 first = 0;
        qint64 last = 0;
        int clients = 0;
    };
    std::mutex lock;
    int count = 0;
    int accepted = 0;
    qint64 loginStart = 0;
    std::map<std::string, CallTimes> calls;
};

// One thread's share of the clients, on an epoll set of its own; each message is stamped with the monotonic
// clock when the wait that reported it returned.
void serveClients(Seen& seen, std::vector<Client>& clients, size_t from, size_t to)
{
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = from; i < to; ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = quint32(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, clients[i].fd, &event);
    }
    qint64 lastPing = monotonicNs();
    std::vector<epoll_event> events(to - from);
    for (;;) {
        const int ready = epoll_wait(epoll, events.data(), int(events.size()), 1000);
        const qint64 now = monotonicNs();
        for (int e = 0; e < ready; ++e) {
            const quint32 index = events[size_t(e)].data.u32;
            Client& c = clients[index];
            const bool open = readMessages(c, [&](const std::string& word, const std::string& first) {
                if (word == "accepted" && !c.accepted) {
                    c.accepted = true;
                    const std::lock_guard<std::mutex> guard(seen.lock);
                    if (++seen.accepted == seen.count) {
                        std::printf("ready %.3f\n", double(monotonicNs() - seen.loginStart) / 1e6);
                        std::fflush(stdout);
                    }
                } else if (word == "incomingcall") {
                    const std::lock_guard<std::mutex> guard(seen.lock);
                    Seen::CallTimes& times = seen.calls[first];
                    times.first = times.clients == 0 ? now : std::min(times.first, now);
                    times.last = std::max(times.last, now);
                    if (++times.clients == seen.count) {
                        std::printf("call %s %lld %lld\n", first.c_str(), static_cast<long long>(times.first),
                                    static_cast<long long>(times.last));
                        std::fflush(stdout);
                        seen.calls.erase(first);
                    }
                } else if (word != "connect" && word != "answered" && word != "disconnect") {
                    std::fprintf(stderr, "client %u: unexpected \"%s\"\n", index, word.c_str());
                }
            });
            if (!open) {
                std::fprintf(stderr, "client %u: the server closed the connection\n", index);
                std::fflush(stdout);
                std::_Exit(3);
            }
        }
        // The server drops clients that stay silent for two minutes.
        if (now - lastPing > 30 * qint64(1000000000)) {
            lastPing = now;
            for (size_t i = from; i < to; ++i)
                writeAll(clients[i].fd, message({"ping"}));
        }
    }
}

int clientProcess(int port, int count, int threads, const std::string& cpus, const std::string& version)
{
    std::vector<int> own;
    for (const QString& cpu : QString::fromStdString(cpus).split(',', Qt::SkipEmptyParts))
        own.push_back(cpu.toInt());
    benchcores::keepTo(own);
    std::vector<Client> clients(static_cast<size_t>(count));
    const std::string login = message({"listen", "", kPassword, "bench", "", version});
    for (int i = 0; i < count; ++i) {
        Client& c = clients[size_t(i)];
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::fprintf(stderr, "client %d: connect: %s\n", i, std::strerror(errno));
            return 2;
        }
        const int one = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
    }
    Seen seen;
    seen.count = count;
    seen.loginStart = monotonicNs();
    // All at once, as clients coming back after the server's restart.
    for (Client& c : clients)
        writeAll(c.fd, login);
    threads = std::clamp(threads, 1, count);
    for (int t = 0; t < threads; ++t) {
        const size_t from = size_t(count) * size_t(t) / size_t(threads);
        const size_t to = size_t(count) * size_t(t + 1) / size_t(threads);
        std::thread(serveClients, std::ref(seen), std::ref(clients), from, to).detach();
    }
    // The bench closes the input when it is done with this set of clients.
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    std::fflush(stdout);
    std::_Exit(0);
}

// ---------------------------------------------------------------------------------------------------
// The bench: the program, its control socket and the client process.

QString program(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

class Bench
{
public:
    ~Bench()
    {
        for (QProcess* process : {&m_clients, &m_calindo}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    bool install()
    {
        if (!m_home.isValid() || !m_runtime.isValid())
            return false;
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("CALINDO_HOME", m_home.path());
        m_env.insert("XDG_RUNTIME_DIR", m_runtime.path());
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        qputenv("CALINDO_HOME", m_home.path().toLocal8Bit());
        QProcess installer;
        installer.setProcessEnvironment(m_env);
        installer.start(program("calindo-install"), {});
        if (!installer.waitForFinished(60000) || installer.exitCode() != 0) {
            std::fprintf(stderr, "calindo-install failed: %s\n", installer.readAllStandardError().constData());
            return false;
        }
        m_port = m_reserved.port();
        m_firstLine = SimDeviceConfig::defaults().lines.at(0).name;
        basCalindo::SaveRegSetting("Options\\Devices\\" + m_firstLine, "Monitor", "1");
        basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
        basCalindo::SaveRegSetting("Options", "HideNotificationOnEndOfCall", "1");
        basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        basCalindo::SaveRegSetting("Options\\Server", "Enabled", "1");
        basCalindo::SaveRegSetting("Options\\Server", "Port", QString::number(m_port));
        basCalindo::SaveRegSetting("Options\\Server", "Pass", kPassword, true);
        m_version = basCalindo::GetRegSetting(QString(), "InstalledVersion", QString()).toString();
        return true;
    }

    bool startCalindo()
    {
        m_calindo.setProcessEnvironment(m_env);
        // Offscreen, every fade step of the popup warns on the program's stderr: read by a terminal or a pipe,
        // each line woke the reader and, under load, the program lost its core inside the write (1.5-7 ms,
        // traced). What it says goes to a file of the run, shown when the program fails.
        m_calindo.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_calindo.setStandardErrorFile(m_home.path() + "/calindo-stderr.txt");
        m_calindo.start(program("calindo"), {});
        if (!m_calindo.waitForStarted(10000))
            return false;
        const QString socket = m_runtime.path() + "/calindo/" +
                               QFileInfo(TapiControlServer::socketPathFor(m_calindo.processId())).fileName();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && m_calindo.state() == QProcess::Running) {
            QThread::msleep(100);
            if (!QFileInfo::exists(socket))
                continue;
            if (m_control.state() != QLocalSocket::ConnectedState) {
                m_control.connectToServer(socket);
                if (!m_control.waitForConnected(5000))
                    continue;
            }
            const std::optional<QJsonObject> lines = request({{"cmd", "lines"}});
            if (lines && lines->value("lines").toArray().first().toObject().value("opens").toInt() > 0)
                return true;
        }
        return false;
    }

    // The cores the client processes keep to; none: wherever the system puts them.
    void setClientCpus(const std::vector<int>& cpus) { m_clientCpus = cpus; }

    bool startClients(int count, int threads, double& loginMs)
    {
        m_clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_clients.start(QCoreApplication::applicationFilePath(),
                        {"--client-process", QString::number(m_port), QString::number(count), QString::number(threads),
                         cpuList(m_clientCpus), m_version});
        if (!m_clients.waitForStarted(10000))
            return false;
        const QString ready = readClientLine(60000);
        if (!ready.startsWith("ready ")) {
            std::printf("%d clients did not all log in\n", count);
            return false;
        }
        loginMs = ready.mid(6).toDouble();
        return true;
    }

    void stopClients()
    {
        m_clients.closeWriteChannel();
        if (!m_clients.waitForFinished(10000))
            m_clients.kill();
        m_clients.waitForFinished(10000);
        // The server notices the closed connections before the next set logs in.
        QThread::msleep(500);
    }

    // One call: offered, held by every client, ended. The times from the offer in milliseconds.
    bool call(int index, double& first, double& last)
    {
        const QString number = QStringLiteral("030%1").arg(1000000 + index);
        const qint64 offered = monotonicNs();
        const std::optional<QJsonObject> reply =
            request({{"cmd", "offer"}, {"line", 0}, {"from", number}, {"name", "Bench"}, {"to", "5551"}});
        if (!reply || !reply->value("ok").toBool()) {
            std::printf("offer %d refused\n", index);
            return false;
        }
        const QString held = readClientLine(10000);
        const QStringList parts = held.split(' ');
        if (parts.size() != 4 || parts[0] != "call") {
            std::printf("call %d: not every client heard of it (%s)\n", index, qPrintable(held));
            return false;
        }
        first = double(parts[2].toLongLong() - offered) / 1e6;
        last = double(parts[3].toLongLong() - offered) / 1e6;
        const std::optional<QJsonObject> idle = request({{"cmd", "idle"}, {"call", reply->value("call")}});
        if (!idle || !idle->value("ok").toBool()) {
            std::printf("idle %d refused\n", index);
            return false;
        }
        // The end of the call reaches the clients and the popup goes before the next call comes.
        QThread::msleep(5);
        return true;
    }

    // Resident memory of the program in bytes.
    double residentBytes() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_calindo.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toDouble() * 1024;
        return 0;
    }

    bool running() const { return m_calindo.state() == QProcess::Running; }

    // What the program wrote to its stderr so far.
    void showErrors() const
    {
        QFile errors(m_home.path() + "/calindo-stderr.txt");
        if (errors.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s", errors.readAll().constData());
    }

    // CPU time the program has used so far (user and system, all threads), in milliseconds.
    double cpuMs() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_calindo.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which is in parentheses and may hold spaces.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0;
        return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }

private:
    std::optional<QJsonObject> request(const QJsonObject& body)
    {
        m_control.write(QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n');
        m_control.flush();
        while (!m_control.canReadLine())
            if (!m_control.waitForReadyRead(10000))
                return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(m_control.readLine());
        if (!doc.isObject())
            return std::nullopt;
        return doc.object();
    }

    QString readClientLine(int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_clients.canReadLine()) {
            if (waited.elapsed() > timeoutMs || m_clients.state() != QProcess::Running)
                return {};
            m_clients.waitForReadyRead(100);
        }
        return QString::fromUtf8(m_clients.readLine()).trimmed();
    }

    static QString cpuList(const std::vector<int>& cpus)
    {
        QStringList list;
        for (const int cpu : cpus)
            list << QString::number(cpu);
        return list.join(',');
    }

    std::vector<int> m_clientCpus;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
    QProcess m_calindo;
    QProcess m_clients;
    QLocalSocket m_control;
    QString m_firstLine;
    QString m_version;
    // Held for the program's server from the start, so no other program takes it meanwhile.
    const ReservedPort m_reserved;
    quint16 m_port = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && std::strcmp(argv[1], "--client-process") == 0)
        return clientProcess(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);

    QCoreApplication app(argc, argv);
    QList<int> counts = {1, 50, 256};
    int calls = 200;
    int rssCalls = 0;
    int clientThreads = kClientThreads;
    bool sharedCores = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--clients") {
            counts.clear();
            for (const QString& n : args[i + 1].split(','))
                counts << std::max(1, n.toInt());
        } else if (args[i] == "--calls") {
            calls = std::max(1, args[i + 1].toInt());
        } else if (args[i] == "--rss-calls") {
            rssCalls = std::max(0, args[i + 1].toInt());
        } else if (args[i] == "--client-threads") {
            clientThreads = std::max(1, args[i + 1].toInt());
        } else if (args[i] == "--cores") {
            sharedCores = args[i + 1] == "shared";
        }
    }

    Bench bench;
    // The program and its clients on cores of their own (see Cores.h).
    const std::vector<int> cpus = benchcores::allowed();
    const benchcores::Split cores = benchcores::split(cpus, !sharedCores);
    bench.setClientCpus(cores.clients);
    benchcores::keepTo(cores.server);
    const QString coresText = cores.clients.empty()
                                  ? QStringLiteral("program and clients sharing %1 cores").arg(cpus.size())
                                  : QStringLiteral("the program on %1 cores, the clients on %2")
                                        .arg(cores.server.size())
                                        .arg(cores.clients.size());
    if (!bench.install()) {
        std::fprintf(stderr, "installing into a temporary home failed\n");
        return 2;
    }
    if (!bench.startCalindo()) {
        bench.showErrors();
        std::fprintf(stderr, "calindo did not start monitoring its first line\n");
        return 2;
    }

    bool ok = true;
    int index = 0;
    for (const int count : counts) {
        double loginMs = 0;
        if (!bench.startClients(count, clientThreads, loginMs)) {
            ok = false;
            break;
        }
        std::vector<double> first;
        std::vector<double> last;
        double cpuStart = 0;
        // A few calls first, so that what is loaded on the first call is not counted.
        for (int i = 0; i < calls + 5 && ok; ++i) {
            if (i == 5)
                cpuStart = bench.cpuMs();
            double f = 0, l = 0;
            ok = bench.call(index++, f, l);
            if (ok && i >= 5) {
                first.push_back(f);
                last.push_back(l);
            }
        }
        const double cpuPerCall = first.empty() ? 0 : (bench.cpuMs() - cpuStart) / double(first.size());
        bench.stopClients();
        double load[3] = {};
        getloadavg(load, 3);
        std::printf("%3d clients on %d threads: all logged in after %.1f ms; over %zu calls, offer to first client "
                    "p50 %.2f ms, p99 %.2f ms; to last client p50 %.2f ms, p99 %.2f ms; the program's CPU %.2f ms per "
                    "call (the whole call: offer to end, popup and sound); %s; load average %.1f\n",
                    count, std::min(count, clientThreads), loginMs, first.size(), benchstats::percentile(first, 50),
                    benchstats::percentile(first, 99), benchstats::percentile(last, 50),
                    benchstats::percentile(last, 99), cpuPerCall, qPrintable(coresText), load[0]);
        std::fflush(stdout);
        if (!ok)
            break;
    }

    if (ok && rssCalls > 0) {
        double loginMs = 0;
        ok = bench.startClients(1, 1, loginMs);
        const double before = bench.residentBytes();
        for (int i = 0; i < rssCalls && ok; ++i) {
            double f = 0, l = 0;
            ok = bench.call(index++, f, l);
        }
        const double after = bench.residentBytes();
        bench.stopClients();
        std::printf("resident memory: %.1f MB before, %.1f MB after %d more calls (%+.2f MB per 1,000 calls)\n",
                    before / 1e6, after / 1e6, rssCalls, (after - before) / 1e6 / rssCalls * 1000);
    }
    if (!bench.running()) {
        bench.showErrors();
        std::printf("calindo ended during the run\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
