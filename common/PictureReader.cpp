#include "common/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <mutex>

namespace picturereader {

namespace {

void setWholeReadLimit()
{
    // One limit for the whole program: every picture is read here.
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(kWholeReadLimitMiB); });
}

// What the picture takes when it is decoded whole: Qt decodes at 32 bits a pixel, or at the picture's own depth
// where that is more.
qint64 wholeBytes(QSize size, QImage::Format format)
{
    const int bits =
        format == QImage::Format_Invalid ? 32 : qMax(32, int(QImage::toPixelFormat(format).bitsPerPixel()));
    return qint64(size.width()) * size.height() * bits / 8;
}

} // namespace

PictureRead ReadPicture(QIODevice& device, QSize shownAt)
{
    setWholeReadLimit();
    PictureRead result;
    QImageReader reader(&device);
    if (!reader.canRead()) {
        result.problem = reader.error() == QImageReader::DeviceError ? Problem::CannotOpen : Problem::NotAPicture;
        result.systemError = device.errorString();
        return result;
    }
    const QSize size = reader.size();
    if (size.isValid()) {
        result.size = size;
        if (qint64(size.width()) * size.height() > kMostPixels) {
            result.problem = Problem::TooLarge;
            return result;
        }
        if (!shownAt.isEmpty() && (size.width() > shownAt.width() || size.height() > shownAt.height()))
            reader.setScaledSize(size.scaled(shownAt, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    if (reader.read(&result.image) && !result.image.isNull())
        return result;
    result.image = QImage();
    switch (reader.error()) {
    case QImageReader::DeviceError:
        result.problem = Problem::CannotOpen;
        result.systemError = device.errorString();
        break;
    case QImageReader::UnsupportedFormatError:
        result.problem = Problem::NotAPicture;
        break;
    default:
        // Qt refuses a picture beyond its allocation limit as it refuses broken data: the size tells them apart.
        result.problem = size.isValid() && wholeBytes(size, reader.imageFormat()) > qint64(kWholeReadLimitMiB) << 20
                             ? Problem::TooLarge
                             : Problem::Damaged;
        break;
    }
    return result;
}

PictureRead ReadPictureFile(const QString& fileName, QSize shownAt)
{
    PictureRead result;
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists()) {
        result.problem = Problem::NotThere;
        return result;
    }
    if (!info.isFile()) {
        result.problem = Problem::NotAFile;
        return result;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.problem = Problem::CannotOpen;
        result.systemError = file.errorString();
        return result;
    }
    if (file.size() == 0) {
        result.problem = Problem::Empty;
        return result;
    }
    return ReadPicture(file, shownAt);
}

PictureRead ReadPictureBytes(const QByteArray& bytes, QSize shownAt)
{
    if (bytes.isEmpty()) {
        PictureRead result;
        result.problem = Problem::Empty;
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadPicture(buffer, shownAt);
}

ProblemText DescribeProblem(const PictureRead& read)
{
    switch (read.problem) {
    case Problem::None:
        return {};
    case Problem::NotThere:
        return {QStringLiteral("The file is not there (any more)."), {}};
    case Problem::NotAFile:
        return {QStringLiteral("It is no file but a folder."), {}};
    case Problem::CannotOpen:
        return {QStringLiteral("The file cannot be read: %s."), {read.systemError}};
    case Problem::Empty:
        return {QStringLiteral("The file is empty."), {}};
    case Problem::NotAPicture:
        return {QStringLiteral("The file is no picture, or of a kind the program cannot read (it reads BMP, PNG, "
                               "JPEG and GIF pictures, among others)."),
                {}};
    case Problem::Damaged:
        return {QStringLiteral("The picture in the file is damaged: it cannot be read."), {}};
    case Problem::TooLarge:
        return {QStringLiteral("The picture is too large to read: %s x %s pixels. A copy of it saved at a smaller "
                               "size can be used."),
                {QString::number(read.size.width()), QString::number(read.size.height())}};
    }
    return {};
}

} // namespace picturereader
