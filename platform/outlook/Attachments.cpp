/*
 * Finds one of an item's attachments by file name or 1-based position; a miss throws ComError
 * instead of returning nothing.
 */
#include "platform/outlook/Attachments.h"

#include "platform/com/ComError.h"

namespace outlook {

const Attachment& Attachments::Item(const QString& fileName) const
{
    // The first case-insensitive match wins.
    for (const Attachment& a : m_items)
        if (a.FileName().compare(fileName, Qt::CaseInsensitive) == 0)
            return a;
    throw ComError(-2147352567, QStringLiteral("Cannot find the attachment \"%1\".").arg(fileName),
                   QStringLiteral("Calindo.Outlook"));
}

const Attachment& Attachments::Item(int position) const
{
    // Position 1 is index 0; 0 or Count+1 throws.
    if (position < 1 || position > m_items.size())
        throw ComError(-2147352567, QStringLiteral("Array index out of bounds."), QStringLiteral("Calindo.Outlook"));
    return m_items[position - 1];
}

} // namespace outlook
