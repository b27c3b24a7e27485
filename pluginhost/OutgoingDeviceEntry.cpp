/*
 * Writes and reads the outgoing-device list: each entry is its number, "|", its cleaned name and
 * the 255 terminator.
 */
#include "pluginhost/OutgoingDeviceEntry.h"

#include "pluginhost/ProtocolMessage.h"

namespace {
const QChar kRecordEnd(0xFF);
} // namespace

QString OutgoingDeviceEntry::encodeList(const QList<OutgoingDeviceEntry>& entries)
{
    QString out;
    for (const OutgoingDeviceEntry& e : entries)
        out += QString::number(e.id) + QLatin1Char('|') + ProtocolMessage::cleanField(e.name) + kRecordEnd;
    return out;
}

QList<OutgoingDeviceEntry> OutgoingDeviceEntry::parseList(const QString& field)
{
    QList<OutgoingDeviceEntry> entries;
    for (const QString& record : field.split(kRecordEnd)) {
        // Only the first "|" splits, so a name keeps any later "|". The empty piece after the last
        // terminator has none and is skipped. Blanks around the number are allowed: " 12 |Desk"
        // gives 12 and "Desk".
        const qsizetype bar = record.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        bool ok = false;
        const qint32 id = record.left(bar).trimmed().toInt(&ok);
        if (!ok)
            continue;
        entries.append({id, record.mid(bar + 1)});
    }
    return entries;
}
