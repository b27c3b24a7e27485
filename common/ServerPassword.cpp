/*
 * Tells whether a password is empty once surrounding whitespace is trimmed.
 */
#include "common/ServerPassword.h"

namespace basFuncs {

bool NoServerPassword(const QString& password)
{
    return password.trimmed().isEmpty();
}

} // namespace basFuncs
