#include "platform/db/DbError.h"

namespace db {

DbError::DbError(const QString& description, long number, const QString& source)
    : std::runtime_error(description.toStdString()), m_description(description), m_number(number), m_source(source)
{
}

} // namespace db
