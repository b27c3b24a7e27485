#include "common/PictureReadLater.h"

#include "testsupport/LargePictures.h"

#include <QBuffer>
#include <QImage>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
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
