/*
 * Holds the subscriber-number entries as shared records in a vector, looked up by name without
 * regard to case. Each entry is mirrored to its own registry subkey: Load rebuilds the vector from
 * the subkeys, and Save clears the subkeys before writing the entries back. The lookups used when
 * calls arrive compare numbers in different ways: exact text in FindMSN, trimmed and case-blind
 * text in getNameForMSN, ";"-separated lists in ClientGetsNotification, and the number rule in
 * sameNumber.
 */
#include "monitor/devices/ColMSNs.h"

#include "common/ErrInfo.h"
#include "common/NumberRule.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"

namespace {

const QString kSection = QStringLiteral("Options\\MSNs");

QString msnRoot()
{
    // The registry calls take the full path under the product key, while the settings helpers take
    // kSection relative to it.
    return basCalindo::kProductKey + '\\' + kSection;
}

// ";" & needle & ";" occurs in ";" & list & ";".
bool inList(const QString& needle, const QString& list)
{
    return (';' + list + ';').contains(';' + needle + ';');
}

} // namespace

int ColMSNs::indexOf(const QString& key) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->Name.compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

ColMSNs::Entry ColMSNs::Add(const QString& Name)
{
    auto entry = std::make_shared<CMSN>();
    entry->Name = Name;
    return AddItem(entry);
}

ColMSNs::Entry ColMSNs::AddItem(const Entry& oMSN)
{
    // A null entry is refused with the same error as a name already in the list.
    if (!oMSN || indexOf(oMSN->Name) >= 0)
        throw ErrInfo{QStringLiteral("This key is already associated with an element of this collection"), 457,
                      QStringLiteral("ColMSNs")};
    m_entries.push_back(oMSN);
    return oMSN;
}

ColMSNs::Entry ColMSNs::Item(int index) const
{
    // Positions run from 1 to Count(), so 0 and Count()+1 both give null.
    if (index < 1 || index > Count())
        return nullptr;
    return m_entries[static_cast<size_t>(index - 1)];
}

ColMSNs::Entry ColMSNs::Item(const QString& key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : m_entries[static_cast<size_t>(i)];
}

void ColMSNs::Remove(int index)
{
    if (index >= 1 && index <= Count())
        m_entries.erase(m_entries.begin() + (index - 1));
}

void ColMSNs::Remove(const QString& key)
{
    const int i = indexOf(key);
    if (i >= 0)
        m_entries.erase(m_entries.begin() + i);
}

void ColMSNs::Clear()
{
    while (Count() > 0)
        Remove(1);
}

void ColMSNs::Load()
{
    m_entries.clear();
    const QStringList names = basRegistry::EnumRegKeys(basRegistry::HKEY_CURRENT_USER, msnRoot());
    for (int i = 1; i < names.size(); ++i) {
        const Entry entry = Add(names[i]);
        const QString section = kSection + '\\' + names[i];
        entry->MSN = basCalindo::GetRegSetting(section, QStringLiteral("MSN"), QString()).toString();
        entry->Clients = basCalindo::GetRegSetting(section, QStringLiteral("Clients"), QString()).toString();
    }
}

void ColMSNs::Save() const
{
    const QStringList names = basRegistry::EnumRegKeys(basRegistry::HKEY_CURRENT_USER, msnRoot());
    for (int i = 1; i < names.size(); ++i) {
        // The whole tree goes: a name holding a "\" once made nested keys, which a single-key delete
        // could never remove, so the stored list would keep an entry the user had deleted.
        registry::deleteTree(basRegistry::HKEY_CURRENT_USER, msnRoot() + '\\' + names[i]);
    }
    for (const Entry& entry : m_entries) {
        if (entry->Name.isEmpty())
            continue;
        const QString section = kSection + '\\' + entry->Name;
        basCalindo::SaveRegSetting(section, QStringLiteral("MSN"), entry->MSN);
        basCalindo::SaveRegSetting(section, QStringLiteral("Clients"), entry->Clients);
    }
}

ColMSNs::Entry ColMSNs::FindMSN(const QString& sCalledId, const QString& sIP) const
{
    for (const Entry& entry : m_entries)
        if (entry->MSN == sCalledId)
            return entry;
    auto unlisted = std::make_shared<CMSN>();
    unlisted->Name = sCalledId;
    unlisted->MSN = sCalledId;
    unlisted->Clients = sIP;
    return unlisted;
}

ColMSNs::Entry ColMSNs::sameNumber(const QString& msn, const CMSN* except) const
{
    const QString wanted = msn.trimmed();
    if (wanted.isEmpty() || wanted == QLatin1String("*"))
        return nullptr;
    const NumberRule rule = NumberRule::fromSettings();
    const NumberRule::Form form = rule.form(wanted);
    for (const Entry& entry : m_entries) {
        // `except` is compared by address, so the entry being edited is not reported as its own
        // duplicate.
        if (entry.get() == except)
            continue;
        const QString listed = entry->MSN.trimmed();
        // The rule is tried only when the wanted number gives a non-empty key, so text the rule
        // cannot read as a number matches by text alone.
        if (listed.compare(wanted, Qt::CaseInsensitive) == 0 || (!form.key.isEmpty() && rule.matches(listed, form)))
            return entry;
    }
    return nullptr;
}

bool ColMSNs::ClientGetsNotification(const QString& sCalledId, const QString& clientIP,
                                     const QString& clientHostName) const
{
    const QString c = sCalledId.toLower().trimmed();
    const QString i = clientIP.toLower().trimmed();
    const QString h = clientHostName.toLower().trimmed();
    for (const Entry& entry : m_entries) {
        const QString m = entry->MSN.toLower().trimmed();
        // The called number must be one whole item of the entry's MSN list, unless that MSN is
        // "*".
        if (m != QStringLiteral("*") && !inList(c, m))
            continue;
        const QString k = entry->Clients.toLower().trimmed();
        // Only an untrimmed "*" admits everyone; " * " is a (useless) client name.
        if (entry->Clients == QStringLiteral("*") || inList(i, k) || inList(h, k))
            return true;
    }
    return false;
}

QString ColMSNs::getNameForMSN(const QString& sCalledId, const std::optional<QString>& sDefault,
                               const QString& defaultEntryName) const
{
    const QString wanted = sCalledId.trimmed().toLower();
    for (const Entry& entry : m_entries)
        if (entry->MSN.trimmed().toLower() == wanted)
            return entry->Name;
    // This second pass runs only after the first finds no exact match, so an exact match later in
    // the list wins over an earlier "*" entry. With "*" named Office first and "123" named Desk
    // second, 123 gives Desk.
    for (const Entry& entry : m_entries)
        if (entry->MSN.trimmed() == QStringLiteral("*") && entry->Name != defaultEntryName)
            return entry->Name;
    return sDefault ? *sDefault : sCalledId;
}
