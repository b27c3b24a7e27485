#pragma once

#include <QDateTime>
#include <QVariant>

// How values are kept in the databases: dates as ISO-8601 local time text, Booleans as 0 and 1.
namespace db {

// "yyyy-MM-ddTHH:mm:ss"; a null value for an invalid date.
QVariant toDbDate(const QDateTime& when);
// Reads a stored date (with "T" or a blank between date and time, seconds optional, fractions allowed);
// an invalid QDateTime for Null, the empty text or a text that is no date.
QDateTime fromDbDate(const QVariant& value);

QVariant toDbBool(bool value);
// Any non-zero number (or a text of one) is true; Null is false.
bool fromDbBool(const QVariant& value);

// Days between two times, as a fraction (a span of 12 hours is 0.5).
double daysBetween(const QDateTime& from, const QDateTime& to);

} // namespace db
