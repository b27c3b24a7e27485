#pragma once

#include "common/CallerDisplayText.h"

#include <QString>

namespace basSingle {
// Removes each ";"-separated prefix of the list in turn from the front of the number when the number
// (as left by the prefixes before it) begins with it.
QString StripPrefixes(const QString& number, const QString& prefixes);
} // namespace basSingle
