// Feeds arbitrary datagrams, as a time server's reply, to the SNTP client's reply check.
#include "netlib/pznet/SntpClient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The client receives into a block of the largest reply's size; the first 8 bytes of the input, when
    // there are that many, are the transmit time the reply must echo, as a request would have sent it.
    unsigned char block[SntpClient::kMaxReplySize] = {};
    NtpTimestamp sent{0xE1C3A58C, 0x12345678};
    if (size >= 8) {
        sent = NtpTimestamp::fromWire(data);
        data += 8;
        size -= 8;
    }
    const std::size_t length = size < sizeof block ? size : sizeof block;
    if (length > 0)
        std::memcpy(block, data, length);

    NtpTimestamp receive{7, 7};
    const bool ok = SntpClient::readReply(block, length, sent, receive);
    if (!ok) {
        check(receive.seconds == 7 && receive.fraction == 7);
        return 0;
    }
    // Only a whole header from a server, of a known version and a real stratum, answering this request.
    check(length >= SntpClient::kPacketSize);
    check((block[0] & 7) == 4);
    check(((block[0] >> 3) & 7) == 3 || ((block[0] >> 3) & 7) == 4);
    check(block[1] >= 1 && block[1] <= 15);
    const NtpTimestamp originate = NtpTimestamp::fromWire(block + 24);
    check(originate.seconds == sent.seconds && originate.fraction == sent.fraction);
    const NtpTimestamp expected = NtpTimestamp::fromWire(block + 32);
    check(receive.seconds == expected.seconds && receive.fraction == expected.fraction);
    // Never 1 January 1900, nor from a reply without the server's transmit time.
    check(receive.seconds != 0 || receive.fraction != 0);
    const NtpTimestamp transmitted = NtpTimestamp::fromWire(block + 40);
    check(transmitted.seconds != 0 || transmitted.fraction != 0);
    // The text the export writes always fits the caller's 20 bytes.
    check(receive.toText().size() == 19);
    return 0;
}
