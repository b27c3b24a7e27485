#include "common/PictureReader.h"

#include "testsupport/LargePictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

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

} // namespace
