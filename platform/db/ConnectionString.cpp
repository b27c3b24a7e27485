/*
 * Reads, edits, writes and masks connection strings kept as an ordered list of key/value pairs.
 * parse scans the text once, splitting at "=" and ";", reading quoted values, and gives nothing
 * for malformed text. The lookups and edits then compare keys against that list without regard to
 * case. toString joins the pairs again, quoting through quoteIfNeeded. fromTyped and masked use
 * parse to tell a connection string from other text, and fall back to path handling or a pattern
 * cut.
 */
#include "platform/db/ConnectionString.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace db {

namespace {

const QString kMask = QStringLiteral("****");

// Quotes a value that holds ";", starts with a quote or has blanks at either end, since parse
// would split it, unquote it or trim it; inner double quotes are doubled, so a"b becomes "a""b".
QString quoteIfNeeded(const QString& value)
{
    if (!value.contains(';') && !value.startsWith('"') && !value.startsWith('\'') && value.trimmed() == value)
        return value;
    QString doubled = value;
    doubled.replace('"', QStringLiteral("\"\""));
    return '"' + doubled + '"';
}

} // namespace

std::optional<ConnectionString> ConnectionString::parse(const QString& text)
{
    ConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Key: up to "=".
        const qsizetype eq = text.indexOf('=', i);
        const qsizetype semi = text.indexOf(';', i);
        // A ";" before any "=" ends an empty part, as in "a=1;;b=2", which is skipped; non-blank
        // text there is a part without "=" and is refused.
        if (semi != -1 && (eq == -1 || semi < eq)) {
            if (!text.mid(i, semi - i).trimmed().isEmpty())
                return std::nullopt;
            i = semi + 1;
            continue;
        }
        // No "=" left: trailing blanks end the scan, anything else is refused.
        if (eq == -1) {
            if (!text.mid(i).trimmed().isEmpty())
                return std::nullopt;
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            return std::nullopt;
        i = eq + 1;
        while (i < n && text.at(i) == ' ')
            ++i;
        QString value;
        // In a quoted value a doubled quote stands for one, so 'it''s' reads as it's; the other
        // kind of quote is taken literally.
        if (i < n && (text.at(i) == '"' || text.at(i) == '\'')) {
            const QChar quote = text.at(i++);
            bool closed = false;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text.at(i++);
            }
            if (!closed)
                return std::nullopt;
            while (i < n && text.at(i) == ' ')
                ++i;
            // After the closing quote only blanks may come before ";" or the end, so "a='x'y" is
            // refused.
            if (i < n && text.at(i) != ';')
                return std::nullopt;
            ++i;
        } else {
            const qsizetype end = text.indexOf(';', i);
            // An unquoted value runs to the next ";" or the end and is trimmed, so it can never
            // hold ";".
            value = text.mid(i, end == -1 ? -1 : end - i).trimmed();
            i = end == -1 ? n : end + 1;
        }
        // A repeated key is kept as a second pair; value and password return the first one.
        result.m_pairs.append({key, value});
    }
    return result;
}

// An absent key and an empty value both give an empty string; contains tells them apart.
QString ConnectionString::value(const QString& key) const
{
    for (const auto& pair : m_pairs)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    return QString();
}

bool ConnectionString::contains(const QString& key) const
{
    for (const auto& pair : m_pairs)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Replaces the first matching pair in place, keeping its position and its key's spelling; a later
// duplicate keeps its old value.
void ConnectionString::setValue(const QString& key, const QString& value)
{
    for (auto& pair : m_pairs)
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    m_pairs.append({key, value});
}

void ConnectionString::remove(const QString& key)
{
    // Drops every pair with that key, duplicates included.
    m_pairs.removeIf([&](const auto& pair) { return pair.first.compare(key, Qt::CaseInsensitive) == 0; });
}

bool ConnectionString::isSecretKey(const QString& key)
{
    const QString k = key.trimmed().toLower();
    // Case and outer blanks are ignored, so "PWD" and "Jet OLEDB:Database Password" both count.
    return k == QLatin1String("pwd") || k.endsWith(QLatin1String("password"));
}

QString ConnectionString::password() const
{
    for (const auto& pair : m_pairs)
        if (isSecretKey(pair.first))
            return pair.second;
    return QString();
}

ConnectionString ConnectionString::withoutPassword() const
{
    ConnectionString copy = *this;
    copy.m_pairs.removeIf([](const auto& pair) { return isSecretKey(pair.first); });
    return copy;
}

QString ConnectionString::toString() const
{
    QStringList parts;
    for (const auto& pair : m_pairs)
        parts.append(pair.first + '=' + quoteIfNeeded(pair.second));
    return parts.join(';');
}

QString ConnectionString::forFile(const QString& file)
{
    ConnectionString result;
    result.setValue(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    result.setValue(QStringLiteral("Data Source"), file);
    result.setValue(QStringLiteral("Persist Security Info"), QStringLiteral("False"));
    return result.toString();
}

QString ConnectionString::fromTyped(const QString& text)
{
    QString path = text.trimmed();
    // One pair of matching outer quotes is stripped, as a copied path may carry them.
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front())
        path = path.mid(1, path.size() - 2).trimmed();
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // A path may hold "=" and ";" and still be no list of keys: what begins as a path is one.
    if (path.startsWith('/'))
        return forFile(path);
    // The original text is parsed, not the stripped path, and a connection string comes back
    // unchanged.
    if (parse(text))
        return text;
    // Text that is neither a connection string nor an absolute path, such as "notes.mdb", is still
    // taken as a file; empty text is returned as typed.
    return path.isEmpty() ? text : forFile(path);
}

QString ConnectionString::masked(const QString& text)
{
    // Only secrets with a value are masked; with none the text is returned verbatim rather than
    // rewritten, keeping its own quoting and spacing.
    if (const auto parsed = parse(text)) {
        bool secret = false;
        for (const auto& pair : parsed->m_pairs)
            secret = secret || (isSecretKey(pair.first) && !pair.second.isEmpty());
        if (!secret)
            return text;
        ConnectionString copy = *parsed;
        for (auto& pair : copy.m_pairs)
            if (isSecretKey(pair.first) && !pair.second.isEmpty())
                pair.second = kMask;
        return copy.toString();
    }
    // Unparsable: cut at the first key that looks like a secret, whatever follows it.
    static const QRegularExpression secretKey(QStringLiteral("(pwd|password)\\s*="),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = secretKey.match(text);
    if (!m.hasMatch())
        return text;
    // For "Pwd=abc;x", which does not parse, the match ends after "Pwd=" and the result is
    // "Pwd=****".
    return text.left(m.capturedEnd()) + kMask;
}

} // namespace db
