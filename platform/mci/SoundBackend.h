#pragma once

#include <QString>
#include <memory>

namespace mci {

// One sound opened under an alias. Playback runs on its own; the calls return at once.
class SoundDevice
{
public:
    virtual ~SoundDevice() = default;
    // Prepares the file; false when it cannot be played at all.
    virtual bool open(const QString& file) = 0;
    // Plays from the current position.
    virtual void play() = 0;
    // Stops and keeps the position.
    virtual void stop() = 0;
};

// Makes the devices behind the aliases: Qt Multimedia in the program, a recording fake in tests.
class SoundBackend
{
public:
    virtual ~SoundBackend() = default;
    virtual std::unique_ptr<SoundDevice> createDevice() = 0;
};

// The backend in use; Qt Multimedia unless a test installed another. The layer does not own a backend
// that a test installs; passing nullptr restores the default.
SoundBackend& backend();
void setBackend(SoundBackend* replacement);

// Qt Multimedia (QMediaPlayer with a QAudioOutput).
std::unique_ptr<SoundBackend> makeQtSoundBackend();

} // namespace mci
