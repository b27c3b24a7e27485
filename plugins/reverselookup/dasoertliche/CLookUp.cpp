#include "plugins/reverselookup/dasoertliche/CLookUp.h"

#include "common/TextHelpers.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include <QUrl>
#include <exception>

namespace ClxDasOertliche {

namespace {

// Whatever goes wrong ends the lookup with a log line, never with an error the host would show.
template <typename Step, typename Result> Result logged(Step step, Result failed)
{
    try {
        return step();
    } catch (const std::exception& error) {
        reverselookup::LogLine(kTitle, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        reverselookup::LogLine(kTitle, QStringLiteral("the lookup failed"));
    }
    return failed;
}

} // namespace

CLookUp::CLookUp(QObject* parent)
    : DirectoryLookUp(
          kBoxTitle,
          QStringLiteral("Reverse lookup of German numbers through the German telephone directory's web site."), 49,
          parent)
{
}

CLookUp::Fetch CLookUp::request(QString& sNumber)
{
    return logged(
        [&]() -> Fetch {
            reverselookup::LoadLogSwitches();
            sNumber = basFuncs::PureTelNumber(sNumber);
            const QString address = reverselookup::DirectoryAddress(kProgId, kPublicAddress);
            if (!reverselookup::IsWebAddress(address)) {
                reverselookup::LogLine(kTitle, QStringLiteral("the setting BaseURL is not an http or https address"));
                return {};
            }
            // Percent-encoded, so that a leading "+" reaches the directory as itself and not as a blank.
            const QString body = kFormBody + QString::fromLatin1(QUrl::toPercentEncoding(sNumber));
            return [address, body, limitMs = m_limitMs] {
                Page page;
                page.text = PostHttpForm(address, kFormPath, body, limitMs, &page.problem);
                return page;
            };
        },
        Fetch());
}

bool CLookUp::read(const Page& page, QString&, QString& sName, QString& sImage, QString& sExtra)
{
    return logged(
        [&] {
            if (!page.problem.isEmpty()) {
                reverselookup::LogLine(kTitle, page.problem);
                return false;
            }
            QString problem;
            const bool found =
                ReadAnswerPage(page.text, reverselookup::PictureFile(kPictureFile), sName, sImage, sExtra, problem);
            if (!problem.isEmpty())
                reverselookup::LogLine(kTitle, problem);
            return found;
        },
        false);
}

} // namespace ClxDasOertliche
