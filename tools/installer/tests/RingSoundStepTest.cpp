/*
 * Checks the installer's ring sound step in a temporary home. A first run must leave ring.wav in
 * the data directory: a two-second 16-bit mono PCM WAV whose header matches the file, whose
 * samples ring, pause, ring and then go silent, and which MCI can open, play and close. A later
 * run must keep a file the user has put there.
 */
#include "platform/mci/FakeSoundBackend.h"
#include "platform/mci/Mci.h"
#include "testsupport/TempHome.h"
#include "tools/installer/Installer.h"
#include "tools/installer/RingTone.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class RingSoundStepTest : public TempHomeTest
{
};

// Reads a little-endian field at a byte offset, the byte order a WAV header uses.
quint32 u32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

quint16 u16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

// The loudest sample between two times, in seconds.
int peak(const QByteArray& wav, double from, double to)
{
    int loudest = 0;
    // The 44-byte header comes before the samples, and each sample takes 2 bytes, so time t begins
    // at byte 44 + 2·floor(t·kSampleRate).
    const int first = 44 + 2 * int(from * ringtone::kSampleRate);
    // Clamping to the last byte index means the loop reads a sample only when both of its bytes
    // are in the file. A window past the end returns 0.
    const int last = std::min<int>(44 + 2 * int(to * ringtone::kSampleRate), int(wav.size()) - 1);
    for (int at = first; at + 1 <= last; at += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + at))));
    return loudest;
}

TEST_F(RingSoundStepTest, FreshInstallHasARingThatTheSoundLayerPlays)
{
    Installer::Context c = Installer::defaultContext();
    ASSERT_TRUE(Installer::run(c)) << c.error.toStdString();
    const QString path = home.dataDir() + "ring.wav";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();

    // A 16-bit mono PCM WAV whose sizes agree with the file.
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes, which are the "RIFF" tag and the size
    // field.
    EXPECT_EQ(u32(wav, 4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // A format code of 1 means PCM. The field at 22 is the channel count, so 1 means mono.
    EXPECT_EQ(u16(wav, 20), 1);
    EXPECT_EQ(u16(wav, 22), 1);
    EXPECT_EQ(u32(wav, 24), quint32(ringtone::kSampleRate));
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    // The data size equals everything after the 44-byte header, so no other chunk may follow the
    // samples.
    EXPECT_EQ(u32(wav, 40), quint32(wav.size() - 44));
    // Bytes are divided by 2 per sample and then by the sample rate to give seconds.
    const double seconds = double(wav.size() - 44) / 2 / ringtone::kSampleRate;
    EXPECT_NEAR(seconds, 2.0, 0.01);
    // Two bursts that ring, a pause between them and quiet at the end.
    EXPECT_GT(peak(wav, 0.05, 0.35), 10000);
    EXPECT_LT(peak(wav, 0.42, 0.58), 100);
    EXPECT_GT(peak(wav, 0.65, 0.95), 10000);
    // Silence here has to be exact zeros, not just quiet.
    EXPECT_EQ(peak(wav, 1.05, 2.0), 0);

    mci::FakeSoundBackendScope sound;
    EXPECT_EQ(mci::mciSendString("open " + path + " alias sound"), 0);
    EXPECT_EQ(mci::mciSendString("play sound"), 0);
    EXPECT_EQ(mci::mciSendString("close sound"), 0);
}

TEST_F(RingSoundStepTest, SoundTheUserPutThereStays)
{
    Installer::Context first = Installer::defaultContext();
    ASSERT_TRUE(Installer::run(first));
    QFile file(home.dataDir() + "ring.wav");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four bytes are not a valid WAV, so the second run must neither overwrite nor repair an
    // existing file.
    file.write("mine");
    file.close();
    Installer::Context again = Installer::defaultContext();
    ASSERT_TRUE(Installer::run(again));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mine");
}

} // namespace
