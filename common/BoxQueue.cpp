#include "common/BoxQueue.h"

#include "common/LogFile.h"
#include "common/MainFormHook.h"

#include <QPointer>
#include <QTimer>

BoxQueue& BoxQueue::program()
{
    static BoxQueue queue;
    return queue;
}

BoxQueue::BoxQueue()
    : m_later([this](std::function<void()> step) { QTimer::singleShot(0, &m_context, std::move(step)); }),
      m_log([](const QString& line) {
          if (!mainform::DoLogStr(line))
              basFuncs::LogToFile(line);
      })
{
}

void BoxQueue::setLater(Later later)
{
    m_later = std::move(later);
}

void BoxQueue::setLog(Log log)
{
    m_log = std::move(log);
}

QString BoxQueue::withCount(const QString& text, int count)
{
    if (count <= 1)
        return text;
    return text + QStringLiteral("\r\n(%1 times)").arg(count);
}

void BoxQueue::queue(const QString& key, const QString& what, Box box)
{
    if (m_closed) {
        // The report is not lost without a word: at the end it may be the only sign that a call was not stored.
        log(QStringLiteral("The program is ending; not shown: ") + what);
        return;
    }
    for (Waiting& waiting : m_boxes) {
        if (waiting.key == key) {
            ++waiting.count;
            return;
        }
    }
    if (m_boxes.size() >= kMaxWaiting) {
        // A flood would otherwise open box after box and hold the memory of every one.
        if (m_dropped++ == 0)
            log(QStringLiteral("Too many messages are waiting to be shown; dropped: ") + what);
        return;
    }
    m_boxes.push_back({key, std::move(box), 1, ++m_lastSerial});
    scheduleNext();
}

void BoxQueue::close()
{
    m_closed = true;
    m_boxes.clear();
    m_afterShown.clear();
}

void BoxQueue::afterShown(std::function<void()> then)
{
    if (m_closed)
        return;
    const quint64 last = !m_boxes.empty() ? m_boxes.back().serial : m_boxOpen ? m_openSerial : 0;
    if (last == 0) {
        then();
        return;
    }
    m_afterShown.push_back({last, std::move(then)});
}

void BoxQueue::scheduleNext()
{
    if (m_boxOpen || m_scheduled || m_boxes.empty() || m_closed)
        return;
    m_scheduled = true;
    m_later([this] {
        m_scheduled = false;
        showNext();
    });
}

void BoxQueue::showNext()
{
    if (m_boxOpen || m_boxes.empty() || m_closed)
        return;
    Waiting next = std::move(m_boxes.front());
    m_boxes.pop_front();
    m_boxOpen = true;
    m_openSerial = next.serial;
    try {
        next.box(next.count);
    } catch (...) {
        // A box that failed to show is gone; the queue goes on.
    }
    m_boxOpen = false;
    if (m_boxes.empty() && m_dropped > 1)
        log(QStringLiteral("%1 messages waiting to be shown were dropped in all").arg(m_dropped));
    if (m_boxes.empty())
        m_dropped = 0;
    // What waited for this box goes on now; taken out first, as it may queue a box of its own.
    std::vector<std::function<void()>> due;
    for (auto it = m_afterShown.begin(); it != m_afterShown.end();) {
        if (it->last <= next.serial) {
            due.push_back(std::move(it->then));
            it = m_afterShown.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::function<void()>& then : due) {
        try {
            then();
        } catch (...) {
        }
    }
    scheduleNext();
}

void BoxQueue::log(const QString& line)
{
    try {
        if (m_log)
            m_log(line);
    } catch (...) {
    }
}
