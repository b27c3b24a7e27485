#include "platform/ansi/PlainText.h"

namespace plaintext {

QString withoutControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n')
            out += QLatin1Char(' ');
        else if (u >= 0x20 && u != 0x7F)
            out += c;
    }
    return out;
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
