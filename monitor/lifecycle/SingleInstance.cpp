#include "monitor/lifecycle/SingleInstance.h"

#include "common/HomeCheck.h"
#include "platform/paths/Paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/stat.h>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
const QByteArray kNotShownAnswer = QByteArrayLiteral("not shown\n");
// Between two looks for a holder's socket that is not there yet: it comes right after the holder took its lock.
constexpr int kLookAgainMs = 20;
// The longest single wait for an answer, between two looks at whether to stop.
constexpr int kWaitSliceMs = 250;

// For a command line a user types: in single quotes, a quote in it closed and escaped.
QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isLink(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

enum class Answer
{
    Shown,
    NotShown,
    Stopped,
    None, // no socket, no answer within the time, or the holder went before it answered
};

int remainingMs(const QDeadlineTimer& deadline)
{
    return deadline.isForever() ? kWaitSliceMs : int(std::clamp<qint64>(deadline.remainingTime(), 0, kWaitSliceMs));
}

Answer askOnce(const QDeadlineTimer& deadline, const std::function<bool()>& stop)
{
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::showSocketPath());
    if (!socket.waitForConnected(remainingMs(deadline)))
        return Answer::None;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(remainingMs(deadline)))
        return Answer::None;
    while (!socket.canReadLine()) {
        if (stop && stop())
            return Answer::Stopped;
        if (deadline.hasExpired())
            return Answer::None;
        if (!socket.waitForReadyRead(remainingMs(deadline)) && socket.state() != QLocalSocket::ConnectedState)
            return Answer::None;
    }
    const QByteArray answer = socket.readLine(64);
    if (answer == kShownAnswer)
        return Answer::Shown;
    return answer == kNotShownAnswer ? Answer::NotShown : Answer::None;
}

// False only where no process of that number runs here.
bool processRunsHere(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (m_showServer)
        m_showServer->close();
    m_showServer.reset();
    // Before the lock goes: the next holder's note is never the one removed.
    if (isHeld()) {
        paths::dropRuntimeDirNote();
        m_lock->unlock();
    }
}

QString SingleInstance::lockFilePath()
{
    return paths::programLockFile();
}

QString SingleInstance::showSocketPath()
{
    return paths::programSocketFile();
}

QString SingleInstance::linkProblem()
{
    for (const QString& path : {lockFilePath(), showSocketPath()}) {
        if (isLink(path))
            return homecheck::cannotStart(QStringLiteral("\"%1\" is a link, where Calindo keeps a lock file or socket "
                                                         "of its own. Remove the link, and start again.")
                                              .arg(path));
    }
    return {};
}

bool SingleInstance::tryAcquire()
{
    if (isHeld())
        return true;
    m_holder = {};
    m_unnamed = false;
    m_problem.clear();
    m_lock = std::make_unique<FileLock>(lockFilePath());
    switch (m_lock->tryLock()) {
    case FileLock::Result::Taken:
        // From here on every start on the home uses this process's runtime folder, where its sockets will be.
        paths::noteRuntimeDir();
        return true;
    case FileLock::Result::Held:
        m_holder = m_lock->holder();
        m_unnamed = !m_holder.known() && !m_holder.noting;
        break;
    case FileLock::Result::Failed:
        m_problem = m_lock->problem();
        break;
    }
    m_lock.reset();
    return false;
}

bool SingleInstance::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

QString SingleInstance::problem() const
{
    return m_problem.isEmpty() ? QString() : homecheck::cannotStart(m_problem + QLatin1Char('.'));
}

QString SingleInstance::namedElsewhere() const
{
    // Of this computer's name but no process here: another computer that bears the name, or a container that shares
    // the home; its window is not this start's to bring.
    if (!m_holder.known() || (m_holder.onThisComputer() && processRunsHere(m_holder.pid)))
        return {};
    return QStringLiteral("Calindo or Calindo Setup Wizard already running with the folder \"%1\" %2. Please close "
                          "it there before starting this application.")
        .arg(paths::home(), m_holder.description());
}

QString SingleInstance::runningElsewhere() const
{
    if (!m_unnamed)
        return namedElsewhere();
    // The system keeps the lock, not who holds it (its locks of this kind carry no process number), but the holder
    // has the file open: the tools that list who has a file open name it, on the computer it runs on.
    const QString file = lockFilePath();
    return QStringLiteral("Calindo or Calindo Setup Wizard already running with the folder \"%1\": another program "
                          "holds its lock file \"%2\" and has not named itself there. Please close it before starting "
                          "this application (on the computer it runs on, fuser -v %3 lists it).")
        .arg(paths::home(), file, shellQuoted(file));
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
                    socket->write(show ? kShownAnswer : kNotShownAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

SingleInstance::Asked SingleInstance::askHolderToShow(int timeoutMs, const std::function<bool()>& stop)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Set once the holder is seen writing its note.
    std::optional<QDeadlineTimer> noteDeadline;
    for (;;) {
        // A holder that has gone, before or while it was asked, leaves its lock to this start.
        if (tryAcquire())
            return Asked::Taken;
        if (!m_problem.isEmpty())
            return Asked::Failed;
        // No request reaches a program on another computer, and none would bring its window here.
        if (!namedElsewhere().isEmpty())
            return Asked::Elsewhere;
        switch (askOnce(deadline, stop)) {
        case Answer::Shown:
            return Asked::Shown;
        case Answer::NotShown:
            return Asked::NotShown;
        case Answer::Stopped:
            return Asked::Stopped;
        case Answer::None:
            break;
        }
        // A holder that names itself nowhere and has no socket that answers is no program that will: said at once,
        // as is one that has been writing its note for far longer than that takes. One that is writing it now is
        // waited for: it is a start that came a moment before this one, and a note read meanwhile may be the note
        // of a holder before it.
        if (m_holder.noting && !noteDeadline)
            noteDeadline = QDeadlineTimer(kNoteWaitMs);
        if (m_holder.noting && noteDeadline->hasExpired())
            m_unnamed = true;
        if (m_unnamed)
            return Asked::Elsewhere;
        if (stop && stop())
            return Asked::Stopped;
        if (deadline.hasExpired())
            return Asked::NotShown;
        // The holder took its lock a moment ago and its socket is not there yet, or it went: look again shortly.
        QThread::msleep(static_cast<unsigned long>(std::min(kLookAgainMs, remainingMs(deadline))));
    }
}
