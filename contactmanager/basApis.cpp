#include "contactmanager/basApis.h"

#include "common/ErrorReport.h"
#include "common/FileSystem.h"
#include "lookup/BlobToFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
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

QImage readPicture(QImageReader& reader)
{
    QImage picture;
    if (!reader.read(&picture))
        return QImage();
    return picture;
}

} // namespace

QString TempFileName()
{
    QTemporaryFile file(m_FileSystem::GetTempFolder() + QStringLiteral("perXXXXXX.TMP"));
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
    if (length == 0)
        return true;
    // Whole pieces first, then the rest; all read before any goes out, so the column is written whole
    // or not at all.
    QList<QByteArray> pieces;
    qint64 left = length;
    while (left > 0) {
        const qint64 size = qMin<qint64>(left, kPictureChunk);
        QByteArray piece = file.read(size);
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
    QFile::remove(file);
    return stored;
}

QImage LoadPictureFromField(db::Recordset& record, const QString& column)
{
    const QString file = TempFileName();
    if (file.isEmpty())
        return QImage();
    QImage picture;
    if (BlobToFile(record, column, file))
        picture = LoadPictureFile(file);
    QFile::remove(file);
    return picture;
}

QImage LoadPictureBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readPicture(reader);
}

QImage LoadPictureFile(const QString& fileName)
{
    QImageReader reader(fileName);
    return readPicture(reader);
}

QImage LoadPictureFile(const QString& fileName, QString& problem)
{
    problem.clear();
    const QFileInfo info(fileName);
    if (!info.exists()) {
        problem = QStringLiteral("The file is not there (any more).");
        return QImage();
    }
    if (!info.isFile()) {
        problem = QStringLiteral("It is no file but a folder.");
        return QImage();
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
        return QImage();
    }
    if (file.size() == 0) {
        problem = QStringLiteral("The file is empty.");
        return QImage();
    }
    QImageReader reader(&file);
    QImage picture;
    if (reader.read(&picture) && !picture.isNull())
        return picture;
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        problem = QStringLiteral("The file is no picture, or of a kind the program cannot read (it reads BMP, PNG, "
                                 "JPEG and GIF pictures, among others).");
        break;
    case QImageReader::DeviceError:
        problem = QStringLiteral("The file cannot be read: %1.").arg(file.errorString());
        break;
    default:
        problem = QStringLiteral("The picture in the file is damaged or too large to read.");
        break;
    }
    return QImage();
}

} // namespace basApis
