#include "pluginhost/PluginHostSite.h"

#include "common/LogFile.h"
#include "pluginhost/TrafficLog.h"

void PluginHostSite::LogStr(const QString& text)
{
    basFuncs::LogToFile(text);
}

QString PluginHostSite::getTranslation(const QString& text, const QStringList& params)
{
    return protocol::fillParams(text, params);
}

void PluginHostSite::RaiseError(const QString& context, bool restartHint)
{
    Q_UNUSED(restartHint);
    if (basFuncs::logFlags().debug)
        basFuncs::LogToFile("RaiseError: " + context);
}
