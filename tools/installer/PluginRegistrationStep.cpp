#include "common/Settings.h"
#include "tools/installer/Installer.h"

namespace {

struct PluginKey
{
    const char* key; // below the product key
    const char* name;
};

// The plug-ins shipped with the program. A key the user renamed or changed keeps its values.
const PluginKey kPlugins[] = {
    {"ConnectionPlugins\\ClxConnectionTapiServer.Connection", "Calindo Server-Connection"},
};

void writeIfMissing(Installer::Context& c, const QString& section, const QString& name, const QString& value)
{
    if (!basCalindo::GetRegSetting(section, name, QVariant()).isNull())
        return;
    basCalindo::SaveRegSetting(section, name, value);
    c.log.append(QStringLiteral("Set %1\\%2 = %3").arg(section, name, value));
}

const InstallerStepRegistration plugins(20, "plug-in registration", [](Installer::Context& c) {
    for (const PluginKey& p : kPlugins) {
        writeIfMissing(c, QString::fromLatin1(p.key), QStringLiteral("Name"), QString::fromLatin1(p.name));
        writeIfMissing(c, QString::fromLatin1(p.key), QStringLiteral("InterfaceVersion"), QStringLiteral("1"));
    }
    return true;
});

} // namespace
