/*
 * Default helpers for the call-server site: filling a text's parameters and cutting one page out
 * of rows already read.
 */
#include "pluginhost/CallServerSite.h"

#include "pluginhost/TrafficLog.h"

QString CallServerSite::getTranslation(const QString& text, const QStringList& params)
{
    return protocol::fillParams(text, params);
}

QList<QVariantMap> CallServerSite::pageOf(const QList<QVariantMap>& rows, const std::optional<CallsPosition>& after,
                                          int limit)
{
    qsizetype from = 0;
    if (after) {
        // A position that matches no row leaves from at the end, so the page is empty. For
        // example, with CallIDs 7, 8 and 9, a position at 8 and a limit of 2, from is 2 and the
        // page is [9].
        from = rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QVariantMap& row = rows.at(i);
            if (row.value(QStringLiteral("CallDate")) == after->callDate &&
                row.value(QStringLiteral("CallID")).toLongLong() == after->callId) {
                from = i + 1;
                break;
            }
        }
    }
    return rows.mid(from, limit);
}
