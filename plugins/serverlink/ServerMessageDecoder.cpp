/*
 * Turns the texts of server messages into checked values: leading numbers, server dates, call
 * pictures, rows of the missed-call list, call texts and log lines. Each function depends only on
 * its arguments. Dates read by parseServerDateTime feed lastCallForLogin, which replaces a stored
 * last call that is unreadable or ahead of `now`. Call and row texts pass through plaintext and
 * are cut to their fieldsize columns. The missed-call list is walked by testing it with
 * hasReplayRecord and then calling nextReplayRecord in a loop on one cursor until it returns
 * nothing.
 */
#include "plugins/serverlink/ServerMessageDecoder.h"

#include "platform/ansi/FieldSizes.h"
#include "platform/ansi/PlainText.h"
#include "pluginhost/CallMessages.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/ProtocolDates.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <utility>

namespace serverlink {

namespace {

// A flag of a missed-call record: any number, true when it is 1; nothing for a text that is no number.
std::optional<bool> recordFlag(const QString& text)
{
    // Trimmed first, so " 1.0 " reads as true, "0" and "2" as false, and "" or "yes" as nothing.
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value == 1;
}

} // namespace

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    const qsizetype start = i;
    bool point = false;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++i;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            ++i;
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}

std::optional<qint32> leadingInt32(const QString& text)
{
    // 2.5 becomes 2 and 3.5 becomes 4. A digit run such as "99999999999" falls outside the range
    // and gives nothing.
    const double rounded = std::nearbyint(leadingNumber(text)); // the default rounding: half to even
    if (!(rounded <= std::numeric_limits<qint32>::max() && rounded >= std::numeric_limits<qint32>::min()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

std::optional<QDateTime> parseServerDateTime(const QString& sText, bool bWithTime)
{
    // Only a real date, and with it a real time of day: a month 13 or a 30 February rolled over into some other
    // day would store a call on a day it never happened, and as the host's last call it would ask the server for
    // nothing before that day, years ahead.
    if (sText.size() != 8 && sText.size() != 14)
        return std::nullopt;
    for (const QChar c : sText)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // Every piece is all digits after the check above, so toInt always reads it.
    const auto part = [&](int from, int length) { return sText.mid(from, length).toInt(); };
    // The years the database and every reader of the history can hold.
    const int year = part(0, 4);
    if (year < 100)
        return std::nullopt;
    const QDate date(year, part(4, 2), part(6, 2));
    if (!date.isValid())
        return std::nullopt;
    // A 14-character text's time is checked even without bWithTime, so a time such as 250000
    // rejects the whole text rather than being dropped.
    QTime time(0, 0);
    if (sText.size() == 14) {
        time = QTime(part(8, 2), part(10, 2), part(12, 2));
        if (!time.isValid())
            return std::nullopt;
    }
    if (!bWithTime)
        time = QTime(0, 0);
    QDateTime when(date, time);
    // A time the clock skipped that night (the server's zone may not be ours): as far past midnight as it says.
    if (!when.isValid())
        when = date.startOfDay().addSecs(QTime(0, 0).secsTo(time));
    if (!when.isValid())
        return std::nullopt;
    return when;
}

QString lastCallForLogin(const QString& stored, const QDateTime& now)
{
    const std::optional<QDateTime> when = parseServerDateTime(stored, true);
    // Only the full 14-digit form is kept. A valid 8-digit date alone is replaced by `now`.
    if (stored.size() == 14 && when && *when <= now)
        return stored;
    return protocol::serverDate(now);
}

QDateTime lastCallAt(const QDateTime& callDate, const QDateTime& now)
{
    // A callDate equal to `now` is returned as it is.
    return callDate <= now ? callDate : now;
}

Picture pictureOf(const ProtocolMessage& message, int extensionField)
{
    Picture picture;
    // Fields are numbered from 1. A message with fewer fields than extensionField, or an empty
    // extension, leaves status None.
    if (message.fieldCount() < extensionField || message.field(extensionField).isEmpty())
        return picture;
    picture.extension = message.field(extensionField);
    if (!protocol::isValidPictureExtension(picture.extension)) {
        picture.status = Picture::BadExtension;
        return picture;
    }
    QString base64;
    // The Base64 text may be split across any number of trailing fields. With none after the
    // extension it is empty, which passes both checks below.
    for (int n = extensionField + 1; n <= message.fieldCount(); ++n)
        base64 += message.field(n);
    static const QRegularExpression kBase64(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    // The length must be a multiple of 4, and only the Base64 alphabet with at most two trailing
    // '=' is allowed. "QUJD" passes, while "QUJ" fails on length.
    if (base64.size() % 4 != 0 || !kBase64.match(base64).hasMatch()) {
        picture.status = Picture::BadEncoding;
        return picture;
    }
    picture.status = Picture::Valid;
    // The bytes are decoded from the same fields that were just checked.
    picture.bytes = protocol::pictureFromFields(message, extensionField + 1);
    return picture;
}

std::optional<ReplayRow> replayRow(const QStringList& record, QString* problem)
{
    // The reason is written only when the caller passed somewhere to put it.
    auto fail = [&](const QString& why) -> std::optional<ReplayRow> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    using F = MissedCallRecord;
    // The record must reach at least the Answered field. The extra fields after it are tested one
    // by one below.
    if (record.size() < F::Answered + 1)
        return fail(QStringLiteral("%1 fields").arg(record.size()));
    const std::optional<QDateTime> start = parseServerDateTime(record[F::CallDate], true);
    if (!start)
        return fail(QStringLiteral("no call date"));
    ReplayRow row;
    row.callDate = *start;
    // An end text of 6 characters or fewer leaves callEnd empty. A longer one that is not a real
    // date rejects the record.
    if (record[F::CallEnd].size() > 6) {
        row.callEnd = parseServerDateTime(record[F::CallEnd], true);
        if (!row.callEnd)
            return fail(QStringLiteral("no end date"));
    }
    const std::optional<bool> incoming = recordFlag(record[F::Incoming]);
    const std::optional<bool> answered = recordFlag(record[F::Answered]);
    if (!incoming || !answered)
        return fail(QStringLiteral("no flags"));
    row.incoming = *incoming;
    row.answered = *answered;
    row.calledDevice = plaintext::outsideText(record[F::CalledDevice], fieldsize::kLongText);
    row.callerId = plaintext::outsideNumber(record[F::CallerID], fieldsize::kNumberAsItCame);
    row.callerName = plaintext::outsideText(record[F::CallerName], fieldsize::kName);
    row.callerGuid = plaintext::outsideText(record[F::CallerGUID], fieldsize::kLongText);
    row.calledId = plaintext::outsideNumber(record[F::CalledID], fieldsize::kNumberAsItCame);
    row.calledName = plaintext::outsideText(record[F::CalledName], fieldsize::kName);
    row.calledGuid = plaintext::outsideText(record[F::CalledGUID], fieldsize::kLongText);
    // A missing extra stays nothing, which a row can tell apart from a present but empty field.
    if (record.size() > F::CallerExtra)
        row.callerExtra = plaintext::outsideText(record[F::CallerExtra], fieldsize::kLongText);
    if (record.size() > F::CalledExtra)
        row.calledExtra = plaintext::outsideText(record[F::CalledExtra], fieldsize::kLongText);
    return row;
}

IncomingCall incomingCall(const ProtocolMessage& message)
{
    IncomingCall call;
    // Field 6 is not read.
    call.callerId = plaintext::outsideNumber(message.field(2), fieldsize::kNumberAsItCame);
    call.calledId = plaintext::outsideNumber(message.field(3), fieldsize::kNumberAsItCame);
    call.calledName = plaintext::outsideText(message.field(4), fieldsize::kName);
    call.callerName = plaintext::outsideText(message.field(5), fieldsize::kName);
    call.callerExtra = plaintext::outsideText(message.field(7), fieldsize::kLongText);
    return call;
}

OutgoingCall outgoingCall(const ProtocolMessage& message)
{
    OutgoingCall call;
    // The field order differs from incomingCall: here the caller's name is field 3 and the called
    // number is field 4.
    call.callerId = plaintext::outsideNumber(message.field(2), fieldsize::kNumberAsItCame);
    call.callerName = plaintext::outsideText(message.field(3), fieldsize::kName);
    call.calledId = plaintext::outsideNumber(message.field(4), fieldsize::kNumberAsItCame);
    call.calledName = plaintext::outsideText(message.field(5), fieldsize::kName);
    call.callerExtra = plaintext::outsideText(message.field(7), fieldsize::kLongText);
    return call;
}

QString shownMessage(const ProtocolMessage& message, int maxLength)
{
    // Only what is shown is cleaned, field by field, so the CR LF between the fields stays.
    QString shown = plaintext::withoutControls(message.word().left(maxLength + 1));
    for (int n = 1; n <= message.fieldCount() && shown.size() <= maxLength; ++n)
        shown += QStringLiteral("\r\n") + plaintext::withoutControls(message.field(n).left(maxLength + 1));
    // With maxLength 10, "HELLO" plus CR LF plus "WORLDWIDE" is 16 characters and becomes
    // "HELLO\r\nWOR...".
    if (shown.size() > maxLength)
        shown = shown.left(maxLength) + QStringLiteral("...");
    return shown;
}

bool hasReplayRecord(const QString& listField)
{
    // "\xFF\xFF" and a text with no terminator both give false. "a\xFF" and "\xFFa" give true.
    if (!listField.contains(QChar(0xFF)))
        return false;
    for (const QChar c : listField)
        if (c != QChar(0xFF))
            return true;
    return false;
}

std::optional<QStringList> nextReplayRecord(const QString& listField, qsizetype& from)
{
    while (from < listField.size()) {
        // With no further terminator, the rest of the text is the last piece.
        qsizetype end = listField.indexOf(QChar(0xFF), from);
        if (end < 0)
            end = listField.size();
        // The cursor moves past the terminator before anything returns. An empty piece between two
        // adjacent terminators is then skipped by looping. With "a|b\xFF\xFFc", the calls return
        // [a, b] with from 4, then [c] with from 7, then nothing.
        const qsizetype start = std::exchange(from, end + 1);
        if (end > start)
            return listField.mid(start, end - start).split(QLatin1Char('|'));
    }
    return std::nullopt;
}

} // namespace serverlink
