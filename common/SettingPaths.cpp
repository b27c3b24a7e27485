#include "common/SettingPaths.h"

#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "platform/db/ConnectionString.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"

namespace settingpaths {

namespace {

using Mapping = QString (*)(const QString&, const paths::StoredHome&, const QString&);

// Only an absolute path or a connection string can name a place; every other text is left without asking the
// store for InstallDir.
QString mapped(const QString& text, Mapping map)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('/'))) {
        const QString place = map(trimmed, stored(), paths::home());
        return place == trimmed ? text : place;
    }
    if (!text.contains(QLatin1String("Data Source"), Qt::CaseInsensitive))
        return text;
    auto parsed = db::ConnectionString::parse(text);
    if (!parsed)
        return text;
    const QString source = parsed->dataSource();
    if (!source.startsWith(QLatin1Char('/')))
        return text;
    const QString place = map(source, stored(), paths::home());
    if (place == source)
        return text;
    parsed->setValue(QStringLiteral("Data Source"), place);
    return parsed->toString();
}

} // namespace

paths::StoredHome stored()
{
    const auto raw = [](const char* name) {
        return basRegistry::GetRegValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey, QLatin1String(name))
            .toString();
    };
    return {raw(paths::kSetUpHomeValue), raw("InstallDir")};
}

void recordSetUpHome(const QString& home)
{
    const paths::StoredHome now = stored();
    // A value that is no record (relative, a folder around the home written by hand) is replaced as a missing one:
    // left, it would keep the home from ever telling its original.
    if (paths::isRecord(now.setUpHome, home))
        return;
    const QString setUp = paths::setUpHomeToRecord(now, home);
    if (!setUp.isEmpty())
        basRegistry::SetRegValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey,
                                 QLatin1String(paths::kSetUpHomeValue), setUp);
}

bool takeAsFormerHome(const QString& former, const QString& home)
{
    const paths::StoredHome now = stored();
    if (paths::isRecord(now.setUpHome, home) || paths::untoldFormerHome(now, home) != former)
        return false;
    basRegistry::SetRegValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey,
                             QLatin1String(paths::kSetUpHomeValue), former);
    return true;
}

QString read(const QString& text)
{
    return mapped(text, &paths::fromStored);
}

QString write(const QString& text)
{
    return mapped(text, &paths::toStored);
}

} // namespace settingpaths
