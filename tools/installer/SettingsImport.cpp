#include "tools/installer/SettingsImport.h"

#include "common/SettingPaths.h"
#include "common/Settings.h"
#include "platform/ansi/Ansi.h"
#include "platform/ansi/PlainText.h"
#include "platform/db/ConnectionString.h"
#include "platform/paths/HomePaths.h"
#include "platform/paths/Paths.h"
#include "platform/skype/Skype.h"
#include "tapicontrol/IpTransport.h"

#include <QFileInfo>
#include <functional>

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

QString textOf(const registry::Value& value)
{
    const qsizetype nul = value.data.indexOf('\0');
    return ansi::toUnicode(nul < 0 ? value.data : value.data.left(nul)).trimmed();
}

registry::Value withText(registry::Value value, const QString& text)
{
    value.data = ansi::fromUnicode(text) + '\0';
    return value;
}

bool isInstallDir(const QString& section, const registry::Value& value)
{
    return section.isEmpty() && sameName(value.name, "InstallDir");
}

bool isSetUpHome(const QString& section, const registry::Value& value)
{
    return section.isEmpty() && sameName(value.name, paths::kSetUpHomeValue);
}

// Values stored scrambled that are no secret: what they mean is shown, not the scrambled text.
bool scrambled(const QString& section, const registry::Value& value)
{
    return section.isEmpty() && sameName(value.name, "UpdateURL");
}

bool isConnectString(const QString& section, const registry::Value& value)
{
    return sameName(section, "Data") && sameName(value.name, "ConnectString");
}

// The place a value names when it is one of the settings that point at a file (the contact database, a device's
// ring sound); empty for any other value.
QString namedPlace(const QString& section, const registry::Value& value)
{
    if (value.type != registry::REG_SZ)
        return QString();
    const QString text = textOf(value);
    if (isConnectString(section, value)) {
        const auto parsed = db::ConnectionString::parse(text);
        return parsed ? parsed->dataSource() : QString();
    }
    const QString devices = QStringLiteral("Options\\Devices\\");
    if (section.startsWith(devices, Qt::CaseInsensitive) && !section.mid(devices.size()).contains('\\') &&
        sameName(value.name, "Sound"))
        return text;
    return QString();
}

// The folder with one trailing '/', as InstallDir is written.
QString asFolder(const QString& path)
{
    QString folder = path.trimmed();
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

// The same place in this home's install folder when `place` lies in the backup's; empty otherwise.
QString movedPlace(const QString& place, const QString& theirs, const QString& ours)
{
    if (theirs.isEmpty() || ours.isEmpty() || theirs == ours)
        return QString();
    if (place == theirs.chopped(1))
        return ours;
    return place.startsWith(theirs) ? ours + place.mid(theirs.size()) : QString();
}

// The install folder of the home that made the backup, as its InstallDir names it; empty when it names none.
QString backupsInstallDir(const QList<registry::ImportValue>& values)
{
    for (const registry::ImportValue& v : values) {
        const auto section = productSection(v.path);
        if (section && isInstallDir(*section, v.value) && v.value.type == registry::REG_SZ)
            return asFolder(textOf(v.value));
    }
    return QString();
}

// A password, scrambled or not, is never printed; nor is a connection string, which may hold one.
bool secret(const registry::Value& value)
{
    return value.name.contains(QLatin1String("pass"), Qt::CaseInsensitive);
}

// The line for a value the import writes as the file has it: what it was here and what it is now, the texts of
// both where they may be shown; nothing for a value that holds the same already.
void tellChange(const registry::ImportValue& v, const QString& name, bool hidden,
                const std::function<void(const QString&)>& tell, bool unscramble = false)
{
    const auto shownText = [unscramble](const registry::Value& value) {
        if (!unscramble)
            return textOf(value);
        const qsizetype nul = value.data.indexOf('\0');
        return basCalindo::UnscrambleText(ansi::toUnicode(nul < 0 ? value.data : value.data.left(nul)));
    };
    const std::optional<registry::Value> here = registry::queryValue(v.root, v.path, v.value.name);
    if (here && here->type == v.value.type && here->data == v.value.data)
        return;
    const QString shown = v.value.name.isEmpty() ? name + QStringLiteral("(default)") : name;
    const bool texts =
        !hidden && !secret(v.value) && v.value.type == registry::REG_SZ && (!here || here->type == registry::REG_SZ);
    if (!here)
        tell(texts ? QStringLiteral("Set %1 to \"%2\".").arg(shown, shownText(v.value))
                   : QStringLiteral("Set %1.").arg(shown));
    else
        tell(texts
                 ? QStringLiteral("Changed %1 from \"%2\" to \"%3\".").arg(shown, shownText(*here), shownText(v.value))
                 : QStringLiteral("Changed %1.").arg(shown));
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
    // This home's install folder: where its own databases, sounds and pictures are.
    QString ours = asFolder(basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString());
    if (ours.isEmpty())
        ours = paths::dataDir();
    // A line names places the backup file gives: its control characters must not reach the terminal.
    const auto tell = [&outcome](const QString& line) { outcome.changed.append(plaintext::withoutControls(line)); };
    const auto decide = [&tell, &ours](QList<registry::ImportValue>& values) {
        const QString theirs = backupsInstallDir(values);
        for (registry::ImportValue& v : values) {
            const auto section = productSection(v.path);
            if (!section) {
                tellChange(v, v.path + QLatin1Char('\\') + v.value.name, false, tell);
                continue;
            }
            const QString name = section->isEmpty() ? v.value.name : *section + QLatin1Char('\\') + v.value.name;
            // Where this home was set up is this home's own record: a backup of another home's never replaces it.
            if (isSetUpHome(*section, v.value)) {
                v.write = false;
                const std::optional<registry::Value> here = registry::queryValue(v.root, v.path, v.value.name);
                if (!here || here->data != v.value.data)
                    tell(QStringLiteral("Left %1 as it is here: it records where this home was set up.").arg(name));
                continue;
            }
            // The install folder belongs to the home: every program of this home finds its data there. A file may
            // set it back to this home's own data folder where it names a folder of the user's choosing (which may
            // have gone: the start then says to do this), never where the settings still name the home this one
            // was copied from, against which its other places are read.
            if (isInstallDir(*section, v.value)) {
                if (v.value.type == registry::REG_SZ && asFolder(textOf(v.value)) == asFolder(paths::dataDir()) &&
                    paths::formerHome(settingpaths::stored(), paths::home()).isEmpty()) {
                    tellChange(v, name, false, tell);
                    continue;
                }
                v.write = false;
                if (v.value.type != registry::REG_SZ || asFolder(textOf(v.value)) != ours)
                    tell(
                        QStringLiteral("Left %1 as it is here: this home's install folder is \"%2\".").arg(name, ours));
                continue;
            }
            if (v.value.type != registry::REG_SZ || scrambled(*section, v.value)) {
                tellChange(v, name, false, tell, scrambled(*section, v.value));
                continue;
            }
            // A file in the backup's install folder is the same file in this home's: the other home's data stays
            // the other home's.
            const QString text = textOf(v.value);
            registry::Value candidate = v.value;
            QString from, to;
            if (isConnectString(*section, v.value)) {
                auto parsed = db::ConnectionString::parse(text);
                to = parsed ? movedPlace(parsed->dataSource(), theirs, ours) : QString();
                if (!to.isEmpty()) {
                    // The place only in what is printed: the string may hold a password.
                    from = parsed->dataSource();
                    parsed->setValue(QStringLiteral("Data Source"), to);
                    candidate = withText(v.value, parsed->toString());
                }
            } else {
                to = movedPlace(text, theirs, ours);
                from = text;
                if (!to.isEmpty())
                    candidate = withText(v.value, to);
            }
            // A file that does not exist here would leave the setting pointing at nothing.
            const QString place = namedPlace(*section, candidate);
            if (!place.isEmpty() && !QFileInfo::exists(place)) {
                v.write = false;
                tell(QStringLiteral("Left %1 as it is here: \"%2\" does not exist on this computer.").arg(name, place));
            } else if (!to.isEmpty()) {
                // Written as this home writes its places, so that it reads back as the place just named.
                v.value = withText(candidate, settingpaths::write(textOf(candidate)));
                tell(QStringLiteral("Moved %1 from \"%2\" to \"%3\".").arg(name, from, to));
            } else {
                // A place in this home's folder, too.
                if (const QString stored = settingpaths::write(text); stored != text)
                    v.value = withText(v.value, stored);
                tellChange(v, name, isConnectString(*section, v.value), tell);
            }
        }
    };
    outcome.result = registry::importFile(fileName, scopes(), decide);
    if (!outcome.result.ok)
        outcome.changed.clear();
    return outcome;
}

} // namespace settingsimport
