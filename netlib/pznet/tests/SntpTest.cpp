// The SNTP client against a loopback time server, and the timestamp conversions.

#include "netlib/pznet/NtpTimestamp.h"
#include "netlib/pznet/SntpClient.h"
#include "netlib/pznet/pzNet.h"
#include "testsupport/LocalSntpResponder.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct SecondsCase
{
    const char* name;
    std::uint32_t seconds;
    const char* text;
};

class NtpTimestampText : public ::testing::TestWithParam<SecondsCase>
{
};

TEST_P(NtpTimestampText, ConvertsBothWays)
{
    const SecondsCase& c = GetParam();
    // A nonzero fraction shows the text ignores it; the round trip through the calendar compares
    // seconds only.
    const NtpTimestamp stamp{c.seconds, 123456};
    EXPECT_EQ(stamp.toText(), c.text);
    EXPECT_EQ(NtpTimestamp::fromUtc(stamp.toCalendar(), 0).seconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Seconds, NtpTimestampText,
                         ::testing::Values(SecondsCase{"Start1900", 0, "01.01.1900 00:00:00"},
                                           SecondsCase{"January2020", 3787695529u, "11.01.2020 01:38:49"},
                                           SecondsCase{"March2007", 3382092429u, "05.03.2007 14:07:09"},
                                           SecondsCase{"LeapDay2000", 3160857599u, "29.02.2000 23:59:59"},
                                           SecondsCase{"LastSecond2036", 4294967295u, "07.02.2036 06:28:15"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NtpTimestamp, MillisecondsBecomeFractionsAndWireFormIsBigEndian)
{
    // The fraction is milliseconds times 2^32 / 1000, rounded to nearest: 999 gives
    // 4,290,672,328.704 and so 4,290,672,329, while 1 gives 4,294,967.296 and so 4,294,967.
    EXPECT_EQ(NtpTimestamp::millisecondFraction(0), 0u);
    EXPECT_EQ(NtpTimestamp::millisecondFraction(1), 4294967u);
    EXPECT_EQ(NtpTimestamp::millisecondFraction(500), 2147483648u);
    EXPECT_EQ(NtpTimestamp::millisecondFraction(999), 4290672329u);

    unsigned char wire[8];
    // Wire form is big-endian: the seconds' most significant byte comes first, then the fraction
    // in the same order.
    NtpTimestamp{0x01020304, 0xA0B0C0D0}.toWire(wire);
    const unsigned char expected[8] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(std::memcmp(wire, expected, 8), 0);
    const NtpTimestamp back = NtpTimestamp::fromWire(wire);
    EXPECT_EQ(back.seconds, 0x01020304u);
    EXPECT_EQ(back.fraction, 0xA0B0C0D0u);
}

// The defaults make a good answer: leap 0, stratum 2 and the 48-byte header.
LocalSntpResponder::Answer answering(std::uint32_t seconds, int leap = 0, int stratum = 2, int length = 48)
{
    LocalSntpResponder::Answer answer;
    answer.receiveSeconds = seconds;
    answer.leapIndicator = leap;
    answer.stratum = stratum;
    answer.length = length;
    return answer;
}

// A reply of another kind than a server's answer to this request, from answering(3787695529u).
LocalSntpResponder::Answer unlike(void (*change)(LocalSntpResponder::Answer&))
{
    LocalSntpResponder::Answer answer = answering(3787695529u);
    change(answer);
    return answer;
}

class SntpResponderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(responder.start()) << responder.error().toStdString(); }

    // One exchange with the responder; the reply starts as {7, 7}, so that a failure shows it left it alone.
    bool ask(int timeoutMs, NtpTimestamp& reply, int& error, const std::string& host = "127.0.0.1")
    {
        // Zeroing errno first makes the value read afterwards come from this exchange only.
        SntpClient client(timeoutMs);
        reply = NtpTimestamp{7, 7};
        errno = 0;
        const bool ok = client.GetServerTime(host, reply, responder.port());
        error = errno;
        return ok;
    }

    LocalSntpResponder responder;
};

struct AnsweredCase
{
    const char* name;
    std::string host;
    LocalSntpResponder::Answer answer;
};

void PrintTo(const AnsweredCase& c, std::ostream* os)
{
    *os << c.name;
}

class SntpAnswered : public SntpResponderTest, public ::testing::WithParamInterface<AnsweredCase>
{
};

TEST_P(SntpAnswered, GivesTheReceiveTimeOfTheRequestAsSent)
{
    const AnsweredCase& c = GetParam();
    responder.setAnswer(c.answer);
    NtpTimestamp reply;
    int error = 0;
    // Waited for as long as it takes.
    ASSERT_TRUE(ask(60000, reply, error, c.host)) << "errno " << error;
    EXPECT_EQ(reply.seconds, c.answer.receiveSeconds);
    ASSERT_EQ(responder.requests().size(), 1);
    const QByteArray request = responder.requests().first();
    ASSERT_EQ(request.size(), 48);
    // 0x1B is leap 0, version 3 and mode 3 packed as 00 011 011; the next 39 bytes must be zero,
    // leaving only the transmit time at 40 to 47.
    EXPECT_EQ(static_cast<unsigned char>(request[0]), 0x1B);
    EXPECT_EQ(request.mid(1, 39), QByteArray(39, '\0'));
    // The transmit time is now, give or take a minute.
    const auto sent = NtpTimestamp::fromWire(reinterpret_cast<const unsigned char*>(request.constData()) + 40);
    // Comparing with the local clock within a minute shows the transmit time was taken when
    // sending.
    EXPECT_LT(std::abs(static_cast<long long>(sent.seconds) - NtpTimestamp::now().seconds), 60);
}

// These replies cover the 68-byte maximum, leap indicator 1, version 4, stratum 15 and a name
// looked up through the resolver.
INSTANTIATE_TEST_SUITE_P(
    Replies, SntpAnswered,
    ::testing::Values(AnsweredCase{"Answered", "127.0.0.1", answering(3787695529u)},
                      AnsweredCase{"FullSizeReply", "127.0.0.1", answering(3787695529u, 0, 2, 68)},
                      AnsweredCase{"LeapSecondAhead", "127.0.0.1", answering(3787695529u, 1, 2)},
                      AnsweredCase{"Version4", "127.0.0.1", unlike([](auto& a) { a.version = 4; })},
                      AnsweredCase{"Stratum15", "127.0.0.1", unlike([](auto& a) { a.stratum = 15; })},
                      AnsweredCase{"HostByName", "localhost", answering(4294967295u)}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase
{
    const char* name;
    LocalSntpResponder::Answer bad;
    int error; // errno when nothing else came
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SntpBadDatagram : public SntpResponderTest, public ::testing::WithParamInterface<BadCase>
{
};

// Anyone on the path can send a datagram: one that is no answer spoils nothing while the server's reply follows,
// and alone it fails the request at the limit with the reason.
TEST_P(SntpBadDatagram, IsPassedOverForTheReplyAfterItAndAloneGivesTheReason)
{
    const BadCase& c = GetParam();
    // The bad datagrams carry another time than the good reply: taking one would show.
    const LocalSntpResponder::Answer good = answering(3382092429u);
    // The bad datagram comes first, so the client must pass it over and keep waiting for the good
    // one within the same limit.
    responder.setAnswers({c.bad, good});
    NtpTimestamp reply;
    int error = 0;
    ASSERT_TRUE(ask(60000, reply, error)) << "errno " << error;
    EXPECT_EQ(reply.seconds, 3382092429u);

    // With only the bad datagram, the one-second wait ends in failure, and errno tells whether
    // anything came at all.
    responder.setAnswers({c.bad});
    EXPECT_FALSE(ask(1000, reply, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(reply.seconds, 7u) << "a failure leaves the reply alone";
}

LocalSntpResponder::Answer from(LocalSntpResponder::Answer::Sender sender)
{
    LocalSntpResponder::Answer answer = answering(3787695529u);
    answer.sender = sender;
    return answer;
}

LocalSntpResponder::Answer silent()
{
    LocalSntpResponder::Answer answer;
    answer.silent = true;
    return answer;
}

using Sender = LocalSntpResponder::Answer::Sender;
// Datagrams that arrive but are no answer end in EPROTO; those the connected socket never
// delivers, and silence, end in ETIMEDOUT.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, SntpBadDatagram,
    ::testing::Values(BadCase{"Empty", answering(3787695529u, 0, 2, 0), EPROTO},
                      BadCase{"ShortReply", answering(3787695529u, 0, 2, 32), EPROTO},
                      BadCase{"OneByteShort", answering(3787695529u, 0, 2, 47), EPROTO},
                      BadCase{"AllZeros", unlike([](auto& a) { a = {false, 0, 0, 0, 0, 0, 0, false, 48}; }), EPROTO},
                      BadCase{"ServerTimesZero", answering(0), EPROTO},
                      BadCase{"NotSynchronisedLeapIndicator", answering(3787695529u, 3, 2), EPROTO},
                      BadCase{"RefusedStratum0", answering(3787695529u, 3, 0), EPROTO},
                      BadCase{"Stratum16", unlike([](auto& a) { a.stratum = 16; }), EPROTO},
                      BadCase{"ClientMode", unlike([](auto& a) { a.mode = 3; }), EPROTO},
                      BadCase{"BroadcastMode", unlike([](auto& a) { a.mode = 5; }), EPROTO},
                      BadCase{"Version0", unlike([](auto& a) { a.version = 0; }), EPROTO},
                      BadCase{"Version2", unlike([](auto& a) { a.version = 2; }), EPROTO},
                      BadCase{"Version5", unlike([](auto& a) { a.version = 5; }), EPROTO},
                      BadCase{"OriginateNotEchoed", unlike([](auto& a) { a.echoOrigin = false; }), EPROTO},
                      // A well-formed answer from anyone but the server is not even seen.
                      BadCase{"OtherPort", from(Sender::OtherPort), ETIMEDOUT},
                      BadCase{"OtherAddress", from(Sender::OtherAddress), ETIMEDOUT},
                      BadCase{"Silent", silent(), ETIMEDOUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SntpClient, ReplyMustAnswerTheRequestItWasSentFor)
{
    const NtpTimestamp sent{3787695500u, 0x12345678};
    unsigned char good[SntpClient::kMaxReplySize] = {};
    good[0] = 0x1C; // version 3, server mode
    good[1] = 2;
    sent.toWire(good + 24);
    NtpTimestamp{3787695529u, 1}.toWire(good + 32);
    NtpTimestamp{3787695529u, 2}.toWire(good + 40);

    struct Case
    {
        const char* name;
        int at; // byte changed, -1 for none
        unsigned char value;
        std::size_t length;
        bool ok;
    };
    // 0x19 is mode 1, 0x0C version 1, 0xA4 leap 2 with version 4 and 0xE4 leap 3; bytes 27 and 31
    // end the originate seconds and fraction, which are 0x8C and 0x78 in sent, so writing 0 breaks
    // the echo.
    const Case cases[] = {
        {"whole header", -1, 0, 48, true},
        {"with key and digest", -1, 0, 68, true},
        {"one byte short", -1, 0, 47, false},
        {"originate seconds differ", 27, 0x00, 48, false},
        {"originate fraction differs", 31, 0x00, 48, false},
        {"symmetric active mode", 0, 0x19, 48, false},
        {"mode 4, version 1", 0, 0x0C, 48, false},
        {"mode 4, version 4, leap 2", 0, 0xA4, 48, true},
        {"mode 4, version 4, leap 3", 0, 0xE4, 48, false},
        {"stratum 255", 1, 0xFF, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char block[SntpClient::kMaxReplySize];
        // The whole 68 bytes are copied; the case's length alone decides how much readReply may
        // read.
        std::memcpy(block, good, sizeof block);
        if (c.at >= 0)
            block[c.at] = c.value;
        NtpTimestamp receive{7, 7};
        EXPECT_EQ(SntpClient::readReply(block, c.length, sent, receive), c.ok);
        // On success the seconds come from the receive time at byte 32; on failure the {7, 7}
        // value must be left alone.
        EXPECT_EQ(receive.seconds, c.ok ? 3787695529u : 7u);
    }
    NtpTimestamp receive;
    // A null block is refused even with a length that would otherwise suffice.
    EXPECT_FALSE(SntpClient::readReply(nullptr, 48, sent, receive));

    // A timestamp of zero is 1 January 1900: no server's time.
    struct Stamps
    {
        const char* name;
        NtpTimestamp received, transmitted;
    };
    const Stamps zeros[] = {
        {"receive time zero", {0, 0}, {3787695529u, 2}},
        {"transmit time zero", {3787695529u, 1}, {0, 0}},
        {"both zero", {0, 0}, {0, 0}},
    };
    for (const Stamps& z : zeros) {
        SCOPED_TRACE(z.name);
        unsigned char block[SntpClient::kMaxReplySize];
        std::memcpy(block, good, sizeof block);
        // Only the receive and transmit times are replaced, so each case differs from the good
        // reply in those alone.
        z.received.toWire(block + 32);
        z.transmitted.toWire(block + 40);
        NtpTimestamp kept{7, 7};
        EXPECT_FALSE(SntpClient::readReply(block, 48, sent, kept));
        EXPECT_EQ(kept.seconds, 7u);
    }
}

TEST(SntpClient, UnresolvableNameFailsAtOnce)
{
    SntpClient client(5000);
    NtpTimestamp reply;
    // Names that the resolver refuses before it asks anyone.
    for (const std::string& host : {std::string(), std::string(300, 'n')}) {
        QElapsedTimer clock;
        clock.start();
        errno = 0;
        EXPECT_FALSE(client.GetServerTime(host, reply, 123));
        EXPECT_EQ(errno, EHOSTUNREACH);
        // Staying under four seconds shows the failure comes before the 5,000 ms wait, not at its
        // end.
        EXPECT_LT(clock.elapsed(), 4000);
    }
}

TEST(GetNTPTimeExport, AsksPort123AndWritesTheText)
{
    char out[20] = "unchanged";
    // A null host or a null buffer gives 0 without writing; out still holds "unchanged".
    EXPECT_EQ(GetNTPTime(nullptr, out), 0);
    EXPECT_STREQ(out, "unchanged");
    EXPECT_EQ(GetNTPTime("127.0.0.1", nullptr), 0);

    LocalSntpResponder responder;
    // Ports below 1024 usually need privileges to bind, so without them the rest of this test is
    // skipped.
    if (!responder.start(SntpClient::kNtpPort))
        GTEST_SKIP() << "port 123 cannot be bound here: " << responder.error().toStdString();
    responder.setAnswer(answering(3787695529u));
    EXPECT_EQ(GetNTPTime("127.0.0.1", out), 1);
    // The same seconds as the January 2020 text case; 19 characters and the NUL fill the 20 bytes
    // exactly.
    EXPECT_STREQ(out, "11.01.2020 01:38:49");
}

} // namespace
