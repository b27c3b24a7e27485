#pragma once

#include <QString>

// The number patterns of the lookups and the two ways they are matched.
namespace lookup {

// The pattern for the working number n with the wildcard w: up to 5 characters n itself, 6 or 7 w+n+w,
// 8 or more every character after a w and a final w, a leading "0" dropped from n first (and for the
// rest of the lookup: n is changed). 0301234567 with "%" gives %3%0%1%2%3%4%5%6%7%.
QString buildNumberPattern(QString& n, QChar wildcard);

// The pattern-match operator on a pattern whose only wildcard is "*" (any run of characters); every
// other character matches itself.
bool likeMatch(const QString& value, const QString& pattern);

// SQL LIKE with "%" (any run) and "_" (one character), ASCII letters without regard to case, on UTF-8.
bool sqlLike(const char* value, qsizetype valueSize, const QByteArray& pattern);

// The system database's connection text, from the root setting InstallDir.
QString systemConnectionString();

} // namespace lookup
