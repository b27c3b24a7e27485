#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include "netlib/pznet/HttpClient.h"
#include "platform/ansi/Ansi.h"
#include "platform/ansi/PlainText.h"

namespace ClxDasOertliche {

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

void replaceReference(QString& text, const NamedReference& named)
{
    const QString reference = QString::fromLatin1(named.reference);
    const QString character = QString::fromUtf16(named.character);
    qsizetype at = 0;
    while ((at = text.indexOf(reference, at, Qt::CaseInsensitive)) >= 0) {
        if (named.firstLetterExact && text.at(at + 1) != reference.at(1)) {
            ++at;
            continue;
        }
        text.replace(at, reference.size(), character);
        at += character.size();
    }
}

} // namespace

QString PostHttpForm(const QString& address, const QString& path, const QString& body, int limitMs, QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return QString();
    };
    pznet::HttpRequest request;
    request.url = (address + path).toStdString();
    request.method = "POST";
    request.version = pznet::HttpVersion::Http10;
    request.userAgent = kFormAgent;
    // Always the server's copy; no accept types, as the form always sent.
    request.headers = {kFormContentType, "Pragma: no-cache", "Cache-Control: no-cache", "Accept:"};
    request.body = ansi::fromUnicode(body).toStdString();
    request.sendBody = true;
    request.connectTimeoutMs = limitMs;
    request.totalTimeoutMs = limitMs;

    const pznet::HttpResponse response = pznet::HttpClient::perform(request);
    switch (response.result) {
    case pznet::TransferResult::Complete:
        break;
    case pznet::TransferResult::TimedOut:
        return fail(QStringLiteral("the directory did not answer in time"));
    case pznet::TransferResult::TooLarge:
        return fail(QStringLiteral("the directory's page is too large"));
    case pznet::TransferResult::TooManyRedirects:
        return fail(QStringLiteral("the directory redirected too often"));
    default:
        return fail(QStringLiteral("no answer from the directory (%1)").arg(QString::fromStdString(response.error)));
    }
    if (response.status < 200 || response.status > 299)
        return fail(QStringLiteral("the directory answered with status %1").arg(response.status));
    return ansi::toUnicode(QByteArray::fromStdString(response.body));
}

std::optional<QString> DecodeHtmlEntities(const QString& text)
{
    QString s = text;
    qsizetype a = s.indexOf(QLatin1String("&#"));
    while (a >= 0) {
        const qsizetype start = a + 2;
        const qsizetype b = s.indexOf(QLatin1Char(';'), start);
        if (b < 0)
            break;
        qsizetype next = start;
        const qsizetype length = b - start;
        if (length >= 1 && length <= 3) {
            int code = 0;
            qsizetype digits = 0;
            while (digits < length && s.at(start + digits).isDigit() && s.at(start + digits).unicode() < 128) {
                code = code * 10 + (s.at(start + digits).unicode() - '0');
                ++digits;
            }
            if (code > 255)
                return std::nullopt;
            // Without digits, or of value 0, there is no character to put in: the reference stays.
            if (digits > 0 && code > 0) {
                s.replace(a, b - a + 1, ansi::toChar(static_cast<unsigned char>(code)));
                next = a + 1;
            }
        }
        a = s.indexOf(QLatin1String("&#"), next);
    }
    for (const NamedReference& named : kNamedReferences)
        replaceReference(s, named);
    return s;
}

QString TrimPageText(QString text)
{
    qsizetype lead = 0;
    while (lead < text.size() && (text.at(lead) == QLatin1Char('\r') || text.at(lead) == QLatin1Char('\n')))
        ++lead;
    text.remove(0, lead);
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseSensitive);
    return plaintext::withoutControls(text);
}

bool ReadAnswerPage(const QString& page, const QString& picture, QString& sName, QString& sImage, QString& sExtra,
                    QString& problem)
{
    const qsizetype p = page.indexOf(kNameMarker, 0, Qt::CaseInsensitive);
    if (p < 0)
        return false;
    const qsizetype nameStart = p + kNameMarker.size();
    const qsizetype e = page.indexOf(kNameEnd, nameStart);
    if (e < 0) {
        problem = QStringLiteral("the answer page has no end of the name");
        return false;
    }
    const std::optional<QString> name = DecodeHtmlEntities(page.mid(nameStart, e - nameStart));
    if (!name) {
        problem = QStringLiteral("the name on the answer page holds a character reference above 255");
        return false;
    }
    sName = TrimPageText(*name);

    const QStringView rest = QStringView(page).mid(p);
    const qsizetype a = rest.indexOf(kAddressStart, 0, Qt::CaseInsensitive);
    const qsizetype z = rest.indexOf(kAddressEnd, 0, Qt::CaseInsensitive);
    // Markers missing or in the wrong order, or an address that cannot be decoded: the address stays.
    if (a >= 0 && z >= a + kAddressStart.size()) {
        const qsizetype addressStart = a + kAddressStart.size();
        if (const std::optional<QString> address =
                DecodeHtmlEntities(rest.mid(addressStart, z - addressStart).toString()))
            sExtra = TrimPageText(*address);
    }
    sImage = picture;
    return !sName.isEmpty();
}

} // namespace ClxDasOertliche
