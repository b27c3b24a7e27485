#include "monitor/roads/LogLine.h"

#include <QLocale>

namespace mainlog {

namespace {

// The date part of the lines of one day, in the locale it was made in: asking the system locale for its
// short date format was a good part of every line.
struct DateText
{
    QDate date;
    QLocale locale;
    QString text;
};

const QString& dateText(const QDate& date)
{
    static thread_local DateText cached{QDate(), QLocale::c(), QString()};
    const QLocale locale = QLocale::system();
    if (cached.text.isNull() || cached.date != date || cached.locale != locale)
        cached = DateText{date, locale, locale.toString(date, QLocale::ShortFormat)};
    return cached.text;
}

} // namespace

QString buildLine(const QDateTime& now, const QString& text)
{
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    // A lone CR or LF would split the file line as well, so it is folded the same way.
    body.replace(QChar('\r'), QStringLiteral(" | "));
    body.replace(QChar('\n'), QStringLiteral(" | "));
    // "HH:mm:ss" without parsing the format for every line.
    const QTime time = now.time();
    const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    const QString clock = time.isValid() ? twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) +
                                               QLatin1Char(':') + twoDigits(time.second())
                                         : QString();
    return dateText(now.date()) + QLatin1Char(' ') + clock + QStringLiteral(": ") + body;
}

} // namespace mainlog
