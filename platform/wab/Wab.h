#pragma once

#include <QString>
#include <cstdint>

namespace outlook {
class ContactItem;
}

// The address book as the contact manager's import calls it: five functions that take the book's handle
// by reference, and the card behind an entry. The book is one vCard file, addressbook.vcf in the data folder. Opening
// it notes where each contact card starts; a card is read only when one of its properties is asked for, so memory stays
// bounded by one card, not the file. Group cards and anything that is not a top-level VCARD are passed over.
namespace wab {

using Handle = std::int32_t;

// One entry of the list kWabGetEntries fills: eight bytes callers hand back without looking inside.
struct Entry
{
    std::int32_t book = 0;
    std::int32_t index = 0;
};
static_assert(sizeof(Entry) == 8);

// String property tags (the low word 0x001E: an 8-bit string).
constexpr std::uint32_t PR_DISPLAY_NAME = 0x3001001E;
constexpr std::uint32_t PR_GIVEN_NAME = 0x3A06001E;
constexpr std::uint32_t PR_SURNAME = 0x3A11001E;
constexpr std::uint32_t PR_HOME_ADDRESS_CITY = 0x3A59001E;
constexpr std::uint32_t PR_PRIMARY_TELEPHONE_NUMBER = 0x3A1A001E;
constexpr std::uint32_t PR_HOME_TELEPHONE_NUMBER = 0x3A09001E;
constexpr std::uint32_t PR_BUSINESS_TELEPHONE_NUMBER = 0x3A08001E;
constexpr std::uint32_t PR_MOBILE_TELEPHONE_NUMBER = 0x3A1C001E;
constexpr std::uint32_t PR_PRIMARY_FAX_NUMBER = 0x3A23001E;

// The file the book is read from: <data folder>addressbook.vcf.
QString bookPath();
// True when the book file can be opened for reading (the import menu shows).
bool isAvailable();

// Opens the book and sets the handle: -1 on success, 0 (handle 0) when the file cannot be read.
int kWabOpen(Handle& handle);
// The number of entries; 0 for a handle that is not open.
std::int32_t kWabGetNumEntries(Handle& handle);
// Why an open book holds no entries ("<file> is empty; it holds no card", the reader's reason where the file is
// no vCard file); empty where it holds some or the handle is not open.
QString whyNoEntries(Handle& handle);
// Fills at most `length` records from `first` on; returns how many it filled.
std::int32_t kWabGetEntries(Handle& handle, Entry& first, std::int32_t length);
// Copies the property's text into the buffer as UTF-8, cut between characters to at most length - 1
// bytes and ended by NUL; returns 1 when the entry has the property, 0 when it lacks it. A card that
// cannot be read (truncated, garbage, too large, the file changed) throws ComError: that entry fails.
int kWabGetProp_String(Handle& handle, Entry& entry, std::uint32_t tag, char* buffer, int length, int flags);
// The entry's card itself, for what the string properties cannot give: every telephone number with its
// meaning and place in the card, and the inline photo. Valid until another entry is read or the book closes;
// throws ComError as kWabGetProp_String does.
const outlook::ContactItem& entryCard(Handle& handle, Entry& entry);
// Closes the book; the handle becomes 0.
int kWabClose(Handle& handle);

// True while the file of an open book can still be read as it was when it was opened.
bool isStillReadable(Handle& handle);

} // namespace wab
