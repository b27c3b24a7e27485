#include "plugins/reverselookup/shared/PageText.h"

#include "platform/ansi/Ansi.h"

#include <QStringDecoder>

namespace reverselookup {

namespace {

// A browser looks for the <meta> declaration in the first 1024 bytes; a page that declares it later is
// read as if it declared none.
constexpr qsizetype kMetaScanLength = 1024;

bool isLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
}

// The value behind the first "charset" in text, as "charset=utf-8", "charset = 'utf-8'" or
// "charset=\"utf-8\"" write it.
QByteArray charsetIn(const QByteArray& text)
{
    const QByteArray lower = text.toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf("charset", at)) >= 0) {
        qsizetype i = at + 7;
        at = i;
        while (i < lower.size() && (lower.at(i) == ' ' || lower.at(i) == '\t'))
            ++i;
        if (i >= lower.size() || lower.at(i) != '=')
            continue;
        ++i;
        while (i < lower.size() &&
               (lower.at(i) == ' ' || lower.at(i) == '\t' || lower.at(i) == '"' || lower.at(i) == '\''))
            ++i;
        qsizetype end = i;
        while (end < lower.size() && isLabelChar(lower.at(end)))
            ++end;
        if (end > i)
            return lower.mid(i, end - i);
    }
    return {};
}

QByteArray metaCharset(const QByteArray& body)
{
    const QByteArray head = body.left(kMetaScanLength).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("<meta", at)) >= 0) {
        qsizetype end = head.indexOf('>', at);
        if (end < 0)
            end = head.size();
        const QByteArray charset = charsetIn(head.mid(at, end - at));
        if (!charset.isEmpty())
            return charset;
        at = end;
    }
    return {};
}

// The charset named in a Content-Type value or a page's <meta> tags, lower-case; empty when none is.
QByteArray declaredCharset(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray fromHeader = charsetIn(contentType);
    return fromHeader.isEmpty() ? metaCharset(body) : fromHeader;
}

} // namespace

QString PageText(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = declaredCharset(body, contentType);
    // Latin-1 and ASCII pages are Windows-1252 ones, as browsers read them.
    if (charset.isEmpty() || charset == "windows-1252" || charset == "iso-8859-1" || charset == "latin1" ||
        charset == "us-ascii" || charset == "ascii")
        return ansi::toUnicode(body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return ansi::toUnicode(body);
    return decoder.decode(body);
}

} // namespace reverselookup
