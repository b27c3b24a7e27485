/*
 * Finds the address-book card that holds a telephone number, and the card of a given key, either
 * by reading the contact folders or by taking ContactBuffer rows (file, place, offset, stamp) as
 * hints, each of which is read again and checked against the card itself. findBuffered tries one
 * buffered entry, then the other rows with the number, and marks the result stale once the first
 * entry fails; findInAddressBook walks the folders when no hint serves. bufferSelect,
 * bufferedEntry and locationOf turn rows into places, reading a table without the card columns as
 * rows with no place. contactOf and the photo functions turn a hit or an entry id into a contact
 * item and its picture file.
 */
#include "lookup/OutlookContactSearch.h"

#include "common/FileSystem.h"
#include "common/OutlookHelpers.h"
#include "platform/com/ComError.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"

#include <QFileInfo>
#include <QSet>

namespace lookup {

namespace {

// A card counts only when it is a VCARD whose message class begins with "IPM.Contact", so classes
// that extend it count too.
bool isContact(const outlook::VComponent& card)
{
    return card.name == QLatin1String("VCARD") &&
           outlook::cardMessageClass(card).left(11) == QLatin1String("IPM.Contact");
}

// The first of the card's ten fields, in table order, that holds the number; empty when none does.
QString fieldHolding(const outlook::VComponent& card, const QString& file, const NumberRule& rule,
                     const NumberRule::Form& wanted)
{
    // Texts longer than kLongestNumber are passed over before the rule reads them.
    for (const QString& number : outlook::cardTelephones(card, file))
        if (mayBeNumber(number) && rule.matches(number, wanted))
            return number;
    return QString();
}

} // namespace

// Folders are searched in the order top, then store.subfolders(top); a later folder is read only
// when an earlier one has no match. Within a folder a card with a field whose text equals the
// caller text exactly wins at once; otherwise the first card that matches by the rule wins once
// the folder is read. An empty key finds nothing.
std::optional<AddressBookHit> findInAddressBook(const QString& root, const QString& top, const NumberRule& rule,
                                                const QString& caller, const NumberRule::Form& wanted,
                                                const std::atomic<bool>* stop)
{
    if (wanted.key.isEmpty())
        return std::nullopt;
    // A store of the search's own: the window's thread reads the program's store meanwhile.
    const outlook::Store store(root);
    QStringList folders{top};
    folders << store.subfolders(top);
    for (const QString& folder : folders) {
        std::optional<AddressBookHit> written; // the first card that writes the number otherwise
        std::optional<AddressBookHit> asCalled;
        for (const QString& file : store.itemFiles(folder)) {
            if (stop && stop->load())
                return std::nullopt;
            outlook::Store::eachItem(file, outlook::lookupLines(),
                                     [&](outlook::VComponent& card, const outlook::Store::Location& where) {
                                         if (stop && stop->load())
                                             return false;
                                         if (!isContact(card))
                                             return true;
                                         // matched is the card's first field matching by the rule;
                                         // same tells whether any field has exactly the caller's
                                         // text, which may be a different field.
                                         QString matched;
                                         bool same = false;
                                         for (const QString& number : outlook::cardTelephones(card, file)) {
                                             if (!mayBeNumber(number))
                                                 continue;
                                             if (matched.isEmpty() && rule.matches(number, wanted))
                                                 matched = number;
                                             same = same || number == caller;
                                         }
                                         // Once the folder has a first match, a later card can
                                         // only replace it by carrying the caller's exact text.
                                         if (matched.isEmpty() || (written && !same))
                                             return true;
                                         AddressBookHit hit{file,
                                                            where.place,
                                                            store.entryIdOf(card, file, where.place),
                                                            store.keyOf(card, file, where.place),
                                                            matched,
                                                            std::move(card),
                                                            where};
                                         if (same) {
                                             asCalled = std::move(hit);
                                             // Returning false ends eachItem on this file; the
                                             // check after the call then ends the search.
                                             return false;
                                         }
                                         written = std::move(hit);
                                         return true;
                                     });
            if (asCalled)
                return asCalled;
        }
        // A folder cut short by stop never yields its first match, even if it had one.
        if (stop && stop->load())
            return std::nullopt;
        if (written)
            return written;
    }
    return std::nullopt;
}

BufferedFind findBuffered(const QString& root, const QString& systemDatabase, const BufferedEntry& first,
                          const NumberRule& rule, const NumberRule::Form& wanted, const std::atomic<bool>* stop)
{
    // stale stays false only when the first entry's card still holds the number.
    BufferedFind result;
    const outlook::Store store(root);
    // Each file and place is read at most once, the first entry's included, so a row pointing at a
    // card already rejected costs nothing.
    QSet<QPair<QString, int>> read;
    // The entry's card, when it still holds the number: its one file is read, nothing else.
    const auto check = [&](const BufferedEntry& entry) {
        // A place of -1 is what bufferedEntry gives for a row without one, such as a row of an
        // older table.
        if (entry.file.isEmpty() || entry.place < 0 || read.contains({entry.file, entry.place}))
            return false;
        read.insert({entry.file, entry.place});
        // No location when the stored file name no longer resolves in the store.
        const std::optional<outlook::Store::Location> where = locationOf(store, entry);
        if (!where)
            return false;
        const QString& file = where->file;
        // From its offset while the file is as it was at the copy, else by reading the file up to it.
        std::optional<outlook::Store::Found> found = outlook::Store::readAt(*where, true, outlook::lookupLines());
        if (!found || !isContact(found->component))
            return false;
        // The rule is applied to the card as it is now, so a card edited since the copy no longer
        // counts.
        const QString number = fieldHolding(found->component, file, rule, wanted);
        if (number.isEmpty())
            return false;
        outlook::VComponent& card = found->component;
        result.hit = AddressBookHit{file,
                                    entry.place,
                                    store.entryIdOf(card, file, entry.place),
                                    store.keyOf(card, file, entry.place),
                                    number,
                                    std::move(card),
                                    found->where};
        return true;
    };
    if (check(first))
        return result;
    // Set before the query, so a hit from a later row, a database error or no hit at all each
    // leave it true.
    result.stale = true;
    try {
        const std::shared_ptr<db::Connection> conn = db::Connection::create();
        conn->open(systemDatabase);
        // Every row with the number: a row of an older table says nothing of where its card is, and is passed over.
        db::Recordset rs =
            conn->execute(bufferSelect(*conn) + QStringLiteral(" WHERE ") +
                              numberCondition(QStringLiteral("phonenumber")) + QStringLiteral(" ORDER BY rowid"),
                          {NumberRule::likePattern(wanted)});
        // stop ends the loop and leaves the result without a hit.
        for (; !rs.eof() && !(stop && stop->load()); rs.moveNext()) {
            const BufferedEntry entry = bufferedEntry(rs);
            // The LIKE condition only narrows the rows (rows with non-ASCII text pass it whatever
            // their digits), so each row's number is tested by the rule again.
            if (rule.matches(entry.number, wanted) && check(entry))
                break;
        }
        conn->close();
    } catch (const db::DbError&) {
        // The other entries cannot be read: the folders are searched as for none.
    }
    return result;
}

// Reads one row whatever columns the table has: a missing or NULL field is empty text.
BufferedEntry bufferedEntry(const db::Recordset& rs)
{
    const auto text = [&rs](const QString& field) {
        return rs.hasField(field) && !rs.value(field).isNull() ? rs.value(field).toString() : QString();
    };
    bool placed = false;
    // Empty or non-integer text leaves placed false, so the place becomes -1; offset likewise.
    const int place = text(QStringLiteral("contactplace")).toInt(&placed);
    bool known = false;
    const qint64 offset = text(QStringLiteral("contactoffset")).toLongLong(&known);
    return BufferedEntry{text(QStringLiteral("phonenumber")), text(QStringLiteral("contactfile")), placed ? place : -1,
                         known ? offset : -1, text(QStringLiteral("contactstamp"))};
}

QString fileStamp(const outlook::Store::Location& where)
{
    // Example: a file of 2048 bytes modified at 5000 ms since the epoch gives "2048:5000".
    return QStringLiteral("%1:%2").arg(where.size).arg(where.modified.toMSecsSinceEpoch());
}

// The place is kept even without a usable stamp; offset, size and modified are set only when the
// stamp parses in both halves and the offset is not negative.
std::optional<outlook::Store::Location> locationOf(const outlook::Store& store, const BufferedEntry& entry)
{
    const std::optional<QString> file = store.itemFile(entry.file);
    if (!file || entry.place < 0)
        return std::nullopt;
    outlook::Store::Location where{*file, entry.place};
    // Without a colon indexOf gives -1 and both halves are the whole stamp; colon > 0 rejects
    // that, and also a stamp such as ":5000" with no size.
    const qsizetype colon = entry.stamp.indexOf(QLatin1Char(':'));
    bool sized = false;
    bool timed = false;
    const qint64 size = entry.stamp.left(colon).toLongLong(&sized);
    const qint64 modified = entry.stamp.mid(colon + 1).toLongLong(&timed);
    if (entry.offset >= 0 && colon > 0 && sized && timed) {
        where.offset = entry.offset;
        where.size = size;
        where.modified = QDateTime::fromMSecsSinceEpoch(modified);
    }
    return where;
}

QString bufferSelect(db::Connection& conn)
{
    // Only the columns the table has are selected, in the fixed order below, so tables made before
    // the card columns still give their numbers and ids.
    const QString table = conn.checkedTable(QStringLiteral("ContactBuffer"));
    QStringList have;
    for (const db::ColumnInfo& column : conn.columns(QStringLiteral("ContactBuffer")))
        have << column.name.toLower();
    QStringList columns;
    for (const char* name :
         {"phonenumber", "contactid", "contactfile", "contactplace", "contactoffset", "contactstamp"})
        if (have.contains(QLatin1String(name)))
            columns << db::Connection::quoteIdentifier(QLatin1String(name));
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table;
}

bool bufferHoldsACopy(db::Connection& system)
{
    // Any database error counts as no copy.
    try {
        const QString table = system.checkedTable(QStringLiteral("ContactBuffer"));
        return !system.execute(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1")).eof();
    } catch (const db::DbError&) {
        return false;
    }
}

std::optional<outlook::Store::Found> findCard(const QString& root, const QString& systemDatabase, const QString& key,
                                              const std::atomic<bool>* stop)
{
    // An empty key finds nothing.
    if (key.isEmpty())
        return std::nullopt;
    outlook::Store store(root);
    // Where the buffer's last copy saw the entry id: as noted places, each read and checked.
    QList<outlook::Store::Location> seen;
    if (!systemDatabase.isEmpty()) {
        // When placeOfKey reads the key, the rows are looked up by its uid; otherwise by the key
        // itself.
        const std::optional<outlook::Store::KeyPlace> card = outlook::Store::placeOfKey(key);
        try {
            const std::shared_ptr<db::Connection> conn = db::Connection::create();
            conn->open(systemDatabase);
            db::Recordset rs = conn->execute(
                bufferSelect(*conn) + QStringLiteral(" WHERE contactid = ? ORDER BY rowid"), {card ? card->uid : key});
            QSet<QPair<QString, int>> listed;
            for (; !rs.eof() && !(stop && stop->load()); rs.moveNext()) {
                const BufferedEntry entry = bufferedEntry(rs);
                const std::optional<outlook::Store::Location> where = locationOf(store, entry);
                // Rows are taken in rowid order, each file and place once; a row whose file no
                // longer resolves is left out.
                if (where && !listed.contains({entry.file, entry.place})) {
                    listed.insert({entry.file, entry.place});
                    seen << *where;
                }
            }
            conn->close();
        } catch (const db::DbError&) {
            // Without the buffer's places the tree is looked through.
        }
    }
    // Whatever places were gathered before a database error or a stop are still handed on.
    return store.lookThrough(key, seen, [stop] { return stop && stop->load(); });
}

std::unique_ptr<outlook::ContactItem> contactOf(const AddressBookHit& hit)
{
    const std::shared_ptr<outlook::Application> ol = basCalindo::GetOutlook();
    std::unique_ptr<outlook::OutlookItem> item =
        outlook::makeItem(ol->store(), QFileInfo(hit.file).absolutePath(), hit.file, hit.card, hit.place);
    auto* contact = qobject_cast<outlook::ContactItem*>(item.get());
    if (!contact)
        return nullptr;
    // Ownership moves from item to the returned pointer, which holds the same object; without
    // release both would delete it.
    item.release();
    return std::unique_ptr<outlook::ContactItem>(contact);
}

bool isNewOutlook(const QString& version)
{
    // The leading number of the text, as the old Val() read it.
    const QString text = version.left(2) + QStringLiteral("00");
    QString number;
    bool dot = false;
    for (const QChar c : text) {
        if (c.isDigit())
            number += c;
        else if (c == QLatin1Char('.') && !dot) {
            dot = true;
            number += c;
        } else
            break;
    }
    // Text with no leading digit gives an empty number, which reads as 0.
    return number.toDouble() >= 11;
}

QString ContactPhoto(const outlook::ContactItem& contact)
{
    QString picture;
    try {
        // A contact with no picture gives an empty path.
        if (!contact.HasPicture())
            return picture;
        const outlook::Attachments attachments = contact.Attachments();
        for (const char* name : {"ContactPicture.jpg", "ContactPhoto", "ContactPhoto.dat"}) {
            if (!picture.isEmpty())
                break;
            const outlook::Attachment& att = attachments.Item(QString::fromLatin1(name));
            // An attachment already on disk is used where it is; any other is saved to a new
            // temporary file, whose path is returned.
            if (!att.PathName().isEmpty() && m_FileSystem::FileExists(att.PathName())) {
                picture = att.PathName();
            } else {
                picture = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
                att.SaveAsFile(picture);
            }
        }
        // Without a named attachment, the first attachment (Item counts from 1) is saved.
        if (picture.isEmpty() && attachments.Count() > 0) {
            picture = m_FileSystem::GetTempFile(QStringLiteral("tmp"));
            attachments.Item(1).SaveAsFile(picture);
        }
    } catch (const ComError&) {
        // The steps end here with what they have; a picture whose save failed is no picture.
        if (!picture.isEmpty() && !m_FileSystem::FileExists(picture))
            picture.clear();
    }
    return picture;
}

QString SaveOutlookContactPhoto(const QString& entryId)
{
    // An empty entry id gives an empty path without asking the address book.
    if (entryId.isEmpty())
        return QString();
    try {
        const std::shared_ptr<outlook::Application> ol = basCalindo::GetOutlook();
        std::unique_ptr<outlook::OutlookItem> item = ol->GetNamespace(QStringLiteral("MAPI")).GetItemFromID(entryId);
        auto* contact = qobject_cast<outlook::ContactItem*>(item.get());
        // A picture is saved only for a contact item, and only when the version text reads as 11
        // or more.
        if (!contact || !isNewOutlook(ol->Version()))
            return QString();
        return ContactPhoto(*contact);
    } catch (const ComError&) {
        // Any COM error in opening the item gives an empty path.
        return QString();
    }
}

} // namespace lookup
