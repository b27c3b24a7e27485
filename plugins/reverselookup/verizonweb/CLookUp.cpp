#include "plugins/reverselookup/verizonweb/CLookUp.h"

#include "common/TextHelpers.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"

namespace ClxVerizonWeb {

CLookUp::CLookUp(QObject* parent)
    : DirectoryLookUp(
          kBoxTitle, QStringLiteral("Reverse-lookup page reader for the US telephone directory's web site."), 1, parent)
{
}

bool CLookUp::ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra)
{
    reverselookup::LoadLogSwitches();
    const QString international = QStringLiteral("00") + QString::number(CountryCode());
    QString n = basFuncs::PureTelNumber(sNumber);
    if (n.startsWith(international))
        n.remove(0, international.size());

    const QString address = reverselookup::DirectoryAddress(kProgId, kPublicAddress);
    if (!reverselookup::IsWebAddress(address)) {
        reverselookup::LogLine(kTitle, QStringLiteral("the setting BaseURL is not an http or https address"));
        return false;
    }
    QString page;
    bool timedOut = false;
    const int status =
        GetListingPage(address + kListingPath + QLatin1Char('?') + ListingQuery(n), page, m_limitMs, &timedOut);
    if (timedOut) {
        reverselookup::LogLine(kTitle, QStringLiteral("the directory did not answer in time"));
        return false;
    }
    if (status != 200) {
        reverselookup::LogLine(kTitle, status > 0 ? QStringLiteral("the directory answered with status %1").arg(status)
                                                  : QStringLiteral("no answer from the directory"));
        return false;
    }

    sName = TrimPageText(RegexFirstMatch(page, kNamePattern, 0));
    if (sName.isEmpty())
        return false;
    sExtra = TrimPageText(RegexFirstMatch(page, kAddressPattern, 0));
    sImage = reverselookup::PictureFile(kPictureFile);
    sNumber = FormatNumber(sNumber, sNumber.startsWith(international) ? kInternationalForm : kNationalForm);
    return true;
}

} // namespace ClxVerizonWeb
