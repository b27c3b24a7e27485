#include "common/PictureReadLater.h"

#include "testsupport/LargePictures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray smallPng(const QColor& colour)
{
    QImage picture(QSize(12, 8), QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// What becomes of a read asked of the picture thread: answered from the event loop in the order asked, or never once
// it was stopped or the object it was asked for has gone.
enum class Fate
{
    Answered,
    Stopped,
    ContextGone,
};

class PictureReadLater : public ::testing::TestWithParam<Fate>
{
};

TEST_P(PictureReadLater, AnswersInTheOrderAskedFromTheEventLoopUnlessStoppedOrItsObjectWent)
{
    const Fate fate = GetParam();
    std::vector<QString> answers;
    auto context = std::make_unique<QObject>();
    const auto pending = picturereader::ReadPictureBytesLater(
        smallPng(Qt::red), QSize(6, 4), context.get(), [&answers](const picturereader::PictureRead& read) {
            answers.push_back(read.image.isNull() ? QStringLiteral("none") : read.image.pixelColor(0, 0).name());
        });
    QObject marker;
    picturereader::ReadPictureBytesLater(
        smallPng(Qt::blue), QSize(6, 4), &marker,
        [&answers](const picturereader::PictureRead&) { answers.push_back("marker"); });
    // Never inside the call.
    EXPECT_TRUE(answers.empty());
    if (fate == Fate::Stopped)
        pending->stop();
    if (fate == Fate::ContextGone)
        context.reset();
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.empty() && answers.back() == "marker"; }, 60000));
    if (fate == Fate::Answered)
        EXPECT_EQ(answers, (std::vector<QString>{"#ff0000", "marker"}));
    else
        EXPECT_EQ(answers, (std::vector<QString>{"marker"}));
}

INSTANTIATE_TEST_SUITE_P(Fates, PictureReadLater, ::testing::Values(Fate::Answered, Fate::Stopped, Fate::ContextGone),
                         [](const ::testing::TestParamInfo<Fate>& info) {
                             switch (info.param) {
                             case Fate::Answered:
                                 return std::string("Answered");
                             case Fate::Stopped:
                                 return std::string("Stopped");
                             case Fate::ContextGone:
                                 return std::string("ContextGone");
                             }
                             return std::string();
                         });

// A read held by the system (a picture on a network mount that went away; here a named pipe that nobody writes, whose
// opening waits for a writer) holds neither the pictures asked after it nor the program's end. Once the system lets
// it go it is answered, unless the program has ended meanwhile.
enum class AfterHeld
{
    LetGo,
    ProgramEnds,
};

class PictureReadHeld : public ::testing::TestWithParam<AfterHeld>
{
};

TEST_P(PictureReadHeld, HoldsNoOtherPictureNorTheEnd)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::vector<QString> answers;
    const auto note = [&answers](const picturereader::PictureRead& read) {
        answers.push_back(read.image.isNull() ? QStringLiteral("none") : read.image.pixelColor(0, 0).name());
    };
    QObject context;
    picturereader::ReadPictureFileLater(pipe, QSize(6, 4), &context, note);
    picturereader::ReadPictureBytesLater(smallPng(Qt::blue), QSize(6, 4), &context, note);
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.empty(); }, 60000));
    EXPECT_EQ(answers, (std::vector<QString>{"#0000ff"}));

    if (GetParam() == AfterHeld::ProgramEnds) {
        QElapsedTimer ending;
        ending.start();
        picturereader::EndPictureReaders();
        EXPECT_LT(ending.elapsed(), 5000);
    }
    // The system lets the read go: the pipe gets its writer and the picture.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const QByteArray png = smallPng(Qt::red);
    EXPECT_EQ(::write(writer, png.constData(), size_t(png.size())), png.size());
    ::close(writer);
    if (GetParam() == AfterHeld::LetGo) {
        ASSERT_TRUE(QTest::qWaitFor([&answers] { return answers.size() == 2; }, 60000));
    }
    // Either way a later read is answered; the one let go only while the program still runs.
    picturereader::ReadPictureBytesLater(smallPng(Qt::green), QSize(6, 4), &context, note);
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return answers.back() == "#00ff00"; }, 60000));
    if (GetParam() == AfterHeld::LetGo)
        EXPECT_EQ(answers, (std::vector<QString>{"#0000ff", "#ff0000", "#00ff00"}));
    else
        EXPECT_EQ(answers, (std::vector<QString>{"#0000ff", "#00ff00"}));
}

INSTANTIATE_TEST_SUITE_P(Held, PictureReadHeld, ::testing::Values(AfterHeld::LetGo, AfterHeld::ProgramEnds),
                         [](const ::testing::TestParamInfo<AfterHeld>& info) {
                             return std::string(info.param == AfterHeld::LetGo ? "LetGo" : "ProgramEnds");
                         });

// A read told to stop ends without a picture, however large the picture: the program's end waits for no photo.
TEST(PictureReadStopped, GivesNoPicture)
{
    const std::atomic_bool stop{true};
    const picturereader::PictureRead read =
        picturereader::ReadPictureBytes(largepictures::RgbPng(QSize(10000, 10000)), QSize(57, 68), &stop);
    EXPECT_TRUE(read.image.isNull());
    EXPECT_NE(read.problem, picturereader::Problem::None);
}

} // namespace
