#pragma once

#include <QString>

namespace testpaths {
// Folder of the built programs (calindo, calindo-install, helper programs of the tests).
QString binDir();
// Full path of a built program in binDir().
QString program(const QString& name);
} // namespace testpaths
