/*
 * Builds the error objects of the automation layer, each with its number, text and source.
 */
#include "platform/com/ComError.h"

// The what() text is the description followed by the number, e.g. "Invalid class string
// (-2147221005)".
ComError::ComError(long number, const QString& description, const QString& source)
    : m_number(number), m_description(description), m_source(source),
      m_what(QStringLiteral("%1 (%2)").arg(description).arg(number).toStdString())
{
}

const char* ComError::what() const noexcept
{
    return m_what.c_str();
}

ComError ComError::invalidClassString(const QString& progId)
{
    return ComError(kInvalidClassString, QStringLiteral("Invalid class string"), progId);
}

ComError ComError::memberNotFound(const QString& member)
{
    return ComError(kMemberNotFound, QStringLiteral("Object doesn't support this property or method"), member);
}
