#pragma once

#include <QString>

// What the lookups share besides the number rule (common/NumberRule.h).
namespace lookup {

// The system database's connection text, from the root setting InstallDir.
QString systemConnectionString();

} // namespace lookup
