/*
 * Reads the AddToCallHist option; only a trimmed "1" counts as ticked, and "1" is the default
 * passed to the read.
 */
#include "monitor/calls/DefaultCallRecordHost.h"

#include "common/Settings.h"

bool DefaultCallRecordHost::addToCallHistTicked()
{
    return basCalindo::GetRegSetting(QStringLiteral("Options"), QStringLiteral("AddToCallHist"), QStringLiteral("1"))
               .toString()
               .trimmed() == QLatin1String("1");
}
