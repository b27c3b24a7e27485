// Feeds whole directory pages, up to the size the German plug-in accepts, through its decoding: the charset
// the page declares, the character references and the page reader. A reader that slows down with the
// number of references shows as a time-out here.
#include "plugins/reverselookup/dasoertliche/DirectoryPage.h"
#include "plugins/reverselookup/shared/HtmlEntities.h"
#include "plugins/reverselookup/shared/PageText.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasControl(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The Content-Type values a directory may send; the first byte of the input picks one.
const QByteArray kContentTypes[] = {
    "text/html", "text/html; charset=utf-8", "text/html; charset=ISO-8859-1", "text/html;charset=\"UTF-16\"", "",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > ClxDasOertliche::kPageLimit)
        return 0;
    const QByteArray contentType = kContentTypes[(data[0] & 0x7F) % std::size(kContentTypes)];
    QByteArray body(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    // With the first byte's top bit the rest is repeated up to the page limit, so that a short input stands
    // for a page of a directory's full size, such as one of nothing but references.
    if ((data[0] & 0x80) != 0 && !body.isEmpty())
        body = body.repeated(qsizetype(ClxDasOertliche::kPageLimit) / body.size());
    const QString page = reverselookup::PageText(body, contentType);

    const QString picture = QStringLiteral("/data/germandir_userimage.bmp");
    QString name = QStringLiteral("n"), image = QStringLiteral("i"), extra = QStringLiteral("e"), problem;
    const bool found = ClxDasOertliche::ReadAnswerPage(page, picture, name, image, extra, problem);
    check(!found || (!name.isEmpty() && image == picture));
    check(!hasControl(name) && !hasControl(extra));

    // Every reference becomes one character, so decoding never makes a text longer.
    if (const std::optional<QString> decoded = reverselookup::DecodeHtmlEntities(page)) {
        check(decoded->size() <= page.size());
        check(!hasControl(ClxDasOertliche::TrimPageText(*decoded)));
    }
    return 0;
}
