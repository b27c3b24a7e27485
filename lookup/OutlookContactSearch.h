#pragma once

#include <QString>
#include <memory>

class NumberRule;

namespace outlook {
class Application;
class ContactItem;
class Folder;
class OutlookItem;
} // namespace outlook

// The search of an address-book folder for a telephone number, and the contact's picture as a file.
namespace lookup {

// The contact of the folder that holds the number (the same number under `rule`) in one of its ten telephone
// fields, fields in table order, items in the folder's order; null when none. The items whose field is exactly the
// number's digits are tried first, then all others. On success the number becomes the field's value, as the contact
// writes it. A failure of the folder is reported and gives null; a failing item is skipped.
std::unique_ptr<outlook::ContactItem> FindOutlookContact(const outlook::Folder& folder, QString& number,
                                                         const NumberRule& rule);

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
