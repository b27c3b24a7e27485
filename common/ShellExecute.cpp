#include "common/ShellExecute.h"

#include "platform/msgbox/MsgBox.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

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

bool ShellAndWait(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    // Waiting in an event loop rather than polling keeps the program's timers, events and sockets
    // served (they may re-enter the caller) without spinning the processor.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return true;
}

} // namespace mShellExecute
