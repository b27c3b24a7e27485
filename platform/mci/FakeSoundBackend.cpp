/*
 * Gives each alias a device that writes its requests into the journal of the backend that made it,
 * and that counts a pretended position from the backend's elapsed time. The backend must outlive
 * its devices. The scope installs the backend and removes it, and removing it closes every alias
 * first.
 */
#include "platform/mci/FakeSoundBackend.h"

#include <QFileInfo>

namespace mci {

namespace {

class FakeSoundDevice : public SoundDevice
{
public:
    explicit FakeSoundDevice(FakeSoundBackend& owner) : m_owner(owner) {}
    ~FakeSoundDevice() override
    {
        if (!m_file.isEmpty())
            m_owner.journal << QStringLiteral("release ") + m_file;
    }

    bool open(const QString& file) override
    {
        if (m_owner.refuseOpen || !QFileInfo(file).isFile())
            return false;
        m_file = file;
        m_owner.journal << QStringLiteral("open ") + file;
        return true;
    }
    void play() override
    {
        m_owner.journal << QStringLiteral("play %1 from %2").arg(m_file).arg(position());
        m_playingSince = m_owner.elapsed();
        m_playing = true;
    }
    void stop() override
    {
        if (m_playing)
            m_position = position();
        m_playing = false;
        m_owner.journal << QStringLiteral("stop ") + m_file;
    }

private:
    // While playing, the position is the stored one plus the time advanced since play. Played at
    // elapsed 100 from 0 and then advanced by 250, it reads 250; stop stores that value, so the
    // next play starts from 250.
    qint64 position() const { return m_playing ? m_position + m_owner.elapsed() - m_playingSince : m_position; }

    FakeSoundBackend& m_owner;
    QString m_file;
    bool m_playing = false;
    qint64 m_position = 0;
    qint64 m_playingSince = 0;
};

} // namespace

std::unique_ptr<SoundDevice> FakeSoundBackend::createDevice()
{
    return std::make_unique<FakeSoundDevice>(*this);
}

FakeSoundBackendScope::FakeSoundBackendScope()
{
    setBackend(&fake);
}

FakeSoundBackendScope::~FakeSoundBackendScope()
{
    setBackend(nullptr);
}

} // namespace mci
