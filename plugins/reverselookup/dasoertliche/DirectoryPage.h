#pragma once

#include "netlib/pznet/HttpClient.h"

#include <QString>
#include <cstddef>
#include <optional>

// The German directory's reverse-search form and its answer page.
namespace ClxDasOertliche {

inline const QString kProgId = QStringLiteral("ClxDasOertliche.CLookUp");
inline const QString kTitle = QStringLiteral("ClxDasOertliche");
// The title of the plug-in's boxes: the name the host lists it by, not its module's name.
inline const QString kBoxTitle = QStringLiteral("German telephone directory");
inline const QString kPublicAddress = QStringLiteral("https://www.dasoertliche.de");
inline const QString kPictureFile = QStringLiteral("germandir_userimage.bmp");

inline const QString kFormPath = QStringLiteral("/Controller");
// The number, percent-encoded, follows.
inline const QString kFormBody = QStringLiteral("form_name=search_inv&la=de&page=5&context=4&action=43&ph=");
inline const char* const kFormContentType = "Content-Type: application/x-www-form-urlencoded";
inline const char* const kFormAgent = "http generic";

// An answer page is some tens of kilobytes; a longer one is no answer page.
constexpr std::size_t kPageLimit = 512 * 1024;

// Markers of the answer page, found without regard to case.
inline const QString kNameMarker = QStringLiteral("class=\"preview\">");
inline const QString kNameEnd = QStringLiteral("<");
inline const QString kAddressStart = QStringLiteral("<div class=\"strasse\">");
inline const QString kAddressEnd = QStringLiteral("</div>");

// The request that posts the form body to the path of the directory at address (scheme, host and port),
// giving up after limitMs.
pznet::HttpRequest FormRequest(const QString& address, const QString& path, const QString& body, int limitMs);
// The page of a successful answer to that request, decoded by the charset it declares (Windows-1252 when
// it declares none); "" for any other answer (no connection, an error status, a time-out, a page over
// kPageLimit), and problem then says why.
QString FormAnswerPage(const pznet::HttpResponse& response, QString* problem = nullptr);

// Posts the form body to the path of the directory at address (scheme, host and port) and returns the
// page of a successful answer, decoded by the charset it declares (Windows-1252 when it declares none).
// "" when no such answer came within limitMs (no connection, an error status, a time-out, a page over
// kPageLimit); problem then says why.
QString PostHttpForm(const QString& address, const QString& path, const QString& body, int limitMs,
                     QString* problem = nullptr);

// Drops leading line breaks and turns every other line break, every tab and every "&nbsp;" into a blank;
// the other control characters are removed.
QString TrimPageText(QString text);

// Reads an answer page. With the name marker: sName (decoded), sImage = picture and, when the address
// markers stand in order behind it, sExtra; true when the name is not empty. Without the marker all
// three stay as they were. problem tells why a page with the marker could not be read (the outputs
// then stay as they were).
bool ReadAnswerPage(const QString& page, const QString& picture, QString& sName, QString& sImage, QString& sExtra,
                    QString& problem);

} // namespace ClxDasOertliche
