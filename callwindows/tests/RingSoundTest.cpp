/*
 * Tests the ring sound calls of modMediaMCI against a fake sound backend that records each command
 * it receives in a journal. Each test writes small files into a temporary folder, plays them under
 * an alias, and compares the journal or the returned text with what is expected. A play on an
 * alias that is already open must stop and release it before opening again. Failures come back as
 * the backend's error text rather than as "Success".
 */
#include "callwindows/modMediaMCI.h"
#include "platform/mci/FakeSoundBackend.h"
#include "platform/mci/Mci.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RingSoundTest : public ::testing::Test
{
protected:
    // The file holds only four bytes and is closed when the QFile goes out of scope, so it exists
    // with content before the path is used.
    QString makeFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        return path;
    }

    QTemporaryDir dir;
    mci::FakeSoundBackendScope scope;
    // Bound to the fake's journal; it must stay declared after scope, which is initialised first.
    QStringList& journal = scope.fake.journal;
};

TEST_F(RingSoundTest, SameFileTwiceRestartsFromTheBeginning)
{
    const QString ring = makeFile(QStringLiteral("ring.wav"));
    EXPECT_EQ(modMediaMCI::PlaySoundFile(ring, QStringLiteral("sound")), QStringLiteral("Success"));
    // Moves the fake's play position forward, so the next play must start again from 0 rather than
    // go on.
    scope.fake.advance(700);
    EXPECT_EQ(modMediaMCI::PlaySoundFile(ring, QStringLiteral("sound")), QStringLiteral("Success"));
    EXPECT_EQ(journal, QStringList({"open " + ring, "play " + ring + " from 0", "stop " + ring, "release " + ring,
                                    "open " + ring, "play " + ring + " from 0"}));
}

TEST_F(RingSoundTest, SecondFileUnderTheAliasStopsTheFirst)
{
    const QString first = makeFile(QStringLiteral("one.wav"));
    const QString second = makeFile(QStringLiteral("two.wav"));
    modMediaMCI::PlaySoundFile(first, QStringLiteral("sound"));
    journal.clear();
    modMediaMCI::PlaySoundFile(second, QStringLiteral("sound"));
    EXPECT_EQ(journal,
              QStringList({"stop " + first, "release " + first, "open " + second, "play " + second + " from 0"}));
}

// A play under another alias must leave the first alias open and never stop its file.
TEST_F(RingSoundTest, OtherAliasesPlayOnTheirOwn)
{
    const QString first = makeFile(QStringLiteral("one.wav"));
    const QString second = makeFile(QStringLiteral("two.wav"));
    modMediaMCI::PlaySoundFile(first, QStringLiteral("sound"));
    modMediaMCI::PlaySoundFile(second, QStringLiteral("other"));
    EXPECT_TRUE(mci::isOpen(QStringLiteral("sound")));
    EXPECT_FALSE(journal.contains("stop " + first));
}

TEST_F(RingSoundTest, PathWithBlanksPlays)
{
    const QString spaced = makeFile(QStringLiteral("my ring.wav"));
    EXPECT_EQ(modMediaMCI::PlaySoundFile(spaced, QStringLiteral("sound")), QStringLiteral("Success"));
    EXPECT_EQ(journal.last(), "play " + spaced + " from 0");
}

// A missing file and a refused open both give the invalid-device text, and neither leaves an entry
// in the journal.
TEST_F(RingSoundTest, FailuresComeBackAsTextOfThePlayCommand)
{
    const QString notOpen = mci::mciGetErrorString(mci::MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(modMediaMCI::PlaySoundFile(dir.filePath(QStringLiteral("missing.wav")), QStringLiteral("sound")),
              notOpen);
    scope.fake.refuseOpen = true;
    EXPECT_EQ(modMediaMCI::PlaySoundFile(makeFile(QStringLiteral("bad.wav")), QStringLiteral("sound")), notOpen);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(RingSoundTest, StopAndCloseOfAnAliasNotOpen)
{
    const QString notOpen = mci::mciGetErrorString(mci::MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(modMediaMCI::StopSound(QStringLiteral("sound")), notOpen);
    EXPECT_EQ(modMediaMCI::CloseSound(QStringLiteral("sound")), notOpen);
    const QString ring = makeFile(QStringLiteral("ring.wav"));
    modMediaMCI::PlaySoundFile(ring, QStringLiteral("sound"));
    EXPECT_EQ(modMediaMCI::StopSound(QStringLiteral("sound")), QStringLiteral("Success"));
    EXPECT_EQ(modMediaMCI::CloseSound(QStringLiteral("sound")), QStringLiteral("Success"));
    // After a close the alias is no longer open, so a second close fails like the first one before
    // any play.
    EXPECT_EQ(modMediaMCI::CloseSound(QStringLiteral("sound")), notOpen);
}

} // namespace
