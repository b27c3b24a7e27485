#pragma once

#include <QByteArray>
#include <QString>

namespace outlook {

// A file attached to an item. A contact's inline photo is the attachment "ContactPicture.jpg"; it lives
// in the item itself, so it has no path of its own until it is saved somewhere.
class Attachment
{
public:
    Attachment(QString fileName, QByteArray data) : m_fileName(std::move(fileName)), m_data(std::move(data)) {}

    QString FileName() const { return m_fileName; }
    // The file the attachment already is, or empty.
    QString PathName() const { return QString(); }
    QByteArray data() const { return m_data; }
    // Writes the attachment to the file (replacing it), readable by the owner only; ComError on failure.
    void SaveAsFile(const QString& path) const;

private:
    QString m_fileName;
    QByteArray m_data;
};

} // namespace outlook
