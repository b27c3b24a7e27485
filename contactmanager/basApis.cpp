/*
 * Moves contact pictures between images and a binary column by way of temporary files. Storing
 * saves the image as a bitmap to a temporary file, and FileToField then hands that file to the
 * caller's appendChunk in pieces. Loading copies the column to a temporary file with BlobToFile
 * and reads it through the picture reader at the canvas size. Failures while storing are raised as
 * errors, while loading just returns a null image. Each temporary file is removed after use.
 */
#include "contactmanager/basApis.h"

#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "common/PictureReader.h"
#include "contactmanager/ScalePictureToCanvas.h"
#include "lookup/BlobToFile.h"

#include <QFile>
#include <QList>
#include <QTemporaryFile>
#include <QUuid>

namespace basApis {

namespace {

void reportFailure(const QString& description)
{
    ErrInfo err;
    err.description = description;
    err.source = QStringLiteral("basApis");
    basFuncs::RaiseError(QString(), err, true);
}

} // namespace

QString TempFileName()
{
    QTemporaryFile file(m_FileSystem::GetTempFolder() + QStringLiteral("perXXXXXX.TMP"));
    // Without this, the file would be deleted when this object goes out of scope; callers get the
    // path and remove the file themselves.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool FileToField(const QString& fileName, const AppendChunk& appendChunk)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        reportFailure(QStringLiteral("File not found: %1").arg(fileName));
        return false;
    }
    const qint64 length = file.size();
    // The call succeeds without calling appendChunk, so the column keeps its old value.
    if (length == 0)
        return true;
    // Whole pieces first, then the rest; all read before any goes out, so the column is written whole
    // or not at all.
    QList<QByteArray> pieces;
    qint64 left = length;
    while (left > 0) {
        // A 25,000-byte file gives pieces of 10,000, 10,000 and 5,000 bytes.
        const qint64 size = qMin<qint64>(left, kPictureChunk);
        QByteArray piece = file.read(size);
        // A short read stops the call before any piece has been handed over.
        if (piece.size() != size) {
            reportFailure(QStringLiteral("Input past end of file: %1").arg(fileName));
            return false;
        }
        pieces.append(piece);
        left -= size;
    }
    for (const QByteArray& piece : pieces)
        appendChunk(piece);
    return true;
}

bool SavePictureToField(const QImage& picture, const AppendChunk& appendChunk)
{
    const QString file = TempFileName();
    if (file.isEmpty()) {
        reportFailure(QStringLiteral("No temporary file could be created."));
        return false;
    }
    bool stored = false;
    if (picture.save(file, "BMP"))
        stored = FileToField(file, appendChunk);
    else
        reportFailure(QStringLiteral("The picture could not be saved."));
    // Runs whether or not storing succeeded.
    QFile::remove(file);
    return stored;
}

QImage LoadPictureFromField(db::Recordset& record, const QString& column)
{
    const QString file = TempFileName();
    if (file.isEmpty())
        return QImage();
    QImage picture;
    // If the copy fails, the picture stays null.
    if (BlobToFile(record, column, file))
        picture = LoadPictureFile(file);
    QFile::remove(file);
    return picture;
}

QImage LoadPictureBytes(const QByteArray& bytes)
{
    return picturereader::ReadPictureBytes(bytes, contactmanager::kPictureCanvas).image;
}

QImage LoadPictureFile(const QString& fileName)
{
    return picturereader::ReadPictureFile(fileName, contactmanager::kPictureCanvas).image;
}

} // namespace basApis
