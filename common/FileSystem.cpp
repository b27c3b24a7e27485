/*
 * Small helpers over Qt's file classes that report failure through return values rather than
 * exceptions: trailing-slash handling, existence checks, splitting a name at its last dot, writing
 * whole text or byte files, forced deletion, and naming temporary files. DeleteFileForced and
 * GetTempFile both build on FileExists. The only state kept is GetTempFile's counter, which is
 * shared by every thread.
 */
#include "common/FileSystem.h"

#include "platform/paths/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>

namespace m_FileSystem {

QString AddBackslash(const QString& path)
{
    // Only one slash is dropped, so "a//" becomes "a/" while "a///" becomes "a//".
    if (path.endsWith(QStringLiteral("//")))
        return path.left(path.size() - 1);
    if (!path.endsWith(QLatin1Char('/')))
        return path + QLatin1Char('/');
    return path;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // exists() follows a symbolic link, so a link whose target is gone is still counted as present
    // through isSymLink().
    return info.exists() || info.isSymLink();
}

QString StripExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString GetFileExtension(const QString& name)
{
    // The extension is whatever follows the stem: "a.tar.gz" has the stem "a.tar", so the answer
    // is "gz"; a name without a dot leaves nothing behind the stem and gives "".
    QString rest = name.mid(StripExtension(name).size());
    if (rest.startsWith(QLatin1Char('.')))
        rest.remove(0, 1);
    return rest;
}

bool WriteTextFile(const QString& path, const QString& text, bool overwrite)
{
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | (overwrite ? QIODevice::Truncate : QIODevice::Append);
    if (!file.open(mode))
        return false;
    // Each call ends its text with CR LF, even when appending, so successive calls give one line
    // each.
    const QByteArray bytes = (text + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as failure.
    return file.write(bytes) == bytes.size();
}

bool WriteBinaryFile(const QString& path, const QByteArray& bytes)
{
    // The whole content is replaced: an old tail behind shorter new bytes would corrupt a picture.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

bool DeleteFileForced(const QString& path)
{
    if (!FileExists(path))
        return false;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return false;
    // The write bit is added only for a real file that lacks it; a link is removed as it stands.
    if (!info.isSymLink() && !(QFile::permissions(path) & QFileDevice::WriteOwner))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    QFile::remove(path);
    // The answer comes from checking the path again, not from what remove() reported.
    return !FileExists(path);
}

QString GetTempFolder()
{
    return AddBackslash(paths::privateTempDir());
}

QString GetTempFile(const QString& ending)
{
    // The name is taken from the program's name, a per-process counter and a random part, in the
    // process's private folder; nobody else can create files there, so nothing needs to be reserved.
    static std::atomic<quint32> counter{0};
    QString prefix = QCoreApplication::applicationName().left(3);
    if (prefix.isEmpty())
        prefix = QStringLiteral("tmp");
    const QString folder = GetTempFolder();
    // A folder name of one character or less, or one that is not a folder, falls through to the
    // fixed name below.
    if (folder.size() > 1 && QFileInfo(folder).isDir()) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The counter is atomic, so two threads never draw the same number. For an application
            // named "Editor", counter 26 (hex 1A), random part 1009 (hex 3F1) and ending "txt",
            // the name is "Edi1A3F1.txt"; neither part is zero-padded.
            const quint32 number = ++counter;
            const QString name = folder + prefix + QString::number(number, 16).toUpper() +
                                 QString::number(QRandomGenerator::global()->bounded(0x10000u), 16).toUpper() +
                                 QLatin1Char('.') + ending;
            if (!FileExists(name))
                return name;
        }
    }
    // Reached after 100 names that were all taken, or when there is no usable folder; the same
    // name comes back on every such call.
    return paths::dataDir() + QStringLiteral("~tmpfile") + ending;
}

} // namespace m_FileSystem
