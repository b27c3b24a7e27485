#include "plugins/reverselookup/dasoertliche/CLookUp.h"

#include "common/TextHelpers.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include <QUrl>
#include <exception>

namespace ClxDasOertliche {

CLookUp::CLookUp(QObject* parent)
    : DirectoryLookUp(
          kBoxTitle,
          QStringLiteral("Reverse lookup of German numbers through the German telephone directory's web site."), 49,
          parent)
{
}

bool CLookUp::ReverseLookup(QString& sNumber, QString& sName, QString& sImage, QString& sExtra)
{
    try {
        reverselookup::LoadLogSwitches();
        sNumber = basFuncs::PureTelNumber(sNumber);
        const QString address = reverselookup::DirectoryAddress(kProgId, kPublicAddress);
        if (!reverselookup::IsWebAddress(address)) {
            reverselookup::LogLine(kTitle, QStringLiteral("the setting BaseURL is not an http or https address"));
            return false;
        }
        // Percent-encoded, so that a leading "+" reaches the directory as itself and not as a blank.
        const QString body = kFormBody + QString::fromLatin1(QUrl::toPercentEncoding(sNumber));
        QString problem;
        const QString page = PostHttpForm(address, kFormPath, body, m_limitMs, &problem);
        if (!problem.isEmpty()) {
            reverselookup::LogLine(kTitle, problem);
            return false;
        }
        const bool found =
            ReadAnswerPage(page, reverselookup::PictureFile(kPictureFile), sName, sImage, sExtra, problem);
        if (!problem.isEmpty())
            reverselookup::LogLine(kTitle, problem);
        return found;
    } catch (const std::exception& error) {
        reverselookup::LogLine(kTitle, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        reverselookup::LogLine(kTitle, QStringLiteral("the lookup failed"));
    }
    return false;
}

} // namespace ClxDasOertliche
