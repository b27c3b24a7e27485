#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class LookupHost;
class QThread;
class QTimer;

// The buffered number table: every telephone number of the address book's contacts with the contact's
// entry id and where its card is (file and place), in table ContactBuffer of the system database, rebuilt once a day by
// the main window's timer and whenever monitoring starts. A rebuild reads the address book on a thread of its own and
// writes on a connection of its own in one transaction, so calls go on meanwhile and lookups see the previous numbers
// until it is committed. A failed rebuild keeps the previous numbers, is reported once and is tried again at the next
// tick.
class OutlookBuffer : public QObject
{
    Q_OBJECT

public:
    OutlookBuffer(LookupHost& host, QTimer& timer, QObject* parent = nullptr);
    ~OutlookBuffer() override;

    // Now, for the once-a-day rule.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // The timer's tick.
    void tmrBufferOutlookContacts_Timer();
    // A new copy soon, whatever the once-a-day rule says: the timer ticks as after a restart. Asked during a
    // rebuild, it comes after that one, which may have read the address book before the change.
    void refillSoon();

    bool running() const { return m_run != nullptr; }
    // The start of the last successful rebuild; null before the first.
    QDateTime lastBuffer() const { return m_lastBuffer; }
    // Whole hours from one time to the other on the wall clock (10:59 to 10:00 the next day is 23).
    static qint64 hourBoundaries(const QDateTime& from, const QDateTime& to);

    // For tests: called on the rebuild's thread after each contact, with the flag that tells it to stop.
    void setAfterContact(std::function<void(const std::atomic<bool>& stopping)> hook)
    {
        m_afterContact = std::move(hook);
    }

signals:
    // A rebuild ended: the rows stored, and whether it was committed.
    void finished(int count, bool ok);

private:
    struct Run;
    // What a rebuild needs from the settings and the address book, taken on the window's thread; null when
    // there is none to run (reported).
    std::shared_ptr<Run> prepare();
    // The rebuild itself; touches nothing but the run, so it may run on any thread.
    static void work(Run& run);
    void finish(const std::shared_ptr<Run>& run);
    void failed(const QString& error);

    LookupHost& m_host;
    QPointer<QTimer> m_timer;
    std::function<QDateTime()> m_now;
    QDateTime m_lastBuffer;
    bool m_failureReported = false;
    bool m_refillAfterRun = false;
    std::function<void(const std::atomic<bool>&)> m_afterContact;
    std::shared_ptr<Run> m_run;
    std::unique_ptr<QThread> m_thread;
};
