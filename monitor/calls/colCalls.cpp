/*
 * Keeps the calls in progress in two lists held at the same indexes: the keys "K" plus identifier
 * in m_keys and the calls in m_calls. Aliases map the key of a repeated report to the key of the
 * call already queued. Add appends a call and drops the oldest once kMaxCalls are queued, and Item
 * looks a call up or adds one. Find ties a repeat within ten seconds to its call through an alias.
 * Dropping or removing a call deletes the lookup picture it carries.
 */
#include "monitor/calls/colCalls.h"

#include "common/LogFile.h"
#include "lookup/NumberLookup.h"
#include "monitor/calls/CallClock.h"

#include <stdexcept>

// Each line goes to the log file; the second function words the summary of the drops the log held
// back, e.g. "37 more calls were no longer followed: 1000 calls are in progress".
colCalls::colCalls()
    : m_dropLog([](const QString& line) { basFuncs::LogToFile(line); },
                [](qint64 unlogged) {
                    return QStringLiteral("%1 more calls were no longer followed: %2 calls are in progress")
                        .arg(unlogged)
                        .arg(kMaxCalls);
                })
{
}

colCalls::CallPtr colCalls::Add(qint32 lngCallID)
{
    const QString key = keyOf(lngCallID);
    // Checked before any drop, so a duplicate throws without losing the oldest call.
    if (indexOfKey(key) >= 0)
        throw std::logic_error("This key is already associated with an element of this collection");
    // Makes room first, so the queue never holds more than kMaxCalls: the 1001st call pushes out
    // the first one queued.
    if (m_calls.size() >= kMaxCalls)
        dropOldest();
    auto call = std::make_shared<CCall>();
    call->CallID = QString::number(lngCallID);
    call->CallStart = callclock::now();
    m_keys.append(key);
    m_calls.append(call);
    return call;
}

void colCalls::dropOldest()
{
    // Both lists lose their first entry together, which keeps each key at the same index as its
    // call.
    const CallPtr oldest = m_calls.takeFirst();
    const QString key = m_keys.takeFirst();
    // An alias owned by the dropped key would lead nowhere, so it goes with the call.
    m_aliases.removeIf([&key](const Alias& a) { return a.ownerKey == key; });
    // A reporter that never ends its calls drops one for every new call: a few lines a minute say so.
    m_dropLog.log(QStringLiteral("[") + oldest->CallID + QStringLiteral("] ") +
                  QStringLiteral("%1 calls are in progress: the oldest is no longer followed").arg(kMaxCalls));
    // The popup closes because its links would act on a call that is no longer followed.
    oldest->HideNotification();
    lookup::RemoveLookupPicture(oldest->PictureFilename);
}

colCalls::CallPtr colCalls::Item(qint32 vntIndexKey)
{
    if (CallPtr call = Queued(vntIndexKey))
        return call;
    return Add(vntIndexKey);
}

colCalls::CallPtr colCalls::Queued(qint32 vntIndexKey) const
{
    const QString key = keyOf(vntIndexKey);
    // Identifier 0 means the first queued call, not a call with id 0; with an empty queue it falls
    // through to the aliases and looks for "K0".
    if (vntIndexKey == 0) {
        if (!m_calls.isEmpty())
            return m_calls.first();
    } else if (const qsizetype at = indexOfKey(key); at >= 0) {
        return m_calls.at(at);
    }
    // Aliases are searched only when the key itself is not queued; the first alias with that key
    // decides, and one whose owner is gone ends the search with nullptr.
    for (const Alias& alias : m_aliases) {
        if (alias.aliasKey != key)
            continue;
        if (const qsizetype at = indexOfKey(alias.ownerKey); at >= 0)
            return m_calls.at(at);
        break;
    }
    return nullptr;
}

void colCalls::Remove(qint32 vntIndexKey)
{
    // A picture the lookup wrote for the call is not needed once the call has left the queue.
    const auto forget = [](const CallPtr& call) {
        if (call)
            lookup::RemoveLookupPicture(call->PictureFilename);
    };
    // 0 takes the first call and returns before the alias loop, so no alias is removed in that
    // case.
    if (vntIndexKey == 0) {
        if (!m_calls.isEmpty()) {
            forget(m_calls.first());
            m_keys.removeFirst();
            m_calls.removeFirst();
        }
        return;
    }
    const QString key = keyOf(vntIndexKey);
    if (const qsizetype at = indexOfKey(key); at >= 0) {
        forget(m_calls.at(at));
        m_keys.removeAt(at);
        m_calls.removeAt(at);
    }
    // Aliases named by the identifier go even when no call was under that key; walking backwards
    // keeps the indexes still to visit valid after removeAt.
    for (qsizetype i = m_aliases.size() - 1; i >= 0; --i)
        if (m_aliases.at(i).aliasKey == key)
            m_aliases.removeAt(i);
}

colCalls::CallPtr colCalls::Find(const QString& CallerID, const QString& CalledID, qint32 CallID)
{
    if (CallerID.isEmpty() || CalledID.isEmpty())
        return nullptr;
    // Only calls queued after now minus 10 s count: a call that started 12 s ago is not taken as a
    // repeat.
    const QDateTime limit = callclock::now().addSecs(-10);
    for (qsizetype i = 0; i < m_calls.size(); ++i) {
        const CallPtr& call = m_calls.at(i);
        if (call->OriginalCallerID != CallerID || call->OriginalCalledID != CalledID || !(call->CallStart > limit))
            continue;
        const QString& owner = m_keys.at(i);
        const bool hasAlias =
            std::any_of(m_aliases.cbegin(), m_aliases.cend(), [&](const Alias& a) { return a.ownerKey == owner; });
        // One alias per call: a second repeat with yet another identifier still finds the call
        // here but adds no alias.
        if (!hasAlias)
            m_aliases.append(Alias{owner, keyOf(CallID)});
        return call;
    }
    return nullptr;
}
