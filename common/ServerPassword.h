#pragma once

#include <QString>

namespace basFuncs {

// A call server's password that is none: empty, or only blanks, which anyone guesses. The wizard, the Server page and
// the server refuse it alike.
bool NoServerPassword(const QString& password);

} // namespace basFuncs
