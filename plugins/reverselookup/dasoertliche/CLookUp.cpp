#include "plugins/reverselookup/dasoertliche/CLookUp.h"

#include "common/TextHelpers.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"

#include <QUrl>
#include <exception>

namespace ClxDasOertliche {

namespace {

// What the log says of an error that ended a step.
QString problemOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("the lookup failed");
    }
}

// Whatever goes wrong ends the lookup with a log line, never with an error the host would show.
template <typename Step, typename Result> Result logged(Step step, Result failed)
{
    try {
        return step();
    } catch (...) {
        reverselookup::LogLine(kTitle, problemOf(std::current_exception()));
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
            // An error of the fetch becomes the page's problem, logged where the page is read.
            const pznet::HttpRequest form = FormRequest(address, kFormPath, body, m_limitMs);
            auto pageOf = [](const pznet::HttpResponse& response) {
                Page page;
                page.text = FormAnswerPage(response, &page.problem);
                return page;
            };
            Fetch fetch;
            fetch.wait = [form, pageOf] { return pageOf(pznet::HttpClient::perform(form)); };
            fetch.start = [form, pageOf](PageDone done) {
                pznet::HttpClient::start(
                    form, [pageOf, done](const pznet::HttpResponse& response) { done(pageOf(response)); });
            };
            return fetch;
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
