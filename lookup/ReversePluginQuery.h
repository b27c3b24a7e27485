#pragma once

#include "plugin-interfaces/LaterReverseLookup.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class LookupHost;
class Plugin;

namespace lookup {

// One loaded reverse-lookup plug-in as the main window's holder collection lists it, in collection order.
struct ReverseHolder
{
    Plugin* plugin = nullptr; // null when the holder has no plug-in object
    QPointer<QObject> object; // the plug-in object, for the interfaces it may offer beside Plugin
    // Keeps the object alive while a plug-in that only offers the blocking call is asked on a thread of the
    // lookup's own; such a plug-in is not asked without it.
    std::weak_ptr<QObject> owner;
    QString countryName;
    int countryCode = 0; // 0 serves every country
    QString comKey;
};

// How long a call's road waits for one plug-in's answer. The directory plug-ins give up after 5 s of their own,
// so only an answer that never comes meets this limit.
constexpr int kLaterAnswerLimitMs = 6000;
// Sets another limit, in milliseconds, and returns the one before (tests run it in milliseconds).
int setLaterAnswerLimit(int ms);
// Starts the wait for one plug-in's later answer: `expire` is to run once the limit of `ms` has passed, unless
// `context` (the plug-in) has gone by then. A timer by default; a test that must decide itself when the limit
// has passed sets another, and gets back the one before (an empty one restores the timer).
using LaterAnswerWait = std::function<void(int ms, QObject* context, std::function<void()> expire)>;
LaterAnswerWait setLaterAnswerWait(LaterAnswerWait wait);

// Asks the chosen plug-in (an index into holders; -1 when no entry is selected) for a number the contact
// source did not know; for an international number then every other plug-in serving its country. The result is
// true when a plug-in found it or, for an international number, when some plug-in serves its country (the extra
// text then holds that country's name). A plug-in that raises is reported and ends the query with the result as
// it stood; a picture that names no readable regular file is dropped.
//
// Nothing waits for a directory: a plug-in that can answer later is asked so, and one that only offers the
// blocking call is asked on a thread of the lookup's own (BlockingLookupThreads). done gets the result and the
// four texts from the event loop, or within this call when no plug-in had to be asked; not at all when hostAlive
// has expired by then. A plug-in that goes while it is asked ends the query as a holder without a plug-in object
// does; one that has not answered within the limit is taken as having found nothing, and the query goes on
// without it.
using ReverseQueryDone = std::function<void(bool result, const LaterReverseLookup::Values& values)>;
void QueryReversePluginLater(LookupHost& host, std::weak_ptr<void> hostAlive, const QList<ReverseHolder>& holders,
                             int chosen, const LaterReverseLookup::Values& values, ReverseQueryDone done);

} // namespace lookup
