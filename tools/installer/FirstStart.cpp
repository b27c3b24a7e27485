#include "tools/installer/FirstStart.h"

#include "common/HomeCheck.h"
#include "common/SettingPaths.h"
#include "common/Settings.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <algorithm>

namespace firststart {

namespace {

// Between two looks at a set-up lock another program holds.
constexpr int kLookAgainMs = 20;

} // namespace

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
    m_lock = std::make_unique<FileLock>(m_path);
    // No window exists yet: a plain wait, looking again now and then, as a set-up takes seconds.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        switch (m_lock->tryLock()) {
        case FileLock::Result::Taken:
            return true;
        case FileLock::Result::Failed:
            m_problem = m_lock->problem();
            m_lock.reset();
            return false;
        case FileLock::Result::Held:
            break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kLookAgainMs, deadline.remainingTime())));
    }
    const LockHolder holder = m_lock->holder();
    m_problem = QStringLiteral("another Calindo program%1 has been setting up the folder \"%2\" for %3 seconds and "
                               "has not finished, and holds \"%4\". End it, and start again")
                    .arg(holder.known() ? QLatin1Char(' ') + holder.description() : QString(), m_home)
                    .arg(timeoutMs / 1000)
                    .arg(m_path);
    m_lock.reset();
    return false;
}

void SetUpLock::release()
{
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
    // A home that cannot be written (a full disk, a read-only mount, a file in its place) is said as what it is,
    // before its set-up lock or its settings fail on it with a message that does not say why.
    if (!homecheck::passesAtStart())
        return false;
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
        MsgBox::show(homecheck::cannotStart(lock.problem() + QLatin1Char('.')), msgbox::vbOKOnly | msgbox::vbCritical,
                     QString());
        return false;
    }
    if (!needed()) {
        // A home set up before it recorded where: recorded now, while what it was copied from can still be told.
        settingpaths::recordSetUpHome(context.home);
        return true;
    }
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

bool programRunning(QString* problem, LockHolder* holder)
{
    // Looked at, never taken: a program starting at this moment must not find the lock held by this look. The
    // system holds it for as long as its holder runs, on this computer or another.
    QString why;
    const FileLock::Look look = FileLock::look(paths::programLockFile(), holder, &why);
    if (problem)
        *problem = why;
    return look == FileLock::Look::Held;
}

} // namespace firststart
