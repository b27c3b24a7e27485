/*
 * Derives each page address from one site root and gives a label the look of a link. Only the look
 * is set here; nothing here opens a page.
 */
#include "monitor/mainform/WebLinks.h"

#include <QLabel>

namespace weblinks {

namespace {
const QString kSite = QStringLiteral("https://www.veloran.com");
} // namespace

QString homePage()
{
    return kSite + '/';
}

QString faqPage()
{
    return kSite + QStringLiteral("/faq");
}

QString addonsPage()
{
    return kSite + QStringLiteral("/addons");
}

void showAsLink(QLabel* label)
{
    if (!label)
        return;
    QPalette palette = label->palette();
    // The text colour follows the palette's link colour, so it matches the current theme.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
}

} // namespace weblinks
