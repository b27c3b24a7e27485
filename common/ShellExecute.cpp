#include "common/ShellExecute.h"

#include "platform/msgbox/MsgBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace mShellExecute {

namespace {

ShellLauncher& launcherSlot()
{
    static ShellLauncher launcher;
    return launcher;
}

constexpr int kSuccess = 42;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kNoAssociation = 31;

// A web or mail address rather than a file.
bool isAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !url.isLocalFile();
}

// The program's path: as given when it names a folder, else searched on PATH.
QString resolveProgram(const QString& file)
{
    if (file.contains(QLatin1Char('/')))
        return file;
    return QStandardPaths::findExecutable(file);
}

bool& pollingSlot()
{
    static bool polling = false;
    return polling;
}

// How often the end of a program is asked for where the kernel cannot say it.
constexpr int kPollIntervalMs = 200;

// Starts the program as a child of this process, from an argument vector. The child gets a session of its own, so
// that a hang-up or an interrupt meant for Calindo does not reach it, the default signal handling and no signal
// blocked, and none of Calindo's open files and sockets: it may outlive Calindo, and must not keep a port or a
// lock of it. Answers the child's id, or -1 with errno.
pid_t spawnProgram(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<QByteArray> words;
    words.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    words.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// A descriptor that becomes readable when the process ends, or -1 where the kernel has none (before 5.3).
int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    if (!pollingSlot())
        return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
#endif
    errno = ENOSYS;
    return -1;
}

// Hears the end of one started child, reaps it and runs what was to follow, from the event loop. Nobody waits
// for the child, and going away ends nothing but the watch: the child is never killed.
class ProgramEndWatch : public QObject
{
public:
    ProgramEndWatch(pid_t pid, QObject* context, ProgramEnded ended)
        : m_pid(pid), m_context(context), m_hasContext(context != nullptr), m_ended(std::move(ended)),
          m_descriptor(openProcessDescriptor(pid))
    {
        if (m_descriptor >= 0) {
            m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &ProgramEndWatch::check);
        } else {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &ProgramEndWatch::check);
            timer->start(kPollIntervalMs);
        }
    }

    ~ProgramEndWatch() override
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    ProgramEndWatch(const ProgramEndWatch&) = delete;
    ProgramEndWatch& operator=(const ProgramEndWatch&) = delete;

private:
    void check()
    {
        if (m_done)
            return;
        int status = 0;
        pid_t reaped;
        do
            reaped = ::waitpid(m_pid, &status, WNOHANG);
        while (reaped < 0 && errno == EINTR);
        // 0: still running. -1 (no such child) means it was reaped elsewhere: it has ended all the same.
        if (reaped == 0)
            return;
        m_done = true;
        if (m_notifier)
            m_notifier->setEnabled(false);
        deleteLater();
        const ProgramEnded ended = std::move(m_ended);
        if (ended && (!m_hasContext || m_context))
            ended();
    }

    pid_t m_pid;
    QPointer<QObject> m_context;
    bool m_hasContext;
    ProgramEnded m_ended;
    int m_descriptor;
    QSocketNotifier* m_notifier = nullptr;
    bool m_done = false;
};

} // namespace

void SetShellLauncher(ShellLauncher launcher)
{
    launcherSlot() = std::move(launcher);
}

int DesktopLaunch(const ShellRequest& request)
{
    if (!request.verb.isEmpty() && request.verb.compare(QStringLiteral("open"), Qt::CaseInsensitive) != 0)
        return kNoAssociation;
    if (request.file.isEmpty())
        return kFileNotFound;

    const bool startProgram = !request.arguments.isEmpty() || !request.folder.isEmpty();
    if (!startProgram && isAddress(request.file))
        return QDesktopServices::openUrl(QUrl(request.file)) ? kSuccess : kNoAssociation;

    if (!request.folder.isEmpty() && !QFileInfo(request.folder).isDir())
        return kPathNotFound;

    const QString program = startProgram ? resolveProgram(request.file) : request.file;
    if (program.isEmpty())
        return kFileNotFound;
    const QFileInfo info(program);
    if (!info.exists())
        return QFileInfo(info.absolutePath()).isDir() ? kFileNotFound : kPathNotFound;

    if (info.isFile() && info.isExecutable()) {
        // Programs start from an argument vector; nothing passes through a shell.
        return QProcess::startDetached(info.absoluteFilePath(), request.arguments, request.folder) ? kSuccess
                                                                                                   : kAccessDenied;
    }
    if (startProgram)
        return kAccessDenied;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? kSuccess : kNoAssociation;
}

QString ShellErrorText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("Nicht genügend Speicher");
    case 2:
        return QStringLiteral("Datei nicht gefunden");
    case 3:
        return QStringLiteral("Pfad nicht gefunden");
    case 5:
        return QStringLiteral("Pfad/Datei-Zugriff nicht erlaubt");
    case 8:
        return QStringLiteral("Nicht genügend Speicher.");
    case 11:
        return QStringLiteral("Ungültige Datei oder Datei defekt");
    case 26:
        return QStringLiteral("Datei ist zur Zeit gesperrt.");
    case 27:
        return QStringLiteral("Keine gültige Verknüpfung");
    case 28:
        return QStringLiteral("Die Datei konnte wegen einem Timeout nicht geöffnet werden. Bitte versuchen Sie es "
                              "noch einmal.");
    case 29:
        return QStringLiteral("Die Datei konnte nicht geöffnet werden, da die DDE-Transaktion gescheitert ist. Bitte "
                              "versuchen Sie es noch einmal.");
    case 30:
        return QStringLiteral("Die Datei konnte nicht geöffnet werden, da die Zielanwendung derzeit blockiert ist. "
                              "Bitte versuchen Sie es noch einmal.");
    case 31:
        return QStringLiteral("Mit diesem Dateityp ist keine Anwendung verbunden.");
    case 32:
        return QStringLiteral("Die angegebene Dll wurde nicht gefunden.");
    default:
        return QStringLiteral("Ein Fehler ist beim Öffnen oder Drucken der Datei aufgetreten.");
    }
}

bool OpenDocument(const QString& file, int show, const QStringList& parameters, const QString& folder,
                  const QString& verb, QWidget* parent)
{
    ShellRequest request;
    request.verb = verb;
    request.file = file;
    if (!parameters.isEmpty() || !folder.isEmpty()) {
        // A program handed over this way runs without a window.
        request.show = file.contains(QStringLiteral(".EXE"), Qt::CaseInsensitive) ? SW_HIDE : show;
        request.arguments = parameters;
        request.folder = folder;
    } else {
        request.show = SW_SHOWNORMAL;
    }

    const ShellLauncher& launcher = launcherSlot();
    const int result = launcher ? launcher(request) : DesktopLaunch(request);
    if (result > 32)
        return true;

    const QString prompt = QStringLiteral("Fehler beim Öffnen von ") + QStringLiteral("\r\n") + file +
                           QStringLiteral(":") + QStringLiteral("\r\n\r\n") + ShellErrorText(result);
    MsgBox::show(prompt, msgbox::vbCritical, MsgBox::productName(), parent);
    return false;
}

void SetProgramEndPolling(bool polling)
{
    pollingSlot() = polling;
}

bool ShellAndContinueWhenEnded(const QString& program, const QStringList& arguments, QObject* context,
                               ProgramEnded ended)
{
    const pid_t pid = spawnProgram(program, arguments);
    if (pid < 0)
        return false;
    auto* watch = new ProgramEndWatch(pid, context, std::move(ended));
    // The watch belongs to the thread that started the program, not to the window that asked: the program is
    // reaped even when that window has gone.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        watch->setParent(app);
    else
        QObject::connect(QThread::currentThread(), &QThread::finished, watch, &QObject::deleteLater);
    return true;
}

} // namespace mShellExecute
