/*
 * Each page function appends its own path to one shared site root.
 */
#include "monitor/WebLinks.h"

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

} // namespace weblinks
