#include "pluginhost/SendBatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <sys/socket.h>
#include <thread>

namespace {
thread_local SendBatch* t_active = nullptr;
std::atomic<qsizetype> g_spreadFrom{SendBatch::kSpreadFrom};

// Cores this process may run on (it may be kept to fewer than the machine has).
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}
} // namespace

// The entries of a batch as its writers take them: the batch's thread publishes each one whole, then moves
// `published` on; a writer claims the next published entry by moving `next` on. `closed` once nothing more
// will be published.
struct SendStream
{
    SendBatch::Entry* entries = nullptr;
    std::atomic<size_t> published{0};
    std::atomic<size_t> next{0};
    std::atomic<bool> closed{false};

    void publish(size_t count) { published.store(count, std::memory_order_release); }

    // Writes entries until every published one is claimed and the stream is closed, or (a helper, with
    // `patience`) until nothing new came for that long: the batch's own thread writes what is left.
    void work(std::chrono::microseconds patience = std::chrono::microseconds::max())
    {
        auto idleSince = std::chrono::steady_clock::time_point::min();
        for (;;) {
            size_t i = next.load(std::memory_order_relaxed);
            if (i < published.load(std::memory_order_acquire)) {
                if (next.compare_exchange_weak(i, i + 1, std::memory_order_acq_rel))
                    SendBatch::sendEntry(entries[i]);
                idleSince = std::chrono::steady_clock::time_point::min();
                continue;
            }
            if (closed.load(std::memory_order_acquire) &&
                next.load(std::memory_order_relaxed) >= published.load(std::memory_order_acquire))
                return;
            const auto now = std::chrono::steady_clock::now();
            if (idleSince == std::chrono::steady_clock::time_point::min())
                idleSince = now;
            else if (now - idleSince > patience)
                return;
            std::this_thread::yield();
        }
    }
};

// A few threads that help write one batch: they wait on a condition variable between batches, are made
// when the first large batch comes, and are joined when the program ends.
class SendPool
{
public:
    static SendPool& instance()
    {
        static SendPool pool;
        return pool;
    }

    ~SendPool()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // The helpers start taking the stream's entries as they are published.
    void begin(SendStream& stream)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_threads.empty())
                start();
            m_stream = &stream;
            ++m_generation;
        }
        m_wake.notify_all();
    }

    // The stream is closed: this thread writes what is left with the helpers, and returns once all are done.
    void end(SendStream& stream)
    {
        stream.closed.store(true, std::memory_order_release);
        stream.work();
        std::unique_lock lock(m_mutex);
        // Closed under the lock: a helper that wakes from now on finds no batch and never touches this one.
        m_stream = nullptr;
        m_done.wait(lock, [this] { return m_working == 0; });
    }

private:
    // A helper waits this long for the next entry before it leaves the rest to the batch's thread (which
    // may be busy with something slow between two clients, e.g. a log line for each).
    static constexpr std::chrono::microseconds kPatience{2000};

    SendPool() = default;

    void start()
    {
        const int helpers = std::min(3, usableCores() - 1);
        for (int i = 0; i < helpers; ++i)
            m_threads.emplace_back([this] { serve(); });
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        quint64 seen = m_generation;
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || (m_stream && m_generation != seen); });
            if (m_stopping)
                return;
            seen = m_generation;
            SendStream& stream = *m_stream;
            ++m_working;
            lock.unlock();
            stream.work(kPatience);
            lock.lock();
            if (--m_working == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    SendStream* m_stream = nullptr;
    quint64 m_generation = 0;
    int m_working = 0;
    bool m_stopping = false;
};

SendBatch::SendBatch(qsizetype clients)
{
    if (t_active)
        return;
    t_active = this;
    m_owner = true;
    if (clients >= spreadFrom()) {
        // Room for every client is made now: the helpers read the entries while more are added.
        m_entries.reserve(size_t(clients));
        m_stream = std::make_unique<SendStream>();
        m_stream->entries = m_entries.data();
        SendPool::instance().begin(*m_stream);
    }
}

SendBatch::~SendBatch()
{
    if (!m_owner)
        return;
    t_active = nullptr;
    finish();
}

qsizetype SendBatch::spreadFrom()
{
    return g_spreadFrom.load(std::memory_order_relaxed);
}

void SendBatch::setSpreadFrom(qsizetype clients)
{
    g_spreadFrom.store(clients, std::memory_order_relaxed);
}

SendBatch* SendBatch::active()
{
    return t_active;
}

void SendBatch::add(QTcpSocket* socket, const QByteArray& bytes)
{
    const auto found = m_index.constFind(socket);
    if (m_stream) {
        // An entry handed over may be being written; what follows it for the same socket, and whatever finds
        // no room left, goes after the helpers are done.
        if (found != m_index.cend() || m_entries.size() == m_entries.capacity()) {
            m_index.insert(socket, kLater);
            m_later.push_back(Later{socket, bytes});
            return;
        }
        m_index.insert(socket, m_entries.size());
        m_entries.push_back(Entry{socket, bytes, socket->socketDescriptor()});
        m_stream->publish(m_entries.size());
        return;
    }
    if (found != m_index.cend()) {
        m_entries[*found].bytes.append(bytes);
        return;
    }
    m_index.insert(socket, m_entries.size());
    m_entries.push_back(Entry{socket, bytes});
}

qsizetype SendBatch::sendNow(qintptr descriptor, const QByteArray& bytes)
{
    if (descriptor < 0 || bytes.isEmpty())
        return 0;
    for (;;) {
        const ssize_t n = ::send(int(descriptor), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return 0;
    }
}

void SendBatch::writeRest(QTcpSocket& socket, const QByteArray& bytes, qsizetype sent)
{
    if (sent >= bytes.size())
        return;
    socket.write(sent > 0 ? bytes.sliced(sent) : bytes);
    socket.flush();
}

void SendBatch::sendEntry(Entry& entry)
{
    entry.sent = sendNow(entry.descriptor, entry.bytes);
}

void SendBatch::finish()
{
    // The loops below run on this thread and may reach the sockets' own signals; the entries stay put.
    if (m_stream) {
        SendPool::instance().end(*m_stream);
    } else if (qsizetype(m_entries.size()) < spreadFrom()) {
        // Each client in turn, as a write outside a batch goes.
        for (Entry& entry : m_entries) {
            if (!entry.socket)
                continue;
            entry.descriptor = entry.socket->socketDescriptor();
            sendEntry(entry);
            writeRest(*entry.socket, entry.bytes, entry.sent);
        }
        return;
    } else {
        for (Entry& entry : m_entries)
            entry.descriptor = entry.socket ? entry.socket->socketDescriptor() : -1;
        SendStream stream;
        stream.entries = m_entries.data();
        SendPool::instance().begin(stream);
        stream.publish(m_entries.size());
        SendPool::instance().end(stream);
    }
    for (Entry& entry : m_entries)
        if (entry.socket)
            writeRest(*entry.socket, entry.bytes, entry.sent);
    // Then what came for a socket after its entry was handed over, in order: behind anything still queued in
    // the socket, else straight to the system as a write outside a batch goes.
    for (Later& later : m_later) {
        if (!later.socket)
            continue;
        const qsizetype sent =
            later.socket->bytesToWrite() == 0 ? sendNow(later.socket->socketDescriptor(), later.bytes) : 0;
        writeRest(*later.socket, later.bytes, sent);
    }
}
