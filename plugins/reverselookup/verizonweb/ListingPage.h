#pragma once

#include <QString>
#include <functional>

// The US directory's listing page: its address, the two patterns that read it and the US number forms.
namespace ClxVerizonWeb {

inline const QString kProgId = QStringLiteral("ClxVerizonWeb.CLookUp");
inline const QString kTitle = QStringLiteral("ClxVerizonWeb");
// The title of the plug-in's boxes: the name the host lists it by, not its module's name.
inline const QString kBoxTitle = QStringLiteral("US telephone directory");
inline const QString kPublicAddress = QStringLiteral("https://www.superpages.com");
inline const QString kPictureFile = QStringLiteral("verizonweb_userimage.bmp");
inline const QString kListingPath = QStringLiteral("/listings.jsp");

inline const QString kNamePattern = QStringLiteral("src=sp\" target=\"_blank\" rel=\"nofollow\" >([^<]+)</a><br>");
inline const QString kAddressPattern = QStringLiteral("</a><br>([^<]+)<span id=\"zipVal0\"");

inline const QString kInternationalForm = QStringLiteral("+# (###) ###-####");
inline const QString kNationalForm = QStringLiteral("(###) ###-####");

// The listing query for a number of area code, exchange and line number (shorter parts when the number
// is shorter); every value percent-encoded.
QString ListingQuery(const QString& number);

// Fetches the page at url into a text of at most 65,499 bytes, decoded by the charset the page declares
// (Windows-1252 when it declares none), giving up after limitMs. The HTTP status; 0 when none was read, -1 for an
// address that is not an absolute http(s) address. timedOut tells whether the limit cut the transfer short.
int GetListingPage(const QString& url, QString& page, int limitMs, bool* timedOut = nullptr);
// The same fetch on the event loop: returns at once, and done gets the status, the page and whether the
// limit cut the transfer short from the event loop, later.
void GetListingPageLater(const QString& url, int limitMs,
                         std::function<void(int status, const QString& page, bool timedOut)> done);

// The first captured group (the whole match when the pattern captures nothing) of match number index,
// counted from 0, of the pattern in the text, matched without regard to case and line by line; "" when
// there are not that many matches.
QString RegexFirstMatch(const QString& text, const QString& pattern, qint16 index);

// Drops surrounding line breaks and tabs, turns "&nbsp;", every inner line break and tab into a blank;
// the other control characters are removed.
QString TrimPageText(QString text);

// The number read as a whole number (leading zeros fall away) with its digits filling the form's "#"
// places from the right; digits beyond the places go to the first place. A text that is not a number
// stays as it is.
QString FormatNumber(const QString& number, const QString& form);

} // namespace ClxVerizonWeb
