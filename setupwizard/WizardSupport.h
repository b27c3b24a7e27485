#pragma once

#include "common/ErrInfo.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// Small routines of the wizard's window that need no window.
namespace wizard {

// Twips (1/1440 inch) as pixels of the screen's logical resolution.
int twipsToPixels(int twips);

// A stored number; a value that is missing or does not read as a number gives the default.
double numberSetting(const QString& section, const QString& name, double defaultValue);
// A scrambled stored secret, unscrambled; the empty text when missing. A stored text that the scrambler
// cannot have made (it unscrambles to control characters) is given as it is stored.
QString scrambledSetting(const QString& section, const QString& name);

ErrInfo errorOf(const QString& description, int number = 0, const QString& source = QString());

// Appends one log line (the short date, a blank, the time, ": " and the text with its line breaks as " | ").
void appendLogLine(const QString& file, const QDateTime& now, const QString& text);

// The value as a 16-bit integer, rounded half to even; raises the type-mismatch error for what is no number
// and the overflow error for what does not fit.
qint16 integerOf(const QVariant& value);
// The number of dimensions of the array a value holds (nested lists, the first element of each level
// deciding), 0 for an empty one; raises the type-mismatch error for a value that holds no array.
qint16 dimensionsOf(const QVariant& value);

// A text laid out in lines for one width, as paragraphs that wrap to any: the lines of a paragraph joined by a
// blank, the empty lines between paragraphs kept.
QString joinParagraphLines(const QString& text);

} // namespace wizard
