#include "platform/db/LogSyncer.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace db {

namespace {

std::atomic<LogSyncer::SyncFunction> gSync{&::fdatasync};
std::atomic<std::int64_t> gWatchFrom{-1};

// 0 when the file's data is on disk, else the error number.
int syncFile(int fd)
{
    int result = 0;
    do {
        result = gSync.load()(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

std::int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

LogSyncer::LogSyncer(const QString& path)
{
    // Read-only is enough: a sync writes out what any descriptor of the file left in the page cache.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

LogSyncer::~LogSyncer()
{
    if (m_thread.joinable()) {
        {
            std::unique_lock lock(m_mutex);
            m_synced.wait(lock, [this] { return m_done == m_requested; });
            m_stop = true;
        }
        m_asked.notify_one();
        m_thread.join();
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void LogSyncer::setSyncFunction(SyncFunction sync)
{
    gSync.store(sync ? sync : &::fdatasync);
}

void LogSyncer::setWatchFrom(std::int64_t microseconds)
{
    gWatchFrom.store(microseconds);
}

void LogSyncer::request()
{
    if (m_fd < 0)
        return;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the sync is made here, as the commit's own would have been.
                const std::uint64_t covered = ++m_requested;
                syncNow(covered);
                return;
            }
        }
        ++m_requested;
        m_requestedAt = steadyMicroseconds();
    }
    m_asked.notify_one();
}

void LogSyncer::syncNow(std::uint64_t covered)
{
    if (const int error = syncFile(m_fd); error != 0)
        m_error = error;
    m_done.store(covered, std::memory_order_release);
}

int LogSyncer::wait()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t wanted = m_requested;
    // A sync asked for a while ago is near its end: watched for, as waking from a sleep took about as long as
    // what is left of it. One just asked for is slept through: watched for all along, it came out slower.
    const std::int64_t watchFrom = gWatchFrom.load() >= 0 ? gWatchFrom.load() : kWatchFromMicroseconds;
    if (m_done < wanted && steadyMicroseconds() - m_requestedAt >= watchFrom) {
        lock.unlock();
        const std::int64_t until = steadyMicroseconds() + kWatchMicroseconds;
        while (m_done.load(std::memory_order_acquire) < wanted && steadyMicroseconds() < until)
            std::this_thread::yield();
        lock.lock();
    }
    m_synced.wait(lock, [&] { return m_done >= wanted; });
    return std::exchange(m_error, 0);
}

void LogSyncer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_asked.wait(lock, [this] { return m_stop || m_done < m_requested; });
        if (m_done == m_requested)
            return;
        // Every request made up to here is covered by a sync that starts after it.
        const std::uint64_t covered = m_requested;
        lock.unlock();
        const int error = syncFile(m_fd);
        lock.lock();
        if (error != 0)
            m_error = error;
        m_done.store(covered, std::memory_order_release);
        // Woken after the lock is let go: a waiter woken under it would only block on it again.
        lock.unlock();
        m_synced.notify_all();
        lock.lock();
    }
}

} // namespace db
