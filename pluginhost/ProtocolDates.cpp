/*
 * Formats stored dates as the server's yyyyMMddHHmmss text; the QVariant overload works out which
 * form the value holds and passes a QDateTime to the other overload, which alone does the
 * formatting.
 */
#include "pluginhost/ProtocolDates.h"

namespace protocol {

QString serverDate(const QDateTime& when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
}

QString serverDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return serverDate(value.toDateTime());
    case QMetaType::QDate:
        return serverDate(value.toDate().startOfDay());
    default: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QString();
        QDateTime when = QDateTime::fromString(text, Qt::ISODate);
        // Text that is not an ISO date-time is read as a bare ISO date at the start of that day;
        // text that is neither gives an invalid date-time and so the empty text.
        if (!when.isValid())
            when = QDate::fromString(text, Qt::ISODate).startOfDay();
        return serverDate(when);
    }
    }
}

} // namespace protocol
