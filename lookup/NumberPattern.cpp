/*
 * Reduces telephone texts to comparable keys (digits with an optional leading "+", a leading "00"
 * read as "+"), compares a stored number with a wanted one, builds a LIKE pattern that narrows
 * rows to those with the wanted digits, and evaluates such a pattern on raw bytes. numberKey feeds
 * both sameNumber and buildNumberPattern, so a text it rejects can neither match nor yield a
 * pattern.
 */
#include "lookup/NumberPattern.h"

#include "common/Settings.h"

#include <QByteArray>

namespace lookup {

namespace {

// Matching with one multi-character wildcard, backtracking to the last wildcard on a mismatch: linear
// for the patterns the lookups build.
template <class Char, class Eq>
bool globMatch(const Char* s, qsizetype n, const Char* p, qsizetype m, Char star, Char one, Eq eq)
{
    // starP is the pattern index of the last "%" seen and starS the text position where that "%"
    // currently ends; on a mismatch the "%" takes one more character and matching resumes after
    // it. Example: "%1%2%" against "x12": the mismatch on "x" moves starS to 1, then "1", "%" and
    // "2" match.
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < n) {
        if (pi < m && p[pi] == star) {
            starP = pi++;
            starS = si;
        } else if (pi < m && ((one != Char(0) && p[pi] == one) || eq(p[pi], s[si]))) {
            ++pi;
            ++si;
        } else if (starP >= 0) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // Trailing wildcards match the empty rest, so "12%" matches "12".
    while (pi < m && p[pi] == star)
        ++pi;
    return pi == m;
}

char lowerAscii(char c)
{
    // Only A to Z are folded, so sqlLike ignores case for ASCII letters alone; every other byte
    // must match exactly.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool isFormatting(QChar c)
{
    switch (c.unicode()) {
    case '-':
    case '(':
    case ')':
    case '[':
    case ']':
    case '.':
    case '/':
        return true;
    default:
        return c.isSpace();
    }
}

// The digits of a national number that follow its trunk "0", when the rule for national numbers applies;
// empty otherwise.
QString nationalDigits(const QString& key)
{
    // Example: key "0301234567" (10 characters) gives "301234567"; a shorter key such as "0301234"
    // gives nothing and is compared as it stands.
    return key.size() >= 8 && key.startsWith(QLatin1Char('0')) ? key.mid(1) : QString();
}

} // namespace

QString numberKey(const QString& text)
{
    // An international number may show its national trunk "0" in brackets ("+49 (0)30 1234567"): it is not
    // dialled from abroad, so it is no part of the number.
    QString number = text.trimmed();
    // Example: "+49 (0)30 1234567" becomes "+49301234567"; in a national text "(0)" stays, and its
    // 0 counts.
    if (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1String("00")))
        number.remove(QLatin1String("(0)"));
    QString key;
    bool digit = false;
    // A "+" is kept only before any digit; a later "+", a letter or any other unlisted character
    // makes the whole key empty.
    for (const QChar c : number) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            key += c;
            digit = true;
        } else if (c == QLatin1Char('+') && key.isEmpty()) {
            key += c;
        } else if (!isFormatting(c)) {
            return QString();
        }
    }
    if (!digit)
        return QString();
    if (key.startsWith(QLatin1String("00")))
        key.replace(0, 2, QLatin1String("+"));
    return key;
}

bool sameNumber(const QString& stored, const QString& number)
{
    const QString wanted = numberKey(number);
    const QString key = numberKey(stored);
    if (wanted.isEmpty() || key.isEmpty())
        return false;
    if (key == wanted)
        return true;
    const QString national = nationalDigits(wanted);
    if (national.isEmpty() || !key.startsWith(QLatin1Char('+')))
        return false;
    // Example: stored "+49 30 1234567" gives "+49301234567" (12 characters) and wanted "030
    // 1234567" gives national "301234567" (9); 12 - 1 - 9 = 2 digits of country code and the
    // endings agree. Only a national wanted number meets an international stored one this way.
    const qsizetype countryCode = key.size() - 1 - national.size();
    return countryCode >= 1 && countryCode <= 3 && key.endsWith(national);
}

QString buildNumberPattern(const QString& number)
{
    const QChar wildcard = QLatin1Char('%');
    const QString key = numberKey(number);
    if (key.isEmpty())
        return QString();
    QString digits = key.startsWith(QLatin1Char('+')) ? key.mid(1) : key;
    if (const QString national = nationalDigits(key); !national.isEmpty())
        digits = national;
    // Example: "030 1234567" gives "%3%0%1%2%3%4%5%6%7%", which keeps any text with those digits
    // in that order.
    QString pattern = wildcard;
    for (const QChar c : digits) {
        pattern += c;
        pattern += wildcard;
    }
    return pattern;
}

bool sqlLike(const char* value, qsizetype valueSize, const QByteArray& pattern)
{
    return globMatch(value, valueSize, pattern.constData(), pattern.size(), '%', '_',
                     [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

QString systemConnectionString()
{
    // The file name is appended without a separator, so the setting is expected to end in one.
    const QString installDir = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + installDir +
           QStringLiteral("cdsystem.mdb;Persist Security Info=False");
}

} // namespace lookup
