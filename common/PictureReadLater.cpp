#include "common/PictureReadLater.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace picturereader {

struct PictureThreadAccess
{
    static std::atomic_bool& stopFlag(PendingRead& read) { return read.m_stop; }
    static InSystemSince& inSystem(PendingRead& read) { return read.m_inSystem; }
    static quint64& id(PendingRead& read) { return read.m_id; }
};

namespace {

// How often the program's end looks again whether a reader it waits for has ended or gone into a call to the system.
constexpr int kEndLookAgainMs = 10;
// How long the program's end waits for a reader that runs the program's code to stop. A read stops within a piece of
// its file or a band of rows, far sooner even on a busy machine; one that has not stopped by then never will.
constexpr int kEndWaitMs = 5000;

// Said when the program's end gives up on a reader that does not stop.
constexpr char kReaderDidNotStop[] =
    "The program ended without waiting any longer for a picture it was still reading: the picture did not stop "
    "being read within 5 seconds. If this happens again, the picture shown last may be damaged: choose another one "
    "in its place.\n";
static_assert(kEndWaitMs == 5000, "the words above say how long the end waits");

// The end of the process while a reader still runs the program's code: the end cannot go on, for Qt's objects and
// the program's static ones go with it while the reader uses them. The process ends here, saying so, with none of
// them torn down.
[[noreturn]] void endUnderRunningReader()
{
    std::fflush(nullptr);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kReaderDidNotStop, sizeof kReaderDidNotStop - 1);
    ::_exit(1);
}

// How often a reader waiting for a picture looks again whether the read under way is held.
constexpr int kLookAgainMs = 250;

struct Job
{
    std::shared_ptr<PendingRead> pending;
    bool fromFile = true;
    QString fileName;
    QByteArray bytes;
    QSize shownAt;
};

// What waits for its answer on the asking thread.
struct Waiting
{
    QPointer<QObject> context;
    bool withContext = false;
    ReadDone done;
    std::shared_ptr<PendingRead> pending;
    QMetaObject::Connection contextGone;
};

class PictureThread;

struct Reader
{
    std::thread thread;
    std::shared_ptr<PendingRead> current; // the read under way, none while it waits
    bool gone = false;                    // its thread has ended
    bool leftBehind = false;              // held by the system at the program's end
};

// What the readers share. A reader left behind at the program's end keeps it.
struct Readers
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::list<std::shared_ptr<Reader>> all;
    bool ending = false;
    // Where answers go, on the asking thread; only while not ending.
    PictureThread* front = nullptr;
    QObject* answers = nullptr;

    // When a reader's read counts as held by the system; 0 for a reader that is not reading.
    static qint64 heldFrom(const Reader& reader)
    {
        if (!reader.current)
            return 0;
        const qint64 since = PictureThreadAccess::inSystem(*reader.current).load();
        return since == 0 ? std::numeric_limits<qint64>::max() : since + kStuckMs;
    }

    // Whether a reader reads and is not held; with `next` the time to look again.
    bool oneReads(qint64 now, qint64& next) const
    {
        next = std::numeric_limits<qint64>::max();
        bool reads = false;
        for (const auto& reader : all) {
            const qint64 held = heldFrom(*reader);
            if (held == 0)
                continue;
            if (held > now) {
                reads = true;
                next = qMin(next, held == std::numeric_limits<qint64>::max() ? now + kLookAgainMs : held);
            }
        }
        return reads;
    }

    // With pictures waiting and no reader free to take the next once the one under way is held, a reader is added,
    // up to the most.
    void addReaderIfNeeded(const std::shared_ptr<Readers>& self)
    {
        if (jobs.empty() || ending)
            return;
        qsizetype live = 0;
        for (const auto& reader : all) {
            if (reader->gone)
                continue;
            if (!reader->current)
                return;
            ++live;
        }
        if (live >= kMostReaders)
            return;
        auto reader = std::make_shared<Reader>();
        reader->thread = std::thread([self, reader] { self->run(self, reader); });
        all.push_back(std::move(reader));
    }

    void run(const std::shared_ptr<Readers>& self, const std::shared_ptr<Reader>& me);
};

class PictureThread
{
public:
    // Lives on the thread that asks first (the window's), which gets every answer from its event loop.
    QObject* answers = new QObject;
    QHash<quint64, Waiting> waiting;

    PictureThread()
    {
        m_readers->front = this;
        m_readers->answers = answers;
    }

    ~PictureThread()
    {
        std::unique_lock guard(m_readers->lock);
        m_readers->ending = true;
        // The reads under way end at their next step: the program's end waits for no picture.
        for (const auto& reader : m_readers->all)
            if (reader->current)
                PictureThreadAccess::stopFlag(*reader->current) = true;
        m_readers->jobs.clear();
        m_readers->wake.notify_all();
        // A reader that is not held by the system runs the program's code (Qt's picture readers among it): it stops at
        // its next step, and the end waits for it, for the objects it uses go with the end. One held in a call to the
        // system is left behind as it is, marked so that it never comes back into the program (LeaveBehind): it waits
        // for the process's end, or ends with it.
        const auto settled = [this] {
            bool all = true;
            for (const auto& reader : m_readers->all) {
                if (reader->gone || reader->leftBehind)
                    continue;
                if (reader->current && LeaveBehind(PictureThreadAccess::inSystem(*reader->current)))
                    reader->leftBehind = true;
                else
                    all = false;
            }
            return all;
        };
        // A reader that goes into a call to the system does not say so: it is looked at again now and then. One that
        // runs the program's code and does not stop (a picture reader in a loop of its own) ends the process.
        const QDeadlineTimer bound(kEndWaitMs);
        while (!settled()) {
            if (bound.hasExpired())
                endUnderRunningReader();
            m_readers->wake.wait_for(guard, std::chrono::milliseconds(kEndLookAgainMs));
        }
        std::vector<std::thread> ended;
        for (const auto& reader : m_readers->all) {
            if (reader->gone)
                ended.push_back(std::move(reader->thread));
            else
                reader->thread.detach();
        }
        m_readers->all.clear();
        m_readers->answers = nullptr;
        m_readers->front = nullptr;
        guard.unlock();
        for (std::thread& thread : ended)
            thread.join();
        // Answers still on their way are dropped with their receiver.
        delete answers;
    }

    void add(Job job)
    {
        const std::lock_guard guard(m_readers->lock);
        m_readers->jobs.push_back(std::move(job));
        m_readers->addReaderIfNeeded(m_readers);
        m_readers->wake.notify_all();
    }

    void answer(quint64 id, const PictureRead& read)
    {
        const auto found = waiting.find(id);
        if (found == waiting.end())
            return;
        const Waiting done = std::move(found.value());
        waiting.erase(found);
        QObject::disconnect(done.contextGone);
        if ((done.context || !done.withContext) && !done.pending->stopped() && done.done)
            done.done(read);
    }

private:
    std::shared_ptr<Readers> m_readers = std::make_shared<Readers>();
};

void Readers::run(const std::shared_ptr<Readers>& self, const std::shared_ptr<Reader>& me)
{
    std::unique_lock guard(lock);
    while (!ending) {
        while (!jobs.empty() && jobs.front().pending->stopped())
            jobs.pop_front();
        if (jobs.empty()) {
            wake.wait(guard);
            continue;
        }
        // One picture is read at a time, unless the read under way is held by the system.
        const qint64 now = QDeadlineTimer::current().deadline();
        qint64 next = 0;
        if (oneReads(now, next)) {
            wake.wait_for(guard, std::chrono::milliseconds(next - now));
            continue;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        me->current = job.pending;
        addReaderIfNeeded(self);
        guard.unlock();
        PendingRead& pending = *job.pending;
        const std::atomic_bool* stop = &PictureThreadAccess::stopFlag(pending);
        PictureRead read =
            job.fromFile ? ReadPictureFile(job.fileName, job.shownAt, stop, &PictureThreadAccess::inSystem(pending))
                         : ReadPictureBytes(job.bytes, job.shownAt, stop);
        guard.lock();
        me->current.reset();
        if (!ending && !pending.stopped()) {
            PictureThread* to = front;
            const quint64 id = PictureThreadAccess::id(pending);
            QMetaObject::invokeMethod(
                answers, [to, id, read = std::move(read)] { to->answer(id, read); }, Qt::QueuedConnection);
        }
        // The readers waiting for it may take the next picture.
        wake.notify_all();
    }
    me->gone = true;
    wake.notify_all();
}

PictureThread* pictureThread = nullptr;
// Never counted again from the start: a read kept from an application that has ended never names a later one.
quint64 lastId = 0;

void endPictureThread()
{
    delete pictureThread;
    pictureThread = nullptr;
}

PictureThread& theThread()
{
    if (!pictureThread) {
        pictureThread = new PictureThread;
        // Ended with the application, before Qt's picture readers go: a read under way ends within a piece of
        // its file, and one held by the system is left behind.
        qAddPostRoutine(endPictureThread);
    }
    Q_ASSERT(QThread::currentThread() == pictureThread->answers->thread());
    return *pictureThread;
}

std::shared_ptr<PendingRead> ask(Job job, QObject* context, ReadDone done)
{
    PictureThread& thread = theThread();
    auto pending = std::make_shared<PendingRead>();
    const quint64 id = ++lastId;
    PictureThreadAccess::id(*pending) = id;
    job.pending = pending;
    Waiting waiting{context, context != nullptr, std::move(done), pending, {}};
    if (context) {
        // A window that goes takes its reads with it; the readers go on with the next one.
        waiting.contextGone =
            QObject::connect(context, &QObject::destroyed, thread.answers, [pending] { pending->stop(); });
    }
    thread.waiting.insert(id, std::move(waiting));
    thread.add(std::move(job));
    return pending;
}

} // namespace

void EndPictureReaders()
{
    qRemovePostRoutine(endPictureThread);
    endPictureThread();
}

void PendingRead::stop()
{
    m_stop = true;
    if (!pictureThread)
        return;
    // The answer's function goes at once, with whatever it holds.
    const auto found = pictureThread->waiting.find(m_id);
    if (found == pictureThread->waiting.end())
        return;
    QObject::disconnect(found->contextGone);
    pictureThread->waiting.erase(found);
}

std::shared_ptr<PendingRead> ReadPictureFileLater(const QString& fileName, QSize shownAt, QObject* context,
                                                  ReadDone done)
{
    Job job;
    job.fromFile = true;
    job.fileName = fileName;
    job.shownAt = shownAt;
    return ask(std::move(job), context, std::move(done));
}

std::shared_ptr<PendingRead> ReadPictureBytesLater(const QByteArray& bytes, QSize shownAt, QObject* context,
                                                   ReadDone done)
{
    Job job;
    job.fromFile = false;
    job.bytes = bytes;
    job.shownAt = shownAt;
    return ask(std::move(job), context, std::move(done));
}

} // namespace picturereader
