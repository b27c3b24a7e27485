/*
 * Builds the OLE DB connection string for the system database file, cdsystem.mdb, which lives in
 * the install folder named by the stored InstallDir setting.
 */
#include "lookup/SystemDatabase.h"

#include "common/Settings.h"
#include "platform/paths/HomePaths.h"

namespace lookup {

QString systemConnectionString()
{
    // The root section's InstallDir value, empty when none is stored.
    const QString installDir = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
           paths::inFolder(installDir, QStringLiteral("cdsystem.mdb")) + QStringLiteral(";Persist Security Info=False");
}

} // namespace lookup
