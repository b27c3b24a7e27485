/*
 * Builds the POST request for the directory's reverse-search form, turns the response into page
 * text or a problem message, and pulls a name and an address out of that text. FormRequest and
 * FormAnswerPage are the two halves that PostHttpForm chains into one blocking call; CLookUp uses
 * them separately for its own fetches. ReadAnswerPage finds the name between marker strings,
 * decodes HTML entities and cleans the result with TrimPageText. It takes the address only when
 * its markers follow the name marker in order.
 */
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include "netlib/pznet/HttpClient.h"
#include "platform/ansi/Ansi.h"
#include "platform/ansi/PlainText.h"
#include "plugins/reverselookup/shared/HtmlEntities.h"
#include "plugins/reverselookup/shared/PageText.h"

namespace ClxDasOertliche {

using reverselookup::DecodeHtmlEntities;

pznet::HttpRequest FormRequest(const QString& address, const QString& path, const QString& body, int limitMs)
{
    pznet::HttpRequest request;
    request.url = (address + path).toStdString();
    request.method = "POST";
    request.version = pznet::HttpVersion::Http10;
    request.userAgent = kFormAgent;
    // Always the server's copy; no accept types, as the form always sent.
    request.headers = {kFormContentType, "Pragma: no-cache", "Cache-Control: no-cache", "Accept:"};
    request.body = ansi::fromUnicode(body).toStdString();
    request.sendBody = true;
    // One limit bounds both the connection and the whole transfer.
    request.connectTimeoutMs = limitMs;
    request.totalTimeoutMs = limitMs;
    request.bodyLimit = kPageLimit;
    return request;
}

QString FormAnswerPage(const pznet::HttpResponse& response, QString* problem)
{
    // Records the reason only when problem is non-null, and returns an empty page. An empty string
    // alone therefore does not distinguish a failure from an empty page, so callers check the
    // problem.
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return QString();
    };
    switch (response.result) {
    case pznet::TransferResult::Complete:
        break;
    case pznet::TransferResult::TimedOut:
        return fail(QStringLiteral("the directory did not answer in time"));
    case pznet::TransferResult::TooLarge:
        return fail(QStringLiteral("the directory's page is too large"));
    case pznet::TransferResult::TooManyRedirects:
        return fail(QStringLiteral("the directory redirected too often"));
    // Any other transfer result is reported with the client's own error text.
    default:
        return fail(QStringLiteral("no answer from the directory (%1)").arg(QString::fromStdString(response.error)));
    }
    // A completed transfer still fails outside 2xx; e.g. 404 gives "the directory answered with
    // status 404".
    if (response.status < 200 || response.status > 299)
        return fail(QStringLiteral("the directory answered with status %1").arg(response.status));
    // Only on this path is problem left untouched.
    return reverselookup::PageText(QByteArray::fromStdString(response.body),
                                   QByteArray::fromStdString(response.header("Content-Type")));
}

// Waits for the whole transfer on the calling thread.
QString PostHttpForm(const QString& address, const QString& path, const QString& body, int limitMs, QString* problem)
{
    return FormAnswerPage(pznet::HttpClient::perform(FormRequest(address, path, body, limitMs)), problem);
}

QString TrimPageText(QString text)
{
    // Only leading CR and LF are dropped here; breaks elsewhere are left for withoutControls.
    qsizetype lead = 0;
    while (lead < text.size() && (text.at(lead) == QLatin1Char('\r') || text.at(lead) == QLatin1Char('\n')))
        ++lead;
    text.remove(0, lead);
    // Case-sensitive, so "&NBSP;" stays as written.
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseSensitive);
    // Line breaks become blanks with the other controls, which a page must not carry into a name.
    return plaintext::withoutControls(text);
}

bool ReadAnswerPage(const QString& page, const QString& picture, QString& sName, QString& sImage, QString& sExtra,
                    QString& problem)
{
    // The name marker is matched without regard to case, but its end marker is matched exactly. No
    // marker means no listing and leaves problem empty, so CLookUp logs nothing.
    const qsizetype p = page.indexOf(kNameMarker, 0, Qt::CaseInsensitive);
    if (p < 0)
        return false;
    const qsizetype nameStart = p + kNameMarker.size();
    const qsizetype e = page.indexOf(kNameEnd, nameStart);
    if (e < 0) {
        problem = QStringLiteral("the answer page has no end of the name");
        return false;
    }
    // A failed decode ends the read with sName, sImage and sExtra untouched.
    const std::optional<QString> name = DecodeHtmlEntities(page.mid(nameStart, e - nameStart));
    if (!name) {
        problem = QStringLiteral("the name on the answer page holds a character reference above 255");
        return false;
    }
    sName = TrimPageText(*name);

    // The address markers are searched from the name marker on, so an address before the name is
    // never taken, and a and z are offsets from p.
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
    // Set whenever a closed name was decoded, even if that name trims to empty and the result is
    // false.
    sImage = picture;
    return !sName.isEmpty();
}

} // namespace ClxDasOertliche
