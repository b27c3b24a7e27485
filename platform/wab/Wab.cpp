#include "platform/wab/Wab.h"

#include "platform/ansi/PlainText.h"
#include "platform/com/ComError.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/VObject.h"
#include "platform/paths/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace wab {

namespace {

struct Card
{
    qint64 offset = 0;
    qint64 length = 0;
};

struct Book
{
    QString path;
    qint64 size = 0;
    QDateTime modified;
    std::vector<Card> cards;
    // The card read last: every property of an entry is asked for in turn.
    int cachedIndex = -1;
    std::unique_ptr<outlook::ContactItem> cached;
};

std::map<Handle, Book>& books()
{
    static std::map<Handle, Book> open;
    return open;
}

Book* bookOf(Handle handle)
{
    auto it = books().find(handle);
    return it == books().end() ? nullptr : &it->second;
}

ComError failure(const QString& text)
{
    return ComError(-2147467259, text, QStringLiteral("kWab"));
}

bool startsWithNoCase(const QByteArray& line, const char* prefix)
{
    const qsizetype n = qsizetype(std::strlen(prefix));
    return line.size() >= n && qstrnicmp(line.constData(), prefix, n) == 0;
}

bool isGroupLine(const QByteArray& line)
{
    for (const char* name : {"KIND:", "X-ADDRESSBOOKSERVER-KIND:"})
        if (startsWithNoCase(line, name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().toLower() == "group";
    return false;
}

// Where each top-level contact card of the file starts and how long it is. Lines are looked at in
// pieces, so a huge line costs no more memory than a piece.
std::vector<Card> scan(QFile& file)
{
    std::vector<Card> cards;
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    int depth = 0;
    bool inCard = false;
    bool group = false;
    qint64 cardStart = 0;
    bool atLineStart = true;
    while (true) {
        const qint64 pos = file.pos();
        const qint64 got = file.readLine(piece.data(), kPiece);
        if (got <= 0)
            break;
        const bool lineStart = atLineStart;
        atLineStart = piece[got - 1] == '\n';
        if (!lineStart)
            continue;
        const QByteArray line = QByteArray(piece.constData(), got).trimmed();
        if (startsWithNoCase(line, "BEGIN:")) {
            if (depth == 0) {
                inCard = line.mid(6).trimmed().toUpper() == "VCARD";
                group = false;
                cardStart = pos;
            }
            ++depth;
        } else if (startsWithNoCase(line, "END:") && depth > 0) {
            if (--depth == 0 && inCard) {
                if (!group)
                    cards.push_back({cardStart, file.pos() - cardStart});
                inCard = false;
            }
        } else if (inCard && depth == 1 && isGroupLine(line)) {
            group = true;
        }
    }
    // A card cut off by the end of the file is still an entry; reading it fails.
    if (inCard && !group)
        cards.push_back({cardStart, file.pos() - cardStart});
    return cards;
}

outlook::ContactItem& cardOf(Book& book, int index)
{
    if (book.cachedIndex == index && book.cached)
        return *book.cached;
    book.cached.reset();
    book.cachedIndex = -1;
    const Card& card = book.cards[size_t(index)];
    // A card larger than the card reader takes fails alone, before it is read.
    if (card.length > outlook::kMaxTextSize)
        throw failure(QStringLiteral("The card is larger than %1 bytes.").arg(outlook::kMaxTextSize));
    QFile file(book.path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(card.offset))
        throw failure(QStringLiteral("%1: %2").arg(book.path, file.errorString()));
    const QByteArray data = file.read(card.length);
    if (data.size() != card.length)
        throw failure(QStringLiteral("%1: the file changed since it was opened.").arg(book.path));
    QString error;
    const QList<outlook::VComponent> components = outlook::parseComponents(data, &error);
    if (components.isEmpty() || components.first().name != QLatin1String("VCARD"))
        throw failure(error.isEmpty() ? QStringLiteral("The entry is no contact card.") : error);
    book.cached = std::make_unique<outlook::ContactItem>(nullptr, QString(), QString(), components.first());
    book.cachedIndex = index;
    return *book.cached;
}

QString homeCity(const outlook::VComponent& card)
{
    const outlook::VProperty* chosen = nullptr;
    for (const outlook::VProperty& p : card.properties) {
        if (p.name != QLatin1String("ADR"))
            continue;
        if (p.types().contains(QLatin1String("home"))) {
            chosen = &p;
            break;
        }
        // An address of no type stands for the home one when the card names none.
        if (!chosen && p.types().isEmpty())
            chosen = &p;
    }
    if (!chosen)
        return QString();
    const QStringList parts = outlook::splitEscaped(chosen->value, QLatin1Char(';'));
    return parts.size() > 3 ? outlook::unescapeText(parts[3]).trimmed() : QString();
}

QString property(const outlook::ContactItem& item, std::uint32_t tag)
{
    const outlook::VComponent& card = item.component();
    switch (tag) {
    case PR_DISPLAY_NAME:
        return outlook::cardName(item.FullName(), item.FirstName(), item.LastName());
    // The same names as the folder import takes, from FN when the card has no N.
    case PR_GIVEN_NAME:
        return item.FirstName();
    case PR_SURNAME:
        return item.LastName();
    case PR_HOME_ADDRESS_CITY:
        return homeCity(card);
    case PR_PRIMARY_TELEPHONE_NUMBER:
        return item.PrimaryTelephoneNumber();
    case PR_HOME_TELEPHONE_NUMBER:
        return item.HomeTelephoneNumber();
    case PR_BUSINESS_TELEPHONE_NUMBER:
        return item.BusinessTelephoneNumber();
    case PR_MOBILE_TELEPHONE_NUMBER:
        return item.MobileTelephoneNumber();
    case PR_PRIMARY_FAX_NUMBER: {
        const QString fax = item.BusinessFaxNumber();
        return fax.isEmpty() ? item.HomeFaxNumber() : fax;
    }
    default:
        return QString();
    }
}

// The text's UTF-8 bytes, cut at a character boundary so that at most `room` bytes remain.
QByteArray cutUtf8(const QString& text, qsizetype room)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= room)
        return bytes;
    qsizetype end = room;
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

} // namespace

QString bookPath()
{
    return paths::dataDir() + QStringLiteral("addressbook.vcf");
}

bool isAvailable()
{
    QFile file(bookPath());
    return QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly);
}

int kWabOpen(Handle& handle)
{
    handle = 0;
    Book book;
    book.path = bookPath();
    QFile file(book.path);
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return 0;
    const QFileInfo info(file);
    book.size = info.size();
    book.modified = info.lastModified();
    book.cards = scan(file);
    static Handle next = 0;
    do
        next = next == std::numeric_limits<Handle>::max() ? 1 : next + 1;
    while (books().count(next));
    handle = next;
    books().emplace(handle, std::move(book));
    return -1;
}

std::int32_t kWabGetNumEntries(Handle& handle)
{
    const Book* book = bookOf(handle);
    return book ? std::int32_t(book->cards.size()) : 0;
}

std::int32_t kWabGetEntries(Handle& handle, Entry& first, std::int32_t length)
{
    const Book* book = bookOf(handle);
    if (!book || length <= 0)
        return 0;
    const std::int32_t count = std::min<std::int32_t>(length, std::int32_t(book->cards.size()));
    Entry* entries = &first;
    for (std::int32_t i = 0; i < count; ++i)
        entries[i] = Entry{handle, i};
    return count;
}

int kWabGetProp_String(Handle& handle, Entry& entry, std::uint32_t tag, char* buffer, int length, int)
{
    if (buffer && length > 0)
        buffer[0] = '\0';
    Book* book = bookOf(handle);
    if (!book || entry.book != handle || entry.index < 0 || size_t(entry.index) >= book->cards.size())
        throw failure(QStringLiteral("Invalid address book entry."));
    // The card is another program's: control characters in its texts go.
    const QString text = plaintext::withoutControls(property(cardOf(*book, entry.index), tag));
    if (!buffer || length <= 0)
        return text.isEmpty() ? 0 : 1;
    const QByteArray bytes = cutUtf8(text, length - 1);
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return text.isEmpty() ? 0 : 1;
}

int kWabClose(Handle& handle)
{
    books().erase(handle);
    handle = 0;
    return 0;
}

bool isStillReadable(Handle& handle)
{
    const Book* book = bookOf(handle);
    if (!book)
        return false;
    QFile file(book->path);
    const QFileInfo info(file);
    return info.isFile() && info.size() == book->size && info.lastModified() == book->modified &&
           file.open(QIODevice::ReadOnly);
}

} // namespace wab
