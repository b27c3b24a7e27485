/*
 * Keeps the list handed to SetArguments and splits it into trimmed tokens only on the first
 * GetArgument after it. A token that repeats, compared lower-cased, cuts the list at that point
 * and raises error 457. Because the cut list is then stored, later lookups neither parse it again
 * nor report the repeat again. GetArgument returns the first token whose prefix and name match,
 * and Unquote strips one enclosing pair of double quotes.
 */
#include "contactmanager/modArguments.h"

#include "common/ErrorReport.h"

#include <QSet>
#include <optional>

namespace modArguments {

namespace {

QStringList g_arguments;
// The tokens, in order; none until the first lookup.
std::optional<QStringList> g_colArguments;

void ParseCommandLine()
{
    QStringList tokens;
    QSet<QString> seen;
    g_colArguments = QStringList();
    for (const QString& argument : g_arguments) {
        const QString token = argument.trimmed();
        if (token.isEmpty())
            continue;
        // Tokens are kept under themselves as keys: a repeated one ends the list there, and the lookup
        // that parsed reports it.
        const QString key = token.toLower();
        // For example, "/name="A"" and "/NAME="a"" give the same key, so only the tokens before
        // the second one are kept.
        if (seen.contains(key)) {
            g_colArguments = tokens;
            ErrInfo err;
            err.description = QStringLiteral("This key is already associated with an element of this collection");
            err.number = 457;
            err.source = QStringLiteral("modArguments");
            basFuncs::RaiseError(QString(), err, true);
            return;
        }
        seen.insert(key);
        tokens.append(token);
    }
    g_colArguments = tokens;
}

void EnsureArguments()
{
    if (!g_colArguments)
        ParseCommandLine();
}

} // namespace

void SetArguments(const QStringList& arguments)
{
    g_arguments = arguments;
    // Clearing the parsed tokens makes the next lookup parse the new list, and a repeat in it is
    // reported again.
    g_colArguments.reset();
}

QVariant GetArgument(const QString& name, bool unquote)
{
    EnsureArguments();
    for (const QString& token : *g_colArguments) {
        if (token.size() < 1 + name.size())
            continue;
        if (token.front() != QLatin1Char('/') && token.front() != QLatin1Char('-'))
            continue;
        // Only as many characters as the name has are compared, so "/guidx=1" matches "guid" and
        // yields "x=1".
        if (token.mid(1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // With unquote, the offset 2 + name size skips the prefix, the name and one more character
        // (usually '='), so "/name="Ann"" gives "Ann".
        QString value = unquote ? Unquote(token.mid(2 + name.size())) : token.mid(1 + name.size());
        if (value.startsWith(QLatin1Char('=')))
            value.remove(0, 1);
        return value.trimmed();
    }
    return QVariant();
}

QString Unquote(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return QString();
}

} // namespace modArguments
