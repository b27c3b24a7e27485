#pragma once

#include <QString>

namespace testsupport {

// Whether `part` (found in `shown`) runs from left to right once `shown` is laid out as one line for the screen:
// each of its characters to the right of the one before. False when `shown` does not hold it.
bool readsLeftToRight(const QString& shown, const QString& part);

// Whether the text holds a direction embedding, override or isolate (U+202A-U+202E, U+2066-U+2069): one of those
// in a number turns it round, or the text after it, where it is shown.
bool holdsDirectionControl(const QString& text);

} // namespace testsupport
