#include "common/PictureReader.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

namespace picturereader {

namespace {

// Set on a thread while it reads a picture.
thread_local bool tReading = false;
QtMessageHandler gPreviousHandler = nullptr;

// Qt's picture readers print their libraries' own lines ("libpng error: Read Error", libjpeg's "Premature end of
// JPEG file") on the error output as they meet a broken file. The read says what was wrong in the user's words
// (DescribeProblem), so on the reading road those lines are dropped; every other message goes on as before.
void dropReadersLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (tReading && type != QtFatalMsg)
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

// Marks the reading road on this thread for as long as it lives.
class ReadingRoad
{
public:
    ReadingRoad() : m_outer(std::exchange(tReading, true)) {}
    ~ReadingRoad() { tReading = m_outer; }
    ReadingRoad(const ReadingRoad&) = delete;
    ReadingRoad& operator=(const ReadingRoad&) = delete;

private:
    bool m_outer;
};

void setUp()
{
    // One limit for the whole program: every picture is read here.
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kWholeReadLimitMiB);
        gPreviousHandler = qInstallMessageHandler(dropReadersLines);
    });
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
// Marks a call to the system for as long as it lives.
class InSystem
{
public:
    explicit InSystem(InSystemSince* since) : m_since(since)
    {
        if (m_since)
            m_since->store(qMax<qint64>(1, QDeadlineTimer::current().deadline()));
    }
    ~InSystem()
    {
        if (m_since)
            m_since->store(0);
    }
    InSystem(const InSystem&) = delete;
    InSystem& operator=(const InSystem&) = delete;

private:
    InSystemSince* m_since;
};

// Makes a call to the system on a file's road, marked in `since` while it lasts. A read left behind in it (the
// program ends; LeaveBehind) comes back into a program whose objects, Qt's among them, may be gone: it never returns
// into them, and waits for the process's end touching nothing. errno is the call's own afterwards.
template <typename Call> auto systemCall(InSystemSince* since, Call call)
{
    qint64 mark = 0;
    if (since) {
        mark = qMax<qint64>(1, QDeadlineTimer::current().deadline());
        since->store(mark);
    }
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    const int error = errno;
    if (since && !since->compare_exchange_strong(mark, 0)) {
        for (;;)
            ::pause();
    }
    errno = error;
    return result;
}

// A file opened by the read itself, every call to the system made through systemCall; once the read is to stop, every
// read fails: Qt's readers take their data a piece at a time as they decode, so even the read of a camera's photo ends
// within a piece.
class FileDevice : public QIODevice
{
public:
    FileDevice(int fd, const struct stat& st, const std::atomic_bool* stop, InSystemSince* inSystem)
        : m_fd(fd), m_regular(S_ISREG(st.st_mode)), m_size(st.st_size), m_stop(stop), m_inSystem(inSystem)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~FileDevice() override
    {
        QIODevice::close();
        systemCall(m_inSystem, [this] { return ::close(m_fd) == 0 || errno == EINTR ? 0 : -1; });
    }
    FileDevice(const FileDevice&) = delete;
    FileDevice& operator=(const FileDevice&) = delete;

    // A named pipe, a device or a socket gives its bytes once, as they come.
    bool isSequential() const override { return !m_regular; }
    qint64 size() const override { return m_regular ? m_size : QIODevice::size(); }
    bool seek(qint64 pos) override
    {
        if (!m_regular || !QIODevice::seek(pos))
            return false;
        return systemCall(m_inSystem, [this, pos] { return ::lseek(m_fd, off_t(pos), SEEK_SET); }) == pos;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_stop && m_stop->load())
            return -1;
        const ssize_t read = systemCall(m_inSystem, [&] { return ::read(m_fd, data, size_t(maxSize)); });
        if (read < 0)
            setErrorString(qt_error_string(errno));
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_fd;
    bool m_regular;
    qint64 m_size;
    const std::atomic_bool* m_stop;
    InSystemSince* m_inSystem;
};

class StoppableDevice : public QIODevice
{
public:
    StoppableDevice(QIODevice& inner, const std::atomic_bool& stop, InSystemSince* inSystem)
        : m_inner(inner), m_stop(stop), m_inSystem(inSystem)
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
        const InSystem call(m_inSystem);
        const qint64 read = m_inner.read(data, maxSize);
        if (read < 0)
            setErrorString(m_inner.errorString());
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_inner;
    const std::atomic_bool& m_stop;
    InSystemSince* m_inSystem;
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

// Whether a PNG's chunks are whole, up to its end, with their check sums right where libpng refuses a wrong one
// (a critical chunk). Qt leaves a PNG's errors to libpng's own error routine, which prints "libpng error: ..." on
// the error output whatever the program does; a file cut short (a broken download or export) or damaged on its way
// is found here first, and said in the program's words. Reads to the end; the device stays there. None when whole.
Problem pngChunksWhole(QIODevice& device)
{
    // A piece shorter than asked for: the file ends early, or the system could not read on.
    const auto cut = [&device] { return device.atEnd() ? Problem::Damaged : Problem::CannotOpen; };
    if (device.read(8).size() != 8)
        return cut();
    QByteArray piece;
    for (;;) {
        const QByteArray head = device.read(8);
        if (head.size() != 8)
            return cut();
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > 0x7fffffffu)
            return Problem::Damaged;
        uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(head.constData() + 4), 4);
        for (qint64 left = length; left > 0;) {
            piece = device.read(qMin<qint64>(left, 1 << 16));
            if (piece.isEmpty())
                return cut();
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.constData()), uInt(piece.size()));
            left -= piece.size();
        }
        const QByteArray sum = device.read(4);
        if (sum.size() != 4)
            return cut();
        // A critical chunk's type begins with a capital letter; a wrong sum of another is only warned about.
        const bool critical = (head[4] & 0x20) == 0;
        if (critical && qFromBigEndian<quint32>(sum.constData()) != quint32(crc))
            return Problem::Damaged;
        if (head.mid(4, 4) == "IEND")
            return Problem::None;
    }
}

// A PNG read through to its end by the PNG library itself, with its messages kept to this check: Qt's PNG reader
// leaves the library's errors to the library's own routine, which prints them on the error output ("IHDR: invalid",
// "IDAT: invalid block type"), so a file whose check sums are right but whose contents are broken is found here,
// by the very library that would refuse it, before Qt's reader takes it. A picture too large to be read is left to
// the size check. Reads from the device's position on.
namespace pngcheck {

void quietError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void quietWarning(png_structp, png_const_charp) {}

void readFrom(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    // No object with a destructor lives here: the error jumps past this frame.
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "read");
}

// The rows, pass by pass, into one row's room; false when the library refused the file. Only plain data lives in
// this frame and the one that calls it, as the library's error jumps back to here.
bool readsThrough(png_structp png, png_infop info, png_bytep volatile* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // A picture refused for its size is never decoded: the size check says so. Qt shrinks rows of 8-bit colour as
    // it reads them; any other picture it decodes whole, which it refuses beyond its limit.
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    const qint64 pixels = qint64(width) * height;
    const bool shrunkWhileRead = depth == 8 && (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA);
    const qint64 wholeBytes = pixels * qMax(32, depth * png_get_channels(png, info)) / 8;
    if (pixels > kMostPixels || (!shrunkWhileRead && wholeBytes > qint64(kWholeReadLimitMiB) << 20))
        return true;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, *row, nullptr);
    png_read_end(png, info);
    return true;
}

} // namespace pngcheck

bool pngReadsThrough(QIODevice& device)
{
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngcheck::quietError, &pngcheck::quietWarning);
    if (!png)
        return true;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return true;
    }
    png_set_read_fn(png, &device, &pngcheck::readFrom);
    png_bytep volatile row = nullptr;
    const bool through = pngcheck::readsThrough(png, info, &row);
    if (row)
        png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return through;
}

// The picture's kind by its first bytes, for the kinds cameras, phones and programs write; empty for another. Qt
// finds a picture's reader under a lock of its own, shared by every reader and writer of pictures in the program, and
// a reader that looks into the file there holds them all while the file does not answer (on a network mount that
// went away): a picture whose kind is told is looked into only after its reader is found.
QByteArray kindByContent(QIODevice& device)
{
    const QByteArray head = device.peek(12);
    const auto starts = [&head](const char* magic, int size) { return head.startsWith(QByteArray(magic, size)); };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (starts("\xff\xd8\xff", 3))
        return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    if (starts("BM", 2))
        return "bmp";
    if (starts("RIFF", 4) && head.mid(8, 4) == "WEBP")
        return "webp";
    if (starts("II*\0", 4) || starts("MM\0*", 4))
        return "tiff";
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return head[1] == '1' || head[1] == '4' ? "pbm" : head[1] == '2' || head[1] == '5' ? "pgm" : "ppm";
    return {};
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

// Whether the picture is stored on its side: its rows are shown as columns.
bool sideways(QImageIOHandler::Transformations turn)
{
    return turn.testFlag(QImageIOHandler::TransformationRotate90);
}

// The picture as its file says it is shown (a phone stores a portrait photo turned, with its orientation beside it):
// mirrored or flipped first, then turned a quarter clockwise, as the orientation's eight values are defined.
QImage turned(const QImage& picture, QImageIOHandler::Transformations turn)
{
    if (picture.isNull() || turn == QImageIOHandler::TransformationNone)
        return picture;
    QImage result = picture.mirrored(turn.testFlag(QImageIOHandler::TransformationMirror),
                                     turn.testFlag(QImageIOHandler::TransformationFlip));
    if (sideways(turn))
        result = result.transformed(QTransform().rotate(90));
    return result;
}

PictureRead readPicture(QIODevice& device, QSize shownAt, const std::atomic_bool* stop)
{
    setUp();
    const ReadingRoad road;
    PictureRead result;
    if (!device.isSequential() && device.peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
        const qint64 start = device.pos();
        const Problem whole = pngChunksWhole(device);
        if (stopped(stop) || whole != Problem::None) {
            result.problem = stopped(stop) ? Problem::Damaged : whole;
            result.systemError = device.errorString();
            return result;
        }
        device.seek(start);
        if (!pngReadsThrough(device) || stopped(stop)) {
            result.problem = Problem::Damaged;
            return result;
        }
        device.seek(start);
    }
    const QByteArray kind = kindByContent(device);
    if (stopped(stop)) {
        result.problem = Problem::Damaged;
        return result;
    }
    QImageReader reader(&device, kind);
    if (!kind.isEmpty()) {
        reader.setAutoDetectImageFormat(false);
        reader.setDecideFormatFromContent(false);
    }
    // The picture is read as it is stored and turned once it is at its shown size: Qt's readers scale it as
    // stored, and turning a small picture costs nothing.
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        result.problem = reader.error() == QImageReader::DeviceError ? Problem::CannotOpen : Problem::NotAPicture;
        result.systemError = device.errorString();
        return result;
    }
    const QImageIOHandler::Transformations turn = reader.transformation();
    // Where the picture is shown, as its file stores it.
    if (sideways(turn))
        shownAt.transpose();
    const QSize size = reader.size();
    if (size.isValid()) {
        result.size = sideways(turn) ? size.transposed() : size;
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
        result.image = turned(inColour(picture), turn);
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

PictureRead ReadPicture(QIODevice& device, QSize shownAt, const std::atomic_bool* stop, InSystemSince* inSystem)
{
    if (!stop && !inSystem)
        return readPicture(device, shownAt, nullptr);
    const std::atomic_bool never{false};
    StoppableDevice stoppable(device, stop ? *stop : never, inSystem);
    return readPicture(stoppable, shownAt, stop);
}

bool LeaveBehind(InSystemSince& inSystem)
{
    qint64 since = inSystem.load();
    while (since > 0)
        if (inSystem.compare_exchange_weak(since, kLeftBehind))
            return true;
    return false;
}

PictureRead ReadPictureFile(const QString& fileName, QSize shownAt, const std::atomic_bool* stop,
                            InSystemSince* inSystem)
{
    PictureRead result;
    if (stopped(stop)) {
        result.problem = Problem::Damaged;
        return result;
    }
    if (fileName.isEmpty()) {
        result.problem = Problem::NotThere;
        return result;
    }
    // Opening the file and looking at it wait on the file's disk, or for ever on a mount that went away. Anything is
    // opened, a named pipe or a device too: what it gives is read as any file's bytes are.
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = systemCall(inSystem, [&path] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        const int error = errno;
        result.problem = error == ENOENT || error == ENOTDIR ? Problem::NotThere : Problem::CannotOpen;
        result.systemError = qt_error_string(error);
        return result;
    }
    struct stat st = {};
    if (systemCall(inSystem, [fd, &st] { return ::fstat(fd, &st); }) != 0) {
        result.problem = Problem::CannotOpen;
        result.systemError = qt_error_string(errno);
    } else if (S_ISDIR(st.st_mode)) {
        result.problem = Problem::NotAFile;
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        result.problem = Problem::Empty;
    }
    FileDevice file(fd, st, stop, inSystem);
    if (result.problem != Problem::None)
        return result;
    return readPicture(file, shownAt, stop);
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
