#include "monitor/roads/LogLine.h"

#include "platform/ansi/PlainText.h"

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
    // One entry is one line, and nothing in it acts on the list or on the terminal that shows the log file: line
    // breaks are folded, every other control and every direction override goes. The program's own isolates around
    // names stay (they keep a name's direction from turning its number).
    const QString body = plaintext::withoutControls(text, plaintext::LineBreaks::Folded, plaintext::Isolates::Kept);
    // "HH:mm:ss" without parsing the format for every line.
    const QTime time = now.time();
    const auto twoDigits = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    const QString clock = time.isValid() ? twoDigits(time.hour()) + QLatin1Char(':') + twoDigits(time.minute()) +
                                               QLatin1Char(':') + twoDigits(time.second())
                                         : QString();
    return dateText(now.date()) + QLatin1Char(' ') + clock + QStringLiteral(": ") + body;
}

} // namespace mainlog
