#include "common/LogFile.h"

#include "common/Settings.h"
#include "platform/ansi/PlainText.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRecursiveMutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace basFuncs {

namespace {

// A root value is on when it reads as the number 1 ("1", " 1", "1.0").
bool readsAsOne(const QVariant& value)
{
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && number == 1.0;
}

// Appends the line in one write, so that a line is whole in the file or not there at all: a write that finds the
// disk full part-way is cut back to where the line began. 0 when written, else the system's error number.
int writeWholeLine(int fd, const QByteArray& line)
{
    qint64 written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int failed = n < 0 ? errno : ENOSPC;
        if (written > 0) {
            // The file ends with what this write appended: its start is that far back.
            const off_t end = ::lseek(fd, 0, SEEK_END);
            if (end >= written && ::ftruncate(fd, end - written) != 0) {
                // Nothing more can be done: the next line begins on a line of its own at least.
            }
        }
        return failed;
    }
    return 0;
}

} // namespace

LogFlags& logFlags()
{
    static LogFlags flags;
    return flags;
}

void LoadLogFlags()
{
    logFlags().debug = readsAsOne(basCalindo::GetRegSetting(QString(), "Debug", 0));
    logFlags().log = readsAsOne(basCalindo::GetRegSetting(QString(), "Log", 0));
}

QString LogFilePath()
{
    return paths::dataDir() + "protocol.log";
}

QString GeneralDate(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() == QTime(0, 0))
        return date;
    return date + ' ' + when.time().toString("HH:mm:ss");
}

void LogToFile(const QString& text)
{
    if (!logFlags().debug && !logFlags().log)
        return;
    // Several threads of the program log: one line at a time.
    static QRecursiveMutex mutex;
    const QMutexLocker lock(&mutex);
    // The file stays open between lines (a busy server logs many); it is opened again when the folder
    // changed or the file was removed meanwhile. It holds callers' numbers and names: owner only.
    static int fd = -1;
    static QString openPath;
    // The lines lost since the last one written, and why the last of them was lost.
    static qint64 lost = 0;
    static int lostErrno = 0;
    const QString path = LogFilePath();
    if (fd >= 0 && (openPath != path || !QFileInfo::exists(path))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        const QByteArray name = QFile::encodeName(path);
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A folder that is not there (yet) loses the line alone; a disk with no room for a new file is an
            // outage the log says once it is over.
            if (errno == ENOSPC || errno == EDQUOT) {
                ++lost;
                lostErrno = errno;
            }
            return;
        }
        openPath = path;
        paths::makePrivate(path);
    }
    const QString now = GeneralDate(QDateTime::currentDateTime());
    if (lost > 0) {
        // Said before the line that follows them, once there is room again.
        const bool full = lostErrno == ENOSPC || lostErrno == EDQUOT;
        // Worded here, not through the language table: its reader logs, and this runs inside the log's own write.
        const QString note =
            full ? (lost == 1 ? QStringLiteral("1 line of the log was lost while the disk was full.")
                              : QStringLiteral("%1 lines of the log were lost while the disk was full.").arg(lost))
                 : (lost == 1 ? QStringLiteral("1 line of the log was lost: it could not be written (%1).")
                                    .arg(QString::fromLocal8Bit(std::strerror(lostErrno)))
                              : QStringLiteral("%1 lines of the log were lost: they could not be written (%2).")
                                    .arg(lost)
                                    .arg(QString::fromLocal8Bit(std::strerror(lostErrno))));
        const int failed = writeWholeLine(fd, (now + QStringLiteral(": ") + note + QStringLiteral("\r\n")).toUtf8());
        if (failed != 0) {
            ++lost;
            lostErrno = failed;
            return;
        }
        lost = 0;
    }
    // A multi-line text (an error report) keeps its lines; no other control character (a terminal escape in a
    // caller's name) reaches the file.
    const QByteArray bytes = (now + QStringLiteral(": ") +
                              plaintext::withoutControls(text, plaintext::LineBreaks::Kept) + QStringLiteral("\r\n"))
                                 .toUtf8();
    if (const int failed = writeWholeLine(fd, bytes); failed != 0) {
        ++lost;
        lostErrno = failed;
    }
}

} // namespace basFuncs
