#pragma once

#include <QByteArray>

// The ring sound that comes with Calindo, made here rather than copied from anywhere: two short bursts of a
// warbling two-tone ring, then a pause, as a 16-bit mono PCM WAV file.
namespace ringtone {

inline constexpr int kSampleRate = 22050;

QByteArray makeRingWav();

} // namespace ringtone
