#include "common/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstring>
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

// The device a read is made from, which fails every read once the read is to stop: Qt's readers take their data a
// piece at a time as they decode, so even the read of a camera's photo ends within a piece.
class StoppableDevice : public QIODevice
{
public:
    StoppableDevice(QIODevice& inner, const std::atomic_bool& stop) : m_inner(inner), m_stop(stop)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (!m_inner.isSequential())
            QIODevice::seek(m_inner.pos());
    }
    bool isSequential() const override { return m_inner.isSequential(); }
    qint64 size() const override { return m_inner.size(); }
    bool seek(qint64 pos) override { return m_inner.seek(pos) && QIODevice::seek(pos); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_stop.load())
            return -1;
        const qint64 read = m_inner.read(data, maxSize);
        if (read < 0)
            setErrorString(m_inner.errorString());
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_inner;
    const std::atomic_bool& m_stop;
};

bool stopped(const std::atomic_bool* stop)
{
    return stop && stop->load();
}

// The size a picture of `size` is shown at in `shownAt`, proportions kept; its own size when it fits.
QSize fitted(QSize size, QSize shownAt)
{
    if (shownAt.isEmpty() || (size.width() <= shownAt.width() && size.height() <= shownAt.height()))
        return size;
    return size.scaled(shownAt, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Whether Qt's reader of this picture shrinks it while reading and keeps its colours: its JPEG reader decodes at a
// fraction of the size and its PNG reader shrinks rows of 8-bit colour as they come. Every other kind it reads
// whole and then shrinks at the picture's own depth: a palette (1, 2, 4 or 8 bits) comes back in a palette of Qt's
// choosing, so that a two-colour logo is dithered black and white, and one of 256 colours is moved to web colours.
bool shrinksInColour(QImageReader& reader)
{
    const QByteArray kind = reader.format();
    if (kind == "jpeg")
        return true;
    const QImage::Format format = reader.imageFormat();
    return kind == "png" && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32);
}

// Shrinks the picture to `size` in 32-bit colour, a band of rows at a time: a whole copy of a large palette picture
// in colour would take four to thirty-two times its memory. Each band is averaged onto whole rows of the result,
// so nothing shows where bands meet. Null once `stop` is set.
QImage shrink(const QImage& picture, QSize size, const std::atomic_bool* stop)
{
    const QImage::Format colour =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage result(size, colour);
    if (result.isNull())
        return QImage();
    const qint64 height = picture.height();
    // About a hundred rows of the picture a band: a few MiB in colour at any width a camera makes.
    const int rowsPerBand = int(qMax<qint64>(1, 128 * qint64(size.height()) / height));
    for (int top = 0; top < size.height(); top += rowsPerBand) {
        if (stopped(stop))
            return QImage();
        const int bottom = qMin(size.height(), top + rowsPerBand);
        const int from = int(top * height / size.height());
        const int to = int(bottom * height / size.height());
        QImage rows(picture.constScanLine(from), picture.width(), to - from, picture.bytesPerLine(), picture.format());
        rows.setColorTable(picture.colorTable());
        const QImage band = rows.convertToFormat(colour).scaled(QSize(size.width(), bottom - top),
                                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (band.isNull())
            return QImage();
        for (int y = top; y < bottom; ++y)
            std::memcpy(result.scanLine(y), band.constScanLine(y - top), size_t(size.width()) * 4);
    }
    return result;
}

// Every picture is handed out in 32-bit colour: a picture of one bit a pixel would be drawn as a mask in the
// painter's colour, not in its own two colours.
QImage inColour(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                 : QImage::Format_RGB32);
    }
}

PictureRead readPicture(QIODevice& device, QSize shownAt, const std::atomic_bool* stop)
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
        if (fitted(size, shownAt) != size && shrinksInColour(reader))
            reader.setScaledSize(fitted(size, shownAt));
    }
    QImage picture;
    if (reader.read(&picture) && !picture.isNull()) {
        // A reader that did not shrink it, or a picture whose file did not tell its size.
        if (const QSize shown = fitted(picture.size(), shownAt); shown != picture.size())
            picture = shrink(picture, shown, stop);
        result.image = inColour(picture);
        if (!result.image.isNull())
            return result;
        // Stopped, or no memory left for the picture at its shown size.
        result.problem = stopped(stop) ? Problem::Damaged : Problem::TooLarge;
        return result;
    }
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

} // namespace

PictureRead ReadPicture(QIODevice& device, QSize shownAt, const std::atomic_bool* stop)
{
    if (!stop)
        return readPicture(device, shownAt, nullptr);
    StoppableDevice stoppable(device, *stop);
    return readPicture(stoppable, shownAt, stop);
}

PictureRead ReadPictureFile(const QString& fileName, QSize shownAt, const std::atomic_bool* stop)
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
    return ReadPicture(file, shownAt, stop);
}

PictureRead ReadPictureBytes(const QByteArray& bytes, QSize shownAt, const std::atomic_bool* stop)
{
    if (bytes.isEmpty()) {
        PictureRead result;
        result.problem = Problem::Empty;
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadPicture(buffer, shownAt, stop);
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
