#pragma once

#include <QString>

class QLabel;

// The maker's web pages that the program's windows link to.
namespace weblinks {

// The maker's home page.
QString homePage();
// The page of frequently asked questions.
QString faqPage();
// The page of add-on plug-ins.
QString addonsPage();

// Makes a label that opens a page when clicked look like a link: the link colour, underlined, and the
// pointing hand over it.
void showAsLink(QLabel* label);

} // namespace weblinks
