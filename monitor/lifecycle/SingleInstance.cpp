#include "monitor/lifecycle/SingleInstance.h"

#include "platform/paths/Paths.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShowAnswer = QByteArrayLiteral("shown\n");

} // namespace

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance()
{
    if (m_showServer)
        m_showServer->close();
}

QString SingleInstance::lockFileName(const QString& home)
{
    return paths::programLockName(home);
}

QString SingleInstance::lockFilePath()
{
    return paths::programLockFile();
}

bool SingleInstance::tryAcquire()
{
    if (isHeld())
        return true;
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Never declare a living holder's lock stale by its age; QLockFile still takes over the lock of a
    // holder whose process is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

bool SingleInstance::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

QString SingleInstance::showSocketPath()
{
    return lockFilePath() + QStringLiteral(".show");
}

bool SingleInstance::listenForShow(std::function<void()> show)
{
    if (!isHeld())
        return false;
    m_showServer = std::make_unique<QLocalServer>();
    m_showServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, whatever socket is there was left by a holder that is gone.
    QLocalServer::removeServer(showSocketPath());
    if (!m_showServer->listen(showSocketPath())) {
        m_showServer.reset();
        return false;
    }
    QLocalServer* server = m_showServer.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, show = std::move(show)] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, show] {
                if (!socket->canReadLine()) {
                    // A request is one short line; anything longer is not one.
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == kShowRequest) {
                    if (show)
                        show();
                    socket->write(kShowAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunningToShow(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(showSocketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine(64) == kShowAnswer;
}
