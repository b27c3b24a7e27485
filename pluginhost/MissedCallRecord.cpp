/*
 * Turns a row of the calls table into a fixed record of thirteen texts and back. fromRow
 * normalises each column, encode cleans the values and joins them in Field order, and parseList
 * splits a received list into records of raw fields.
 */
#include "pluginhost/MissedCallRecord.h"

#include "pluginhost/ProtocolDates.h"
#include "pluginhost/ProtocolMessage.h"

namespace {

const QChar kRecordEnd(0xFF);

// Null or invalid gives "0". A string gives "1" when it reads "true" in any letter case or as a
// nonzero number, so "TRUE" and " 2 " give "1" but "yes" gives "0". Other types count as set when
// nonzero or true.
QString flag(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("0");
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare("true", Qt::CaseInsensitive) == 0)
            return QStringLiteral("1");
        return s.toDouble() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    }
    return v.toDouble() != 0 || v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

QString text(const QVariant& v)
{
    // A null or invalid value becomes the empty text rather than the text of a null.
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

MissedCallRecord MissedCallRecord::fromRow(const QVariantMap& row)
{
    MissedCallRecord r;
    r.m_values[CallDate] = protocol::serverDate(row.value("CallDate"));
    r.m_values[CallEnd] = protocol::serverDate(row.value("CallEnd"));
    r.m_values[CalledDevice] = text(row.value("CalledDevice"));
    r.m_values[CallerID] = text(row.value("CallerID"));
    r.m_values[CallerName] = text(row.value("CallerName"));
    r.m_values[CallerGUID] = text(row.value("CallerGUID"));
    r.m_values[CalledID] = text(row.value("CalledID"));
    r.m_values[CalledName] = text(row.value("CalledName"));
    r.m_values[CalledGUID] = text(row.value("CalledGUID"));
    r.m_values[Incoming] = flag(row.value("Incoming"));
    r.m_values[Answered] = flag(row.value("Answered"));
    r.m_values[CallerExtra] = text(row.value("CallerExtra"));
    r.m_values[CalledExtra] = text(row.value("CalledExtra"));
    return r;
}

QString MissedCallRecord::encode() const
{
    QStringList values;
    // Values are written in enum order, so a field's position in the joined text is its Field
    // number.
    for (const QString& v : m_values)
        values << ProtocolMessage::cleanField(v);
    return values.join(QLatin1Char('|')) + kRecordEnd;
}

QList<QStringList> MissedCallRecord::parseList(const QString& field)
{
    QList<QStringList> records;
    // The terminator after the last record leaves an empty final piece, which is skipped along
    // with any empty records. Fields are returned as received, without reversing the cleaning.
    for (const QString& piece : field.split(kRecordEnd))
        if (!piece.isEmpty())
            records << piece.split(QLatin1Char('|'));
    return records;
}
