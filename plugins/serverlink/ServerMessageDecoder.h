#pragma once

#include "pluginhost/ProtocolMessage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the server link reads out of the server's messages, checked before anything acts on it: call
// identifiers, pictures, dates and the rows of the missed-call list. Pure functions of the text.
namespace serverlink {

// The number that a text begins with: leading blanks skipped, then digits with at most one decimal
// point; 0 for a text without leading digits.
double leadingNumber(const QString& text);
// A 32-bit integer read by the leading-number rule, rounded half to even; nothing when it does not fit.
std::optional<qint32> leadingInt32(const QString& text);

// yyyymmdd or yyyymmddhhnnss, digits only, a real date of the years 100 to 9999 and a real time of day; with
// bWithTime the time is taken, without it midnight of the day. Nothing for any other text: nothing rolls over.
std::optional<QDateTime> parseServerDateTime(const QString& sText, bool bWithTime);
// The last call a login asks the server for calls after: the stored one while it is a real moment not later than
// `now`; otherwise (missing, unreadable, or ahead of the clock, after which the server would replay nothing for
// years) `now`. Both as yyyymmddhhnnss.
QString lastCallForLogin(const QString& stored, const QDateTime& now);
// The time a handled call leaves as the host's last call: its own, but never later than `now`. A call the server
// stored with its clock ahead would otherwise keep every call until that time from ever being replayed.
QDateTime lastCallAt(const QDateTime& callDate, const QDateTime& now);

// The picture of a call message: its extension in one field, the Base64 lines in the fields after it.
struct Picture
{
    enum Status
    {
        None,         // no extension field, or an empty one
        Valid,        // `extension` and `bytes` may be written
        BadExtension, // not 1 to 5 letters or digits
        BadEncoding,  // not Base64
    };
    Status status = None;
    QString extension;
    QByteArray bytes;
};
Picture pictureOf(const ProtocolMessage& message, int extensionField);

// One record of the missed-call list as a row of table Calls.
struct ReplayRow
{
    QDateTime callDate;
    std::optional<QDateTime> callEnd;
    bool incoming = false;
    bool answered = false;
    QString calledDevice, callerId, callerName, callerGuid, calledId, calledName, calledGuid;
    std::optional<QString> callerExtra; // only when the record has the field
    std::optional<QString> calledExtra;
};
// Nothing, with the reason, for a record that is too short or whose dates or flags cannot be read.
std::optional<ReplayRow> replayRow(const QStringList& record, QString* problem = nullptr);
// The texts of a call message, cleaned and cut to their columns of table Calls (fieldsize), so that neither the log
// nor the host ever holds more than the columns do.
struct IncomingCall
{
    QString callerId, calledId, calledName, callerName, callerExtra;
};
IncomingCall incomingCall(const ProtocolMessage& message);
struct OutgoingCall
{
    QString callerId, callerName, calledId, calledName, callerExtra;
};
OutgoingCall outgoingCall(const ProtocolMessage& message);

// A whole message from the server as a log line shows it (as protocol::shownField shows a text): the word and its
// fields with the CR LF between them, cleaned, and cut to maxLength characters followed by "..." when longer.
QString shownMessage(const ProtocolMessage& message, int maxLength);

// The list field of "accepted" read a record at a time, so that a list of a million records is never held cut up:
// whether it holds a record at all (it has a record terminator and something besides), and the next record from `from`
// on (which it moves past that record); nothing after the last. Records are cut as the server's own reader cuts them
// (MissedCallRecord::parseList): at each terminator, empty pieces skipped, the piece after the last terminator too.
bool hasReplayRecord(const QString& listField);
std::optional<QStringList> nextReplayRecord(const QString& listField, qsizetype& from);

} // namespace serverlink
