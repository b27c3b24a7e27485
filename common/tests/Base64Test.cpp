/*
 * Tests Base64Class against fixed encodings, line-breaking lengths, round trips and lenient
 * decoding. Inputs come from bytes(), so each case is repeatable, and the string cases use
 * QString::fromLatin1. The line-break and round-trip cases pick sizes that land exactly on, or
 * just past, a multiple of 57 bytes.
 */
#include "common/Base64Class.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Builds n bytes from (i * 37 + 11) & 0xff: a fixed pattern that differs from byte to byte and
// repeats only every 256 bytes.
QByteArray bytes(int n)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 37 + 11) & 0xff);
    return out;
}

} // namespace

TEST(Base64, EncodesFinalGroupsWithPadding)
{
    const Base64Class b64;
    EXPECT_EQ(b64.EncodeString("abc"), "YWJj");
    EXPECT_EQ(b64.EncodeString("ab"), "YWI=");
    EXPECT_EQ(b64.EncodeString("a"), "YQ==");
    EXPECT_EQ(b64.EncodeString(QString::fromLatin1("\xe4\xf6\xfc")), "5Pb8"); // ANSI bytes, not UTF-8
}

// A line holds 76 characters, which encode 57 input bytes (76 / 4 * 3). So 58 bytes give 76
// characters and then a padded group of 4, and 114 bytes fill exactly two lines with no CRLF after
// the last one.
TEST(Base64, BreaksLinesAfter76CharactersButNotAtTheEnd)
{
    struct Case
    {
        int inputBytes;
        QList<int> lineLengths;
    };
    const Case cases[] = {
        {57, {76}},
        {58, {76, 4}},
        {114, {76, 76}},
        {115, {76, 76, 4}},
    };
    const Base64Class b64;
    for (const Case& c : cases) {
        const QString text = b64.EncodeByteArray(bytes(c.inputBytes));
        EXPECT_FALSE(text.endsWith("\r\n")) << c.inputBytes;
        const QStringList lines = text.split("\r\n");
        QList<int> lengths;
        for (const QString& l : lines)
            lengths << int(l.size());
        EXPECT_EQ(lengths, c.lineLengths) << c.inputBytes;
    }
}

TEST(Base64, DecodingTheEncoderOutputGivesTheBytesBack)
{
    const Base64Class b64;
    // The sizes sit on each side of a 57-byte line boundary; the 300000-byte input checks that a
    // long, many-line text survives the round trip.
    for (int n : {1, 2, 3, 56, 57, 58, 113, 114, 115, 300000}) {
        const QByteArray in = bytes(n);
        EXPECT_EQ(b64.DecodeToByteArray(b64.EncodeByteArray(in)), in) << n;
    }
    EXPECT_EQ(b64.DecodeToString(b64.EncodeString(QString::fromLatin1("Gr\xfc\xdf Gott"))),
              QString::fromLatin1("Gr\xfc\xdf Gott"));
}

// The decoder must not reject damaged input: missing padding, CRLF breaks, a lone final character
// and a blank all still give a result.
TEST(Base64, DecodesLeniently)
{
    const Base64Class b64;
    struct Case
    {
        const char* text;
        QByteArray expected;
    };
    const Case cases[] = {
        {"YWI", "ab"},                         // missing '='
        {"YWJj\r\nYQ==", "abca"},              // line break removed
        {"Y", ""},                             // a lone final character gives nothing
        {"YW Jj", QByteArray("a\x60\x09", 3)}, // a blank counts as 'A' and shifts the rest
    };
    for (const Case& c : cases)
        EXPECT_EQ(b64.DecodeToByteArray(c.text), c.expected) << c.text;
    // The blank is not skipped. It decodes the same as a literal 'A' put in its place, so the
    // characters after it fall into different groups.
    EXPECT_EQ(b64.DecodeToByteArray("YW Jj"), b64.DecodeToByteArray("YWAJj"));
}
