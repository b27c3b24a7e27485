// Feeds arbitrary bytes, cut into arrivals of varying size, to the server link's reader: the buffered
// cutting into messages and everything the link reads out of a message before it acts on it.
#include "pluginhost/CallMessages.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/MissedCallRecord.h"
#include "plugins/serverlink/ServerMessageDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkPicture(const ProtocolMessage& m, int extensionField)
{
    const serverlink::Picture p = serverlink::pictureOf(m, extensionField);
    if (p.status == serverlink::Picture::Valid) {
        // Only 1 to 5 letters or digits may become part of a file name.
        check(protocol::isValidPictureExtension(p.extension));
        for (const QChar c : p.extension)
            check(c != QLatin1Char('/') && c != QLatin1Char('.') && c != QChar(0));
    } else {
        check(p.bytes.isEmpty());
    }
    if (m.fieldCount() < extensionField)
        check(p.status == serverlink::Picture::None);
}

void onMessage(const ProtocolMessage& m)
{
    static_cast<void>(serverlink::leadingInt32(m.field(1)));
    checkPicture(m, protocol::kIncomingPictureExtensionField);
    checkPicture(m, protocol::kOutgoingPictureExtensionField);
    // The missed-call list as the link reads it, a record at a time: the records the server's own reader cuts, in
    // order, each read once.
    const QString list = m.field(1);
    const QList<QStringList> expected = MissedCallRecord::parseList(list);
    qsizetype from = 0;
    qsizetype read = 0;
    while (const std::optional<QStringList> record = serverlink::nextReplayRecord(list, from)) {
        check(read < expected.size() && *record == expected[read]);
        ++read;
        check(from <= list.size() + 1);
        QString problem;
        const std::optional<serverlink::ReplayRow> row = serverlink::replayRow(*record, &problem);
        check(row.has_value() == problem.isEmpty());
        if (row) {
            check(row->callDate.isValid() && row->callDate.date().year() <= 9999);
            check(!row->callEnd || (row->callEnd->isValid() && row->callEnd->date().year() <= 9999));
            check(record->size() > 10);
        }
    }
    check(read == expected.size());
    check(!serverlink::nextReplayRecord(list, from));
    // Only a list with a terminator is replayed at all.
    check(serverlink::hasReplayRecord(list) == (list.contains(QChar(0xFF)) && read > 0));
    for (int n = 0; n <= 3; ++n)
        for (bool withTime : {false, true}) {
            const std::optional<QDateTime> when = serverlink::parseServerDateTime(m.field(n), withTime);
            // Every date read is one the database and the history can hold.
            check(!when || (when->isValid() && when->date().year() >= 100 && when->date().year() <= 9999));
            check(m.field(n).size() >= 6 || !when);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses how TCP cuts the stream.
    const std::size_t chunk = (data[0] & 0x3F) + 1;
    MessageReader reader(4096 * (1 + (data[0] >> 6)));
    for (std::size_t at = 1; at < size; at += chunk) {
        const QByteArray arrival(reinterpret_cast<const char*>(data + at),
                                 static_cast<qsizetype>(std::min(chunk, size - at)));
        for (const ProtocolMessage& m : reader.append(arrival).messages)
            onMessage(m);
    }
    return 0;
}
