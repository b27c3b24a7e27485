/*
 * Drives the command interface against the recording fake backend. Each fixture makes a fresh
 * temporary folder holding a small ring.wav and installs a fake backend for the test's lifetime.
 * The tests cover return codes for commands given in and out of order, quoted paths with blanks,
 * the emptied return string, error texts, path lengths and a device that refuses its file. One
 * test outside the fixture checks that leaving a backend's scope closes its aliases.
 */
#include "platform/mci/Mci.h"

#include "platform/mci/FakeSoundBackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MciTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        wav = makeFile(QStringLiteral("ring.wav"));
    }
    QString makeFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // A few bytes are enough here, since the fake only checks that the path is a file.
        file.write("RIFF");
        return path;
    }

    QTemporaryDir dir;
    QString wav;
    // Declared last, so it is destroyed first. Its destructor closes every alias while the fake
    // and the temporary folder still exist.
    mci::FakeSoundBackendScope scope;
};

TEST_F(MciTest, CommandsOnAnAliasFollowItsState)
{
    struct Step
    {
        QString command;
        int result;
    };
    const QList<Step> steps = {
        {QStringLiteral("play sound"), mci::MCIERR_INVALID_DEVICE_NAME},
        {QStringLiteral("stop sound"), mci::MCIERR_INVALID_DEVICE_NAME},
        {QStringLiteral("close sound"), mci::MCIERR_INVALID_DEVICE_NAME},
        {QStringLiteral("open ") + wav + QStringLiteral(" alias sound"), 0},
        {QStringLiteral("open ") + wav + QStringLiteral(" alias SOUND"), mci::MCIERR_DUPLICATE_ALIAS},
        {QStringLiteral("PLAY Sound"), 0},
        {QStringLiteral("stop sound"), 0},
        {QStringLiteral("close sound"), 0},
        {QStringLiteral("close sound"), mci::MCIERR_INVALID_DEVICE_NAME},
        {QStringLiteral("open  alias sound"), mci::MCIERR_FILE_NOT_FOUND},
        {QStringLiteral("open ") + dir.filePath("missing.wav") + QStringLiteral(" alias sound"),
         mci::MCIERR_FILE_NOT_FOUND},
        {QStringLiteral("play sound"), mci::MCIERR_INVALID_DEVICE_NAME},
        {QStringLiteral("open ") + wav, mci::MCIERR_MISSING_PARAMETER},
        {QStringLiteral("play"), mci::MCIERR_MISSING_PARAMETER},
        {QStringLiteral("seek sound to start"), mci::MCIERR_UNRECOGNIZED_COMMAND},
        {QString(), mci::MCIERR_UNRECOGNIZED_COMMAND},
    };
    for (const Step& step : steps)
        EXPECT_EQ(mci::mciSendString(step.command), step.result) << step.command.toStdString();
    // Only one open reached a device, so the journal holds one cycle. Play starts from 0 because
    // the fake's time never advanced, and the release line comes from the close.
    EXPECT_EQ(scope.fake.journal,
              QStringList({"open " + wav, "play " + wav + " from 0", "stop " + wav, "release " + wav}));
}

TEST_F(MciTest, QuotedPathWithBlanksOpens)
{
    const QString spaced = makeFile(QStringLiteral("my ring tone.wav"));
    // In a quoted command everything after the alias word is the alias, so "a b" keeps its blank.
    EXPECT_EQ(mci::mciSendString("open " + mci::commandPath(spaced) + " alias a b"), 0);
    EXPECT_TRUE(mci::isOpen(QStringLiteral("a b")));
    // Without a closing quote the parse fails, and the whole command is a missing parameter.
    EXPECT_EQ(mci::mciSendString(QStringLiteral("open \"unterminated alias x")), mci::MCIERR_MISSING_PARAMETER);
}

TEST_F(MciTest, ReturnStringIsEmptied)
{
    QString answer = QStringLiteral("old");
    mci::mciSendString(QStringLiteral("play nothing"), &answer);
    EXPECT_TRUE(answer.isEmpty());
}

TEST_F(MciTest, EveryCodeHasAText)
{
    for (int code : {0, 261, 263, 273, 275, 289, 999}) {
        const QString text = mci::mciGetErrorString(code);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_LE(text.size(), 127) << "fits the callers' buffer";
    }
    EXPECT_NE(mci::mciGetErrorString(263), mci::mciGetErrorString(275));
}

TEST_F(MciTest, ShortPathOfExistingOnly)
{
    EXPECT_EQ(mci::GetShortPathName(wav), QFileInfo(wav).absoluteFilePath());
    EXPECT_EQ(mci::GetShortPathName(dir.path()), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(mci::GetShortPathName(dir.filePath("missing.wav")).isEmpty());
    EXPECT_TRUE(mci::GetShortPathName(QString()).isEmpty());
    // A path past the callers' 255 characters is not obtained.
    QString deep = dir.path();
    // Real folders are built until the path passes 260 characters. A path that did not exist would
    // give the empty text for that reason alone and would not test the length limit.
    while (deep.size() < 260) {
        deep += QStringLiteral("/abcdefghijklmnopqrstuvwxyz");
        ASSERT_TRUE(QDir().mkpath(deep));
    }
    EXPECT_TRUE(mci::GetShortPathName(deep).isEmpty());
}

TEST_F(MciTest, RefusedFileLeavesAliasClosed)
{
    scope.fake.refuseOpen = true;
    // The fake refuses even an existing file, and the failed open is reported as file not found.
    EXPECT_EQ(mci::mciSendString("open " + wav + " alias sound"), mci::MCIERR_FILE_NOT_FOUND);
    EXPECT_FALSE(mci::isOpen(QStringLiteral("sound")));
}

TEST(MciBackendTest, ChangingTheBackendClosesEveryAlias)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    {
        mci::FakeSoundBackendScope scope;
        ASSERT_EQ(mci::mciSendString("open " + path + " alias sound"), 0);
    }
    // Leaving the scope passes nullptr to setBackend, which closes every alias before the default
    // backend returns.
    EXPECT_FALSE(mci::isOpen(QStringLiteral("sound")));
}

} // namespace
