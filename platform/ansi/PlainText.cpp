#include "platform/ansi/PlainText.h"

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

} // namespace

QString withoutControls(const QString& text, LineBreaks breaks, Isolates isolates)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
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
        } else if (!isRemoved(u, isolates)) {
            out += QChar(u);
        }
    }
    return out;
}

QString outsideText(const QString& text, int maxLength)
{
    // Cut before cleaning too, so a huge field costs no more than its column's size to clean.
    return cut(withoutControls(cut(text, maxLength * 4)), maxLength);
}

QString outsideNumber(const QString& text, int maxLength)
{
    const QString source = cut(text, maxLength * 4);
    QString out;
    out.reserve(source.size());
    for (const QChar c : source) {
        const char16_t u = c.unicode();
        if (u == u'\t')
            out += QLatin1Char(' ');
        else if (u >= 0x20 && u < 0x7F)
            out += c;
    }
    return cut(out, maxLength);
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
