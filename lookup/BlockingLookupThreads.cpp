#include "lookup/BlockingLookupThreads.h"

#include "plugin-interfaces/Plugin.h"

#include <QObject>
#include <QRunnable>
#include <QThreadPool>
#include <mutex>
#include <utility>

namespace lookup {

namespace {

QThreadPool& threads()
{
    // Never destroyed: the end of a pool waits for its threads, and a plug-in that never returns would hold the
    // program's end.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("reverse lookup"));
        p->setMaxThreadCount(BlockingLookupThreads::kThreads);
        return p;
    }();
    return *pool;
}

// Lives on the thread that asks first (the window's), which gets every answer from its event loop.
QObject& receiver()
{
    static QObject* object = new QObject;
    return *object;
}

} // namespace

class BlockingLookupThreads::Question
{
public:
    std::mutex lock;
    // The runnable while it waits for a thread; null once a thread has taken it (or it was taken back).
    QRunnable* waiting = nullptr;
    bool withdrawn = false;
};

std::shared_ptr<BlockingLookupThreads::Question> BlockingLookupThreads::ask(std::shared_ptr<QObject> owner,
                                                                            Plugin* plugin,
                                                                            const LaterReverseLookup::Values& asked,
                                                                            LaterReverseLookup::Done done)
{
    auto question = std::make_shared<Question>();
    QObject* answers = &receiver();
    // done (and what it holds of the asking thread's objects) is only ever run or destroyed on that thread.
    QRunnable* runnable = QRunnable::create(
        [question, owner = std::move(owner), plugin, values = asked, done = std::move(done), answers]() mutable {
            bool withdrawn = false;
            {
                const std::lock_guard guard(question->lock);
                question->waiting = nullptr;
                withdrawn = question->withdrawn;
            }
            if (withdrawn) {
                QMetaObject::invokeMethod(
                    answers, [done = std::move(done)] {}, Qt::QueuedConnection);
                return;
            }
            bool found = false;
            std::exception_ptr error;
            try {
                found = plugin->ReverseLookup(values.number, values.name, values.image, values.extra);
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                answers, [done = std::move(done), values, found, error] { done(values, found, error); },
                Qt::QueuedConnection);
        });
    {
        const std::lock_guard guard(question->lock);
        question->waiting = runnable;
    }
    threads().start(runnable);
    return question;
}

void BlockingLookupThreads::withdraw(const std::shared_ptr<Question>& question)
{
    if (!question)
        return;
    QRunnable* taken = nullptr;
    {
        // While it is held here, a runnable that a thread has just taken cannot begin, so it is still there to be
        // compared with the waiting ones.
        const std::lock_guard guard(question->lock);
        question->withdrawn = true;
        if (question->waiting && threads().tryTake(question->waiting))
            taken = std::exchange(question->waiting, nullptr);
    }
    delete taken;
}

} // namespace lookup
