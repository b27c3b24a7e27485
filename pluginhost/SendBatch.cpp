#include "pluginhost/SendBatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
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

    // Writes every entry, on this thread and on the helpers that wake in time; returns once all are done.
    void run(std::vector<SendBatch::Entry>& entries)
    {
        Job job{entries, {0}};
        {
            const std::lock_guard lock(m_mutex);
            if (m_threads.empty())
                start();
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        work(job);
        std::unique_lock lock(m_mutex);
        // Closed under the lock: a helper that wakes from now on finds no batch and never touches this one.
        m_job = nullptr;
        m_done.wait(lock, [this] { return m_working == 0; });
    }

private:
    struct Job
    {
        std::vector<SendBatch::Entry>& entries;
        std::atomic<size_t> next;
    };

    SendPool() = default;

    void start()
    {
        const int helpers = std::min(3, usableCores() - 1);
        for (int i = 0; i < helpers; ++i)
            m_threads.emplace_back([this] { serve(); });
    }

    static void work(Job& job)
    {
        for (size_t i = job.next.fetch_add(1, std::memory_order_relaxed); i < job.entries.size();
             i = job.next.fetch_add(1, std::memory_order_relaxed))
            SendBatch::sendEntry(job.entries[i]);
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        quint64 seen = m_generation;
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || (m_job && m_generation != seen); });
            if (m_stopping)
                return;
            seen = m_generation;
            Job& job = *m_job;
            ++m_working;
            lock.unlock();
            work(job);
            lock.lock();
            if (--m_working == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    Job* m_job = nullptr;
    quint64 m_generation = 0;
    int m_working = 0;
    bool m_stopping = false;
};

SendBatch::SendBatch()
{
    if (!t_active) {
        t_active = this;
        m_owner = true;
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
    // Both loops below run on this thread and may reach the sockets' own signals; the entries stay put.
    if (qsizetype(m_entries.size()) < spreadFrom()) {
        // Each client in turn, as a write outside a batch goes.
        for (Entry& entry : m_entries) {
            if (!entry.socket)
                continue;
            entry.descriptor = entry.socket->socketDescriptor();
            sendEntry(entry);
            writeRest(*entry.socket, entry.bytes, entry.sent);
        }
        return;
    }
    for (Entry& entry : m_entries)
        entry.descriptor = entry.socket ? entry.socket->socketDescriptor() : -1;
    SendPool::instance().run(m_entries);
    for (Entry& entry : m_entries)
        if (entry.socket)
            writeRest(*entry.socket, entry.bytes, entry.sent);
}
