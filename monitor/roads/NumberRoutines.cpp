/*
 * Strips configured prefixes from a phone number and puts replacement text in front, leaving an
 * empty number empty.
 */
#include "monitor/roads/NumberRoutines.h"

#include <QStringList>

namespace basSingle {

QString StripPrefixes(const QString& number, const QString& prefixes)
{
    if (prefixes.isEmpty())
        return number;
    QString result = number;
    // Prefixes are tried in list order against the already-shortened result: with "00;49",
    // "0049123" loses "00", then "49", leaving "123".
    for (const QString& prefix : prefixes.split(';')) {
        if (!prefix.isEmpty() && result.startsWith(prefix, Qt::CaseSensitive))
            result.remove(0, prefix.size());
    }
    return result;
}

QString ApplyNumberOptions(const QString& number, const QString& cut, const QString& prepend)
{
    if (number.isEmpty())
        return number;
    return prepend + StripPrefixes(number, cut);
}

} // namespace basSingle
