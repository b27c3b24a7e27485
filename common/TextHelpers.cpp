/*
 * Text, number and date helpers with no shared state. FormatDuration and SqlDateLiteral build on
 * TwoDigits for zero padding. CompareVersion relies on versionPart to reject parts that are no
 * number or do not fit 32 bits. The duration's unit words come from the program's translations.
 */
#include "common/TextHelpers.h"

#include "calindo_version.h"
#include "common/LocGuru.h"

#include <QStringList>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace basFuncs {

namespace {

// One part of a version as a 32-bit integer; a part that is empty, no number or out of range is none.
std::optional<std::int32_t> versionPart(const QString& part)
{
    bool ok = false;
    // toLongLong fails on an empty or non-numeric text, so the blank middle part of "1..2" is
    // none; 3000000000 parses but falls outside 32 bits and is none too.
    const qlonglong v = part.trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

} // namespace

QString FormatDuration(double seconds)
{
    // A clock set back during a call would give a negative duration; it reads as none.
    if (!(seconds > 0))
        seconds = 0;
    // Example: 3700 s gives h 1, m (100/60 floored) 1, r 40, shown as "1:01:40 hours"; fractions
    // of a second are floored away, and a NaN fails the test above and becomes 0.
    const double h = std::floor(seconds / 3600);
    const double m = std::floor((seconds - 3600 * h) / 60);
    const double r = std::floor(seconds - 3600 * h - 60 * m);
    const auto whole = [](double v) { return QString::number(v, 'f', 0); };
    LocGuru& loc = ProgramLocGuru();
    // Only the largest non-zero unit is named, and only it goes unpadded: 125 s gives "2:05
    // minutes", 45 s "45 seconds".
    if (h >= 1)
        return whole(h) + QLatin1Char(':') + TwoDigits(static_cast<int>(m)) + QLatin1Char(':') +
               TwoDigits(static_cast<int>(r)) + QLatin1Char(' ') + loc.getTranslation(QStringLiteral("hours"));
    if (m >= 1)
        return whole(m) + QLatin1Char(':') + TwoDigits(static_cast<int>(r)) + QLatin1Char(' ') +
               loc.getTranslation(QStringLiteral("minutes"));
    return whole(r) + QLatin1Char(' ') + loc.getTranslation(QStringLiteral("seconds"));
}

qint64 CallDurationSeconds(const QVariant& durationDays, const QDateTime& start, const QDateTime& end)
{
    // The stored duration wins when it converts to a finite count of days from 0 up to a million;
    // 0.5 days gives 43200 s. Otherwise the timestamps decide, and secsTo is negative when end
    // lies before start.
    if (!durationDays.isNull()) {
        bool ok = false;
        const double days = durationDays.toDouble(&ok);
        if (ok && std::isfinite(days) && days >= 0 && days < 1e6)
            return std::llround(days * 86400.0);
    }
    if (start.isValid() && end.isValid())
        return start.secsTo(end);
    // Neither a usable duration nor two valid timestamps.
    return -1;
}

QString TwoDigits(int n)
{
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString SqlDateLiteral(const QDateTime& when, bool withTime)
{
    const QDate d = when.date();
    // Date parts are month-first and unpadded whatever the locale; only the time fields go through
    // TwoDigits.
    QString text = QStringLiteral("#%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
    if (withTime) {
        const QTime t = when.time();
        text += QLatin1Char(' ') + TwoDigits(t.hour()) + QLatin1Char(':') + TwoDigits(t.minute()) + QLatin1Char(':') +
                TwoDigits(t.second());
    }
    return text + QLatin1Char('#');
}

int CompareVersion(const QString& a, const QString& b)
{
    const QStringList partsA = (a + QStringLiteral(".0.0.0")).split(QLatin1Char('.'));
    const QStringList partsB = (b + QStringLiteral(".0.0.0")).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        const auto pa = versionPart(partsA.at(i));
        const auto pb = versionPart(partsB.at(i));
        // Earlier parts still decide first: "1.x" against "2" gives -1 at part 0, while "1.x"
        // against "1.5" reaches the bad part and gives 0.
        if (!pa || !pb)
            return 0;
        if (*pa > *pb)
            return 1;
        if (*pa < *pb)
            return -1;
    }
    return 0;
}

QString AppVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(CALINDO_VERSION_MAJOR).arg(CALINDO_VERSION_MINOR).arg(CALINDO_VERSION_PATCH);
}

QString PureTelNumber(const QString& number)
{
    QString digits;
    // Only a "+" at the very start survives; every other non-digit, a later "+" included, is
    // dropped: "+49 (30) 1234" gives "+49301234".
    if (number.startsWith(QLatin1Char('+')))
        digits += QLatin1Char('+');
    for (const QChar c : number) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

} // namespace basFuncs

namespace basCalindo {

void OpenHelp(const QString& topic)
{
    Q_UNUSED(topic);
}

} // namespace basCalindo
