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
    int line = 0; // the line of its BEGIN, from 1
};

struct Book
{
    QString path;
    // The file's byte order mark: each card's bytes are read in the encoding it names.
    QByteArray mark;
    qint64 size = 0;
    QDateTime modified;
    std::vector<Card> cards;
    // Why the book holds no card, where it holds none.
    QString noCards;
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

// The value after a line's name, when the line is known whole; a line cut short of its end never equals a
// short word.
QByteArray wholeValue(const QByteArray& line, bool cut, const char* name)
{
    return cut ? QByteArray() : line.mid(qsizetype(std::strlen(name))).trimmed().toUpper();
}

// An AGENT line without a value: vCard 2.1 writes the agent's own card on the lines after it.
bool isAgentLine(const QByteArray& line, bool cut)
{
    if (cut || !line.endsWith(':'))
        return false;
    QByteArray name = line.left(line.indexOf(':'));
    const qsizetype semicolon = name.indexOf(';');
    if (semicolon >= 0)
        name.truncate(semicolon);
    name = name.mid(name.lastIndexOf('.') + 1).trimmed();
    return qstricmp(name.constData(), "AGENT") == 0;
}

bool isGroupLine(const QByteArray& line, bool cut)
{
    for (const char* name : {"KIND:", "X-ADDRESSBOOKSERVER-KIND:"})
        if (startsWithNoCase(line, name))
            return wholeValue(line, cut, name) == "GROUP";
    return false;
}

// Calls `take(start, next, head, cut, lineNo)` for every line of the book file after its mark, the last one too
// when the file does not end it: where the line starts and where the next one does (in bytes of the file), its
// first characters, whether it is longer than those, and its number from 1 (CR LF ends one line). The scan only asks
// whether a line begins or ends a component or names a group, and a longer line is none of those. The file is read in
// pieces, so a huge line costs no more memory than a piece.
template <typename Take> void forEachLine(QFile& file, outlook::TextMark mark, qint64 markSize, Take take)
{
    constexpr qint64 kPiece = 64 * 1024; // even: a UTF-16 unit never straddles two pieces
    constexpr qsizetype kHead = 256;
    const int unitSize = mark == outlook::TextMark::Utf16LE || mark == outlook::TextMark::Utf16BE ? 2 : 1;
    const bool bigEndian = mark == outlook::TextMark::Utf16BE;
    QByteArray piece(kPiece, Qt::Uninitialized);
    QByteArray head;
    bool cut = false;
    bool afterCr = false;
    int lineNo = 1;
    qint64 pos = markSize;
    qint64 start = pos;
    file.seek(markSize);
    for (;;) {
        const qint64 got = file.read(piece.data(), kPiece);
        if (got <= 0)
            break;
        const qint64 usable = got - got % unitSize;
        for (qint64 i = 0; i < usable; i += unitSize) {
            const char16_t unit = unitSize == 1 ? uchar(piece[i])
                                  : bigEndian   ? char16_t(uchar(piece[i]) << 8 | uchar(piece[i + 1]))
                                                : char16_t(uchar(piece[i + 1]) << 8 | uchar(piece[i]));
            pos += unitSize;
            if (unit == u'\n' && afterCr) {
                // The second half of a CR LF.
                start = pos;
                afterCr = false;
            } else if (unit == u'\n' || unit == u'\r') {
                take(start, pos, head.trimmed(), cut, lineNo++);
                head.clear();
                cut = false;
                start = pos;
                afterCr = unit == u'\r';
            } else if (head.size() < kHead) {
                // Beyond Latin-1 a character is none of the words looked for.
                head += unit < 0x100 ? char(unit) : '?';
            } else {
                cut = true;
            }
            if (unit != u'\r')
                afterCr = false;
        }
        if (usable < got)
            break; // half a unit at the very end of the file
    }
    if (pos > start)
        take(start, pos, head.trimmed(), cut, lineNo);
}

// Where each top-level contact card of the file starts and how long it is, in the file's own encoding. A card
// still open where the next one begins (a BEGIN:VCARD that is no vCard 2.1 agent's card) does not end: it is
// an entry up to there, and the next card is one of its own.
std::vector<Card> scan(QFile& file, outlook::TextMark mark, qint64 markSize)
{
    std::vector<Card> cards;
    std::vector<bool> open; // the open components from the outermost in: whether each is a VCARD
    bool inCard = false;
    bool group = false;
    bool agentOpen = false;
    qint64 cardStart = 0;
    int cardLine = 0;
    qint64 end = markSize;
    forEachLine(file, mark, markSize, [&](qint64 start, qint64 next, const QByteArray& line, bool cut, int lineNo) {
        end = next;
        if (line.isEmpty())
            return;
        const bool agent = isAgentLine(line, cut);
        if (startsWithNoCase(line, "BEGIN:")) {
            const bool card = wholeValue(line, cut, "BEGIN:") == "VCARD";
            if (card && !agentOpen && !open.empty() && open.back()) {
                if (inCard && !group)
                    cards.push_back({cardStart, start - cardStart, cardLine});
                open.clear();
            }
            if (open.empty()) {
                inCard = card;
                group = false;
                cardStart = start;
                cardLine = lineNo;
            }
            open.push_back(card);
        } else if (startsWithNoCase(line, "END:") && !open.empty()) {
            open.pop_back();
            if (open.empty() && inCard) {
                if (!group)
                    cards.push_back({cardStart, next - cardStart, cardLine});
                inCard = false;
            }
        } else if (inCard && open.size() == 1 && isGroupLine(line, cut)) {
            group = true;
        }
        agentOpen = agent;
    });
    // A card cut off by the end of the file is still an entry; reading it fails.
    if (inCard && !group)
        cards.push_back({cardStart, end - cardStart, cardLine});
    return cards;
}

// Why a file holds no contact card, as the folder import says it of a file it takes none from: the reader's reason
// where it cannot read the file as vCards, else what the file holds instead.
QString whyNoCards(QFile& file, const QString& path)
{
    // The reader's reason where it cannot read the file as vCards: read a component at a time, whatever its size.
    outlook::ComponentReader reader(file, true);
    outlook::ReadComponent read;
    bool any = false;
    bool card = false;
    while (reader.next(read)) {
        any = true;
        card = card || read.component.name == QLatin1String("VCARD");
    }
    if (!reader.error().isEmpty())
        return QStringLiteral("%1: %2").arg(path, reader.error());
    if (!any)
        return QStringLiteral("%1 is empty; it holds no card").arg(path);
    if (card)
        return QStringLiteral("%1 holds contact groups only").arg(path);
    return QStringLiteral("%1 holds no contact card (no line BEGIN:VCARD)").arg(path);
}

outlook::ContactItem& cardOf(Book& book, int index)
{
    if (book.cachedIndex == index && book.cached)
        return *book.cached;
    book.cached.reset();
    book.cachedIndex = -1;
    const Card& card = book.cards[size_t(index)];
    // A card larger than the card reader takes fails alone, before it is read.
    if (card.length > outlook::kMaxComponentSize)
        throw failure(QStringLiteral("The card is larger than %1 bytes.").arg(outlook::kMaxComponentSize));
    QFile file(book.path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(card.offset))
        throw failure(QStringLiteral("%1: %2").arg(book.path, file.errorString()));
    const QByteArray data = file.read(card.length);
    if (data.size() != card.length)
        throw failure(QStringLiteral("%1: the file changed since it was opened.").arg(book.path));
    QString error;
    const QList<outlook::ReadComponent> components = outlook::parseEachComponent(book.mark + data, &error);
    if (components.isEmpty() || components.first().component.name != QLatin1String("VCARD"))
        throw failure(error.isEmpty() ? QStringLiteral("The entry is no contact card.") : error);
    if (!components.first().ended) {
        // Named as far as it was read, so that the line its import fails with says which card it is.
        const outlook::ContactItem partial(nullptr, QString(), QString(), components.first().component);
        throw failure(outlook::unendedCardText(
            book.path, card.line, outlook::cardName(partial.FullName(), partial.FirstName(), partial.LastName())));
    }
    book.cached = std::make_unique<outlook::ContactItem>(nullptr, QString(), QString(), components.first().component);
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
    qsizetype markSize = 0;
    const outlook::TextMark mark = outlook::textMarkOf(file.peek(4), &markSize);
    book.mark = file.peek(markSize);
    book.cards = scan(file, mark, markSize);
    if (book.cards.empty())
        book.noCards = whyNoCards(file, book.path);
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

QString whyNoEntries(Handle& handle)
{
    const Book* book = bookOf(handle);
    return book ? book->noCards : QString();
}

const outlook::ContactItem& entryCard(Handle& handle, Entry& entry)
{
    Book* book = bookOf(handle);
    if (!book || entry.book != handle || entry.index < 0 || size_t(entry.index) >= book->cards.size())
        throw failure(QStringLiteral("Invalid address book entry."));
    return cardOf(*book, entry.index);
}

int kWabGetProp_String(Handle& handle, Entry& entry, std::uint32_t tag, char* buffer, int length, int)
{
    if (buffer && length > 0)
        buffer[0] = '\0';
    // The card is another program's: control characters in its texts go.
    const QString text = plaintext::withoutControls(property(entryCard(handle, entry), tag));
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
