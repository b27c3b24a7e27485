#pragma once

#include "monitor/devices/CMSN.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The subscriber-number list: entries in order, each under its Name as key (compared without regard to
// case, unique), stored under Options\MSNs with one subkey per entry. Entries are shared: an entry taken
// with Item and changed is changed in the list.
class ColMSNs
{
public:
    using Entry = std::shared_ptr<CMSN>;

    // Both throw ErrInfo 457 when the name already is a key of the list.
    Entry Add(const QString& Name);
    Entry AddItem(const Entry& oMSN);
    // 1-based position or name; null when there is no such entry.
    Entry Item(int index) const;
    Entry Item(const QString& key) const;
    int Count() const { return static_cast<int>(m_entries.size()); }
    // A position or name that is not in the list is ignored.
    void Remove(int index);
    void Remove(const QString& key);
    void Clear();

    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

    // Replaces the contents with the stored entries.
    void Load();
    // Replaces the stored entries with the contents; entries without a name are not stored.
    void Save() const;

    // The first entry whose MSN is exactly the number, else a new entry, not in the list, named after the
    // number with the given clients.
    Entry FindMSN(const QString& sCalledId, const QString& sIP) const;
    // The entry other than `except` that lists the same number: the same number as numbers are compared (under the
    // country code), or the same text; "*" stands for every number and is no number of its own. Null when none.
    Entry sameNumber(const QString& msn, const CMSN* except) const;
    // Whether the client (its address and the computer name it logged in with) is told about a call to
    // the number.
    bool ClientGetsNotification(const QString& sCalledId, const QString& clientIP, const QString& clientHostName) const;
    // The name of the number: the entry whose whole MSN matches (trimmed, any case), else the first "*"
    // entry not named defaultEntryName, else sDefault, else the number itself.
    QString getNameForMSN(const QString& sCalledId, const std::optional<QString>& sDefault,
                          const QString& defaultEntryName) const;

private:
    int indexOf(const QString& key) const;

    std::vector<Entry> m_entries;
};
