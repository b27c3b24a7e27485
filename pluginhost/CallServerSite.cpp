#include "pluginhost/CallServerSite.h"

#include "pluginhost/TrafficLog.h"

QString CallServerSite::getTranslation(const QString& text, const QStringList& params)
{
    return protocol::fillParams(text, params);
}
