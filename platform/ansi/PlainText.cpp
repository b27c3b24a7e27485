#include "platform/ansi/PlainText.h"

namespace plaintext {

namespace {

bool isBidiControl(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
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

QString withoutControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n')
            out += QLatin1Char(' ');
        else if (u >= 0x20 && u != 0x7F && !isBidiControl(u))
            out += c;
    }
    return out;
}

QString outsideText(const QString& text, int maxLength)
{
    // Cut before cleaning too, so a huge field costs no more than its column's size to clean.
    const int room = maxLength > 0 ? maxLength * 4 : -1;
    return cut(withoutControls(room > 0 && text.size() > room ? text.left(room) : text), maxLength);
}

QString outsideNumber(const QString& text, int maxLength)
{
    const int room = maxLength > 0 ? maxLength * 4 : -1;
    const QString source = room > 0 && text.size() > room ? text.left(room) : text;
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
