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
        {QString::fromUtf16(u"Ann \u202eelpmaxE\u202c \u2067x\u2069 \u202a\u202b\u202d\u2066\u2068"),
         QStringLiteral("Ann elpmaxE x ")},
        {QString::fromUtf16(u"\u200f\u05d0"), QString::fromUtf16(u"\u200f\u05d0")},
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

TEST(PlainText, OutsideTextIsCleanedAndCutToItsColumn)
{
    struct Case
    {
        QString in;
        int max;
        QString out;
    };
    const QString longName(100000, QLatin1Char('a'));
    const Case cases[] = {
        {QStringLiteral("Ann\x1b Example"), 0, QStringLiteral("Ann Example")},
        {longName, 50, QString(50, QLatin1Char('a'))},
        {QString(60, QChar(0x7f)) + QStringLiteral("Ann"), 50, QStringLiteral("Ann")},
        // A cut in the middle of a pair keeps neither half.
        {QStringLiteral("ab") + QString::fromUtf16(u"\U0001F600"), 3, QStringLiteral("ab")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::outsideText(c.in, c.max), c.out) << c.in.left(40).toStdString();
}

TEST(PlainText, OutsideNumberKeepsOnlyWhatANumberMayHold)
{
    struct Case
    {
        QString in;
        int max;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("+49 (30) 123-45.67"), 0, QStringLiteral("+49 (30) 123-45.67")},
        {QString::fromUtf16(u"0301\u202e234\u0007567\u2068"), 0, QStringLiteral("0301234567")},
        {QStringLiteral("*31#0301\t234"), 0, QStringLiteral("*31#0301 234")},
        {QString(100000, QLatin1Char('1')), 50, QString(50, QLatin1Char('1'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::outsideNumber(c.in, c.max), c.out) << c.in.left(40).toStdString();
}
