#include "platform/ansi/PlainText.h"

#include <gtest/gtest.h>

TEST(PlainText, ControlsLeaveOutsideText)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("Ann Example"), QStringLiteral("Ann Example")},
        {QStringLiteral("Ann\tExample"), QStringLiteral("Ann Example")},
        {QStringLiteral("Ann\r\nExample"), QStringLiteral("Ann  Example")},
        {QStringLiteral("Ann\x1b[2JExample"), QStringLiteral("Ann[2JExample")},
        {QString::fromUtf16(u"J\u00fcrgen \u0416\u7530\u0007\u007f"), QString::fromUtf16(u"J\u00fcrgen \u0416\u7530")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::withoutControls(c.in), c.out) << c.in.toStdString();
}

TEST(PlainText, IsolatedTextIsOneUnitThatCannotBeEndedEarly)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("Ann"), QString::fromUtf16(u"\u2068Ann\u2069")},
        {QString::fromUtf16(u"Bank \u202e"), QString::fromUtf16(u"\u2068Bank \u202e\u2069")},
        {QString::fromUtf16(u"Bank \u2069\u2066\u2067\u2068x"), QString::fromUtf16(u"\u2068Bank x\u2069")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::isolated(c.in), c.out) << c.in.toStdString();
}
