#include "tools/installer/Installer.h"
#include "tools/installer/RingTone.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ringtone {

namespace {

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QByteArray makeRingWav()
{
    // Bursts of 0.4 s with 0.2 s between them and 1 s of quiet after: the ring repeats well when played again.
    constexpr double kBurst = 0.4;
    constexpr double kGap = 0.2;
    constexpr double kTail = 1.0;
    constexpr double kTotal = 2 * kBurst + kGap + kTail;
    constexpr int kFrames = static_cast<int>(kTotal * kSampleRate);
    // Two tones a third apart, switched 20 times a second: the warble of an electronic ringer.
    constexpr double kLow = 880.0;
    constexpr double kHigh = 1100.0;
    constexpr double kWarble = 20.0;
    constexpr double kRamp = 0.005; // soft edges, so the bursts do not click

    QByteArray samples;
    samples.reserve(kFrames * 2);
    double phase = 0;
    for (int i = 0; i < kFrames; ++i) {
        const double t = double(i) / kSampleRate;
        double start = -1;
        if (t < kBurst)
            start = 0;
        else if (t >= kBurst + kGap && t < 2 * kBurst + kGap)
            start = kBurst + kGap;
        double value = 0;
        if (start >= 0) {
            const double inBurst = t - start;
            const double frequency = std::fmod(inBurst * kWarble, 1.0) < 0.5 ? kLow : kHigh;
            phase += 2 * std::numbers::pi * frequency / kSampleRate;
            const double edge = std::min({1.0, inBurst / kRamp, (kBurst - inBurst) / kRamp});
            value = 0.5 * edge * std::sin(phase);
        }
        put16(samples, static_cast<quint16>(static_cast<qint16>(std::lround(value * 32767))));
    }

    QByteArray wav;
    wav.append("RIFF");
    put32(wav, static_cast<quint32>(36 + samples.size()));
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 1); // mono
    put32(wav, kSampleRate);
    put32(wav, kSampleRate * 2);
    put16(wav, 2);
    put16(wav, 16);
    wav.append("data");
    put32(wav, static_cast<quint32>(samples.size()));
    wav.append(samples);
    return wav;
}

} // namespace ringtone

namespace {

// The default ring sound of every device lies in the data folder; a sound the user put there stays.
const InstallerStepRegistration ringSound(45, "Ring sound", [](Installer::Context& c) {
    const QString path = c.dataDir + QStringLiteral("ring.wav");
    if (QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ringtone::makeRingWav()) < 0 || !file.flush()) {
        c.error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    c.log.append(QStringLiteral("Created %1").arg(path));
    return true;
});

} // namespace
