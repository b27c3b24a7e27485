#pragma once

#include "platform/mci/SoundBackend.h"

#include <QStringList>
#include <QtGlobal>

namespace mci {

// A backend without audio: every device writes what it was asked into one shared journal ("open <file>",
// "play <file> from <ms>", "stop <file>", "release <file>") and keeps a pretended position that only a
// test moves. Opening fails for a file that does not exist, or for every file while `refuseOpen` is set.
class FakeSoundBackend : public SoundBackend
{
public:
    std::unique_ptr<SoundDevice> createDevice() override;

    QStringList journal;
    bool refuseOpen = false;
    // Advances the position of every playing device, as time passing would.
    void advance(qint64 ms) { m_elapsed += ms; }
    qint64 elapsed() const { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

// Installs a fake backend for the lifetime of the object.
class FakeSoundBackendScope
{
public:
    FakeSoundBackendScope();
    ~FakeSoundBackendScope();
    FakeSoundBackendScope(const FakeSoundBackendScope&) = delete;
    FakeSoundBackendScope& operator=(const FakeSoundBackendScope&) = delete;

    FakeSoundBackend fake;
};

} // namespace mci
