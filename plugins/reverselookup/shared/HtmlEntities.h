#pragma once

#include <QString>
#include <optional>

// Directory pages write some characters of their names and addresses as character references.
namespace reverselookup {

// Replaces numeric character references of one to three characters ("&#252;") by the Windows-1252
// character of that code, then the named references of the directories' texts. A reference without digits
// or of value 0 stays as written. Nothing when a numeric reference names a code above 255.
std::optional<QString> DecodeHtmlEntities(const QString& text);

} // namespace reverselookup
