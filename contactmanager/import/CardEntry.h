#pragma once

#include "contactmanager/import/ImportSource.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace outlook {
class ContactItem;
}

// What the two vCard imports (a folder of the address book, and the one file addressbook.vcf) take from a
// card beyond its names, the same way for both.
namespace contactimport::cardentry {

// The card's telephone numbers (every TEL line) in the five number columns. First by meaning: Number1 the
// preferred number or else the home number, Number2 the work number, Number3 the mobile, Number4 the work fax or
// else the home fax. Then every other number, in the order the card lists them, into the first column still
// free. A number with no column left is logged with `cardName`. All five columns are always set, empty when the
// card has nothing for them, so that an updated row holds no number the card dropped. The entry's match number is
// the number written into Number1, or the first one written where Number1 stays empty.
void takeNumbers(ImportEntry& entry, const outlook::ContactItem& card, const QString& cardName);

// The card's inline photo, stored as the Picture column keeps it, when it has one; a photo no reader takes
// leaves the entry without one, with a log line naming `displayName` (an updated row keeps the picture it has).
// Throws when a photo cannot be stored.
void takePhoto(ImportEntry& entry, const outlook::ContactItem& card, const QString& displayName);

// A photo as the Picture column keeps it: drawn on the editor's canvas, stored as a bitmap. None when the
// bytes are no picture (or one too large to decode), with why in `problem` when given; throws when it cannot be
// stored.
std::optional<QByteArray> pictureForColumn(const QByteArray& photo, picturereader::Problem* problem = nullptr);

} // namespace contactimport::cardentry
