#pragma once

#include <QByteArray>
#include <QString>

// Directories send their pages in the character set they declare; the old ones declare none and mean
// Windows-1252.
namespace reverselookup {

// The page's bytes as text, decoded by the charset that the Content-Type header (contentType, its value
// alone) declares, else by the charset a <meta> tag near the top of the page declares, else as
// Windows-1252. A declared charset that cannot be decoded here is read as Windows-1252 too; bytes that
// are not valid in a declared UTF-8 become the replacement character.
QString PageText(const QByteArray& body, const QByteArray& contentType);

} // namespace reverselookup
