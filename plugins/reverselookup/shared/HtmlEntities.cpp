#include "plugins/reverselookup/shared/HtmlEntities.h"

#include "platform/ansi/Ansi.h"

#include <cstring>
#include <iterator>

namespace reverselookup {

namespace {

struct NamedReference
{
    const char* reference;
    const char16_t* character;
    // The umlauts' references differ only in the case of their first letter.
    bool firstLetterExact;
};

// In this order: "&amp;" comes after the three it could otherwise produce.
constexpr NamedReference kNamedReferences[] = {
    {"&gt;", u">", false},  {"&lt;", u"<", false},  {"&quot;", u"\"", false}, {"&amp;", u"&", false},
    {"&uuml;", u"ü", true}, {"&Uuml;", u"Ü", true}, {"&auml;", u"ä", true},   {"&Auml;", u"Ä", true},
    {"&ouml;", u"ö", true}, {"&Ouml;", u"Ö", true}, {"&szlig;", u"ß", false},
};

// The named reference that starts at `at` (its "&" included), searched among kNamedReferences from
// `first` on; null when none does.
const NamedReference* namedReferenceAt(QStringView text, qsizetype at, qsizetype first)
{
    for (qsizetype i = first; i < qsizetype(std::size(kNamedReferences)); ++i) {
        const NamedReference& named = kNamedReferences[i];
        const QLatin1StringView reference(named.reference);
        if (!text.mid(at).startsWith(reference, Qt::CaseInsensitive))
            continue;
        if (named.firstLetterExact && text.at(at + 1) != QLatin1Char(reference.at(1)))
            continue;
        return &named;
    }
    return nullptr;
}

// Each named reference is replaced in its turn, in the order of kNamedReferences, over the text the turns
// before it left. Only "&amp;" puts in a character that can begin another reference, and only the
// references after it in the order can then take that "&": so a single pass gives the same text when,
// behind a replaced "&amp;", it looks for those references once more.
QString replaceNamedReferences(QStringView text)
{
    constexpr qsizetype kAfterAmp = 4;
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), at);
        if (amp < 0) {
            out += text.mid(at);
            break;
        }
        out += text.mid(at, amp - at);
        const NamedReference* named = namedReferenceAt(text, amp, 0);
        if (!named) {
            out += QLatin1Char('&');
            at = amp + 1;
            continue;
        }
        at = amp + qsizetype(std::strlen(named->reference));
        if (named == &kNamedReferences[kAfterAmp - 1]) {
            // The "&" put in, followed by the rest of the text.
            const QString rest = QLatin1Char('&') + text.mid(at, 8).toString();
            if (const NamedReference* chained = namedReferenceAt(rest, 0, kAfterAmp)) {
                named = chained;
                at += qsizetype(std::strlen(chained->reference)) - 1;
            }
        }
        out += QStringView(named->character);
    }
    return out;
}

} // namespace

std::optional<QString> DecodeHtmlEntities(const QString& text)
{
    // One pass for the numeric references, one for the named: every character is looked at a fixed number
    // of times, so a page full of references costs no more than its length.
    QString s;
    s.reserve(text.size());
    qsizetype at = 0;
    qsizetype semicolon = -1; // the first ";" at or after the reference being read; kept between references
    while (at < text.size()) {
        const qsizetype a = text.indexOf(QLatin1String("&#"), at);
        if (a < 0)
            break;
        const qsizetype start = a + 2;
        if (semicolon < start)
            semicolon = text.indexOf(QLatin1Char(';'), start);
        if (semicolon < 0)
            break;
        const qsizetype b = semicolon;
        const qsizetype length = b - start;
        int code = 0;
        qsizetype digits = 0;
        if (length >= 1 && length <= 3) {
            while (digits < length && text.at(start + digits).isDigit() && text.at(start + digits).unicode() < 128) {
                code = code * 10 + (text.at(start + digits).unicode() - '0');
                ++digits;
            }
            if (code > 255)
                return std::nullopt;
        }
        if (digits > 0 && code > 0) {
            s += QStringView(text).mid(at, a - at);
            s += ansi::toChar(static_cast<unsigned char>(code));
            at = b + 1;
        } else {
            // Without digits, of value 0 or too long there is no character to put in: the reference stays,
            // and the next one is looked for inside it.
            s += QStringView(text).mid(at, start - at);
            at = start;
        }
    }
    s += QStringView(text).mid(at);
    return replaceNamedReferences(s);
}

} // namespace reverselookup
