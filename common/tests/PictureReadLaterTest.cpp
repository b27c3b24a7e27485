#include "common/PictureReadLater.h"

#include "testsupport/LargePictures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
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

// A read held by the system (a picture on a network mount that went away; here a named pipe) holds neither the
// pictures asked after it nor the program's end, wherever it is held: opening the file (no writer yet), at its first
// byte, or in the middle of the picture. Once the system lets it go it is answered, unless the program has ended
// meanwhile.
enum class HeldAt
{
    Opening,
    FirstByte,
    MidPicture,
};

enum class AfterHeld
{
    LetGo,
    ProgramEnds,
};

class PictureReadHeld : public ::testing::TestWithParam<std::tuple<HeldAt, AfterHeld>>
{
};

TEST_P(PictureReadHeld, HoldsNoOtherPictureNorTheEnd)
{
    const auto [heldAt, after] = GetParam();
    // A reader that went away finds the pipe closed: that ends the write, not the test.
    const auto pipeGone = std::signal(SIGPIPE, SIG_IGN);
    const auto restore = qScopeGuard([pipeGone] { std::signal(SIGPIPE, pipeGone); });
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath(QStringLiteral("photo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray red = smallPng(Qt::red);
    qsizetype sent = 0;
    int writer = -1;
    if (heldAt != HeldAt::Opening) {
        // Opened for both, so that the reader's opening does not wait; nothing, or part of the picture, is sent.
        writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
        ASSERT_GE(writer, 0);
        if (heldAt == HeldAt::MidPicture) {
            sent = red.size() / 2;
            ASSERT_EQ(::write(writer, red.constData(), size_t(sent)), sent);
        }
    }
    std::vector<QString> answers;
    const auto note = [&answers](const picturereader::PictureRead& read) {
        answers.push_back(read.image.isNull() ? QStringLiteral("none") : read.image.pixelColor(0, 0).name());
    };
    QObject context;
    picturereader::ReadPictureFileLater(pipe, QSize(6, 4), &context, note);
    picturereader::ReadPictureBytesLater(smallPng(Qt::blue), QSize(6, 4), &context, note);
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return !answers.empty(); }, 60000));
    EXPECT_EQ(answers, (std::vector<QString>{"#0000ff"}));

    if (after == AfterHeld::ProgramEnds) {
        QElapsedTimer ending;
        ending.start();
        picturereader::EndPictureReaders();
        EXPECT_LT(ending.elapsed(), 5000);
    }
    // The system lets the read go: the rest of the picture comes.
    if (writer < 0)
        writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ::write(writer, red.constData() + sent, size_t(red.size() - sent));
    ::close(writer);
    if (after == AfterHeld::LetGo) {
        ASSERT_TRUE(QTest::qWaitFor([&answers] { return answers.size() == 2; }, 60000));
    }
    // Either way a later read is answered; the one let go only while the program still runs.
    picturereader::ReadPictureBytesLater(smallPng(Qt::green), QSize(6, 4), &context, note);
    ASSERT_TRUE(QTest::qWaitFor([&answers] { return answers.back() == "#00ff00"; }, 60000));
    if (after == AfterHeld::LetGo)
        EXPECT_EQ(answers, (std::vector<QString>{"#0000ff", "#ff0000", "#00ff00"}));
    else
        EXPECT_EQ(answers, (std::vector<QString>{"#0000ff", "#00ff00"}));
}

INSTANTIATE_TEST_SUITE_P(Held, PictureReadHeld,
                         ::testing::Combine(::testing::Values(HeldAt::Opening, HeldAt::FirstByte, HeldAt::MidPicture),
                                            ::testing::Values(AfterHeld::LetGo, AfterHeld::ProgramEnds)),
                         [](const ::testing::TestParamInfo<std::tuple<HeldAt, AfterHeld>>& info) {
                             const HeldAt at = std::get<0>(info.param);
                             return std::string(at == HeldAt::Opening     ? "Opening"
                                                : at == HeldAt::FirstByte ? "FirstByte"
                                                                          : "MidPicture") +
                                    (std::get<1>(info.param) == AfterHeld::LetGo ? "LetGo" : "ProgramEnds");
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
