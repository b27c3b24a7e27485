#include "monitor/calls/CallSaveRetry.h"

#include "common/DiskFull.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "monitor/calls/CCall.h"
#include "monitor/calls/CallsDatabase.h"

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <utility>

CallSaveRetry& CallSaveRetry::instance()
{
    static CallSaveRetry* retry = new CallSaveRetry;
    return *retry;
}

CallSaveRetry::CallSaveRetry()
{
    m_timer.setInterval(kDefaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CallSaveRetry::retryNow);
}

void CallSaveRetry::add(CCall& call)
{
    if (isWaiting(call))
        return;
    Waiting waiting;
    waiting.owned = call.weak_from_this().lock();
    waiting.call = &call;
    m_waiting.push_back(std::move(waiting));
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
    const bool ended = m_waiting.empty() && m_outage;
    if (ended)
        endOutage();
    if (!gone.empty() && gone.front().owned)
        QTimer::singleShot(0, this, [keep = std::move(gone)] {});
    if (ended || !gone.empty())
        emit changed();
}

void CallSaveRetry::endOutage()
{
    if (m_outage && m_diskFull)
        basFuncs::LogToFile(QStringLiteral("There is room on the disk again: the calls that waited are stored."));
    m_outage = false;
    m_diskFull = false;
    m_diskFullSaid = false;
    m_timer.stop();
}

bool CallSaveRetry::isWaiting(const CCall& call) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting& w) { return w.call == &call; });
}

CallSaveRetry::Report CallSaveRetry::failed(bool diskFull)
{
    const bool began = !m_outage;
    const bool wasFull = m_diskFull;
    m_outage = true;
    m_diskFull = diskFull;
    if (wasFull != diskFull || began)
        emit changed();
    // A full disk is said once an outage, also when it began for another reason (the file locked a moment).
    if (diskFull) {
        if (std::exchange(m_diskFullSaid, true))
            return Report::None;
        return Report::DiskFull;
    }
    return began ? Report::Error : Report::None;
}

void CallSaveRetry::retryNow()
{
    if (m_retrying)
        return;
    m_retrying = true;
    // Each save takes its call off the list when it succeeds: work on a copy.
    const std::vector<Waiting> round = m_waiting;
    for (const Waiting& waiting : round) {
        if (waiting.call)
            waiting.call->SaveCall();
    }
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [](const Waiting& w) { return !w.call; }),
                    m_waiting.end());
    if (m_waiting.empty() && m_outage) {
        endOutage();
        emit changed();
    }
    m_retrying = false;
}

void CallSaveRetry::setInterval(int milliseconds)
{
    m_timer.setInterval(std::max(1, milliseconds));
}

void CallSaveRetry::reset()
{
    m_timer.stop();
    m_waiting.clear();
    m_outage = false;
    m_diskFull = false;
    m_diskFullSaid = false;
    m_timer.setInterval(kDefaultIntervalMs);
}

int CallSaveRetry::tryLastAndSayLost()
{
    if (m_waiting.empty())
        return 0;
    // Room may have come since the timer's last try.
    retryNow();
    const int lost = waitingCount();
    if (lost == 0)
        return 0;
    const QString text = lostAtEndText(lost, m_diskFull);
    std::fprintf(stderr, "calindo: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // On a full disk the log may not take it either; the error output has it.
    basFuncs::LogToFile(text);
    return lost;
}

namespace {

QString T(const QString& text, const QVariantList& params = {})
{
    return ProgramLocGuru().getTranslation(text, params);
}

QString calls(int count)
{
    return count == 1 ? T(QStringLiteral("1 call")) : T(QStringLiteral("%s calls"), {QString::number(count)});
}

QString whyWaiting(bool diskFull)
{
    if (!diskFull)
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

QString CallSaveRetry::statusNote(int waiting)
{
    return T(waiting == 1 ? QStringLiteral("the disk is full: %s waits to be stored; free some space")
                          : QStringLiteral("the disk is full: %s wait to be stored; free some space"),
             {calls(waiting)});
}

QString CallSaveRetry::exitQuestion(int waiting, bool diskFull)
{
    return T(waiting == 1 ? QStringLiteral("%s could not be stored in the call history yet: %s. If you quit now, it "
                                           "is lost.{\\r}{\\r}Quit anyway?")
                          : QStringLiteral("%s could not be stored in the call history yet: %s. If you quit now, they "
                                           "are lost.{\\r}{\\r}Quit anyway?"),
             {calls(waiting), whyWaiting(diskFull)});
}

QString CallSaveRetry::lostAtEndText(int lost, bool diskFull)
{
    return T(lost == 1 ? QStringLiteral("%s could not be stored in the call history and is lost: %s.")
                       : QStringLiteral("%s could not be stored in the call history and are lost: %s."),
             {calls(lost), whyWaiting(diskFull)});
}
