#pragma once

#include <QString>

// The maker's web pages that the program's windows link to.
namespace weblinks {

// The maker's home page.
QString homePage();
// The page of frequently asked questions.
QString faqPage();
// The page of add-on plug-ins.
QString addonsPage();

} // namespace weblinks
