/*
 * Builds the caller text shown for a call and strips dialing prefixes from numbers.
 */
#include "monitor/NumberRoutines.h"

#include "monitor/MonitorMessages.h"

#include <QStringList>

namespace basSingle {

QString CallerDisplayText(const QString& number, const QString& name)
{
    QString text = name;
    // "Ann" with "123" gives "Ann (123)". A name equal to the number, or an empty name, gives the
    // number alone.
    if (!number.isEmpty())
        text = (!name.isEmpty() && name != number) ? name + QStringLiteral(" (") + number + ')' : number;
    if (text.isEmpty())
        text = monitormsg::getTranslation(QStringLiteral("(unknown)"));
    return text;
}

QString StripPrefixes(const QString& number, const QString& prefixes)
{
    if (prefixes.isEmpty())
        return number;
    QString result = number;
    // Prefixes apply in order, each at most once: "0;49" turns "04912" into "4912", then into
    // "12".
    for (const QString& prefix : prefixes.split(';')) {
        if (!prefix.isEmpty() && result.startsWith(prefix, Qt::CaseSensitive))
            result.remove(0, prefix.size());
    }
    return result;
}

} // namespace basSingle
