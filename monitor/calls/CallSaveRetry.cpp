/*
 * Holds calls whose save failed in a process-wide list and retries them from a timer until each
 * save reports success through saved(). failed() tracks one outage at a time: its last cause, and
 * whether the full disk and the other program's lock were already reported, so each is reported
 * once per outage. The outage ends, and the timer stops, when the list empties while an outage is
 * on. Changes emit changed(), which rewords the message QuitSignals gives if the program is cut
 * off. The static text functions build the translated lines for the boxes, the status line, the
 * exit question and the end.
 */
#include "monitor/calls/CallSaveRetry.h"

#include "common/DiskFull.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/lifecycle/QuitSignals.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <utility>

CallSaveRetry& CallSaveRetry::instance()
{
    // Created on first use and never deleted.
    static CallSaveRetry* retry = new CallSaveRetry;
    return *retry;
}

CallSaveRetry::CallSaveRetry()
{
    m_timer.setInterval(kDefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CallSaveRetry::retryNow);
    // Keeps the cut-off message in step with every change to the list or the outage.
    connect(this, &CallSaveRetry::changed, this, &CallSaveRetry::keepWordsIfCut);
}

void CallSaveRetry::add(CCall& call)
{
    // A call is listed at most once; a second add does nothing and emits nothing.
    if (isWaiting(call))
        return;
    Waiting waiting;
    // lock() gives an empty pointer when no shared_ptr owns the call; then only the QPointer
    // tracks it, and it turns null when the call is destroyed.
    waiting.owned = call.weak_from_this().lock();
    waiting.call = &call;
    m_waiting.push_back(std::move(waiting));
    // Started only when idle, because starting an active QTimer would restart its countdown on
    // every add.
    if (!m_timer.isActive())
        m_timer.start();
    emit changed();
}

void CallSaveRetry::saved(CCall& call)
{
    // The entry may hold the last share of the call: it goes after the caller is done with it.
    std::vector<Waiting> gone;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->call == &call) {
            gone.push_back(std::move(*it));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    // The outage ends only once nothing waits; a save that succeeds while other calls still wait
    // keeps it going.
    const bool ended = m_waiting.empty() && m_outage;
    if (ended)
        endOutage();
    // Destroying the removed entries here could drop the last shared_ptr while the call is still
    // running this code; the lambda's captured vector is destroyed only after the zero-delay timer
    // fires.
    if (!gone.empty() && gone.front().owned)
        QTimer::singleShot(0, this, [keep = std::move(gone)] {});
    if (ended || !gone.empty())
        emit changed();
}

void CallSaveRetry::endOutage()
{
    // The recovery is logged only for the outage's last cause; an outage whose last cause was
    // Other ends without a log line.
    if (m_outage && m_cause == Cause::DiskFull)
        basFuncs::LogToFile(QStringLiteral("There is room on the disk again: the calls that waited are stored."));
    else if (m_outage && m_cause == Cause::Held)
        basFuncs::LogToFile(
            QStringLiteral("The other program let go of the calls database: the calls that waited are stored."));
    m_outage = false;
    m_cause = Cause::Other;
    m_diskFullSaid = false;
    m_heldSaid = false;
    m_timer.stop();
}

bool CallSaveRetry::isWaiting(const CCall& call) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.call == &call; });
}

CallSaveRetry::Report CallSaveRetry::failed(Cause cause)
{
    // True when no outage was in progress, so this failure starts one.
    const bool began = !m_outage;
    const Cause was = m_cause;
    m_outage = true;
    m_cause = cause;
    // Repeated failures with the same cause inside one outage emit nothing.
    if (was != cause || began)
        emit changed();
    // A full disk, and another program's lock, are said once an outage, also when it began for another reason.
    switch (cause) {
    case Cause::DiskFull:
        // std::exchange returns the old flag and sets it: in an outage that began as Other, the
        // first DiskFull gives Report::DiskFull and every later one gives None, until endOutage
        // clears the flag.
        return std::exchange(m_diskFullSaid, true) ? Report::None : Report::DiskFull;
    case Cause::Held:
        return std::exchange(m_heldSaid, true) ? Report::None : Report::Held;
    case Cause::Other:
        break;
    }
    // Other gives a box only as the failure that starts an outage: Other then Other gives Error,
    // then None.
    return began ? Report::Error : Report::None;
}

void CallSaveRetry::retryNow()
{
    // A nested call made while a round runs returns at once.
    if (m_retrying)
        return;
    m_retrying = true;
    // Each save takes its call off the list when it succeeds: work on a copy.
    const std::vector<Waiting> round = m_waiting;
    for (const Waiting& waiting : round) {
        // A null QPointer means the call was destroyed; there is nothing left to save.
        if (waiting.call)
            waiting.call->SaveCall();
    }
    // Entries whose call was destroyed can never be saved, so they are dropped.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [](const Waiting& w) { return !w.call; }),
                    m_waiting.end());
    // Covers a list emptied only by dropping destroyed calls, which saved() never sees.
    if (m_waiting.empty() && m_outage) {
        endOutage();
        emit changed();
    }
    m_retrying = false;
}

void CallSaveRetry::setInterval(int milliseconds)
{
    // Zero or negative intervals become 1 ms.
    m_timer.setInterval(std::max(1, milliseconds));
}

void CallSaveRetry::reset()
{
    m_timer.stop();
    m_waiting.clear();
    m_outage = false;
    m_cause = Cause::Other;
    m_diskFullSaid = false;
    m_heldSaid = false;
    m_timer.setInterval(kDefaultIntervalMs);
    // reset emits no changed(), so the cut-off words are cleared here directly.
    keepWordsIfCut();
}

int CallSaveRetry::notStoredCount() const
{
    // Destroyed calls and calls whose row is already stored are not counted.
    return static_cast<int>(std::count_if(m_waiting.begin(), m_waiting.end(),
                                          [](const Waiting& w) { return w.call && !w.call->isStored(); }));
}

void CallSaveRetry::keepWordsIfCut()
{
    const int lost = notStoredCount();
    // An empty QByteArray when nothing would be lost, so a cut says nothing; with 2 calls lost on
    // a full disk the line is "calindo: " plus lostAtEndText for 2.
    QuitSignals::setWordsIfCut(
        lost == 0 ? QByteArray() : QStringLiteral("calindo: %1\n").arg(lostAtEndText(lost, cause())).toLocal8Bit());
}

int CallSaveRetry::tryLastAndSayLost()
{
    // Nothing waits: nothing is tried or said, and the count is 0.
    if (m_waiting.empty())
        return 0;
    // Room may have come since the timer's last try.
    retryNow();
    // Counted from what has no row: a call whose row is stored is in the call history, only its last changes are not.
    const int lost = notStoredCount();
    // E.g. 3 waiting after the retry, 1 with no row: lost is 1 and unchanged is 2, and both lines
    // are said.
    const int unchanged = waitingCount() - lost;
    // Said here: an end cut from now on says nothing more.
    QuitSignals::setWordsIfCut(QByteArray());
    QStringList said;
    if (lost > 0)
        said << lostAtEndText(lost, cause());
    if (unchanged > 0)
        said << changesLostAtEndText(unchanged, cause());
    for (const QString& text : std::as_const(said)) {
        std::fprintf(stderr, "calindo: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        // On a full disk the log may not take it either; the error output has it.
        basFuncs::LogToFile(text);
    }
    return lost;
}

namespace {

// Translates the text through ProgramLocGuru, with params filling its %s places in order.
QString T(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

QString calls(int count)
{
    // 1 gives "1 call"; 3 gives "3 calls" after "%s" is filled.
    return count == 1 ? T(QStringLiteral("1 call")) : T(QStringLiteral("%s calls"), {QString::number(count)});
}

QString whyWaiting(CallSaveRetry::Cause cause)
{
    // Names the database file when the connection names one, else only says it is locked.
    if (cause == CallSaveRetry::Cause::Held) {
        const QString file = CallsDatabase::file();
        return file.isEmpty() ? T(QStringLiteral("another program holds the calls database locked"))
                              : T(QStringLiteral("another program holds the calls database (%s) locked"),
                                  {QDir::toNativeSeparators(file)});
    }
    // Only DiskFull reaches the folder text; Other gets the general line.
    if (cause != CallSaveRetry::Cause::DiskFull)
        return T(QStringLiteral("the calls database cannot be written to now"));
    const QString folder = CallsDatabase::folder();
    return folder.isEmpty() ? T(QStringLiteral("the disk that holds Calindo's data is full"))
                            : T(QStringLiteral("the disk that holds Calindo's data (%s) is full"),
                                {QDir::toNativeSeparators(folder)});
}

} // namespace

QString CallSaveRetry::diskFullText(const QString& folder)
{
    return basFuncs::DiskFullReport(
        folder, T(QStringLiteral("Calls cannot be stored in the call history now: they wait, and are stored as soon as "
                                 "there is room again. Calls still waiting when Calindo ends are lost.")));
}

QString CallSaveRetry::heldText(const QString& file)
{
    return basFuncs::DatabaseHeldReport(
        file, T(QStringLiteral("Calls cannot be stored in the call history while it holds the calls database: they "
                               "wait, and are stored as soon as it lets go. Calls still waiting when Calindo ends are "
                               "lost.")));
}

QString CallSaveRetry::statusNote(int waiting, Cause cause)
{
    // Only Held gets its own note; every other cause, Other included, gets the full-disk wording.
    if (cause == Cause::Held)
        return T(waiting == 1 ? QStringLiteral("another program holds the calls database: %s waits to be stored; "
                                               "close that program")
                              : QStringLiteral("another program holds the calls database: %s wait to be stored; "
                                               "close that program"),
                 {calls(waiting)});
    return T(waiting == 1 ? QStringLiteral("the disk is full: %s waits to be stored; free some space")
                          : QStringLiteral("the disk is full: %s wait to be stored; free some space"),
             {calls(waiting)});
}

QString CallSaveRetry::exitQuestion(int notStored, int unchanged, Cause cause)
{
    QString said;
    if (notStored > 0) {
        // The two %s places take the count of calls and the reason from whyWaiting.
        said = T(notStored == 1 ? QStringLiteral("%s could not be stored in the call history yet: %s. If you quit now, "
                                                 "it is lost.")
                                : QStringLiteral("%s could not be stored in the call history yet: %s. If you quit now, "
                                                 "they are lost."),
                 {calls(notStored), whyWaiting(cause)});
        // Calls that lack only their last changes are added as a second sentence when some calls
        // also have no row.
        if (unchanged > 0)
            said += QLatin1Char(' ') +
                    T(unchanged == 1 ? QStringLiteral("%s is in the call history without its last changes (its end, "
                                                      "its parties), which are lost too.")
                                     : QStringLiteral("%s are in the call history without their last changes (their "
                                                      "end, their parties), which are lost too."),
                      {calls(unchanged)});
    } else {
        // With no call lacking a row, the question speaks only of the calls missing their last
        // changes, with the reason.
        said = T(unchanged == 1 ? QStringLiteral("%s is in the call history without its last changes (its end, its "
                                                 "parties): %s. If you quit now, they are lost.")
                                : QStringLiteral("%s are in the call history without their last changes (their end, "
                                                 "their parties): %s. If you quit now, they are lost."),
                 {calls(unchanged), whyWaiting(cause)});
    }
    return said + T(QStringLiteral("{\\r}{\\r}Quit anyway?"));
}

QString CallSaveRetry::lostAtEndText(int lost, Cause cause)
{
    // The singular or plural sentence is chosen by the count, and the reason follows the colon.
    return T(lost == 1 ? QStringLiteral("%s could not be stored in the call history and is lost: %s.")
                       : QStringLiteral("%s could not be stored in the call history and are lost: %s."),
             {calls(lost), whyWaiting(cause)});
}

QString CallSaveRetry::changesLostAtEndText(int count, Cause cause)
{
    return T(count == 1 ? QStringLiteral("%s is in the call history without its last changes (its end, its parties), "
                                         "which are lost: %s.")
                        : QStringLiteral("%s are in the call history without their last changes (their end, their "
                                         "parties), which are lost: %s."),
             {calls(count), whyWaiting(cause)});
}
