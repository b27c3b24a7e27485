#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace db {

// Syncs one file to disk on a thread of its own whenever asked, so whoever wrote to it goes on with its work
// meanwhile and waits only where what it wrote must be on disk.
class LogSyncer
{
public:
    // Opens the file; the thread starts with the first request.
    explicit LogSyncer(const QString& path);
    // Waits for the requests made so far, then ends the thread.
    ~LogSyncer();
    LogSyncer(const LogSyncer&) = delete;
    LogSyncer& operator=(const LogSyncer&) = delete;

    // False when the file could not be opened; nothing can be synced then.
    bool isOpen() const { return m_fd >= 0; }
    // Everything written to the file before this call goes to disk as soon as the thread gets to it.
    void request();
    // Waits until every request made so far is on disk. The error number of a sync that failed since the
    // last wait (that data may not be on disk), 0 when all went well.
    int wait();

    // How the file is synced: fdatasync, unless a test has to see or fail the syncs. Returns -1 with errno
    // set on failure, as fdatasync does.
    using SyncFunction = int (*)(int fd);
    static void setSyncFunction(SyncFunction sync);
    // How long after a request a waiter watches for the sync's end instead of sleeping (a test takes either
    // way with it); negative puts the default back.
    static void setWatchFrom(std::int64_t microseconds);

private:
    // How long ago a sync was asked for before a waiter watches for its end rather than sleeping, and how
    // long it watches at most.
    static constexpr std::int64_t kWatchFromMicroseconds = 300;
    static constexpr std::int64_t kWatchMicroseconds = 2000;
    void run();
    // Syncs on the calling thread, with the lock held: every request up to `covered` is done after it.
    void syncNow(std::uint64_t covered);

    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_asked;
    std::condition_variable m_synced;
    std::uint64_t m_requested = 0;
    // Written under the lock; a waiter watching for it to change reads it without.
    std::atomic<std::uint64_t> m_done{0};
    // When the last request was made (steady clock, microseconds).
    std::int64_t m_requestedAt = 0;
    int m_error = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace db
