#pragma once

#include "common/CallerDisplayText.h"

#include <QString>

namespace basSingle {
// Removes each ";"-separated prefix of the list in turn from the front of the number when the number
// (as left by the prefixes before it) begins with it.
QString StripPrefixes(const QString& number, const QString& prefixes);
// A line's number with the device's options applied: the cut prefixes removed, the prepended text put in
// front. A number the line did not give stays empty: a prefix alone is no number.
QString ApplyNumberOptions(const QString& number, const QString& cut, const QString& prepend);
} // namespace basSingle
