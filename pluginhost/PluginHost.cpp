/*
 * Loads three kinds of plug-in named under sections of the product's registry key, creates each by
 * ProgID through the class registry, and adds those that initialise to the host's holder
 * collections. Each load also returns the list the main window fills its controls from. Exceptions
 * while creating or initialising one plug-in are caught and logged for that plug-in, so the others
 * still load. The reverse-lookup load also chooses a country, falling back to homeCountryEntry.
 */
#include "pluginhost/PluginHost.h"

#include "common/NumberRule.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "plugin-interfaces/Plugin.h"

#include <QLocale>

namespace {

const QString kConnectionPlugins = QStringLiteral("ConnectionPlugins");
const QString kNotificationPlugins = QStringLiteral("NotificationPlugins");
const QString kReversePlugins = QStringLiteral("ReversePlugins");

QStringList subKeysOf(const QString& section)
{
    QStringList names =
        basRegistry::EnumRegKeys(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\" + section);
    names.removeFirst(); // position 0 is no name
    return names;
}

QStringList valueNamesOf(const QString& section)
{
    QStringList names =
        basRegistry::EnumRegValues(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\" + section);
    // As with subkeys, the first entry is dropped.
    names.removeFirst();
    return names;
}

QVariant setting(const QString& section, const QString& name, const QVariant& defaultValue)
{
    return basCalindo::GetRegSetting(section, name, defaultValue);
}

// Something went wrong inside a plug-in or while making it: automation errors keep their text.
template <class Fn> bool guarded(Fn&& fn, QString& description)
{
    try {
        fn();
        return true;
    } catch (const ComError& e) {
        description = e.description();
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    } catch (...) {
        description = QStringLiteral("Unknown error");
    }
    return false;
}

template <class Interface> Interface* askFor(QObject* object, const QString& progId)
{
    // An object that lacks the interface becomes a type-mismatch error, which guarded turns into a
    // load failure.
    auto* iface = qobject_cast<Interface*>(object);
    if (!iface)
        throw ComError(ComError::kTypeMismatch, QStringLiteral("Type mismatch"), progId);
    return iface;
}

} // namespace

PluginHost::PluginHost(PluginHostSite& site) : m_site(site) {}

// Blanks are skipped anywhere, a sign counts only as the first character kept, and only one point
// is taken. So " 2.5.1" gives 2.5, "-3." gives -3, "1 2" gives 12, and "abc" or "-" alone give 0.
double PluginHost::leadingNumber(const QVariant& value)
{
    const QString text = value.toString();
    QString number;
    bool digits = false;
    bool point = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        if (number.isEmpty() && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            number += c;
            continue;
        }
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    return number.toDouble();
}

bool PluginHost::interfaceVersionMatches(const QString& pluginKey)
{
    // Both sides go through leadingNumber, so "2" and "2.0" match, and a value missing on both
    // sides matches too (0 == 0).
    return leadingNumber(setting(pluginKey, "InterfaceVersion", QString())) ==
           leadingNumber(setting(QString(), "InterfaceVersion", QString()));
}

void PluginHost::logLoadFailure(const QString& progId, const QString& separator, const QString& description)
{
    // With ": " the description goes inside the placeholder of the quoted text; with any other
    // separator it follows the translated sentence.
    if (separator == QLatin1String(": "))
        m_site.LogStr(m_site.getTranslation("Unable to load plugin \"%s\".", {progId + separator + description}));
    else
        m_site.LogStr(m_site.getTranslation("Unable to load plugin \"%s\".", {progId}) + separator + description);
}

ConnectionPluginList PluginHost::LoadConnectionPlugins()
{
    ConnectionPluginList list;
    // Identifiers start at 1001 and advance only when a plug-in is added, so they are consecutive
    // in list order.
    qint32 nextDeviceId = 1001;
    const QString outgoingDevice = setting("Options", "OutgoingDevice", QString()).toString();
    for (const QString& progId : subKeysOf(kConnectionPlugins)) {
        const QString key = kConnectionPlugins + "\\" + progId;
        // Keys starting with "_" are skipped, as are plug-ins of another interface version.
        if (progId.startsWith(QLatin1Char('_')) || !interfaceVersionMatches(key))
            continue;
        QString description;
        const bool ok = guarded(
            [&] {
                std::unique_ptr<QObject> object = ClassRegistry::instance().create(progId);
                Connection* connection = askFor<Connection>(object.get(), progId);
                // A plug-in whose Init returns false is left out without a log entry, and its
                // object is freed as the unique_ptr leaves scope.
                if (!connection->Init(&m_events))
                    return;
                const QString caption = m_site.getTranslation(setting(key, "Name", QString()).toString());
                m_connection.Add(progId, std::move(object));
                // Ticked only when Enabled reads as exactly 1.
                list.entries.push_back({caption, leadingNumber(setting(key, "Enabled", 0)) == 1, nextDeviceId});
                if (progId == outgoingDevice)
                    list.selectedOutgoing = static_cast<int>(list.entries.size()) - 1;
                ++nextDeviceId;
            },
            description);
        if (!ok)
            logLoadFailure(progId, ": ", description);
    }
    list.buttonsEnabled = !list.entries.empty();
    return list;
}

NotificationPluginList PluginHost::LoadNotificationPlugins(QObject* hostForm)
{
    NotificationPluginList list;
    for (const QString& progId : subKeysOf(kNotificationPlugins)) {
        const QString key = kNotificationPlugins + "\\" + progId;
        if (progId.startsWith(QLatin1Char('_')) || !interfaceVersionMatches(key))
            continue;
        QString description;
        const bool ok = guarded(
            [&] {
                m_site.LogStr(m_site.getTranslation("Initializing notification addon: %s", {progId}));
                std::unique_ptr<QObject> object = ClassRegistry::instance().create(progId);
                NotificationPlugin* plugin = askFor<NotificationPlugin>(object.get(), progId);
                // Unlike a connection plug-in, a notification plug-in that fails Init is reported
                // through RaiseError.
                if (!plugin->Init(hostForm)) {
                    m_site.RaiseError(m_site.getTranslation("Unable to init plugin %s", {progId}), true);
                    return;
                }
                const QString caption = m_site.getTranslation(setting(key, "Name", QString()).toString());
                m_notification.Add(progId, std::move(object));
                list.entries.push_back({caption, leadingNumber(setting(key, "Enabled", 0)) == 1});
                // Any one plug-in can set these flags, and a later plug-in never clears them.
                if (plugin->DisablesFeature("DataConnection"))
                    list.hideDataConnection = true;
                if (plugin->DisablesFeature("EditContacts"))
                    list.hideEditContacts = true;
            },
            description);
        if (!ok)
            logLoadFailure(progId, " ", description);
    }
    return list;
}

ReverseCountryList PluginHost::LoadReverseLookupPlugins()
{
    ReverseCountryList list;
    const QString wanted = setting("Options", "ReverseCountry", QString()).toString();
    const QStringList countries = subKeysOf(kReversePlugins);
    // The reverse holders are replaced with a newly constructed collection on each load.
    m_reverse = ColReversePlugins();
    for (int i = 0; i < countries.size(); ++i) {
        const QString& country = countries[i];
        // itemData is the holder count before this country's plug-ins. homeCountryEntry reads the
        // country's holders as positions itemData+1 through the next country's itemData.
        list.countries.push_back({country, m_reverse.Count()});
        for (const QString& progId : valueNamesOf(kReversePlugins + "\\" + country)) {
            if (progId.startsWith(QLatin1Char('_')))
                continue;
            m_site.LogStr(m_site.getTranslation("Initializing reverse lookup addon: %s (%s)", {progId, progId}));
            if (!blnReversePluginValid(progId)) {
                m_site.LogStr(m_site.getTranslation("Initializing failed"));
                continue;
            }
            // The same ProgID under a second country is passed over rather than ending the load.
            QString description;
            if (!guarded([&] { m_reverse.Add(country, progId); }, description))
                logLoadFailure(progId, ": ", description);
        }
        // A saved name selects its country even when none of that country's plug-ins loaded.
        if (country == wanted)
            list.selected = i;
    }
    if (list.selected < 0)
        list.selected =
            homeCountryEntry(list.countries, m_reverse, setting("Options", "CountryCode", QString()).toString());
    return list;
}

int PluginHost::homeCountryEntry(const std::vector<ReverseCountry>& countries, const ColReversePlugins& plugins,
                                 const QString& countryCode)
{
    // A stored code above 0 takes precedence; otherwise the desktop's code is used, and neither
    // being above 0 gives -1.
    int code = NumberRule::countryCodeOf(countryCode);
    const bool stored = code > 0;
    if (!stored)
        code = NumberRule::desktopCountryCode();
    if (code <= 0)
        return -1;
    // Several countries share a calling code (1 for the USA and Canada): an entry named after the desktop's
    // territory goes first. Where only the code came from the desktop, another country of the same code is not
    // the user's.
    const QLocale::Territory territory = QLocale().territory();
    // When this holds, only an entry named after the desktop's territory can be chosen; the
    // directory search below is skipped.
    const bool anotherCountrysCode = !stored && !NumberRule::isMainTerritoryOf(territory, code);
    const bool desktopsCode = NumberRule::countryCodeOf(territory) == code;
    const QStringList territoryNames{QLocale::territoryToString(territory), QLocale::territoryToCode(territory)};
    int serving = -1;
    const int entries = int(countries.size());
    // A name match returns at once, even after an earlier entry was found serving the code,
    // because the name test comes before the skip.
    for (int entry = 0; entry < entries; ++entry) {
        if (desktopsCode && territoryNames.contains(countries[size_t(entry)].name, Qt::CaseInsensitive))
            return entry;
        if (anotherCountrysCode || serving >= 0)
            continue;
        // Example: countries A with itemData 0 and B with itemData 2, and 3 holders. A covers
        // positions 1 to 2 and B covers position 3.
        const int first = countries[size_t(entry)].itemData + 1;
        const int last = entry + 1 < entries ? countries[size_t(entry) + 1].itemData : plugins.Count();
        for (int position = first; position <= last && position <= plugins.Count() && serving < 0; ++position)
            if (plugins.Item(position)->CountryCode() == code)
                serving = entry;
    }
    return serving;
}

qint32 PluginHost::GetConnectionPluginIndex(const QString& ComKey) const
{
    // The first holder whose ProgID matches, ignoring letter case, gives its device identifier.
    for (const CConnectionPlugin* holder : m_connection.NewEnum())
        if (holder->ComKey().compare(ComKey, Qt::CaseInsensitive) == 0)
            return holder->lDeviceID;
    return -1;
}

bool PluginHost::blnReversePluginValid(const QString& strComKey)
{
    QString ignored;
    bool valid = false;
    // Any exception while creating counts as not valid; the created object is destroyed right
    // after the check.
    guarded([&] { valid = qobject_cast<Plugin*>(ClassRegistry::instance().create(strComKey).get()) != nullptr; },
            ignored);
    return valid;
}
