#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

// The program's boxes come up one at a time, never one inside another's loop: error reports and the boxes that
// automation clients ask for wait here for their turn and come up after the code that asked has returned, so
// that nothing on the call road ever waits for a box. A box identical to one still waiting is merged into it
// with a count; at most kMaxWaiting wait, and what does not fit is logged with a count instead.
class BoxQueue
{
public:
    static constexpr std::size_t kMaxWaiting = 16;
    // Shows the box; `count` is the number of identical requests it stands for (1 or more).
    using Box = std::function<void(int count)>;
    using Later = std::function<void(std::function<void()>)>;
    using Log = std::function<void(const QString&)>;

    // The program's one queue. Its log lines go to the main window's log, else to the log file.
    static BoxQueue& program();

    BoxQueue();
    BoxQueue(const BoxQueue&) = delete;
    BoxQueue& operator=(const BoxQueue&) = delete;

    // `key` tells identical boxes apart (their text); `what` names the box in the log line when it is dropped.
    void queue(const QString& key, const QString& what, Box box);
    // The text with the number of identical requests a merged box stands for.
    static QString withCount(const QString& text, int count);

    // By default a box comes up from the event loop; tests put another step in between.
    void setLater(Later later);
    void setLog(Log log);
    // The program is ending: the waiting boxes are dropped, and no box comes up any more; what is queued after
    // this is logged instead.
    void close();
    // `then` runs once the box open now and every box waiting now have come up and been closed (at once when there
    // are none): an end that follows a report does not take away the box that says why. Boxes queued later come
    // after and do not hold `then`; a closed queue drops it.
    void afterShown(std::function<void()> then);
    bool isBoxOpen() const { return m_boxOpen; }
    std::size_t waiting() const { return m_boxes.size(); }

private:
    struct Waiting
    {
        QString key;
        Box box;
        int count = 1;
        // In the order the boxes were queued, from 1.
        quint64 serial = 0;
    };
    struct AfterShown
    {
        quint64 last; // the serial of the last box it waits for
        std::function<void()> then;
    };
    void scheduleNext();
    void showNext();
    void log(const QString& line);

    QObject m_context;
    Later m_later;
    Log m_log;
    std::deque<Waiting> m_boxes;
    std::vector<AfterShown> m_afterShown;
    quint64 m_lastSerial = 0;
    quint64 m_openSerial = 0;
    bool m_boxOpen = false;
    bool m_scheduled = false;
    bool m_closed = false;
    // Boxes dropped since the queue was last empty; the first one is logged at once, the rest once it empties.
    int m_dropped = 0;
};
