#include "platform/ansi/PlainText.h"

#include <algorithm>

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

// ECMA-48 control strings (device control, OSC, SOS, PM, APC): their text runs up to the string terminator.
bool startsControlString(char16_t u)
{
    return u == 0x90 || u == 0x98 || u == 0x9D || u == 0x9E || u == 0x9F;
}

// Where the escape sequence that starts at `i` (an ESC, a CSI or the start of a control string) ends: the index of
// the first character after it. A terminal hides all of it, so all of it goes; the digits of "ESC [31m" would
// otherwise stay in a number. A sequence that breaks off early ends before the character that broke it off; a
// control string without its terminator runs to the end of the text, as it would on a terminal.
qsizetype escapeEnd(const QString& text, qsizetype i)
{
    const qsizetype size = text.size();
    char16_t u = text.at(i).unicode();
    ++i;
    if (u == 0x1B) {
        if (i >= size)
            return i;
        const char16_t next = text.at(i).unicode();
        // ESC and a byte of 0x40-0x5F is the 7-bit form of the C1 control 0x80-0x9F.
        if (next >= 0x40 && next <= 0x5F) {
            u = next + 0x40;
            ++i;
        } else if (next >= 0x20 && next <= 0x2F) {
            // ESC, intermediate bytes and a final byte (character set designations and the like).
            while (i < size && text.at(i).unicode() >= 0x20 && text.at(i).unicode() <= 0x2F)
                ++i;
            if (i < size && text.at(i).unicode() >= 0x30 && text.at(i).unicode() <= 0x7E)
                ++i;
            return i;
        } else if (next >= 0x30 && next <= 0x7E) {
            return i + 1; // a two-character sequence (ESC 7, ESC c, ESC =)
        } else {
            return i;
        }
    }
    if (u == 0x9B) {
        // CSI: parameter bytes, intermediate bytes, a final byte.
        while (i < size && text.at(i).unicode() >= 0x30 && text.at(i).unicode() <= 0x3F)
            ++i;
        while (i < size && text.at(i).unicode() >= 0x20 && text.at(i).unicode() <= 0x2F)
            ++i;
        if (i < size && text.at(i).unicode() >= 0x40 && text.at(i).unicode() <= 0x7E)
            ++i;
        return i;
    }
    if (startsControlString(u)) {
        // Up to BEL (which xterm takes for OSC), ST (0x9C) or ESC \.
        for (; i < size; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == 0x07 || c == 0x9C)
                return i + 1;
            if (c == 0x1B && i + 1 < size && text.at(i + 1) == QLatin1Char('\\'))
                return i + 2;
        }
        return size;
    }
    return i; // another C1 control: the one character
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

// withoutControls(), stopping once the cleaned text is longer than `limit` characters (no limit when it is
// negative).
QString cleaned(const QString& text, LineBreaks breaks, Isolates isolates, qsizetype limit)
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
        } else if (u == 0x1B || u == 0x9B || startsControlString(u)) {
            i = escapeEnd(text, i) - 1;
        } else if (!isRemoved(u, isolates)) {
            out += QChar(u);
        }
    }
    return out;
}

} // namespace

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
    return cut(cleaned(text, LineBreaks::Blank, Isolates::Removed, maxLength <= 0 ? -1 : maxLength), maxLength);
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
