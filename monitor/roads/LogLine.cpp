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
    QString folded = text;
    folded.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    // A lone CR or LF would split the file line as well, so it is folded the same way.
    folded.replace(QChar('\r'), QStringLiteral(" | "));
    folded.replace(QChar('\n'), QStringLiteral(" | "));
    // No other control reaches the file raw: an escape or a bell would act on the terminal that shows the log.
    // The program's own isolates around names stay (they keep a name's direction from turning its number).
    QString body;
    body.reserve(folded.size());
    for (const QChar c : folded) {
        const char16_t u = c.unicode();
        if (u == u'\t')
            body += QLatin1Char(' ');
        else if (u >= 0x20 && u != 0x7F)
            body += c;
    }
    // "HH:mm:ss" without parsing the format for every line.
    const QTime time = now.time();
    const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    const QString clock = time.isValid() ? twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) +
                                               QLatin1Char(':') + twoDigits(time.second())
                                         : QString();
    return dateText(now.date()) + QLatin1Char(' ') + clock + QStringLiteral(": ") + body;
}

} // namespace mainlog
