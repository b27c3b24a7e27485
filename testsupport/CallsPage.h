#pragma once

#include <QList>
#include <QVariantMap>
#include <optional>

// What a call server's site hands out of rows it holds in the order of CallDate and CallID: at most `limit`
// of them after the row at the position (the stand-in for the calls database's paged query).
template <class Position>
QList<QVariantMap> callsPage(const QList<QVariantMap>& rows, const std::optional<Position>& after, int limit)
{
    qsizetype from = 0;
    if (after) {
        from = rows.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).value(QStringLiteral("CallDate")) == after->callDate &&
                rows.at(i).value(QStringLiteral("CallID")).toLongLong() == after->callId) {
                from = i + 1;
                break;
            }
        }
    }
    return rows.mid(from, limit);
}
