#pragma once

#include <QDateTime>
#include <QString>

// The main window's log lines: one call of LogStr is one list entry and one file line.
namespace mainlog {

// The list keeps at most this many lines before a new one; the oldest goes first.
inline constexpr int kMaxLinesBeforeAppend = 32000;

// The short date, a blank, the time, ": " and the text, with every line break turned into " | ".
QString buildLine(const QDateTime& now, const QString& text);

} // namespace mainlog
