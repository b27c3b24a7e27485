#pragma once

#include <QString>
#include <QVariant>

// The settings store: one value at a time under HKEY_CURRENT_USER\Software\Veloran\Calindo\<section>.
// Every value is written as text; a read takes a default and returns the stored value in its stored
// type (text for REG_SZ and REG_BINARY, int for REG_DWORD), or a Boolean when the default is one.
namespace basCalindo {

inline const QString kProductKey = QStringLiteral("Software\\Veloran\\Calindo");

// Which comes first for a scrambled value that is missing: the components of the main program read
// it as the empty text; the server-link plug-in reads it as the default.
enum class MissingScrambled
{
    ReadsEmpty,
    ReadsDefault,
};

void SaveRegSetting(const QString& section, const QString& name, const QString& value, bool scramble = false);
QVariant GetRegSetting(const QString& section, const QString& name, const QVariant& defaultValue,
                       bool unscramble = false, MissingScrambled missing = MissingScrambled::ReadsEmpty);

// A reversible obfuscation of secrets so they are not stored as plain text; not protection.
QString ScrambleText(const QString& text);
QString UnscrambleText(const QString& text);

} // namespace basCalindo

namespace basFuncs {
// False for "Falsch", "False", "0", the empty text (compared with case), a null value and the Boolean
// or number 0; True for everything else.
bool TextToBoolean(const QVariant& value);
} // namespace basFuncs
