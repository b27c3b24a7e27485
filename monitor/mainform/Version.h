#pragma once

#include <QString>

namespace monitorinfo {
// "Calindo 1.0.0"
QString versionLine();
} // namespace monitorinfo
