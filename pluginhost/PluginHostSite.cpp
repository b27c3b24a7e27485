#include "pluginhost/PluginHostSite.h"

#include "common/ErrorReport.h"
#include "common/LogFile.h"
#include "common/MainFormHook.h"
#include "pluginhost/TrafficLog.h"

void PluginHostSite::LogStr(const QString& text)
{
    // Without a main window (the set-up wizard's listing, tests) the line goes to the log file.
    if (!mainform::DoLogStr(text))
        basFuncs::LogToFile(text);
}

QString PluginHostSite::getTranslation(const QString& text, const QStringList& params)
{
    return protocol::fillParams(text, params);
}

void PluginHostSite::RaiseError(const QString& context, bool restartHint)
{
    basFuncs::RaiseError(context, std::nullopt, restartHint);
}
