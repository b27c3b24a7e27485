// Feeds arbitrary bytes, as a directory's page, through everything the two reverse-lookup plug-ins read
// pages with.
#include "platform/ansi/Ansi.h"
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"
#include "plugins/reverselookup/shared/HtmlEntities.h"
#include "plugins/reverselookup/verizonweb/ListingPage.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Aborting makes the fuzzer record the input as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// The outputs start as the sentinels "n", "i" and "e", so the checks can tell which ones the
// reader changed.
void germanPage(const QString& page)
{
    const QString picture = QStringLiteral("/data/germandir_userimage.bmp");
    QString name = QStringLiteral("n"), image = QStringLiteral("i"), extra = QStringLiteral("e"), problem;
    const bool found = ClxDasOertliche::ReadAnswerPage(page, picture, name, image, extra, problem);
    // Nothing from the page ever becomes the picture.
    check(image == picture || image == QLatin1String("i"));
    // A found name must come with the picture set and no problem given.
    check(!found || (!name.isEmpty() && image == picture && problem.isEmpty()));
    // A page without the name marker, in any case, must leave every output untouched and report
    // nothing found.
    if (!page.contains(ClxDasOertliche::kNameMarker, Qt::CaseInsensitive))
        check(!found && name == QLatin1String("n") && image == QLatin1String("i") && extra == QLatin1String("e"));
    check(!hasLineBreak(name) && !hasLineBreak(extra));

    // Every reference turns into one character, so decoding never makes a text longer.
    if (const std::optional<QString> decoded = reverselookup::DecodeHtmlEntities(page))
        check(decoded->size() <= page.size());
    const QString trimmed = ClxDasOertliche::TrimPageText(page);
    // Trimming only drops characters or replaces them one for one, so it never lengthens the text
    // and leaves no CR or LF.
    check(trimmed.size() <= page.size() && !hasLineBreak(trimmed));
}

// Only the first-match results are checked; the group-3 matches, the number formats and the query
// need only finish, so their results are dropped.
void usPage(const QString& page)
{
    for (const QString& pattern : {ClxVerizonWeb::kNamePattern, ClxVerizonWeb::kAddressPattern}) {
        const QString first = ClxVerizonWeb::RegexFirstMatch(page, pattern, 0);
        check(first.size() <= page.size() && !first.contains(QLatin1Char('<')));
        check(!ClxVerizonWeb::TrimPageText(first).contains(QLatin1Char('\n')));
        static_cast<void>(ClxVerizonWeb::RegexFirstMatch(page, pattern, 3));
    }
    const QString number = page.left(24);
    for (const QString& form : {ClxVerizonWeb::kInternationalForm, ClxVerizonWeb::kNationalForm})
        static_cast<void>(ClxVerizonWeb::FormatNumber(number, form));
    static_cast<void>(ClxVerizonWeb::ListingQuery(number));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // ansi::toUnicode reads the bytes as Windows-1252, so any input becomes a page, and both
    // readers are given the same text.
    const QString page = ansi::toUnicode(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    germanPage(page);
    usPage(page);
    return 0;
}
