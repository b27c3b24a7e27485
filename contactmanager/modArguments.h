#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The contact manager's command line. Every element of the argument vector is one token, so a value
// (a caller's name, say) can never add a switch of its own; a switch's value may be enclosed in double
// quotes.
namespace modArguments {

// Takes the program's arguments (without the program's path). Read once per process; tokens are kept
// for the process's life. Also resets a run before, for the next Main.
void SetArguments(const QStringList& arguments);

// The value of the first token that begins with "/" or "-" followed by the name (compared without regard
// to case; the rest of the token plays no part in the match). With unquote, the character behind the
// name is skipped and the rest must be enclosed in double quotes (otherwise it reads as empty); without,
// a leading "=" is dropped. Blanks around the value are removed. An invalid QVariant when no token
// matches.
QVariant GetArgument(const QString& name, bool unquote);

// The text between one pair of enclosing double quotes; empty when the text is not so enclosed.
QString Unquote(const QString& text);

} // namespace modArguments
