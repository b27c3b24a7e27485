/*
 * Feeds the import engine the entries of an open address book. The first call to next lists every
 * entry once and later calls step a position through that list. displayText and read work on the
 * entry at that position, so next must have returned true before either is called. read takes the
 * names and the extra field from the entry's properties, and the numbers and photo through the
 * card helpers shared with the vCard imports. Each entry gets a fresh key from the supplied
 * function.
 */
#include "contactmanager/import/AddressBookSource.h"

#include "contactmanager/import/CardEntry.h"
#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"

namespace contactimport {

AddressBookSource::AddressBookSource(wab::Handle& handle, std::function<QString()> newKey)
    : m_handle(handle), m_newKey(std::move(newKey))
{
}

QString AddressBookSource::GetWabString(wab::Handle& handle, wab::Entry& entry, std::uint32_t tag)
{
    char buffer[256] = {};
    // When the low 16 bits of the call's result are zero, the property counts as absent and an
    // empty string is returned.
    if ((wab::kWabGetProp_String(handle, entry, tag, buffer, int(sizeof buffer), 0) & 0xFFFF) == 0)
        return QString();
    // qstrnlen stops at the buffer's size, so text that fills all 256 bytes without a terminator
    // is still read in bounds.
    return QString::fromUtf8(buffer, qstrnlen(buffer, sizeof buffer));
}

void AddressBookSource::check()
{
    if (!wab::isStillReadable(m_handle))
        throw ComError(-2147467259, QStringLiteral("%1: the address book can no longer be read.").arg(wab::bookPath()),
                       QStringLiteral("kWab"));
}

qint64 AddressBookSource::total()
{
    return wab::kWabGetNumEntries(m_handle);
}

bool AddressBookSource::next()
{
    if (!m_listed) {
        m_listed = true;
        const std::int32_t count = wab::kWabGetNumEntries(m_handle);
        if (count > 0) {
            m_entries.resize(size_t(count));
            // The list is cut to the count the call actually filled; a negative count leaves it
            // empty, so next returns false at once.
            m_entries.resize(size_t(std::max(0, wab::kWabGetEntries(m_handle, m_entries[0], count))));
        }
        m_position = 0;
    } else {
        // Past the last entry the position stays out of range, and next keeps returning false.
        ++m_position;
    }
    return m_position < m_entries.size();
}

QString AddressBookSource::displayText()
{
    return GetWabString(m_handle, m_entries[m_position], wab::PR_DISPLAY_NAME);
}

ImportEntry AddressBookSource::read()
{
    wab::Entry& entry = m_entries[m_position];
    auto get = [&](std::uint32_t tag) { return GetWabString(m_handle, entry, tag); };
    ImportEntry e;
    e.firstName = get(wab::PR_GIVEN_NAME);
    e.lastName = get(wab::PR_SURNAME);
    e.values[ColFirstName] = e.firstName;
    e.values[ColLastName] = e.lastName;
    e.values[ColExtraField] = get(wab::PR_HOME_ADDRESS_CITY);
    // The numbers (and the number "match by number" looks for) and the photo as the folder import takes them
    // from a card.
    const QString name = get(wab::PR_DISPLAY_NAME);
    const outlook::ContactItem& card = wab::entryCard(m_handle, entry);
    cardentry::takeNumbers(e, card, name);
    e.key = m_newKey();
    cardentry::takePhoto(e, card, name);
    return e;
}

} // namespace contactimport
