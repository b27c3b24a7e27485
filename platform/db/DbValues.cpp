/*
 * Converts dates and Booleans between Qt values and their stored form. Dates are written as ISO
 * text without a zone and read back as local time, whatever zone the text gives.
 */
#include "platform/db/DbValues.h"

namespace db {

QVariant toDbDate(const QDateTime& when)
{
    // An invalid date is stored as a null of text type.
    if (!when.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QDateTime fromDbDate(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QDateTime();
    // A blank after the ten-character date part becomes "T" so the ISO parsers accept the text.
    if (text.size() > 10 && text.at(10) == ' ')
        text[10] = 'T';
    QDateTime result = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODate);
    // Text with "Z" or an offset is turned into local time.
    if (result.isValid() && result.timeSpec() != Qt::LocalTime)
        result = result.toLocalTime();
    return result;
}

QVariant toDbBool(bool value)
{
    return value ? 1 : 0;
}

bool fromDbBool(const QVariant& value)
{
    if (value.isNull())
        return false;
    bool ok = false;
    // Numeric text counts as a number, so "0.0" is false; other text goes to QVariant's own
    // Boolean conversion.
    const double number = value.toDouble(&ok);
    if (ok)
        return number != 0.0;
    return value.toBool();
}

double daysBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / (24.0 * 3600.0 * 1000.0);
}

} // namespace db
