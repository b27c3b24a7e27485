/*
 * Wraps the host's settings, log and box services for the directory plug-ins. The settings give
 * the directory's address and the install folder. Log lines go to the main form's log, or to the
 * log file when the main form does not take them. Boxes are queued among the program's boxes, or
 * shown directly when the queue does not take them.
 */
#include "plugins/reverselookup/shared/LookupSupport.h"

#include "common/ErrorReportQueue.h"
#include "common/LogFile.h"
#include "common/MainFormHook.h"
#include "common/Settings.h"
#include "netlib/pznet/HttpClient.h"
#include "platform/msgbox/MsgBox.h"
#include "platform/paths/Paths.h"

#include <QWidget>

namespace reverselookup {

QString DirectoryAddress(const QString& progId, const QString& publicAddress)
{
    QString address = basCalindo::GetRegSetting(progId, QStringLiteral("BaseURL"), publicAddress).toString().trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

bool IsWebAddress(const QString& address)
{
    return pznet::HttpClient::isHttpUrl(address.toStdString());
}

QString PictureFile(const QString& fileName)
{
    QString folder = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    if (folder.isEmpty())
        folder = paths::dataDir();
    // The slash is added only when it is missing, so "/opt/app" and "/opt/app/" both give
    // "/opt/app/germandir_userimage.bmp".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + fileName;
}

void LoadLogSwitches()
{
    basFuncs::LoadLogFlags();
}

void LogLine(const QString& plugin, const QString& text)
{
    const QString line = plugin + QStringLiteral(": ") + text;
    // A false from DoLogStr means the main form did not take the line, so it is written to the log
    // file.
    if (!mainform::DoLogStr(line))
        basFuncs::LogToFile(line);
}

void ShowPluginBox(QObject* frmParent, const QString& prompt, const QString& title)
{
    // In the program, the box waits its turn among the program's boxes.
    if (ErrorReportQueue::queueBox(prompt, msgbox::vbOKOnly, title, frmParent))
        return;
    // qobject_cast gives null when frmParent is not a widget, and the box then has no owner.
    MsgBox::show(prompt, msgbox::vbOKOnly, title, qobject_cast<QWidget*>(frmParent));
}

} // namespace reverselookup
