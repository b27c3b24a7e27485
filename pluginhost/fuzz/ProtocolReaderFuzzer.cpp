// Feeds arbitrary bytes, cut into arrivals of varying size, to the call-server protocol's readers as the
// server and the client use them, and through everything that takes a received message apart.
#include "pluginhost/CallMessages.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/MissedCallRecord.h"
#include "pluginhost/OutgoingDeviceEntry.h"
#include "pluginhost/TrafficLog.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void onServer(const ProtocolMessage& m)
{
    const std::optional<QString> line = protocol::dataFromLogLine(QStringLiteral("host"), m);
    check(line.has_value() == (m.word() != QLatin1String("ping")));
    // A login's password never reaches the log.
    if (m.word() == QLatin1String("listen") && m.fieldCount() >= 2)
        check(line->contains(QStringLiteral("| *****")));
    for (int n = 0; n <= 6; ++n)
        static_cast<void>(m.field(n));
}

void onClient(const ProtocolMessage& m)
{
    static_cast<void>(MissedCallRecord::parseList(m.field(1)));
    static_cast<void>(OutgoingDeviceEntry::parseList(m.field(1)));
    static_cast<void>(protocol::isValidPictureExtension(m.field(protocol::kIncomingPictureExtensionField)));
    static_cast<void>(protocol::pictureFromFields(m, protocol::kIncomingPictureExtensionField + 1));
    static_cast<void>(protocol::pictureFromFields(m, protocol::kOutgoingPictureExtensionField + 1));

    // Whatever was received, writing it again gives exactly one message with the same number of fields.
    const QByteArray again = ProtocolMessage(m.word(), m.fields()).encode();
    check(again.count('\0') == 1 && again.endsWith('\0'));
    const MessageReader::Result reread = MessageReader().append(again);
    check(reread.messages.size() == (again.size() > 1 ? 1 : 0));
    if (!reread.messages.isEmpty())
        check(reread.messages[0].fieldCount() == m.fieldCount());

    for (const QString& f : m.fields()) {
        const QString clean = ProtocolMessage::cleanField(f);
        check(clean.size() <= f.size());
        for (const QChar c : clean)
            check(c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0) && c != QLatin1Char('|') &&
                  c != QChar(0xFF));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses how TCP cuts the stream and how small the server's bound is.
    const std::size_t chunk = (data[0] & 0x0F) + 1;
    MessageReader server(64 * (1 + (data[0] >> 4)));
    MessageReader client;
    for (std::size_t at = 1; at < size; at += chunk) {
        const QByteArray arrival(reinterpret_cast<const char*>(data + at),
                                 static_cast<qsizetype>(std::min(chunk, size - at)));
        for (const ProtocolMessage& m : server.append(arrival).messages)
            onServer(m);
        for (const ProtocolMessage& m : client.append(arrival).messages)
            onClient(m);
        check(server.pending() <= 64 * 16 && client.pending() <= MessageReader::kDefaultLimit);
    }
    return 0;
}
