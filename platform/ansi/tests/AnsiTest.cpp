/*
 * Checks the byte mapping in both directions: a full 256-byte round trip, pairs from the table and
 * from Latin-1, the '?' fallback, and the UTF-8-first decoding of telephony text.
 */
#include "platform/ansi/Ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = ansi::toUnicode(all);
    // One character per byte: 256 bytes must give exactly 256 characters before the round trip can
    // prove anything.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ansi::fromUnicode(text), all);
}

TEST(Ansi, MapsTheWindows1252Range)
{
    struct Case
    {
        char16_t unicode;
        unsigned char byte;
    };
    // The cases cover ASCII, both ends of the table (0x80, 0x9F), a table entry between them,
    // Latin-1 (0xE4, 0xFF) and an undefined byte that keeps its own value (0x81).
    const Case cases[] = {
        {u'A', 0x41}, {0x20AC, 0x80}, {0x201C, 0x93}, {0x0178, 0x9F}, {0x00E4, 0xE4}, {0x00FF, 0xFF}, {0x0081, 0x81},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ansi::toByte(QChar(c.unicode)), c.byte) << int(c.unicode);
        EXPECT_EQ(ansi::toChar(c.byte), QChar(c.unicode)) << int(c.byte);
    }
}

TEST(Ansi, UnrepresentableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(ansi::fromUnicode(QString::fromUtf8("a\u4e2db\u0100")), QByteArray("a?b?"));
}

TEST(Ansi, TelephonyTextIsUtf8UnlessItsBytesAreNot)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("J\xc3\xbcrgen \xc3\x98ster \xc5\x81ukasz \xe6\x9d\x8e\xe9\x9b\xb7"),
         QStringLiteral("J\u00fcrgen \u00d8ster \u0141ukasz \u674e\u96f7")},
        {QByteArray("0301234"), QStringLiteral("0301234")},
        // Code-page bytes are no valid UTF-8 and keep their old meaning.
        {QByteArray("M\xfcller \x80"), QStringLiteral("M\u00fcller \u20ac")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ansi::fromUtf8OrAnsi(c.bytes), c.text) << c.bytes.toHex().constData();
}
