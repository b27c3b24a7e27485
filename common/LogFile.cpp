#include "common/LogFile.h"

#include "common/Settings.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QLocale>

namespace basFuncs {

LogFlags& logFlags()
{
    static LogFlags flags;
    return flags;
}

void LoadLogFlags()
{
    logFlags().debug = basCalindo::GetRegSetting(QString(), "Debug", false).toBool();
    logFlags().log = basCalindo::GetRegSetting(QString(), "Log", false).toBool();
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
    QFile file(LogFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((GeneralDate(QDateTime::currentDateTime()) + ": " + text + "\r\n").toUtf8());
}

} // namespace basFuncs
