#pragma once

#include <QList>
#include <QString>

// One device of the server's outgoing-device list: the identifier, "|" and the display name, the record
// ended by the character 255.
class OutgoingDeviceEntry
{
public:
    qint32 id = 0;
    QString name;

    // The list field; names are cleaned so that "|", 255 and line breaks cannot break the list.
    static QString encodeList(const QList<OutgoingDeviceEntry>& entries);
    // The entries of a received list; a record without "|" or with an identifier that is no number is
    // passed over.
    static QList<OutgoingDeviceEntry> parseList(const QString& field);
};
