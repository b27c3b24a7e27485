#include "platform/db/LogSyncer.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace db {

namespace {

std::atomic<LogSyncer::SyncFunction> gSync{&::fdatasync};

// 0 when the file's data is on disk, else the error number.
int syncFile(int fd)
{
    int result = 0;
    do {
        result = gSync.load()(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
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
    }
    m_asked.notify_one();
}

void LogSyncer::syncNow(std::uint64_t covered)
{
    if (const int error = syncFile(m_fd); error != 0)
        m_error = error;
    m_done = covered;
}

int LogSyncer::wait()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t wanted = m_requested;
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
        m_done = covered;
        // Woken after the lock is let go: a waiter woken under it would only block on it again.
        lock.unlock();
        m_synced.notify_all();
        lock.lock();
    }
}

} // namespace db
