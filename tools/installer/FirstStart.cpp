#include "tools/installer/FirstStart.h"

#include "common/Settings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTextStream>
#include <cerrno>
#include <csignal>

namespace firststart {

SetUpLock::SetUpLock(const QString& home) : m_home(home), m_path(home + QStringLiteral("/.setup.lock")) {}

SetUpLock::~SetUpLock()
{
    release();
}

bool SetUpLock::acquire(int timeoutMs)
{
    if (isHeld())
        return true;
    m_problem.clear();
    if (!paths::ensureDir(m_home)) {
        m_problem = QStringLiteral("the folder \"%1\" does not exist and cannot be made").arg(m_home);
        return false;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // A set-up on a slow disk may take long: only a holder that is gone makes the lock stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(timeoutMs))
        return true;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        m_problem = QStringLiteral("another Calindo program has been setting up the folder \"%1\" for %2 seconds "
                                   "and has not finished. End it, or remove \"%3\" when no Calindo program runs, "
                                   "and start again")
                        .arg(m_home)
                        .arg(timeoutMs / 1000)
                        .arg(m_path);
        break;
    default:
        m_problem =
            QStringLiteral("the lock file \"%1\" cannot be made; make the folder writable for your user").arg(m_path);
        break;
    }
    m_lock.reset();
    return false;
}

void SetUpLock::release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool SetUpLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

bool needed()
{
    const QString installDir =
        basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QVariant()).toString();
    if (installDir.trimmed().isEmpty())
        return true;
    // A folder elsewhere (a backup of another home, say) is not this program's to make: the start reports it.
    if (QDir::cleanPath(installDir) != QDir::cleanPath(paths::dataDir()))
        return false;
    return !QFileInfo::exists(paths::dataDir() + QStringLiteral("langdata.mdb"));
}

bool prepareHome(Installer::Context context, SetUpLock* held, int waitMs)
{
    // The programs meet in the runtime folder (the running program's socket, the line control): one that another
    // user could reach is never used.
    if (const QString problem = paths::runtimeDirProblem(); !problem.isEmpty()) {
        MsgBox::show(paths::runtimeDirMessage(problem), msgbox::vbOKOnly | msgbox::vbCritical, QString());
        return false;
    }
    // Taken even on a home that looks set up: another program may be half way through setting it up.
    SetUpLock own(context.home);
    SetUpLock& lock = held ? *held : own;
    if (!lock.acquire(waitMs)) {
        MsgBox::show(QStringLiteral("Calindo cannot start: %1.").arg(lock.problem()),
                     msgbox::vbOKOnly | msgbox::vbCritical, QString());
        return false;
    }
    if (!needed())
        return true;
    const bool ok = Installer::run(context);
    QTextStream out(stdout);
    for (const QString& line : std::as_const(context.log))
        out << line << Qt::endl;
    if (ok) {
        out << "Calindo is set up in " << context.home << Qt::endl;
        return true;
    }
    // Its box may stay open long: other programs must not wait for it meanwhile.
    lock.release();
    MsgBox::show(QStringLiteral("Calindo cannot set up its folder \"%1\": %2.\n\nMake sure the folder can be "
                                "written to and the program is installed whole, and start again.")
                     .arg(context.home, context.error),
                 msgbox::vbOKOnly | msgbox::vbCritical, QString());
    return false;
}

bool programRunning(QString* problem)
{
    const auto cannotTell = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    const QString path = paths::programLockFile();
    const QFileInfo file(path);
    if (file.isSymLink())
        return cannotTell(QStringLiteral("\"%1\" is a link, not Calindo's lock file").arg(path));
    if (!file.exists())
        return false;
    // Read, never taken: a program starting at this moment must not find the lock held by this look. It is held as
    // a start judges it: while the process it names (on this computer) runs as the program that wrote it; a file
    // left by a program that died is taken over by the next start.
    qint64 pid = 0;
    QString host;
    QString program;
    if (!QLockFile(path).getLockInfo(&pid, &host, &program))
        return cannotTell(QStringLiteral("the lock file \"%1\" cannot be read").arg(path));
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
        return false;
    // The number may have gone to another program since; a program whose file was replaced while it runs is the
    // same program.
    QString running = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (running.endsWith(QLatin1String(" (deleted)")))
        running.chop(10);
    return !running.isEmpty() && QFileInfo(running).fileName() == QFileInfo(program).fileName();
}

} // namespace firststart
