#include "common/PictureReader.h"

#include "common/PictureReadLater.h"
#include "testsupport/LargePictures.h"
#include "testsupport/PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <unistd.h>

using picturereader::Problem;

namespace {

constexpr QSize kShownAt(204, 252);

QByteArray smallPng()
{
    QImage picture(QSize(60, 40), QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// The problem as the user reads it, its values put in.
std::string message(const picturereader::PictureRead& read)
{
    const picturereader::ProblemText problem = picturereader::DescribeProblem(read);
    QString text = problem.text;
    for (const QString& value : problem.values)
        text.replace(text.indexOf(QStringLiteral("%s")), 2, value);
    return text.toStdString();
}

struct PictureCase
{
    const char* name;
    std::function<QByteArray()> content; // null: no file at all
    Problem problem;
    QSize read;          // the picture's size as read, for a picture
    std::string message; // what the user is told, for a problem
};

class PictureReaderTest : public ::testing::TestWithParam<PictureCase>
{
};

// A camera's photo is read at the size it is shown at, whatever its kind; what gives no picture is told by kind.
TEST_P(PictureReaderTest, ReadsAtTheShownSizeOrSaysWhatIsWrong)
{
    const PictureCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("picture"));
    if (c.content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content());
    }
    const picturereader::PictureRead read = picturereader::ReadPictureFile(file, kShownAt);
    EXPECT_EQ(read.problem, c.problem);
    if (c.problem == Problem::None) {
        EXPECT_EQ(read.image.size(), c.read);
        EXPECT_EQ(picturereader::DescribeProblem(read).text, QString());
    } else {
        EXPECT_TRUE(read.image.isNull());
        EXPECT_EQ(message(read), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PictureReaderTest,
    ::testing::Values(
        PictureCase{"LargePng", [] { return largepictures::RgbPng(QSize(10000, 10000)); }, Problem::None,
                    QSize(204, 204), ""},
        PictureCase{"LargeJpeg", [] { return largepictures::GreyJpeg(QSize(10000, 10000)); }, Problem::None,
                    QSize(204, 204), ""},
        PictureCase{"WidePng", [] { return largepictures::RgbPng(QSize(4000, 1000)); }, Problem::None, QSize(204, 51),
                    ""},
        PictureCase{"SmallPngKeepsItsSize", smallPng, Problem::None, QSize(60, 40), ""},
        // A phone's portrait photo: stored on its side, its orientation saying to turn it a quarter clockwise.
        PictureCase{"PhonePortraitIsReadTall",
                    [] { return picturefiles::OrientedJpeg(QImage(QSize(300, 100), QImage::Format_RGB32), 6); },
                    Problem::None, QSize(84, 252), ""},
        PictureCase{"LargePhonePortraitIsReadTall",
                    [] { return picturefiles::OrientedJpeg(QImage(QSize(4000, 1000), QImage::Format_RGB32), 6, 50); },
                    Problem::None, QSize(63, 252), ""},
        PictureCase{"SmallPhonePortraitKeepsItsSizeTurned",
                    [] { return picturefiles::OrientedJpeg(QImage(QSize(90, 30), QImage::Format_RGB32), 8); },
                    Problem::None, QSize(30, 90), ""},
        PictureCase{"Damaged",
                    [] { return smallPng().left(60); },
                    Problem::Damaged,
                    {},
                    "The picture in the file is damaged: it cannot be read."},
        PictureCase{"NotAPicture",
                    [] { return QByteArray("no picture here"); },
                    Problem::NotAPicture,
                    {},
                    "The file is no picture, or of a kind the program cannot read (it reads BMP, PNG, JPEG and GIF "
                    "pictures, among others)."},
        PictureCase{"Empty", [] { return QByteArray(); }, Problem::Empty, {}, "The file is empty."},
        PictureCase{"NotThere", nullptr, Problem::NotThere, {}, "The file is not there (any more)."},
        PictureCase{"MorePixelsThanAnyCamera",
                    [] { return largepictures::RgbPng(QSize(20000, 20000), 8, false); },
                    Problem::TooLarge,
                    {},
                    "The picture is too large to read: 20000 x 20000 pixels. A copy of it saved at a smaller size "
                    "can be used."},
        PictureCase{"ReadWholeBeyondTheMemoryLimit",
                    [] { return largepictures::RgbPng(QSize(12000, 12000), 16, false); },
                    Problem::TooLarge,
                    {},
                    "The picture is too large to read: 12000 x 12000 pixels. A copy of it saved at a smaller size can "
                    "be used."}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// A broken picture is told in the program's words only: nothing of the readers' libraries (libpng's "libpng error:
// Read Error", libjpeg's "Premature end of JPEG file") reaches the error output, and a picture that reads in spite
// of a flaw reads.
struct BrokenCase
{
    const char* name;
    std::function<QByteArray()> bytes;
    Problem problem;
};

void PrintTo(const BrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray jpegOf(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    return picturefiles::OrientedJpeg(picture, 1);
}

// The PNG with one byte of a chunk's data changed, its check sum left as it was.
QByteArray pngChanged(QByteArray png, const char* chunk)
{
    const qsizetype at = png.indexOf(chunk) + 4;
    png[at] = char(png[at] ^ 0x5a);
    return png;
}

// A PNG made of these chunks, each with its right check sum, whatever its contents.
QByteArray pngOfChunks(const QList<QPair<const char*, QByteArray>>& chunks)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (const auto& [type, data] : chunks)
        picturefiles::appendPngChunk(png, type, data);
    return png;
}

// A PNG header: width, height, bit depth, colour type (2: RGB), compression, filter and interlace method.
QByteArray pngHeader(quint32 width, quint32 height, int depth = 8, int colour = 2)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colour);
    return header;
}

// Image data for a 2 x 2 RGB picture at 8 bits: each row its filter byte and its pixels, compressed as zlib does.
QByteArray pngData()
{
    const QByteArray row = QByteArray(1, '\0') + QByteArray(2 * 3, '\x40');
    return qCompress(row + row).mid(4);
}

// Check sums right, contents broken: what each one holds is refused by the PNG library.
QByteArray pngWithRightSums(const char* broken)
{
    const QByteArray end;
    const QByteArray note("Comment\0a note", 14);
    const QByteArray plain = pngData();
    const QByteArray header = pngHeader(2, 2);
    if (qstrcmp(broken, "header length") == 0)
        return pngOfChunks({{"IHDR", header + '\0'}, {"IDAT", plain}, {"IEND", end}});
    if (qstrcmp(broken, "header size") == 0)
        return pngOfChunks({{"IHDR", pngHeader(0, 2)}, {"IDAT", plain}, {"IEND", end}});
    if (qstrcmp(broken, "header depth") == 0)
        return pngOfChunks({{"IHDR", pngHeader(2, 2, 7)}, {"IDAT", plain}, {"IEND", end}});
    // A zlib stream whose window is larger than any (its check bits right).
    if (qstrcmp(broken, "window size") == 0)
        return pngOfChunks({{"IHDR", header}, {"IDAT", QByteArray("\x88\x1c", 2) + plain.mid(2)}, {"IEND", end}});
    // A last block of the reserved type 3.
    if (qstrcmp(broken, "block type") == 0)
        return pngOfChunks({{"IHDR", header}, {"IDAT", QByteArray("\x78\x9c\x07\x00\x00\x00", 6)}, {"IEND", end}});
    if (qstrcmp(broken, "note before the header") == 0)
        return pngOfChunks({{"tEXt", note}, {"IHDR", header}, {"IDAT", plain}, {"IEND", end}});
    if (qstrcmp(broken, "no image data") == 0)
        return pngOfChunks({{"IHDR", header}, {"IEND", end}});
    if (qstrcmp(broken, "a second header") == 0)
        return pngOfChunks({{"IHDR", header}, {"IHDR", header}, {"IDAT", plain}, {"IEND", end}});
    return pngOfChunks({{"IHDR", header}, {"IDAT", plain}, {"IEND", end}});
}

// Every road a picture is read on: bytes (a picture column, a card's photo), a file (a picture chosen, a reverse
// lookup's), and both on a picture reader off the window's thread (the list, the popups, the call's details).
enum class PictureRoad
{
    Bytes,
    File,
    BytesLater,
    FileLater,
};

picturereader::PictureRead readOn(PictureRoad road, const QByteArray& bytes)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("picture");
    if (road == PictureRoad::File || road == PictureRoad::FileLater) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    if (road == PictureRoad::Bytes)
        return picturereader::ReadPictureBytes(bytes, kShownAt);
    if (road == PictureRoad::File)
        return picturereader::ReadPictureFile(file, kShownAt);
    std::optional<picturereader::PictureRead> done;
    QObject context;
    const auto pending =
        road == PictureRoad::BytesLater
            ? picturereader::ReadPictureBytesLater(bytes, kShownAt, &context,
                                                   [&](const picturereader::PictureRead& read) { done = read; })
            : picturereader::ReadPictureFileLater(file, kShownAt, &context,
                                                  [&](const picturereader::PictureRead& read) { done = read; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 60000));
    return done.value_or(picturereader::PictureRead());
}

class BrokenPictures : public ::testing::TestWithParam<BrokenCase>
{
};

TEST_P(BrokenPictures, AreToldInTheProgramsWordsOnly)
{
    const BrokenCase& c = GetParam();
    const QByteArray bytes = c.bytes();
    for (const PictureRoad road :
         {PictureRoad::Bytes, PictureRoad::File, PictureRoad::BytesLater, PictureRoad::FileLater}) {
        SCOPED_TRACE(int(road));
        QTemporaryFile printed;
        ASSERT_TRUE(printed.open());
        std::fflush(stderr);
        const int errorOutput = ::dup(STDERR_FILENO);
        ASSERT_GE(errorOutput, 0);
        ::dup2(printed.handle(), STDERR_FILENO);
        const picturereader::PictureRead read = readOn(road, bytes);
        std::fflush(stderr);
        ::dup2(errorOutput, STDERR_FILENO);
        ::close(errorOutput);
        EXPECT_EQ(read.problem, c.problem);
        if (c.problem == Problem::Damaged) {
            EXPECT_EQ(picturereader::DescribeProblem(read).text.toStdString(),
                      "The picture in the file is damaged: it cannot be read.");
        }
        printed.seek(0);
        EXPECT_EQ(printed.readAll().toStdString(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BrokenPictures,
    ::testing::Values(
        BrokenCase{"PngCutShort", [] { return smallPng().left(60); }, Problem::Damaged},
        BrokenCase{"PngWithoutItsEnd", [] { return smallPng().chopped(12); }, Problem::Damaged},
        BrokenCase{"PngChangedOnItsWay", [] { return pngChanged(smallPng(), "IDAT"); }, Problem::Damaged},
        BrokenCase{"PngWithABrokenNote",
                   [] {
                       QByteArray note;
                       picturefiles::appendPngChunk(note, "tEXt", QByteArray("Comment\0a note", 14));
                       QByteArray png = smallPng();
                       return png.insert(33, pngChanged(note, "tEXt"));
                   },
                   Problem::None},
        BrokenCase{"PngWhole", [] { return pngWithRightSums("nothing"); }, Problem::None},
        BrokenCase{"PngHeaderOfTheWrongLength", [] { return pngWithRightSums("header length"); }, Problem::Damaged},
        BrokenCase{"PngHeaderOfNoSize", [] { return pngWithRightSums("header size"); }, Problem::Damaged},
        BrokenCase{"PngHeaderOfNoKnownDepth", [] { return pngWithRightSums("header depth"); }, Problem::Damaged},
        BrokenCase{"PngDataOfAnInvalidWindowSize", [] { return pngWithRightSums("window size"); }, Problem::Damaged},
        BrokenCase{"PngDataOfAnInvalidBlockType", [] { return pngWithRightSums("block type"); }, Problem::Damaged},
        BrokenCase{"PngNoteBeforeItsHeader", [] { return pngWithRightSums("note before the header"); },
                   Problem::Damaged},
        BrokenCase{"PngWithoutImageData", [] { return pngWithRightSums("no image data"); }, Problem::Damaged},
        BrokenCase{"PngWithASecondHeader", [] { return pngWithRightSums("a second header"); }, Problem::Damaged},
        BrokenCase{"JpegCutInItsTables", [] { return jpegOf(QSize(60, 40)).left(200); }, Problem::Damaged},
        BrokenCase{"JpegCutInItsData",
                   [] {
                       const QByteArray jpeg = jpegOf(QSize(300, 200));
                       return jpeg.left(jpeg.size() * 2 / 3);
                   },
                   Problem::None}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// The bytes of a picture column or a card's photo are read as a file is.
TEST(PictureReaderBytes, ReadsAsAFileIs)
{
    const picturereader::PictureRead large =
        picturereader::ReadPictureBytes(largepictures::GreyJpeg(QSize(10000, 10000)), kShownAt);
    EXPECT_EQ(large.problem, Problem::None);
    EXPECT_EQ(large.image.size(), QSize(204, 204));
    EXPECT_EQ(picturereader::ReadPictureBytes(QByteArray(), kShownAt).problem, Problem::Empty);
    EXPECT_EQ(picturereader::ReadPictureBytes("no picture", kShownAt).problem, Problem::NotAPicture);
}

// A picture keeps its colours at every size it is read at, whatever kind of file it comes in. Each picture is two
// flat halves; the left one is opaque and the right one may be transparent.
struct ColourKind
{
    const char* name;
    QImage::Format drawnIn;                         // how the picture is made before it is written
    int colours;                                    // the palette's size, for a palette
    bool transparent;                               // the right half is fully transparent
    bool grey;                                      // the halves are grey
    std::function<QByteArray(const QImage&)> write; // the file's bytes
    int tolerance;                                  // how far a channel may be off (JPEG is lossy)
};

void PrintTo(const ColourKind& kind, std::ostream* os)
{
    *os << kind.name;
}

QByteArray saved(const QImage& picture, const char* kind)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, kind)) << kind;
    return bytes;
}

std::function<QByteArray(const QImage&)> savedAs(const char* kind)
{
    return [kind](const QImage& picture) { return saved(picture, kind); };
}

QColor leftColour(const ColourKind& kind)
{
    return kind.grey ? QColor(60, 60, 60) : QColor(200, 30, 40);
}

QColor rightColour(const ColourKind& kind)
{
    if (kind.transparent)
        return QColor(20, 90, 200, 0);
    return kind.grey ? QColor(210, 210, 210) : QColor(20, 90, 200);
}

QImage twoHalves(const ColourKind& kind, QSize size)
{
    QImage picture(size, kind.drawnIn);
    const bool palette = kind.drawnIn == QImage::Format_Indexed8 || kind.drawnIn == QImage::Format_Mono;
    if (palette) {
        // Further colours make the palette as large as its kind, so that a writer keeps the depth asked for.
        QList<QRgb> table{leftColour(kind).rgba(), rightColour(kind).rgba()};
        while (table.size() < kind.colours)
            table.append(qRgb(table.size(), 255 - table.size(), 128));
        picture.setColorTable(table);
    }
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool right = x >= size.width() / 2;
            if (palette)
                picture.setPixel(x, y, right ? 1 : 0);
            else
                picture.setPixelColor(x, y, right ? rightColour(kind) : leftColour(kind));
        }
    return picture;
}

void expectNear(const QColor& seen, const QColor& wanted, int tolerance)
{
    if (wanted.alpha() == 0) {
        EXPECT_EQ(seen.alpha(), 0);
        return;
    }
    EXPECT_NEAR(seen.red(), wanted.red(), tolerance);
    EXPECT_NEAR(seen.green(), wanted.green(), tolerance);
    EXPECT_NEAR(seen.blue(), wanted.blue(), tolerance);
    EXPECT_NEAR(seen.alpha(), wanted.alpha(), tolerance);
}

const ColourKind kColourKinds[] = {
    {"Png1BitPalette", QImage::Format_Mono, 2, false, false, savedAs("PNG"), 2},
    {"Png1BitPaletteTransparent", QImage::Format_Indexed8, 2, true, false,
     [](const QImage& p) { return picturefiles::PalettePng(p, 1); }, 2},
    {"Png2BitPalette", QImage::Format_Indexed8, 4, false, false,
     [](const QImage& p) { return picturefiles::PalettePng(p, 2); }, 2},
    {"Png4BitPalette", QImage::Format_Indexed8, 16, false, false,
     [](const QImage& p) { return picturefiles::PalettePng(p, 4); }, 2},
    {"Png8BitPalette", QImage::Format_Indexed8, 256, false, false, savedAs("PNG"), 2},
    {"Png8BitPaletteTransparent", QImage::Format_Indexed8, 256, true, false, savedAs("PNG"), 2},
    {"PngGrey", QImage::Format_Grayscale8, 0, false, true, savedAs("PNG"), 2},
    {"PngGrey16Bit", QImage::Format_Grayscale16, 0, false, true, savedAs("PNG"), 2},
    {"PngGreyTransparent", QImage::Format_ARGB32, 0, true, true, picturefiles::GreyAlphaPng, 2},
    {"PngColour", QImage::Format_RGB32, 0, false, false, savedAs("PNG"), 2},
    {"PngColourTransparent", QImage::Format_ARGB32, 0, true, false, savedAs("PNG"), 2},
    {"PngColour16BitTransparent", QImage::Format_RGBA64, 0, true, false, savedAs("PNG"), 2},
    {"Jpeg", QImage::Format_RGB32, 0, false, false, savedAs("JPG"), 12},
    {"Gif", QImage::Format_Indexed8, 256, false, false, picturefiles::Gif, 2},
    {"GifTransparent", QImage::Format_Indexed8, 256, true, false, picturefiles::Gif, 2},
    {"Bmp1Bit", QImage::Format_Mono, 2, false, false, savedAs("BMP"), 2},
    {"Bmp4Bit", QImage::Format_Indexed8, 16, false, false, savedAs("BMP"), 2},
    {"Bmp8Bit", QImage::Format_Indexed8, 256, false, false, savedAs("BMP"), 2},
    {"Bmp24Bit", QImage::Format_RGB32, 0, false, false, savedAs("BMP"), 2},
};

// The sizes pictures are read at: a caller's picture in the popup and the call's details, the same on a screen of
// twice the pixels, and the contact editor's canvas.
const QSize kReadAt[] = {QSize(57, 68), QSize(114, 136), QSize(204, 252)};

class PictureColours : public ::testing::TestWithParam<std::tuple<ColourKind, QSize>>
{
};

TEST_P(PictureColours, KeepTheirColoursAtTheSizeTheyAreReadAt)
{
    const auto& [kind, readAt] = GetParam();
    // A picture larger than where it is shown, one that fills it and a small one.
    for (const QSize size : {QSize(600, 400), readAt, QSize(30, 20)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const picturereader::PictureRead read =
            picturereader::ReadPictureBytes(kind.write(twoHalves(kind, size)), readAt);
        ASSERT_EQ(read.problem, Problem::None);
        ASSERT_EQ(read.image.size(), size.scaled(readAt, Qt::KeepAspectRatio).boundedTo(size));
        const QImage& image = read.image;
        const int middle = image.height() / 2;
        expectNear(image.pixelColor(image.width() / 4, middle), leftColour(kind), kind.tolerance);
        expectNear(image.pixelColor(image.width() * 3 / 4, middle), rightColour(kind), kind.tolerance);

        // As the windows draw it: stretched over its place, on white.
        QImage place(readAt, QImage::Format_RGB32);
        place.fill(Qt::white);
        QPainter painter(&place);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(place.rect(), QPixmap::fromImage(image));
        painter.end();
        const QColor behind = Qt::white;
        expectNear(place.pixelColor(readAt.width() / 4, readAt.height() / 2), leftColour(kind), kind.tolerance);
        expectNear(place.pixelColor(readAt.width() * 3 / 4, readAt.height() / 2),
                   kind.transparent ? behind : rightColour(kind), kind.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureColours,
                         ::testing::Combine(::testing::ValuesIn(kColourKinds), ::testing::ValuesIn(kReadAt)),
                         [](const ::testing::TestParamInfo<std::tuple<ColourKind, QSize>>& info) {
                             const QSize at = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "At" + std::to_string(at.width()) +
                                    "x" + std::to_string(at.height());
                         });

// A picture is shown as photo viewers show it, turned and mirrored as its orientation says, at every size it is read
// at. The stored picture has four coloured quarters; each case says which lands in each corner once shown.
struct Orientation
{
    int value;
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

void PrintTo(const Orientation& o, std::ostream* os)
{
    *os << "orientation " << o.value;
}

const QColor kRed(220, 20, 20), kGreen(20, 200, 20), kBlue(20, 20, 220), kYellow(230, 220, 20);

class PictureOrientation : public ::testing::TestWithParam<std::tuple<Orientation, QSize>>
{
};

TEST_P(PictureOrientation, IsShownTurnedAsItSays)
{
    const auto& [o, readAt] = GetParam();
    const QSize stored(240, 120);
    QImage picture(stored, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int w = stored.width() / 2, h = stored.height() / 2;
    painter.fillRect(0, 0, w, h, kRed);
    painter.fillRect(w, 0, w, h, kGreen);
    painter.fillRect(0, h, w, h, kBlue);
    painter.fillRect(w, h, w, h, kYellow);
    painter.end();
    const QSize shown = o.value >= 5 ? stored.transposed() : stored;

    const picturereader::PictureRead read =
        picturereader::ReadPictureBytes(picturefiles::OrientedJpeg(picture, o.value), readAt);
    ASSERT_EQ(read.problem, Problem::None);
    EXPECT_EQ(read.size, shown);
    const QImage& image = read.image;
    ASSERT_EQ(image.size(), shown.scaled(readAt, Qt::KeepAspectRatio).boundedTo(shown));
    const int left = image.width() / 4, right = image.width() * 3 / 4;
    const int top = image.height() / 4, bottom = image.height() * 3 / 4;
    expectNear(image.pixelColor(left, top), o.topLeft, 16);
    expectNear(image.pixelColor(right, top), o.topRight, 16);
    expectNear(image.pixelColor(left, bottom), o.bottomLeft, 16);
    expectNear(image.pixelColor(right, bottom), o.bottomRight, 16);
}

INSTANTIATE_TEST_SUITE_P(AllEight, PictureOrientation,
                         ::testing::Combine(::testing::Values(Orientation{1, kRed, kGreen, kBlue, kYellow},
                                                              Orientation{2, kGreen, kRed, kYellow, kBlue},
                                                              Orientation{3, kYellow, kBlue, kGreen, kRed},
                                                              Orientation{4, kBlue, kYellow, kRed, kGreen},
                                                              Orientation{5, kRed, kBlue, kGreen, kYellow},
                                                              Orientation{6, kBlue, kRed, kYellow, kGreen},
                                                              Orientation{7, kYellow, kGreen, kBlue, kRed},
                                                              Orientation{8, kGreen, kYellow, kRed, kBlue}),
                                            // Scaled as it is read, and read at its own size.
                                            ::testing::Values(QSize(57, 68), QSize(500, 500))),
                         [](const ::testing::TestParamInfo<std::tuple<Orientation, QSize>>& info) {
                             const QSize at = std::get<1>(info.param);
                             return "Orientation" + std::to_string(std::get<0>(info.param).value) + "At" +
                                    std::to_string(at.width()) + "x" + std::to_string(at.height());
                         });

} // namespace
