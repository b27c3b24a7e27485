#include "platform/ansi/Ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = ansi::toUnicode(all);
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
