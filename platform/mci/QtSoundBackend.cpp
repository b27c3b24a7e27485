#include "platform/mci/SoundBackend.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDateTime>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace mci {

namespace {

// A media player with its output. Building one builds a whole media pipeline (and loads the media
// libraries the first time), so the program keeps one between sounds.
struct Player
{
    Player() { player.setAudioOutput(&output); }
    ~Player() { player.stop(); }

    QAudioOutput output;
    QMediaPlayer player;
    QDateTime fileChanged; // of the file behind the player's source when it was set
};

// The player kept while no sound is open. A ring closes its alias and opens it again for the next ring:
// the next alias takes the kept player, and with the same file it keeps the loaded media too. Aliases
// open at the same time each have a player of their own; only one is kept when they close.
class PlayerPool
{
public:
    std::unique_ptr<Player> take()
    {
        if (m_kept)
            return std::move(m_kept);
        return std::make_unique<Player>();
    }
    void give(std::unique_ptr<Player> player)
    {
        // Stopped, a kept player starts the next sound from its beginning.
        player->player.stop();
        if (!m_kept)
            m_kept = std::move(player);
    }

private:
    std::unique_ptr<Player> m_kept;
};

class QtSoundDevice : public SoundDevice
{
public:
    explicit QtSoundDevice(std::shared_ptr<PlayerPool> pool) : m_pool(std::move(pool)) {}
    ~QtSoundDevice() override
    {
        if (m_player)
            m_pool->give(std::move(m_player));
    }

    bool open(const QString& file) override
    {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            return false;
        // With no sound output (a server, a session without audio) there is nothing to play on, and the
        // media back end must not even be asked: without its plug-ins it can bring the program down.
        if (QMediaDevices::audioOutputs().isEmpty())
            return false;
        if (!m_player)
            m_player = m_pool->take();
        const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
        QMediaPlayer& player = m_player->player;
        // The same file unchanged keeps its loaded media; a file written anew since is loaded again.
        if (player.source() != source || m_player->fileChanged != info.lastModified()) {
            player.setSource(QUrl());
            player.setSource(source);
            m_player->fileChanged = info.lastModified();
        }
        return player.error() == QMediaPlayer::NoError;
    }
    void play() override
    {
        if (!m_player)
            return;
        // A sound that ran to its end starts again from the beginning.
        if (m_player->player.mediaStatus() == QMediaPlayer::EndOfMedia)
            m_player->player.setPosition(0);
        m_player->player.play();
    }
    void stop() override
    {
        if (m_player)
            m_player->player.pause();
    }

private:
    std::shared_ptr<PlayerPool> m_pool;
    std::unique_ptr<Player> m_player;
};

class QtSoundBackend : public SoundBackend
{
public:
    std::unique_ptr<SoundDevice> createDevice() override { return std::make_unique<QtSoundDevice>(m_pool); }

private:
    // Shared with the devices: an alias still open when the program ends may go after the backend.
    std::shared_ptr<PlayerPool> m_pool = std::make_shared<PlayerPool>();
};

} // namespace

std::unique_ptr<SoundBackend> makeQtSoundBackend()
{
    return std::make_unique<QtSoundBackend>();
}

} // namespace mci
