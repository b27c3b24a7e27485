/*
 * Tests the picture and helper routines of basApis and the canvas scaling of ScalePictureToCanvas.
 * FileToField must hand a file to its callback in pieces, and SavePictureToField and
 * LoadPictureFromField must round-trip a picture through a db::Recordset column. LoadPictureBytes
 * must refuse a picture that claims more than the allocation limit, TempFileName must create files
 * and NewGuidString must return braced GUIDs. The anonymous-namespace helpers build patterned
 * bytes, files in the TempHome, encoded images and solid images. Message boxes are counted through
 * MsgBoxSeam::shown(), and tempFiles() confirms that a routine leaves nothing in the temporary
 * folder.
 */
#include "common/FileSystem.h"
#include "contactmanager/ScalePictureToCanvas.h"
#include "contactmanager/basApis.h"
#include "platform/db/Recordset.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

using namespace contactmanager;

namespace {

// The pattern repeats every 251 bytes, which does not divide 10,000, so each piece starts at a
// different byte value and a piece delivered twice or out of order makes the reassembled column
// differ.
QByteArray patternBytes(int size)
{
    // Uninitialized is enough because the loop overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 % 251);
    return bytes;
}

// The QFile closes when it goes out of scope, so the bytes are on disk by the time the caller
// opens the path.
QString writeFile(const TempHome& home, const QString& name, const QByteArray& bytes)
{
    const QString path = home.file(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Encodes the image into memory through a QBuffer in the given Qt format name; the result is empty
// if Qt cannot write that format.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An RGB32 image of one colour, so exact pixelColor comparisons hold wherever no scaling blends
// the edges.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The files of the private temporary folder; every routine removes its own again.
QStringList tempFiles()
{
    return QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files);
}

} // namespace

// One file size and the sizes of the pieces FileToField is expected to pass, in order.
struct ChunkCase
{
    const char* name;
    int size;
    QList<int> pieces;
};

// Each parameterised run gets a fresh home and message-box seam.
class FileToFieldTest : public ::testing::TestWithParam<ChunkCase>
{
protected:
    TempHome home;
    MsgBoxSeam boxes;
};

TEST_P(FileToFieldTest, HandsOverTheFileInPiecesOfTenThousandBytes)
{
    // The test writes the patterned bytes as a file, then concatenates the pieces the callback
    // receives.
    const QByteArray bytes = patternBytes(GetParam().size);
    const QString file = writeFile(home, QStringLiteral("picture.bin"), bytes);
    QList<int> sizes;
    QByteArray column;
    ASSERT_TRUE(basApis::FileToField(file, [&](const QByteArray& piece) {
        sizes.append(int(piece.size()));
        column += piece;
    }));
    // For example, 25,000 bytes must arrive as 10,000, 10,000 and 5,000. An empty file must call
    // the callback never and still return true.
    EXPECT_EQ(sizes, GetParam().pieces);
    EXPECT_EQ(column, bytes);
    // A successful read shows no box.
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// The third argument turns each case's name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(Sizes, FileToFieldTest,
                         ::testing::Values(ChunkCase{"TwentyFiveThousand", 25000, {10000, 10000, 5000}},
                                           ChunkCase{"ExactlyTwentyThousand", 20000, {10000, 10000}},
                                           ChunkCase{"OneByte", 1, {1}}, ChunkCase{"Empty", 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileToFieldFailures, MissingFileIsReportedOnceAndWritesNothing)
{
    TempHome home;
    MsgBoxSeam boxes;
    int pieces = 0;
    // Nothing was written at gone.bmp, so the open fails.
    EXPECT_FALSE(basApis::FileToField(home.file(QStringLiteral("gone.bmp")), [&](const QByteArray&) { ++pieces; }));
    EXPECT_EQ(pieces, 0);
    // The failure is reported in exactly one box, and the callback is never called.
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST(PictureField, ReadsBackWhatWasStoredInPieces)
{
    TempHome home;
    // 20,000 bytes end in a Null piece after the second one: the reader must stop there.
    const QImage picture = solid(QSize(204, 252), Qt::blue);
    QByteArray column;
    // The callback builds the column from the pieces in order, as a database field would be
    // appended to.
    ASSERT_TRUE(basApis::SavePictureToField(picture, [&](const QByteArray& piece) { column += piece; }));
    // "BM" is the bitmap file signature, so the picture is stored as BMP.
    EXPECT_TRUE(column.startsWith("BM"));
    // A recordset with one column named Picture and one row holding the stored bytes.
    db::Recordset rs({QStringLiteral("Picture")}, {{column}});
    const QImage back = basApis::LoadPictureFromField(rs, QStringLiteral("Picture"));
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), picture.size());
    // BMP is lossless, so the pixel comes back exactly blue.
    EXPECT_EQ(back.pixelColor(10, 10), QColor(Qt::blue));
    // Loading may not leave a temporary file behind.
    EXPECT_TRUE(tempFiles().isEmpty());
}

// A value stored in the Picture column that is not a readable picture.
struct StoredValueCase
{
    const char* name;
    QVariant value;
};

class UnreadablePictureField : public ::testing::TestWithParam<StoredValueCase>
{
protected:
    TempHome home;
};

TEST_P(UnreadablePictureField, LoadsAsNoPicture)
{
    MsgBoxSeam boxes;
    db::Recordset rs({QStringLiteral("Picture")}, {{GetParam().value}});
    // Each unreadable value must give a null image, with no box and no temporary file left.
    EXPECT_TRUE(basApis::LoadPictureFromField(rs, QStringLiteral("Picture")).isNull());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Values, UnreadablePictureField,
    ::testing::Values(StoredValueCase{"Null", QVariant()}, StoredValueCase{"EmptyValue", QByteArray("")},
                      StoredValueCase{"Text", QByteArray("just some words, no picture")},
                      StoredValueCase{"TruncatedJpeg", encoded(solid(QSize(300, 300), Qt::red), "JPG").left(400)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureBytes, RefusesAPictureBeyondTheAllocationLimit)
{
    // A tiny file that claims an enormous picture must not be decoded.
    QByteArray header("P5\n60000 60000\n255\n");
    // As an 8-bit grey image, the header claims 60,000 x 60,000 = 3.6 billion bytes, but only 64
    // follow.
    header += QByteArray(64, '\0');
    EXPECT_TRUE(basApis::LoadPictureBytes(header).isNull());
}

TEST(TempFileName, MakesANewEmptyFileInThePrivateTemporaryFolder)
{
    TempHome home;
    const QString first = basApis::TempFileName();
    const QString second = basApis::TempFileName();
    ASSERT_FALSE(first.isEmpty());
    // Two calls in a row give distinct names, so each call creates its own file.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(m_FileSystem::GetTempFolder()));
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("per")));
    // The file already exists and is empty when TempFileName returns.
    EXPECT_EQ(QFileInfo(first).size(), 0);
    // Both files are removed so the temporary folder stays empty for later checks.
    QFile::remove(first);
    QFile::remove(second);
}

TEST(NewGuidString, IsABracedUpperCaseGuidThatDiffersEachTime)
{
    // Eight, four, four, four and twelve upper-case hex digits inside braces: 32 digits, 4 hyphens
    // and 2 braces make the 38 characters checked below.
    static const QRegularExpression shape(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString guid = basApis::NewGuidString();
    EXPECT_EQ(guid.size(), 38);
    EXPECT_TRUE(shape.match(guid).hasMatch()) << guid.toStdString();
    EXPECT_NE(guid, basApis::NewGuidString());
}

struct ScaleCase
{
    const char* name;
    QSize size;
    QRect drawn; // where the whole picture lands on the 204 x 252 canvas
};

// The fixture only supplies the parameter; it has no members.
class ScalePictureTest : public ::testing::TestWithParam<ScaleCase>
{
};

// The first and last place along a line of the canvas that is not the canvas's white.
std::pair<int, int> paintedSpan(const QImage& canvas, bool row, int at)
{
    // With row true the scan runs along row at, otherwise down column at; a line with no painted
    // pixel returns {-1, -1}.
    const int length = row ? canvas.width() : canvas.height();
    int first = -1;
    int last = -1;
    for (int i = 0; i < length; ++i) {
        const QColor c = canvas.pixelColor(row ? i : at, row ? at : i);
        if (c != QColor(Qt::white)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

// The whole picture is kept at its proportions, centred on the canvas: its red strips along the right and bottom
// edges are there, and the canvas around it stays white.
TEST_P(ScalePictureTest, TheWholePictureKeepsItsProportionsCentredOnTheCanvas)
{
    const ScaleCase& c = GetParam();
    QImage picture = solid(c.size, Qt::green);
    // The strip is at least 2 pixels and otherwise a 25th of the side, so it survives scaling. For
    // example, 800 wide gives a 32-pixel strip, about 8 pixels after scaling by 204/800.
    const int strip = std::max(2, c.size.width() / 25);
    for (int y = 0; y < c.size.height(); ++y)
        for (int x = 0; x < c.size.width(); ++x)
            if (x >= c.size.width() - strip || y >= c.size.height() - std::max(2, c.size.height() / 25))
                picture.setPixelColor(x, y, Qt::red);
    // Whatever the input size, the canvas is 204 x 252.
    const QImage canvas = ScalePictureToCanvas(picture);
    ASSERT_EQ(canvas.size(), QSize(204, 252));

    // QRect::center averages left/right and top/bottom. For Wide (0, 62, 204, 128) the right is
    // 203 and the bottom 189, so the centre is (101, 125).
    const QPoint centre = c.drawn.center();
    const auto [left, right] = paintedSpan(canvas, true, centre.y());
    const auto [top, bottom] = paintedSpan(canvas, false, centre.x());
    // One pixel of tolerance absorbs rounding of the scaled size and of the centring offset.
    EXPECT_NEAR(left, c.drawn.left(), 1);
    EXPECT_NEAR(right, c.drawn.right(), 1);
    EXPECT_NEAR(top, c.drawn.top(), 1);
    EXPECT_NEAR(bottom, c.drawn.bottom(), 1);
    EXPECT_EQ(canvas.pixelColor(centre), QColor(Qt::green));
    // The outermost painted pixels must be red, so the picture's edges were not cropped; more than
    // 200 allows for smoothing.
    EXPECT_GT(canvas.pixelColor(right, centre.y()).red(), 200);
    EXPECT_GT(canvas.pixelColor(centre.x(), bottom).red(), 200);
}

// The scale is the smaller of 204/width and 252/height. Wide: min(0.255, 0.504) gives 204 x 128 at
// top (252-128)/2 = 62. Tall: 0.42 gives 126 x 252 at left 39. SmallGrows: 5.1 gives 204 x 153 at
// top 49. LargeSquare gives 204 x 204 at top 24.
INSTANTIATE_TEST_SUITE_P(Sizes, ScalePictureTest,
                         ::testing::Values(ScaleCase{"Wide", {800, 500}, QRect(0, 62, 204, 128)},
                                           ScaleCase{"Tall", {300, 600}, QRect(39, 0, 126, 252)},
                                           ScaleCase{"CanvasSized", {204, 252}, QRect(0, 0, 204, 252)},
                                           ScaleCase{"SmallGrows", {40, 30}, QRect(0, 49, 204, 153)},
                                           ScaleCase{"LargeSquare", {3000, 3000}, QRect(0, 24, 204, 204)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScalePicture, BitmapOfTheCanvasKeepsItsSize)
{
    TempHome home;
    QByteArray column;
    ASSERT_TRUE(basApis::SavePictureToField(ScalePictureToCanvas(solid(QSize(640, 480), Qt::yellow)),
                                            [&](const QByteArray& piece) { column += piece; }));
    // The canvas saved as a field and loaded back keeps 204 x 252, and ThumbnailOfCanvas reduces
    // it to 48 x 60.
    const QImage stored = basApis::LoadPictureBytes(column);
    EXPECT_EQ(stored.size(), QSize(204, 252));
    EXPECT_EQ(ThumbnailOfCanvas(stored).size(), QSize(48, 60));
}

TEST(ScalePicture, NoPictureGivesNoCanvas)
{
    // A null picture gives a null canvas rather than a blank white one.
    EXPECT_TRUE(ScalePictureToCanvas(QImage()).isNull());
}
