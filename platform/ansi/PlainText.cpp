#include "platform/ansi/PlainText.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace plaintext {

namespace {

// Taken out of every text: controls, and the invisible characters that turn, hide or join the text around them.
bool isRemoved(char16_t u, Isolates isolates)
{
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
        return true;
    switch (u) {
    case 0x061C: // Arabic letter mark
    case 0x200B: // zero width space
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0xFEFF: // byte order mark, zero width no-break space
        return true;
    case 0x2068:
    case 0x2069:
        return isolates == Isolates::Removed;
    default:
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    }
}

// Where the escape sequence that starts with the ESC at `i` ends: the index of the first character after it. A
// terminal hides all of it, so all of it goes; the digits of "ESC [31m" would otherwise stay in a number. A
// sequence that breaks off early ends before the character that broke it off; a control string without its
// terminator runs to the end of the text, as it would on a terminal.
qsizetype escapeEnd(const QString& text, qsizetype i)
{
    const qsizetype size = text.size();
    const auto within = [&](qsizetype at, char16_t low, char16_t high) {
        return at < size && text.at(at).unicode() >= low && text.at(at).unicode() <= high;
    };
    ++i;
    if (i >= size)
        return i;
    const char16_t next = text.at(i).unicode();
    ++i;
    if (next == u'[') {
        // CSI: parameter bytes, intermediate bytes, a final byte.
        while (within(i, 0x30, 0x3F))
            ++i;
        while (within(i, 0x20, 0x2F))
            ++i;
        return within(i, 0x40, 0x7E) ? i + 1 : i;
    }
    if (next == u']' || next == u'P' || next == u'X' || next == u'^' || next == u'_') {
        // A control string (OSC, DCS, SOS, PM, APC) up to BEL, which xterm takes for OSC, or ST (ESC \, 0x9C).
        for (; i < size; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == 0x07 || c == 0x9C)
                return i + 1;
            if (c == 0x1B && i + 1 < size && text.at(i + 1) == QLatin1Char('\\'))
                return i + 2;
        }
        return size;
    }
    if (next >= 0x20 && next <= 0x2F) {
        // Intermediate bytes and a final byte (character set designations and the like).
        while (within(i, 0x20, 0x2F))
            ++i;
        return within(i, 0x30, 0x7E) ? i + 1 : i;
    }
    // Two characters (ESC 7, ESC c, ESC M); an ESC before anything else goes alone.
    return next >= 0x30 && next <= 0x7E ? i : i - 1;
}

QString cut(QString text, int maxLength)
{
    if (maxLength <= 0 || text.size() <= maxLength)
        return text;
    int end = maxLength;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

// What is taken out of a text besides its controls.
enum class Invisible
{
    SomeKept,   // a name: the joiners that Persian and Indic names and emoji sequences need stay
    AllRemoved, // a number: every invisible format character goes
};

// withoutControls(), stopping once the cleaned text is longer than `limit` characters (no limit when it is
// negative).
QString cleaned(const QString& text, LineBreaks breaks, Isolates isolates, qsizetype limit,
                Invisible invisible = Invisible::SomeKept)
{
    QString out;
    out.reserve(limit < 0 ? text.size() : std::min(text.size(), limit + 1));
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size && (limit < 0 || out.size() <= limit); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r' || u == u'\n') {
            if (breaks == LineBreaks::Blank) {
                out += QLatin1Char(' ');
                continue;
            }
            // CR LF is one break.
            if (u == u'\r' && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += breaks == LineBreaks::Kept ? QStringLiteral("\r\n") : QStringLiteral(" | ");
        } else if (u == u'\t' || u == 0x0085 || u == 0x2028 || u == 0x2029) {
            out += QLatin1Char(' ');
        } else if (u == 0x1B) {
            i = escapeEnd(text, i) - 1;
        } else if (invisible == Invisible::AllRemoved && QChar::isHighSurrogate(u) && i + 1 < size &&
                   text.at(i + 1).isLowSurrogate()) {
            // Past the first plane: the tags and the shorthand and musical format controls.
            const char32_t c = QChar::surrogateToUcs4(u, text.at(i + 1).unicode());
            if (!isInvisibleFormat(c))
                out += text.mid(i, 2);
            ++i;
        } else if (!isRemoved(u, isolates) && !(invisible == Invisible::AllRemoved && isInvisibleFormat(u))) {
            out += QChar(u);
        }
    }
    return out;
}

} // namespace

bool isInvisibleFormat(char32_t c)
{
    return u_charType(UChar32(c)) == U_FORMAT_CHAR &&
           u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

QString withoutControls(const QString& text, LineBreaks breaks, Isolates isolates)
{
    return cleaned(text, breaks, isolates, -1);
}

QString outsideText(const QString& text, int maxLength)
{
    // Cut before cleaning too, so a huge field costs no more than its column's size to clean.
    return cut(withoutControls(cut(text, maxLength * 4)), maxLength);
}

QString outsideNumber(const QString& text, int maxLength)
{
    // Cleaned first and cut after: a cut before the cleaning could leave a shorter number, which is another one.
    // The cleaning stops once it has more than maxLength characters.
    return cut(
        cleaned(text, LineBreaks::Blank, Isolates::Removed, maxLength <= 0 ? -1 : maxLength, Invisible::AllRemoved),
        maxLength);
}

QString isolated(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(0x2068);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x2066 || u > 0x2069)
            out += c;
    }
    out += QChar(0x2069);
    return out;
}

} // namespace plaintext
