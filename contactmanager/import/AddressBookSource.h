#pragma once

#include "contactmanager/import/ImportSource.h"
#include "platform/wab/Wab.h"

#include <functional>
#include <vector>

namespace contactimport {

// The entries of the address book open under a handle; a new contact's key comes from `newKey`.
class AddressBookSource : public ImportSource
{
public:
    AddressBookSource(wab::Handle& handle, std::function<QString()> newKey);

    // One property of an entry as text (empty when the entry lacks it).
    static QString GetWabString(wab::Handle& handle, wab::Entry& entry, std::uint32_t tag);

    // The book must still be the one opened: removed or changed meanwhile, the run ends untouched.
    void check() override;
    qint64 total() override;
    bool next() override;
    QString displayText() override;
    ImportEntry read() override;

private:
    wab::Handle& m_handle;
    std::function<QString()> m_newKey;
    std::vector<wab::Entry> m_entries;
    bool m_listed = false;
    size_t m_position = 0;
};

} // namespace contactimport
