#include "monitor/desktop/HomeCheck.h"

#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace homecheck {

namespace {

// A file made and removed again shows what the folder allows; the permission bits alone do not (the folder
// may lie on a read-only mount, or belong to someone else).
QString writeProblem(const QString& folder)
{
    QFile probe(folder + QStringLiteral("/.calindo-write-check-%1").arg(QCoreApplication::applicationPid()));
    if (!probe.open(QIODevice::WriteOnly) || probe.write("x", 1) != 1 || !probe.flush()) {
        const QString reason = probe.errorString();
        probe.remove();
        return QStringLiteral("the folder \"%1\" cannot be written to (%2)").arg(folder, reason);
    }
    probe.close();
    probe.remove();
    return QString();
}

} // namespace

QString problem()
{
    const QString home = paths::home();
    if (!paths::ensureDir(home))
        return QStringLiteral("the folder \"%1\" does not exist and cannot be made").arg(home);
    QString found = writeProblem(home);
    if (!found.isEmpty())
        return found;
    // The data folder is the installer's to make; where it exists, the program writes into it.
    const QString data = QDir::cleanPath(paths::dataDir());
    if (QFileInfo(data).isDir())
        found = writeProblem(data);
    return found;
}

QString message(const QString& problem)
{
    return QStringLiteral("Calindo cannot start: %1.\n\nCalindo keeps its settings, calls and log there. Make the "
                          "folder writable for your user, or set CALINDO_HOME to a folder you can write to, and "
                          "start Calindo again.")
        .arg(problem);
}

} // namespace homecheck
