#pragma once

#include "common/OftenLog.h"
#include "monitor/calls/CCall.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The calls in progress, in order of insertion, each under the key "K" & its identifier, with the
// aliases under which a repeated report of a call reaches the call already queued.
class colCalls
{
public:
    using CallPtr = std::shared_ptr<CCall>;

    // Calls kept in progress at once. A reporter that never ends its calls would otherwise grow the queue,
    // and every search of it, without end: beyond this many the oldest call is no longer followed. Its
    // row stays as last stored, its popup closes (its links would act on no call) and the log says so, a few lines
    // a minute however many go.
    static constexpr int kMaxCalls = 1000;

    colCalls();

    // Queues a new call for the identifier (CallID and CallStart set); std::logic_error when the
    // identifier is queued already.
    CallPtr Add(qint32 lngCallID);
    // The call for the identifier (0: the first queued call), else the call an alias stands for, else a
    // new call queued for it. Never fails for a missing call.
    CallPtr Item(qint32 vntIndexKey);
    // The call Item would give without queueing one: nullptr when the identifier names no queued call.
    CallPtr Queued(qint32 vntIndexKey) const;
    int Count() const { return int(m_calls.size()); }
    // Removes the call (0: the first one) and the aliases named by the identifier; ignores a missing one.
    void Remove(qint32 vntIndexKey);
    // A queued call that the report repeats: both numbers given, equal to the call's original numbers,
    // and the call queued less than 10 seconds ago. The report's identifier becomes the call's alias
    // when the call has none yet.
    CallPtr Find(const QString& CallerID, const QString& CalledID, qint32 CallID);
    // Tests shorten the while after which the calls no longer followed are summed up in the log.
    void setDropLogWhileMs(int ms) { m_dropLog.setWhileMs(ms); }

    QList<CallPtr>::const_iterator begin() const { return m_calls.cbegin(); }
    QList<CallPtr>::const_iterator end() const { return m_calls.cend(); }

private:
    static QString keyOf(qint32 id) { return QStringLiteral("K") + QString::number(id); }
    void dropOldest();
    qsizetype indexOfKey(const QString& key) const { return m_keys.indexOf(key); }

    QStringList m_keys;
    QList<CallPtr> m_calls;
    // Filed under the queued call's key: at most one alias per call.
    struct Alias
    {
        QString ownerKey;
        QString aliasKey;
    };
    QList<Alias> m_aliases;
    OftenLog m_dropLog;
};
