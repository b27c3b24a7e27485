#include "common/LogFile.h"

#include "common/Settings.h"
#include "platform/ansi/PlainText.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace basFuncs {

namespace {

// A root value is on when it reads as the number 1 ("1", " 1", "1.0").
bool readsAsOne(const QVariant& value)
{
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && number == 1.0;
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
    // The file stays open between lines (a busy server logs many); it is opened again when the folder
    // changed or the file was removed meanwhile. It holds callers' numbers and names: owner only.
    static QFile file;
    const QString path = LogFilePath();
    if (file.isOpen() && (file.fileName() != path || !QFileInfo::exists(path)))
        file.close();
    if (!file.isOpen()) {
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        paths::makePrivate(path);
    }
    // A failure loses the line and nothing else. A multi-line text (an error report) keeps its lines; no
    // other control character (a terminal escape in a caller's name) reaches the file.
    const QByteArray bytes = (GeneralDate(QDateTime::currentDateTime()) + ": " +
                              plaintext::withoutControls(text, plaintext::LineBreaks::Kept) + QStringLiteral("\r\n"))
                                 .toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        file.close();
}

} // namespace basFuncs
