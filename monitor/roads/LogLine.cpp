#include "monitor/roads/LogLine.h"

#include <QLocale>

namespace mainlog {

QString buildLine(const QDateTime& now, const QString& text)
{
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    // A lone CR or LF would split the file line as well, so it is folded the same way.
    body.replace(QChar('\r'), QStringLiteral(" | "));
    body.replace(QChar('\n'), QStringLiteral(" | "));
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + ' ' + now.time().toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral(": ") + body;
}

} // namespace mainlog
