/*
 * Reverse lookup against the US directory's listing page. request turns a caller's number into a
 * listing URL and returns a Fetch with a blocking wait and an event-loop start. Both paths end in
 * a Page whose problem text names a timeout or a bad status. read logs that problem or takes the
 * name and address from the page text, then sets the picture and reformats the number.
 */
#include "plugins/reverselookup/verizonweb/CLookUp.h"

#include "common/TextHelpers.h"
#include "plugins/reverselookup/shared/HtmlEntities.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"

namespace ClxVerizonWeb {

CLookUp::CLookUp(QObject* parent)
    : DirectoryLookUp(
          kBoxTitle, QStringLiteral("Reverse-lookup page reader for the US telephone directory's web site."), 1, parent)
{
}

QString CLookUp::international() const
{
    return QStringLiteral("00") + QString::number(CountryCode());
}

CLookUp::Fetch CLookUp::request(QString& sNumber)
{
    reverselookup::LoadLogSwitches();
    QString n = basFuncs::PureTelNumber(sNumber);
    // The listing query wants national digits, so the prefix is cut: with a country code of 1,
    // "0012125551234" becomes "2125551234".
    if (n.startsWith(international()))
        n.remove(0, international().size());

    const QString address = reverselookup::DirectoryAddress(kProgId, kPublicAddress);
    // A configured address that is not http(s) yields a default Fetch, so no request is made.
    if (!reverselookup::IsWebAddress(address)) {
        reverselookup::LogLine(kTitle, QStringLiteral("the setting BaseURL is not an http or https address"));
        return {};
    }
    const QString url = address + kListingPath + QLatin1Char('?') + ListingQuery(n);
    // A timeout wins over any status. Every status but 200 is a problem, and 0 or -1 read as no
    // answer. The text is kept even then.
    auto pageOf = [](int status, const QString& text, bool timedOut) {
        Page page;
        page.text = text;
        if (timedOut)
            page.problem = QStringLiteral("the directory did not answer in time");
        else if (status != 200)
            page.problem = status > 0 ? QStringLiteral("the directory answered with status %1").arg(status)
                                      : QStringLiteral("no answer from the directory");
        return page;
    };
    Fetch fetch;
    // Neither closure captures this; url and the limit are copied in by value.
    fetch.wait = [url, limitMs = m_limitMs, pageOf] {
        QString text;
        bool timedOut = false;
        const int status = GetListingPage(url, text, limitMs, &timedOut);
        return pageOf(status, text, timedOut);
    };
    fetch.start = [url, limitMs = m_limitMs, pageOf](PageDone done) {
        GetListingPageLater(url, limitMs, [pageOf, done](int status, const QString& text, bool timedOut) {
            done(pageOf(status, text, timedOut));
        });
    };
    return fetch;
}

bool CLookUp::read(const Page& page, QString& sNumber, QString& sName, QString& sImage, QString& sExtra)
{
    if (!page.problem.isEmpty()) {
        reverselookup::LogLine(kTitle, page.problem);
        return false;
    }
    // The listing writes some characters as references, as the German directory does.
    const std::optional<QString> name = reverselookup::DecodeHtmlEntities(RegexFirstMatch(page.text, kNamePattern, 0));
    if (!name) {
        reverselookup::LogLine(kTitle,
                               QStringLiteral("the name on the listing page holds a character reference above 255"));
        return false;
    }
    sName = TrimPageText(*name);
    // A name that trims to nothing counts as no listing.
    if (sName.isEmpty())
        return false;
    // An address that cannot be decoded stays as it was.
    if (const std::optional<QString> address =
            reverselookup::DecodeHtmlEntities(RegexFirstMatch(page.text, kAddressPattern, 0)))
        sExtra = TrimPageText(*address);
    sImage = reverselookup::PictureFile(kPictureFile);
    // The form follows the number as given. With a country code of 1, "0012125551234" loses its
    // zeros in FormatNumber and fills "+1 (212) 555-1234", while "2125551234" gives "(212)
    // 555-1234".
    sNumber = FormatNumber(sNumber, sNumber.startsWith(international()) ? kInternationalForm : kNationalForm);
    return true;
}

} // namespace ClxVerizonWeb
