#pragma once

#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/OutgoingDeviceEntry.h"
#include "pluginhost/ProtocolMessage.h"

#include <QByteArray>
#include <optional>

// The server's messages that carry calls and lists, and the picture spread over Base64 fields.
namespace protocol {

struct CallPicture
{
    QString fileName; // gives the extension
    QByteArray bytes; // the whole file
};

struct IncomingCallMessage
{
    QString CallID;
    QString callerId;
    QString calledId;
    QString calledName;
    QString callerName;
    bool canReject = false;
    QString callerExtra;
    std::optional<CallPicture> picture;
};

struct OutgoingCallMessage
{
    QString CallID;
    QString callerId;
    QString callerName;
    QString calledId;
    QString calledName;
    std::optional<CallPicture> picture;
};

// Field of the picture's extension; the Base64 lines follow it.
constexpr int kIncomingPictureExtensionField = 18;
constexpr int kOutgoingPictureExtensionField = 16;

// "incomingcall": seven fields, then with a picture ten empty fields, the extension and the Base64 lines.
// Call values are cleaned of CR, LF, NUL, "|" and the character 255.
ProtocolMessage incomingCall(const IncomingCallMessage& call);
// "outgoingcall": five fields, then with a picture ten empty fields, the extension and the Base64 lines.
ProtocolMessage outgoingCall(const OutgoingCallMessage& call);
// The most an "accepted" is made to hold, in bytes. A client drops a message beyond a megabyte, so a login
// with more missed calls than that had never completed; a quarter of it leaves room for what is sent
// meanwhile before the client has read the part.
constexpr qsizetype kAcceptedPartBytes = 256 * 1024;
// "accepted" with the missed-call list, in as many messages as it takes to keep each within `maxBytes`
// (a record is never cut; one longer than that goes alone). One message with an empty field when there
// are no records.
QList<ProtocolMessage> accepted(const QList<MissedCallRecord>& records, qsizetype maxBytes = kAcceptedPartBytes);
// "outgoingdevices" with the device list.
ProtocolMessage outgoingDevices(const QList<OutgoingDeviceEntry>& entries);

// The text after the last "." of the file's name, "" without a dot.
QString pictureExtension(const QString& fileName);
// The picture's Base64 lines, one per field (one empty field for an empty file).
QStringList pictureFields(const QByteArray& bytes);
// Joins the fields from `firstField` to the last one and decodes them.
QByteArray pictureFromFields(const ProtocolMessage& message, int firstField);
// A received extension may only be 1 to 5 ASCII letters or digits; anything else could name a path.
bool isValidPictureExtension(const QString& extension);

} // namespace protocol
