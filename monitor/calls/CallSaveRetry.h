#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

class CCall;

// Calls whose row could not be written (the calls database locked by another program, read-only, gone, its
// disk full) wait here and are written again from a timer, so the call road never waits for the database and no
// call is lost while the program runs. The first failure of an outage is reported in a box, and so are the first full
// disk and the first lock of another program in it, in words; further failures are only logged, until a save
// succeeds again and nothing waits any more.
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
        Held,     // the first lock of another program in an outage: the box that says so in words
    };
    // What kept a call from being stored.
    enum class Cause
    {
        Other,
        DiskFull, // no room on the disk
        Held,     // another program holds the calls database locked
    };
    // Starts an outage, or goes on with it; `cause` tells what this failure was.
    Report failed(Cause cause);
    Report failed(bool diskFull) { return failed(diskFull ? Cause::DiskFull : Cause::Other); }
    bool inOutage() const { return m_outage; }
    // What the outage's last failure was (Other while there is none).
    Cause cause() const { return m_outage ? m_cause : Cause::Other; }
    // The outage's last failure was a full disk, and calls wait for room.
    bool diskFull() const { return cause() == Cause::DiskFull; }
    // The outage's last failure was another program's lock, and calls wait for it to let go.
    bool held() const { return cause() == Cause::Held; }

    // Tries every waiting call once now (the timer does this on its own).
    void retryNow();
    void setInterval(int milliseconds);
    // Forgets everything (a test's clean start; the program's end).
    void reset();

    // The program's end: every waiting call is tried once more; how many still have no row, and are lost with the
    // program, is said on the error output and in the log (and how many rows lack their last changes). The count.
    // An end cut at its bound (QuitSignals) says the same count: it is kept worded for it whenever it changes.
    int tryLastAndSayLost();
    // The waiting calls that have no row in the call history: those an end now would lose.
    int notStoredCount() const;

    // The words for what waits: the box of a full disk (`folder` is the calls database's) or of another program's
    // lock (`file` is the calls database's), the status line's note while it lasts, the question before File, Exit,
    // and the line at the end.
    static QString diskFullText(const QString& folder);
    static QString heldText(const QString& file);
    static QString statusNote(int waiting, Cause cause = Cause::DiskFull);
    // `notStored` calls have no row yet; `unchanged` have one but lack their last changes.
    static QString exitQuestion(int notStored, int unchanged, Cause cause);
    static QString exitQuestion(int notStored, bool diskFull)
    {
        return exitQuestion(notStored, 0, diskFull ? Cause::DiskFull : Cause::Other);
    }
    static QString lostAtEndText(int lost, Cause cause);
    static QString lostAtEndText(int lost, bool diskFull)
    {
        return lostAtEndText(lost, diskFull ? Cause::DiskFull : Cause::Other);
    }
    // Calls whose row is stored but whose later changes (the end, the parties) are lost with the program.
    static QString changesLostAtEndText(int calls, Cause cause);

signals:
    // The number of waiting calls or the outage changed.
    void changed();

private:
    CallSaveRetry();
    void endOutage();
    // Keeps what an end cut at its bound is to say (the count of calls lost) worded for it.
    void keepWordsIfCut();

    struct Waiting
    {
        std::shared_ptr<CCall> owned;
        QPointer<CCall> call;
    };
    std::vector<Waiting> m_waiting;
    QTimer m_timer;
    bool m_outage = false;
    Cause m_cause = Cause::Other;
    bool m_diskFullSaid = false;
    bool m_heldSaid = false;
    bool m_retrying = false;
};
