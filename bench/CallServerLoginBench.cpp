// Time and memory of 256 clients logging in to the call server at once over loopback, the clients on a thread
// of their own; p50 and p99 over the rounds. With apart:1 the server's thread and the clients' keep to
// separate halves of the cores (see Cores.h); apart:0 lets the system place them.
#include "bench/CallServerBench.h"
#include "bench/Cores.h"
#include "bench/Percentiles.h"
#include "common/Settings.h"
#include "pluginhost/CallServer.h"
#include "pluginhost/CallServerSite.h"

#include <QElapsedTimer>
#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kClients = 256;

// Resident memory of the process in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// The clients: kClients sockets on a thread of their own, so the server's thread does nothing but serve. They
// connect and send their login all at once, then wait on one epoll set until each one is accepted. The time
// from the first connect to the last acceptance in seconds; negative when one was refused or timed out.
double logInAll(quint16 port, const std::string& login)
{
    const auto start = std::chrono::steady_clock::now();
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    std::vector<int> fds;
    std::vector<std::string> received(kClients);
    bool failed = false;
    for (int i = 0; i < kClients && !failed; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        failed = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                 ::write(fd, login.data(), login.size()) != ssize_t(login.size());
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = quint32(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        fds.push_back(fd);
    }
    int accepted = 0;
    std::vector<epoll_event> events(kClients);
    while (!failed && accepted < kClients) {
        const int ready = epoll_wait(epoll, events.data(), kClients, 60000);
        failed = ready <= 0;
        for (int e = 0; e < ready && !failed; ++e) {
            const quint32 i = events[size_t(e)].data.u32;
            char buffer[4096];
            const ssize_t n = ::read(fds[i], buffer, sizeof buffer);
            failed = n <= 0;
            if (n > 0) {
                received[i].append(buffer, size_t(n));
                if (received[i].find(std::string("accepted", 8)) != std::string::npos) {
                    ++accepted;
                    epoll_ctl(epoll, EPOLL_CTL_DEL, fds[i], nullptr);
                }
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const int fd : fds)
        ::close(fd);
    ::close(epoll);
    return failed ? -1 : seconds;
}

void BM_LoginOf256Clients(benchmark::State& state)
{
    const std::vector<int> cpus = benchcores::allowed();
    const benchcores::Split cores = benchcores::split(cpus, state.range(0) != 0);
    benchcores::keepTo(cores.server);
    const QByteArray encoded =
        ProtocolMessage(QStringLiteral("listen"),
                        {QString(), QStringLiteral("secret"), QStringLiteral("pc"), QString(), QStringLiteral("1.0.0")})
            .encode();
    const std::string login(encoded.constData(), size_t(encoded.size()));
    double memory = 0;
    for (auto _ : state) {
        benchsupport::QuietSite site(QStringLiteral("secret"));
        CallServer server(site);
        server.startListening(0);
        const double before = residentBytes();
        std::atomic<double> seconds{0};
        std::atomic<bool> done{false};
        std::thread clients([&] {
            benchcores::keepTo(cores.clients);
            seconds = logInAll(server.serverPort(), login);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        clients.join();
        if (seconds < 0)
            state.SkipWithError("not every client was accepted");
        state.SetIterationTime(std::max(0.0, seconds.load()));
        memory = residentBytes() - before;
        // The server sees its clients go before the next round.
        QElapsedTimer settle;
        settle.start();
        while (server.clients().Count() > 0 && settle.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    benchcores::keepTo(cpus);
    state.counters["clients"] = kClients;
    state.counters["memory_bytes"] = memory;
    state.counters["bytes_per_client"] = memory / kClients;
}
BENCHMARK(BM_LoginOf256Clients)
    ->ArgName("apart")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply([](benchmark::internal::Benchmark* b) { benchstats::perOperation(b, 30); });

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runInFreshHome(argc, argv);
}
