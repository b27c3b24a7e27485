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
    while (pi < m && p[pi] == star)
        ++pi;
    return pi == m;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

QString buildNumberPattern(QString& n, QChar wildcard)
{
    QString pattern;
    if (n.size() <= 5) {
        pattern = n;
    } else if (n.size() <= 7) {
        pattern = wildcard + n + wildcard;
    } else {
        if (n.startsWith(QLatin1Char('0')))
            n.remove(0, 1);
        for (const QChar c : n) {
            pattern += wildcard;
            pattern += c;
        }
        pattern += wildcard;
    }
    return pattern;
}

bool likeMatch(const QString& value, const QString& pattern)
{
    return globMatch(value.constData(), value.size(), pattern.constData(), pattern.size(), QChar(QLatin1Char('*')),
                     QChar(0), [](QChar a, QChar b) { return a == b; });
}

bool sqlLike(const char* value, qsizetype valueSize, const QByteArray& pattern)
{
    return globMatch(value, valueSize, pattern.constData(), pattern.size(), '%', '_',
                     [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

QString systemConnectionString()
{
    const QString installDir = basCalindo::GetRegSetting(QString(), QStringLiteral("InstallDir"), QString()).toString();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + installDir +
           QStringLiteral("cdsystem.mdb;Persist Security Info=False");
}

} // namespace lookup
