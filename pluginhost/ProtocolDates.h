#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace protocol {

// yyyymmddhhnnss in local time; the empty text for an empty or unreadable value. Stored dates may come
// as date-times or as ISO-8601 text.
QString serverDate(const QVariant& value);
QString serverDate(const QDateTime& when);

} // namespace protocol
