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
        {QStringLiteral("Ann\x1b[2JExample"), QStringLiteral("AnnExample")},
        {QString::fromUtf16(u"J\u00fcrgen \u0416\u7530\u0007\u007f"), QString::fromUtf16(u"J\u00fcrgen \u0416\u7530")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("x")},
        {QString::fromUtf16(u"Ann \u202eelpmaxE\u202c \u2067x\u2069 \u202a\u202b\u202d\u2066\u2068"),
         QStringLiteral("Ann elpmaxE x ")},
        // C1 controls (U+009B starts an escape in some terminals), the invisible direction marks, the zero width
        // space and the byte order mark go; the separators of lines and paragraphs are blanks like CR and LF.
        {QString::fromUtf16(u"Ann\u0080\u009b2J\u009fEx\u0085ample"), QStringLiteral("Ann2JEx ample")},
        {QString::fromUtf16(u"\u200f\u05d0\u200e1\u061c2"), QString::fromUtf16(u"\u05d012")},
        {QString::fromUtf16(u"\ufeffAnn\u200bEx\u2028am\u2029ple"), QStringLiteral("AnnEx am ple")},
        // What is near them stays: Latin-1 letters, the no-break space, the zero width joiners of scripts.
        {QString::fromUtf16(u"\u00a0\u00e9\u00ff \u200c\u200d \u2060"),
         QString::fromUtf16(u"\u00a0\u00e9\u00ff \u200c\u200d \u2060")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::withoutControls(c.in), c.out) << c.in.toStdString();
}

// A terminal hides a whole escape sequence, so the whole of it goes: its digits would otherwise join a number.
TEST(PlainText, EscapeSequencesGoWhole)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("0302222222\x1b[31m"), QStringLiteral("0302222222")},
        {QStringLiteral("Ann\x1b[1;31mEx\x1b[0mample\x1b[?25h"), QStringLiteral("AnnExample")},
        // Operating system commands and the other control strings, up to BEL or the string terminator.
        {QStringLiteral("\x1b]0;title 123\x07"
                        "Ann"),
         QStringLiteral("Ann")},
        {QStringLiteral("\x1b]8;;http://example.org/1\x1b\\Ann\x1b]8;;\x1b\\"), QStringLiteral("Ann")},
        {QString::fromUtf16(u"\x1b_0;123\u009cAnn\x1bP1$r\x1b\\"), QStringLiteral("Ann")},
        {QStringLiteral("Ann\x1b]0;12 never ended"), QStringLiteral("Ann")},
        // Two-character sequences, and those with intermediate bytes.
        {QStringLiteral("\x1b"
                        "7Ann\x1b"
                        "8 \x1b"
                        "c1"),
         QStringLiteral("Ann 1")},
        {QStringLiteral("\x1b(BAnn\x1b#8"), QStringLiteral("Ann")},
        // A sequence broken off keeps what broke it off; a lone ESC goes alone.
        {QString::fromUtf16(u"030\x1b[12\u00e9"), QString::fromUtf16(u"030\u00e9")},
        {QStringLiteral("Ann\x1b\x07x\x1b"), QStringLiteral("Annx")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::withoutControls(c.in), c.out) << c.in.toStdString();
}

TEST(PlainText, LineBreaksAreBlanksKeptOrFoldedAndOnlyTheProgramsIsolatesMayStay)
{
    using plaintext::Isolates;
    using plaintext::LineBreaks;
    struct Case
    {
        QString in;
        LineBreaks breaks;
        Isolates isolates;
        QString out;
    };
    const QString name = QString::fromUtf16(u"\u2068Ann\u2069 \u2066x\u2069\u2067y\u202e");
    const Case cases[] = {
        {QStringLiteral("a\r\nb\rc\nd"), LineBreaks::Blank, Isolates::Removed, QStringLiteral("a  b c d")},
        {QStringLiteral("a\r\nb\rc\nd\r\n"), LineBreaks::Kept, Isolates::Removed,
         QStringLiteral("a\r\nb\r\nc\r\nd\r\n")},
        {QStringLiteral("a\r\nb\rc\nd"), LineBreaks::Folded, Isolates::Removed, QStringLiteral("a | b | c | d")},
        {QStringLiteral("\r\n\n\r"), LineBreaks::Folded, Isolates::Removed, QStringLiteral(" |  |  | ")},
        // Outside text's own separators never make a line, whatever becomes of the breaks.
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\te\x1b"), LineBreaks::Kept, Isolates::Removed,
         QStringLiteral("a b c d e")},
        {QString::fromUtf16(u"a\u2028b\u2029c\u0085d\te\x1b"), LineBreaks::Folded, Isolates::Kept,
         QStringLiteral("a b c d e")},
        {name, LineBreaks::Blank, Isolates::Removed, QStringLiteral("Ann xy")},
        // The program's first-strong isolates stay; the others, and every override, go.
        {name, LineBreaks::Folded, Isolates::Kept, QString::fromUtf16(u"\u2068Ann\u2069 x\u2069y")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::withoutControls(c.in, c.breaks, c.isolates), c.out) << c.in.toStdString();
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
        {QStringLiteral("Ann\x1b[0m Example"), 0, QStringLiteral("Ann Example")},
        {longName, 50, QString(50, QLatin1Char('a'))},
        {QString(60, QChar(0x7f)) + QStringLiteral("Ann"), 50, QStringLiteral("Ann")},
        // A cut in the middle of a pair keeps neither half.
        {QStringLiteral("ab") + QString::fromUtf16(u"\U0001F600"), 3, QStringLiteral("ab")},
        // So does the first cut, made before the cleaning, when the cleaning leaves little.
        {QString(199, QChar(0x7f)) + QString::fromUtf16(u"\U0001F600x"), 50, QString()},
        {QString::fromUtf16(u"\u202eAnn\u0085Ex\u200bample"), 100, QStringLiteral("Ann Example")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::outsideText(c.in, c.max), c.out) << c.in.left(40).toStdString();
}

TEST(PlainText, OutsideNumberIsCleanedThenCut)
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
        // Digits, dashes and blanks of every script stay: they are the number's.
        {QString::fromUtf16(u"0301234567\u0660"), 50, QString::fromUtf16(u"0301234567\u0660")},
        {QString::fromUtf16(u"\uff10\uff13\uff10\u2013\u0661\u3000\u2212"), 50,
         QString::fromUtf16(u"\uff10\uff13\uff10\u2013\u0661\u3000\u2212")},
        {QStringLiteral("0302222222\x1b[31m"), 50, QStringLiteral("0302222222")},
        // Cleaned before it is cut: what the controls hid is still the number's end.
        {QStringLiteral("0407654321") + QString(2000, QChar(7)) + QStringLiteral("99"), 251,
         QStringLiteral("040765432199")},
        // Every invisible format character goes from a number: the joiners and non-joiners a name keeps, the word
        // joiner, the soft hyphen, the invisible operators, the Mongolian vowel separator, and past the first plane
        // the tags and the shorthand and musical format controls; a surrogate half alone is no character of them.
        {QString::fromUtf16(u"0 30‌1000000"), 0, QStringLiteral("0 301000000")},
        {QString::fromUtf16(u"‍030⁠123­45⁢⁣⁤᠎67"), 0, QStringLiteral("0301234567")},
        {QString::fromUtf16(u"030󠀁󠁁123𛲠𝅳"), 0, QStringLiteral("030123")},
        {QString::fromUtf16(u"⁪030⁯1﻿2​3"), 0, QStringLiteral("030123")},
        {QStringLiteral("030") + QChar(0xD834) + QStringLiteral("1"), 0, QStringLiteral("030") + QChar(0xD834) + "1"},
        // A format character that shows is kept, and the number rule reads it as none: the Arabic number sign.
        {QString::fromUtf16(u"؀٠٣٠"), 0, QString::fromUtf16(u"؀٠٣٠")},
        // The limit counts what is left once they are gone.
        {QString(100, QChar(0x200c)) + QStringLiteral("0301234567"), 10, QStringLiteral("0301234567")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plaintext::outsideNumber(c.in, c.max), c.out) << c.in.left(40).toStdString();
    // A name keeps the joiners Persian and Indic names and emoji sequences need.
    const QString name = QString::fromUtf16(u"می‌خواهم क्‍ष "
                                            u"👩‍💻");
    EXPECT_EQ(plaintext::outsideText(name, 0), name);
}
