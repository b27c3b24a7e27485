#include "tools/installer/SettingsImport.h"

#include "common/Settings.h"
#include "platform/ansi/Ansi.h"
#include "platform/db/ConnectionString.h"
#include "platform/skype/Skype.h"
#include "tapicontrol/IpTransport.h"

#include <QFileInfo>

namespace settingsimport {

namespace {

// The key path below Calindo's own key ("" for the key itself); nothing when the path lies outside it.
std::optional<QString> productSection(const QString& path)
{
    const QString product = basCalindo::kProductKey;
    if (path.compare(product, Qt::CaseInsensitive) == 0)
        return QString();
    if (path.startsWith(product + QLatin1Char('\\'), Qt::CaseInsensitive))
        return path.mid(product.size() + 1);
    return std::nullopt;
}

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The place a value names when it is one of the settings that point into a home (the install folder, the
// contact database, a device's ring sound); empty for any other value.
QString namedPlace(const QString& section, const registry::Value& value)
{
    if (value.type != registry::REG_SZ)
        return QString();
    const qsizetype nul = value.data.indexOf('\0');
    const QString text = ansi::toUnicode(nul < 0 ? value.data : value.data.left(nul)).trimmed();
    if (section.isEmpty() && sameName(value.name, "InstallDir"))
        return text;
    if (sameName(section, "Data") && sameName(value.name, "ConnectString")) {
        const auto parsed = db::ConnectionString::parse(text);
        return parsed ? parsed->dataSource() : QString();
    }
    const QString devices = QStringLiteral("Options\\Devices\\");
    if (section.startsWith(devices, Qt::CaseInsensitive) && !section.mid(devices.size()).contains('\\') &&
        sameName(value.name, "Sound"))
        return text;
    return QString();
}

} // namespace

registry::ImportScopes scopes()
{
    return {
        {registry::HKEY_CURRENT_USER, basCalindo::kProductKey, true},
        // Where the contact manager's Skype import finds the friend list.
        {registry::HKEY_CURRENT_USER, skype::kSettingsKey, false},
        // The TAPI control's IP event transport.
        {registry::HKEY_CURRENT_USER, QString::fromLatin1(IpTransport::kSettingsKey), false},
    };
}

Outcome importFile(const QString& fileName)
{
    Outcome outcome;
    const auto keep = [&outcome](registry::HKEY, const QString& path, const registry::Value& value) {
        const auto section = productSection(path);
        if (!section)
            return true;
        const QString place = namedPlace(*section, value);
        if (place.isEmpty() || QFileInfo::exists(place))
            return true;
        const QString name = section->isEmpty() ? value.name : *section + QLatin1Char('\\') + value.name;
        outcome.left.append(
            QStringLiteral("Left %1 as it is here: \"%2\" does not exist on this computer.").arg(name, place));
        return false;
    };
    outcome.result = registry::importFile(fileName, scopes(), keep);
    if (!outcome.result.ok)
        outcome.left.clear();
    return outcome;
}

} // namespace settingsimport
