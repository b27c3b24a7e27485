/*
 * Saves an attachment's bytes via QSaveFile, which replaces the target only when commit succeeds;
 * any failed step throws ComError.
 */
#include "platform/outlook/Attachment.h"

#include "platform/com/ComError.h"

#include <QSaveFile>

namespace outlook {

void Attachment::SaveAsFile(const QString& path) const
{
    QSaveFile file(path);
    // Stops at the first failing step; a short write fails too.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(m_data) == m_data.size() && file.commit();
    if (!written)
        throw ComError(-2147467259, QStringLiteral("Cannot save the attachment: %1").arg(file.errorString()),
                       QStringLiteral("Calindo.Outlook"));
}

} // namespace outlook
