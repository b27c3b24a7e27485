#include "platform/mci/SoundBackend.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace mci {

namespace {

class QtSoundDevice : public SoundDevice
{
public:
    QtSoundDevice() { m_player.setAudioOutput(&m_output); }
    ~QtSoundDevice() override { m_player.stop(); }

    bool open(const QString& file) override
    {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return false;
        m_player.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        return m_player.error() == QMediaPlayer::NoError;
    }
    void play() override
    {
        // A sound that ran to its end starts again from the beginning.
        if (m_player.mediaStatus() == QMediaPlayer::EndOfMedia)
            m_player.setPosition(0);
        m_player.play();
    }
    void stop() override { m_player.pause(); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

class QtSoundBackend : public SoundBackend
{
public:
    std::unique_ptr<SoundDevice> createDevice() override { return std::make_unique<QtSoundDevice>(); }
};

} // namespace

std::unique_ptr<SoundBackend> makeQtSoundBackend()
{
    return std::make_unique<QtSoundBackend>();
}

} // namespace mci
