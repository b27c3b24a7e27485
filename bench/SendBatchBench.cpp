// bench_sendbatch [--clients 1,2,4,8,12,16,32,50,256] [--rounds 400] [--bytes 300] [--reader-threads 1]
//
// Where writing one message to many loopback clients starts to gain from being spread over threads. N
// socket pairs on loopback; reader threads on the other half of the cores wait on the client ends (each
// its share) with epoll. Each round writes one message of --bytes to every client through a SendBatch:
// one after the other on the calling thread, collected and then spread over the helper threads, and
// streamed to the helpers while they are added; it times from the start of the batch to the first and to
// the last client's whole message, plus the calling thread's CPU time.
// Prints p50 and p99 per client count and way.

#include "bench/Cores.h"
#include "bench/Percentiles.h"
#include "pluginhost/SendBatch.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/epoll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

qint64 nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Reads every client end until each has its whole message; the moments the first and the last were whole.
struct Reader
{
    int epoll = -1;
    std::vector<int> fds;
    qint64 bytes = 0;

    std::pair<qint64, qint64> readRound()
    {
        std::vector<qint64> got(fds.size(), 0);
        size_t whole = 0;
        qint64 first = 0;
        qint64 last = 0;
        epoll_event events[64];
        char buffer[65536];
        while (whole < fds.size()) {
            const int n = epoll_wait(epoll, events, 64, 10000);
            if (n <= 0)
                return {-1, -1};
            for (int i = 0; i < n; ++i) {
                const size_t index = events[i].data.u64;
                for (;;) {
                    const ssize_t r = ::read(fds[index], buffer, sizeof buffer);
                    if (r <= 0)
                        break;
                    got[index] += r;
                }
                if (got[index] == bytes) {
                    got[index] = bytes + 1; // counted once
                    const qint64 at = nowNs(CLOCK_MONOTONIC);
                    if (whole == 0)
                        first = at;
                    last = at;
                    ++whole;
                }
            }
        }
        return {first, last};
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> counts{1, 2, 4, 8, 12, 16, 32, 50, 256};
    int rounds = 400;
    int bytes = 300;
    int readerThreads = 1;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--clients") {
            counts.clear();
            for (const QString& part : args[i + 1].split(','))
                counts.push_back(part.toInt());
        } else if (args[i] == "--rounds") {
            rounds = args[i + 1].toInt();
        } else if (args[i] == "--reader-threads") {
            readerThreads = std::max(1, args[i + 1].toInt());
        } else if (args[i] == "--bytes") {
            bytes = args[i + 1].toInt();
        }
    }

    const benchcores::Split cores = benchcores::split(benchcores::allowed(), true);
    benchcores::keepTo(cores.server);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("bench_sendbatch: %d rounds, %d-byte message, writer on %zu cores, %d reader threads on %zu, load "
                "%.2f\n",
                rounds, bytes, cores.server.size(), readerThreads, cores.clients.size(), load[0]);

    const QByteArray message(bytes, 'm');
    for (const int count : counts) {
        QTcpServer listener;
        if (!listener.listen(QHostAddress::LocalHost, 0))
            return 1;
        std::vector<std::unique_ptr<QTcpSocket>> ends;
        std::vector<QTcpSocket*> writers;
        std::vector<Reader> readers(size_t(std::min(readerThreads, count)));
        for (Reader& reader : readers) {
            reader.bytes = bytes;
            reader.epoll = epoll_create1(0);
        }
        for (int i = 0; i < count; ++i) {
            ends.push_back(std::make_unique<QTcpSocket>());
            ends.back()->connectToHost(QHostAddress::LocalHost, listener.serverPort());
            if (!listener.waitForNewConnection(10000) || !ends.back()->waitForConnected(10000))
                return 1;
            QTcpSocket* writer = listener.nextPendingConnection();
            writer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            writers.push_back(writer);
            const int fd = int(ends.back()->socketDescriptor());
            Reader& reader = readers[size_t(i) % readers.size()];
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = reader.fds.size();
            epoll_ctl(reader.epoll, EPOLL_CTL_ADD, fd, &event);
            reader.fds.push_back(fd);
        }
        // serial: one after the other; spread: collected, then written by several threads; streamed: the batch
        // told the count, its helpers writing while the rest are added.
        for (const char* way : {"serial", "spread", "streamed"}) {
            const bool serial = std::strcmp(way, "serial") == 0;
            const bool streamed = std::strcmp(way, "streamed") == 0;
            SendBatch::setSpreadFrom(serial ? count + 1 : 1);
            std::vector<double> first;
            std::vector<double> last;
            std::vector<double> cpu;
            for (int round = 0; round < rounds + 20; ++round) {
                std::atomic<int> ready{0};
                std::vector<std::pair<qint64, qint64>> seen(readers.size());
                std::vector<std::thread> reading;
                for (size_t r = 0; r < readers.size(); ++r)
                    reading.emplace_back([&, r] {
                        benchcores::keepTo(cores.clients);
                        ++ready;
                        seen[r] = readers[r].readRound();
                    });
                while (ready < int(readers.size()))
                    std::this_thread::yield();
                // Let the readers reach their wait.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const qint64 cpu0 = nowNs(CLOCK_THREAD_CPUTIME_ID);
                const qint64 start = nowNs(CLOCK_MONOTONIC);
                {
                    SendBatch batch(streamed ? count : 0);
                    for (QTcpSocket* writer : writers)
                        batch.add(writer, message);
                }
                const qint64 cpu1 = nowNs(CLOCK_THREAD_CPUTIME_ID);
                qint64 firstAt = 0;
                qint64 lastAt = 0;
                for (size_t r = 0; r < readers.size(); ++r) {
                    reading[r].join();
                    if (seen[r].first < 0)
                        return 1;
                    firstAt = r == 0 ? seen[r].first : std::min(firstAt, seen[r].first);
                    lastAt = std::max(lastAt, seen[r].second);
                }
                if (round < 20)
                    continue; // warm-up: the helper threads start, the sockets' buffers settle
                first.push_back(double(firstAt - start) / 1e3);
                last.push_back(double(lastAt - start) / 1e3);
                cpu.push_back(double(cpu1 - cpu0) / 1e3);
            }
            std::printf("%3d clients %-8s first p50 %7.1f p99 %7.1f us; last p50 %7.1f p99 %7.1f us; writer CPU "
                        "p50 %6.1f us\n",
                        count, way, benchstats::percentile(first, 50), benchstats::percentile(first, 99),
                        benchstats::percentile(last, 50), benchstats::percentile(last, 99),
                        benchstats::percentile(cpu, 50));
        }
        for (Reader& reader : readers)
            close(reader.epoll);
    }
    return 0;
}
