#include "lookup/SystemDatabase.h"

#include "common/Settings.h"

namespace lookup {

QString systemConnectionString()
{
    const QString installDir = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + installDir +
           QStringLiteral("cdsystem.mdb;Persist Security Info=False");
}

} // namespace lookup
