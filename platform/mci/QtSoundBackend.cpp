#include "platform/mci/SoundBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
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
        // With no sound output (a server, a session without audio) there is nothing to play on, and the
        // media back end must not even be asked: without its plug-ins it can bring the program down.
        if (QMediaDevices::audioOutputs().isEmpty())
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
