#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

class CCall;

// Calls whose row could not be written (the calls database locked by another program, read-only, gone, its
// disk full) wait here and are written again from a timer, so the call road never waits for the database and no
// call is lost while the program runs. The first failure of an outage is reported in a box, and so is the first
// full disk in it; further failures are only logged, until a save succeeds again and nothing waits any more.
class CallSaveRetry : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 1000;

    static CallSaveRetry& instance();

    // Keeps the call (its owner's share of it, when it has one) until a save of it succeeds.
    void add(CCall& call);
    // The call was saved: it waits no longer, and the outage ends once nothing waits.
    void saved(CCall& call);
    bool isWaiting(const CCall& call) const;
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

    // What a failed save is to say of itself.
    enum class Report
    {
        None,     // logged only: the outage is said already
        Error,    // the failure that starts an outage: its box
        DiskFull, // the first full disk of an outage: the box that says so in words
    };
    // Starts an outage, or goes on with it; `diskFull` tells what this failure was.
    Report failed(bool diskFull);
    bool inOutage() const { return m_outage; }
    // The outage's last failure was a full disk, and calls wait for room.
    bool diskFull() const { return m_outage && m_diskFull; }

    // Tries every waiting call once now (the timer does this on its own).
    void retryNow();
    void setInterval(int milliseconds);
    // Forgets everything (a test's clean start; the program's end).
    void reset();

    // The program's end: every waiting call is tried once more; how many still wait, and are lost with the
    // program, is said on the error output and in the log. The count.
    int tryLastAndSayLost();

    // The words for what waits: the box of a full disk (`folder` is the calls database's), the status line's note
    // while the disk stays full, the question before File, Exit, and the line at the end.
    static QString diskFullText(const QString& folder);
    static QString statusNote(int waiting);
    static QString exitQuestion(int waiting, bool diskFull);
    static QString lostAtEndText(int lost, bool diskFull);

signals:
    // The number of waiting calls or the outage changed.
    void changed();

private:
    CallSaveRetry();
    void endOutage();

    struct Waiting
    {
        std::shared_ptr<CCall> owned;
        QPointer<CCall> call;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_timer;
    bool m_outage = false;
    bool m_diskFull = false;
    bool m_diskFullSaid = false;
    bool m_retrying = false;
};
