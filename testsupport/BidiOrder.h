#pragma once

#include <QString>

namespace testsupport {

// Whether `part` (found in `shown`) runs from left to right once `shown` is laid out as one line for the screen:
// each of its characters to the right of the one before. False when `shown` does not hold it.
bool readsLeftToRight(const QString& shown, const QString& part);

} // namespace testsupport
