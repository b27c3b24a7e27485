#pragma once

#include "common/NumberRule.h"
#include "lookup/NumberText.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/VObject.h"

#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace db {
class Connection;
class Recordset;
} // namespace db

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
    QString key;    // the call's key of it (Store::keyOf): this very card
    QString number; // the field that holds the caller's number, as the card writes it
    outlook::VComponent card;
    outlook::Store::Location where; // where it was read, its offset too
};

// The direct search: the first card of the contacts folder `top`, else of its subfolders one level down (each in
// name order, nothing deeper), with the caller's number in one of its ten telephone fields, compared under `rule`
// with `wanted`, the form of `caller`; the first such field in table order. Within a folder a card whose field is
// the caller's text as it came goes before one that writes it otherwise. It reads what the number buffer reads,
// and as the buffer does: each file once and a card at a time, ten numbers a card, a text longer than any number
// passed over; so it may run on any thread, and stops before the next card when `stop` is set. A card that does not
// end is skipped with a log line and the cards after it are read on; a file that cannot be read is skipped with a
// log line.
std::optional<AddressBookHit> findInAddressBook(const QString& root, const QString& top, const NumberRule& rule,
                                                const QString& caller, const NumberRule::Form& wanted,
                                                const std::atomic<bool>* stop = nullptr);

// A row of the number buffer: one number of a card, and where the card was when the copy was made.
struct BufferedEntry
{
    QString number;
    QString file;   // the card's file below the address book's root; empty in a row of an older table
    int place = -1; // among the cards of its file
    // Where its BEGIN line starts, while its file is as the stamp says; -1 in a row of an older table.
    qint64 offset = -1;
    QString stamp;
};
// The stamp of a card's file as the buffer keeps it: its size and last change at the copy.
QString fileStamp(const outlook::Store::Location& where);
// Where a buffered card is, below the root `store` (its file made whole); none when its file is no item file there.
std::optional<outlook::Store::Location> locationOf(const outlook::Store& store, const BufferedEntry& entry);
// What the buffer's entries for a number gave.
struct BufferedFind
{
    std::optional<AddressBookHit> hit; // the first entry's card that still holds the number
    bool stale = false;                // an entry was passed over: its card is gone or holds the number no more
};

// The buffered entries for the caller's number, `first` (the first in the table) and then the table's others in
// table order: each entry's card is read from its one file, as the direct search reads it, and is the hit when it
// still holds the number. An entry whose file is gone, or whose card no longer holds the number, is passed over.
// The table is read on a connection of its own (`systemDatabase`), so this may run on any thread; it stops before
// the next entry when `stop` is set. A card after the first of its file is found by reading the file up to it.
BufferedFind findBuffered(const QString& root, const QString& systemDatabase, const BufferedEntry& first,
                          const NumberRule& rule, const NumberRule::Form& wanted,
                          const std::atomic<bool>* stop = nullptr);

// The entry of the buffer's row the recordset stands on (bufferSelect of table ContactBuffer, of any age).
BufferedEntry bufferedEntry(const db::Recordset& rs);
// "SELECT" and the columns of table ContactBuffer that this database has (a table of an older version has not all of
// them), named one by one: a statement that named them with "*" would give more columns when a fill adds the
// newer ones meanwhile, which the database layer does not survive. DbError when there is no such table.
QString bufferSelect(db::Connection& conn);

// Whether the number buffer holds a copy of the address book: a table with rows (a fill is committed whole or not
// at all, so none means no copy was ever made, or the last was ended before it was complete). False when the table
// cannot be read.
bool bufferHoldsACopy(db::Connection& system);

// The card a contact key names (an entry id kept earlier too), looked for off the window's thread by a store of its
// own: where the key says, then where the number buffer saw its entry id at its last copy (when `systemDatabase` is
// given), then through the whole address book from its root. None when no card has it; stops, with none, when
// `stop` is set.
std::optional<outlook::Store::Found> findCard(const QString& root, const QString& systemDatabase, const QString& key,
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
