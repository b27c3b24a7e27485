#pragma once

#include <QString>

namespace basRegistry {

// VB's Trim: spaces only, as REG_SZ values are stored.
QString TrimBlanks(const QString& s);

} // namespace basRegistry
