#include "platform/db/DbError.h"

#include <cerrno>
#include <sqlite3.h>

namespace db {

DbError::DbError(const QString& description, long number, const QString& source)
    : std::runtime_error(description.toStdString()), m_description(description), m_number(number), m_source(source)
{
}

bool DbError::isDiskFull(long code, int systemErrno)
{
    // Without extended codes an I/O error's kind is in the low byte only.
    const long primary = code & 0xff;
    if (primary == SQLITE_FULL)
        return true;
    return primary == SQLITE_IOERR && (systemErrno == ENOSPC || systemErrno == EDQUOT);
}

bool DbError::isHeld(long code)
{
    return code >= 0 && (code & 0xff) == SQLITE_BUSY;
}

} // namespace db
