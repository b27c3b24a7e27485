/*
 * Builds the protocol messages the server sends for calls, the missed-call list and the outgoing
 * devices, and turns a picture into Base64 fields and back. Each call builder cleans its values
 * field by field, then optionally appends a picture block: ten empty fields, the extension, and
 * the Base64 lines. The extension therefore lands at a fixed field number, which readers use with
 * pictureFromFields.
 */
#include "pluginhost/CallMessages.h"

#include "common/Base64Class.h"

namespace protocol {
namespace {

// Seven incoming fields plus ten empties put the extension at field 18; five outgoing fields plus
// ten put it at 16.
constexpr int kEmptyFieldsBeforePicture = 10;

void appendPicture(QStringList& fields, const std::optional<CallPicture>& picture)
{
    // Without a picture the message ends right after the call fields.
    if (!picture)
        return;
    for (int i = 0; i < kEmptyFieldsBeforePicture; ++i)
        fields << QString();
    fields << ProtocolMessage::cleanField(pictureExtension(picture->fileName));
    fields << pictureFields(picture->bytes);
}

} // namespace

ProtocolMessage incomingCall(const IncomingCallMessage& call)
{
    QStringList fields;
    for (const QString& v : {call.CallID, call.callerId, call.calledId, call.calledName, call.callerName})
        fields << ProtocolMessage::cleanField(v);
    fields << (call.canReject ? QStringLiteral("1") : QStringLiteral("0"));
    fields << ProtocolMessage::cleanField(call.callerExtra);
    appendPicture(fields, call.picture);
    return ProtocolMessage(QStringLiteral("incomingcall"), fields);
}

ProtocolMessage outgoingCall(const OutgoingCallMessage& call)
{
    QStringList fields;
    for (const QString& v : {call.CallID, call.callerId, call.callerName, call.calledId, call.calledName})
        fields << ProtocolMessage::cleanField(v);
    appendPicture(fields, call.picture);
    return ProtocolMessage(QStringLiteral("outgoingcall"), fields);
}

QList<ProtocolMessage> accepted(const QList<MissedCallRecord>& records, qsizetype maxBytes)
{
    const QString word = QStringLiteral("accepted");
    // The word, the CR LF before the list and the NUL.
    const qsizetype frame = word.size() + 3;
    QList<ProtocolMessage> parts;
    QString list;
    qsizetype bytes = frame;
    for (const MissedCallRecord& record : records) {
        const QString text = record.encode();
        const qsizetype size = text.toUtf8().size();
        // With maxBytes 100 and two records of 50 bytes, the first brings the count to 61. The
        // second would reach 111, so the first goes out alone. The non-empty check lets an
        // oversized record start a part by itself.
        if (!list.isEmpty() && bytes + size > maxBytes) {
            parts << ProtocolMessage(word, {list});
            list.clear();
            bytes = frame;
        }
        list += text;
        bytes += size;
    }
    // With no records, nothing has been sent yet, so one message with an empty list goes out.
    if (!list.isEmpty() || parts.isEmpty())
        parts << ProtocolMessage(word, {list});
    return parts;
}

ProtocolMessage outgoingDevices(const QList<OutgoingDeviceEntry>& entries)
{
    return ProtocolMessage(QStringLiteral("outgoingdevices"), {OutgoingDeviceEntry::encodeList(entries)});
}

QString pictureExtension(const QString& fileName)
{
    // With no "/", lastIndexOf gives -1, so the whole name is kept. Dots in folder names are never
    // seen.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QStringList pictureFields(const QByteArray& bytes)
{
    return Base64Class().EncodeByteArray(bytes).split(QStringLiteral("\r\n"));
}

QByteArray pictureFromFields(const ProtocolMessage& message, int firstField)
{
    QString base64;
    // Fields are numbered from 1, and fieldCount is the last one included.
    for (int n = firstField; n <= message.fieldCount(); ++n)
        base64 += message.field(n);
    return Base64Class().DecodeToByteArray(base64);
}

bool isValidPictureExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > 5)
        return false;
    for (const QChar c : extension)
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    return true;
}

} // namespace protocol
