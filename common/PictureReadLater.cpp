#include "common/PictureReadLater.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace picturereader {

struct PictureThreadAccess
{
    static std::atomic_bool& stopFlag(PendingRead& read) { return read.m_stop; }
    static quint64& id(PendingRead& read) { return read.m_id; }
};

namespace {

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

class PictureThread
{
public:
    // Lives on the thread that asks first (the window's), which gets every answer from its event loop.
    QObject* answers = new QObject;
    QHash<quint64, Waiting> waiting;

    PictureThread() : m_thread([this] { run(); }) {}

    ~PictureThread()
    {
        {
            const std::lock_guard guard(m_lock);
            m_ending = true;
            // The read under way ends at its next step: the program's end waits for no picture.
            if (m_current)
                PictureThreadAccess::stopFlag(*m_current) = true;
            m_jobs.clear();
        }
        m_wake.notify_all();
        m_thread.join();
        // Answers still on their way are dropped with their receiver.
        delete answers;
    }

    void add(Job job)
    {
        {
            const std::lock_guard guard(m_lock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock guard(m_lock);
                m_wake.wait(guard, [this] { return m_ending || !m_jobs.empty(); });
                if (m_ending)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                if (job.pending->stopped())
                    continue;
                m_current = job.pending;
            }
            const std::atomic_bool* stop = &PictureThreadAccess::stopFlag(*job.pending);
            PictureRead read = job.fromFile ? ReadPictureFile(job.fileName, job.shownAt, stop)
                                            : ReadPictureBytes(job.bytes, job.shownAt, stop);
            {
                const std::lock_guard guard(m_lock);
                m_current.reset();
            }
            const quint64 id = PictureThreadAccess::id(*job.pending);
            QMetaObject::invokeMethod(
                answers, [this, id, read = std::move(read)] { answer(id, read); }, Qt::QueuedConnection);
        }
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

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::shared_ptr<PendingRead> m_current;
    bool m_ending = false;
    std::thread m_thread;
};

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
        // its file.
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
        // A window that goes takes its reads with it; the picture thread goes on with the next one.
        waiting.contextGone =
            QObject::connect(context, &QObject::destroyed, thread.answers, [pending] { pending->stop(); });
    }
    thread.waiting.insert(id, std::move(waiting));
    thread.add(std::move(job));
    return pending;
}

} // namespace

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
