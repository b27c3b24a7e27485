#pragma once

#include "platform/registry/Registry.h"

#include <QStringList>
#include <QVariant>
#include <optional>

// Thin wrappers over the registry on any root and full key path. None of them reports an error: a key
// that cannot be opened reads as no value and enumerates as nothing.
namespace basRegistry {

using registry::HKEY;
using registry::HKEY_CURRENT_USER;
using registry::REG_BINARY;
using registry::REG_DWORD;
using registry::REG_SZ;

bool RegKeyExists(HKEY root, const QString& path);
// Text (REG_SZ up to its first NUL, REG_BINARY one character per byte), int (REG_DWORD), or a null
// QVariant for a missing key, a missing value or any other type.
QVariant GetRegValue(HKEY root, const QString& path, const QString& name);
// Element 0 is always the empty text; the names follow from index 1.
QStringList EnumRegKeys(HKEY root, const QString& path);
// Same shape; the unnamed default value is left out.
QStringList EnumRegValues(HKEY root, const QString& path);
// REG_SZ (the default) writes the text with leading and trailing blanks removed and one NUL;
// REG_BINARY the text's ANSI bytes; REG_DWORD the value as a 32-bit integer.
void SetRegValue(HKEY root, const QString& path, const QString& name, const QVariant& value,
                 std::optional<std::uint32_t> type = std::nullopt);
bool DeleteRegKey(HKEY root, const QString& parentPath, const QString& name);

} // namespace basRegistry
