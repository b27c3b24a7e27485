#pragma once

#include "common/NumberRule.h"
#include "lookup/NumberText.h"
#include "platform/outlook/VObject.h"

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace outlook {
class Application;
class ContactItem;
class Folder;
class OutlookItem;
} // namespace outlook

// The search of an address-book folder for a telephone number, and the contact's picture as a file.
namespace lookup {

// A card of the address book that holds a caller's number.
struct AddressBookHit
{
    QString file;
    int place = -1; // among the cards of its file
    QString entryId;
    QString number; // the field that holds the caller's number, as the card writes it
    outlook::VComponent card;
};

// The direct search: the first card of the contacts folder `top`, else of its subfolders one level down (each in
// name order, nothing deeper), with the caller's number in one of its ten telephone fields, compared under `rule`
// with `wanted`, the form of `caller`; the first such field in table order. Within a folder a card whose field is
// the caller's text as it came goes before one that writes it otherwise. It reads what the number buffer reads,
// and as the buffer does: each file once, ten numbers a card, a text longer than any number passed over; so it
// may run on any thread, and stops before the next file when `stop` is set. Broken files are skipped with a log
// line.
std::optional<AddressBookHit> findInAddressBook(const QString& root, const QString& top, const NumberRule& rule,
                                                const QString& caller, const NumberRule::Form& wanted,
                                                const std::atomic<bool>* stop = nullptr);

// The contact item of a hit, of the program's own address book.
std::unique_ptr<outlook::ContactItem> contactOf(const AddressBookHit& hit);

// True when the version text's first two characters, with "00" appended, read as a number of at least
// 11 (a picture is only asked of such versions).
bool isNewOutlook(const QString& version);

// The contact's picture as a file: its picture attachment by the known names, else its first
// attachment, saved into a new temporary file. Empty when it has none; any error ends the steps with
// what they had.
QString ContactPhoto(const outlook::ContactItem& contact);

// The picture of the contact with that entry id; empty for an empty or unknown id or when it has none.
QString SaveOutlookContactPhoto(const QString& entryId);

} // namespace lookup
