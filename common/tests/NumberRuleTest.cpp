#include "common/NumberRule.h"

#include "common/Settings.h"
#include "testsupport/DefaultLocale.h"
#include "testsupport/NumberCases.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

class SameNumber : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(SameNumber, WhenTheInternationalFormsAreEqual)
{
    const NumberCase& c = GetParam();
    const NumberRule rule(c.home);
    const QString card = QString::fromUtf8(c.card);
    const QString caller = QString::fromUtf8(c.caller);
    EXPECT_EQ(rule.same(card, caller), c.named);
    EXPECT_EQ(rule.same(caller, card), c.named);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameNumber, ::testing::ValuesIn(numberCases()),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The form the indexes keep for stored numbers.
TEST(NumberRule, KeysAreTheInternationalFormOrTheDigitsAsWritten)
{
    struct Case
    {
        int home;
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {49, "040/7654321", "+49407654321"},
        {49, "+49 (0)40 765-43-21", "+49407654321"},
        {1, "(312) 555-0199", "+13125550199"},
        {49, "22", "22"},
        {0, "(040) 7654321", "0407654321"},
        {0, "0049 40 7654321", "+49407654321"},
        {49, "00", "00"},
        {49, "Tel. 040 7654321", ""},
        {49, "040 + 7654321", ""},
        {49, "+", ""},
        {49, "", ""},
        // Whatever script the digits were written in, the key has 0-9.
        {49, "\u0660\u0664\u0660 \u0667\u0666\u0665\u0664\u0663\u0662\u0661", "+49407654321"},
        {0, "\uff10\uff14\uff10\u30fc\uff17\uff16\uff15", "040765"},
        {49, "\U0001d7ce\U0001d7d2\U0001d7ce 7654321", "+49407654321"},
        {39, "+39 (0)6 1234 5678", "+390612345678"},
        {49, "+49 (0)40 7654321", "+49407654321"},
        {66, "0066 2 123 4567", "+6621234567"},
        {66, "001 49 40 7654321", "+49407654321"},
        // A control character is no formatting.
        {49, "0302222222\x1b[31m", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberRule(c.home).key(QString::fromUtf8(c.text)), QString::fromLatin1(c.key))
            << c.home << " " << c.text;
}

// No text longer than a number is read: the answer comes before any of it is copied or parsed.
TEST(NumberRule, ATextLongerThanAnyNumberIsNone)
{
    const NumberRule rule(49);
    const QString huge = QStringLiteral("0407654321") + QString(10 * 1000 * 1000, QLatin1Char(' '));
    EXPECT_TRUE(rule.key(huge).isEmpty());
    EXPECT_FALSE(rule.matches(huge, rule.form(QStringLiteral("0407654321"))));
    EXPECT_EQ(rule.key(QStringLiteral("0407654321") + QString(240, QLatin1Char(' '))), QStringLiteral("+49407654321"));
    EXPECT_TRUE(rule.key(QStringLiteral("0407654321") + QString(241, QLatin1Char(' '))).isEmpty());
}

// Which characters between the digits are formatting is told from what Unicode says of them, not from a list:
// every script's blanks, dashes and brackets by their category, what Unicode's confusables take for a dot, a middle
// dot, a slash or a dash, every invisible format character, and a compatibility form as what it stands for. A
// character named a full stop that looks like something else, and a quotation mark filed among the brackets, are
// none.
TEST(NumberRule, FormattingIsWhatUnicodeSaysIsABlankDashBracketDotOrSlash)
{
    const NumberRule rule(49);
    const char* const formatting[] = {
        "\u00b7 \u2024 \u2027 \u30fb \uff65 \u2219 \u0387", // middle dots, a leader, the bullet operator, ano teleia
        "\u0701 \u0702 \ua60e \U00010a50", // Syriac, Vai full stops, Kharoshthi dot: they look like "."
        "\u2044 \u2215 \u29f8 \uff0f",     // fraction, division, big and full-width slashes
        "\ufe52 \uff0e",                   // small, full-width full stops
        "\u06d4 \u2043",                   // Arabic full stop, hyphen bullet: they look like "-"
        "\u22c5 \U00010101",               // dot operator; Aegean word separator dot
        "\u3010\u3011 \uff5b\uff5d \u27e8\u27e9 \u2768\u2769 {} \u2e28\u2e29 \ufe59\ufe5a", // brackets
        "\u2e3a \u301c \uff70", // two-em dash, wave dash, half-width sound mark
        "\u2005 \u1680",        // four-per-em space, Ogham space mark
        "\u202e \u2067\u2069",  // an override, an isolate
        // The invisible format characters: joiners, the word joiner, the soft hyphen, an invisible operator, a tag.
        "\u200c \u200d \u2060 \u00ad \u2062 \U000e0001",
    };
    for (const char* c : formatting)
        EXPECT_EQ(rule.key(QStringLiteral("030") + QString::fromUtf8(c) + QStringLiteral("1234567")), "+49301234567")
            << c;
    const char* const notFormatting[] = {
        "*",
        "#",
        "+",
        "\uff0a",
        "\uff03",
        "\uff0b", // they dial or mean something, full-width too
        "x",
        "\u0640",
        "\u30ce", // letters: tatweel, katakana "no" that looks like a slash
        "\u2026", // an ellipsis is three dots, no one dot
        "\u3001",
        ",",
        ":",
        "_",
        "\\", // ideographic comma, comma, colon, low line, backslash
        "\u00b2",
        "\u00ab",
        "\x01", // superscript two, a quotation mark, a control
        // Full stops that look like no dot: an "x" (an extension would merge into the number) ...
        "\u166e",
        "\u2e3c",
        "\U0001bc9f",
        // ... a colon (Armenian, Mongolian), an equals sign (Lisu), a small ring (ideographic, also half-width), or
        // nothing Latin at all (Ethiopic).
        "\u0589",
        "\u1803",
        "\ua4ff",
        "\u3002",
        "\uff61",
        "\u1362",
        // Low quotation marks that Unicode files as opening punctuation look like a comma, which dials a pause.
        "\u201a",
        "\u201e",
        "\u2e42",
        "\u301f",
        // A format character that shows: the Arabic number sign.
        "\u0600",
    };
    for (const char* c : notFormatting)
        EXPECT_EQ(rule.key(QStringLiteral("030") + QString::fromUtf8(c) + QStringLiteral("1234567")), "") << c;
}

// A number too long for its column is stored as the same number in fewer characters; a cut would be another one.
TEST(NumberRule, AFittedNumberReadsAsTheWholeText)
{
    const QString blanks(60, QLatin1Char(' '));
    const struct
    {
        QString text;
        int maxLength;
        std::optional<QString> fitted;
    } cases[] = {
        {"030 1234567", 50, "030 1234567"},
        {"+49 30" + blanks + "7777777", 50, "+49 30 7777777"},
        {"+1 416 555" + QString(42, QLatin1Char(' ')) + "0152", 50, "+1 416 555 0152"},
        // A run keeps its first character that shows; a run of nothing but invisible marks goes.
        {"030 - 123 - 4567", 12, "030 123 4567"},
        {"030\u200e" + blanks + "1234567", 50, "030 1234567"},
        {"030" + QString(60, QChar(0x200b)) + "1234567", 50, "0301234567"},
        // Without formatting; then in the digits the rule reads (a digit past the first plane takes two units).
        {"030 - 123 - 4567", 11, "0301234567"},
        {"\u0660\u0663\u0660 \u0661\u0662\u0663\u0664\u0665\u0666\u0667", 10,
         "\u0660\u0663\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667"},
        {"+\U0001d7ce\U0001d7d2\U0001d7ce \U0001d7d5\U0001d7d4\U0001d7d3", 12, "+040765"},
        {"030 1234567", 5, std::nullopt},
        // A text that is no number stays none; one longer than any number is not squeezed into one.
        {"Tel:" + blanks + "030 1234567", 50, "Tel: 030 1234567"},
        {"0407654321" + QString(250, QLatin1Char(' ')), 50, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QString> fitted = NumberRule::fitted(c.text, c.maxLength);
        EXPECT_EQ(fitted, c.fitted) << c.text.toStdString() << " in " << c.maxLength;
        if (fitted) {
            EXPECT_EQ(NumberRule(49).key(*fitted), NumberRule(49).key(c.text)) << c.text.toStdString();
            EXPECT_EQ(NumberRule(0).key(*fitted), NumberRule(0).key(c.text)) << c.text.toStdString();
        }
    }
}

TEST(NumberRule, TheCountryCodeSettingNamesACallingCodeOrNone)
{
    struct Case
    {
        const char* text;
        int code;
    };
    const Case cases[] = {{"49", 49}, {" 1 ", 1}, {"0049", 49}, {"+44", 44}, {"7", 7},  {"", 0},
                          {"999", 0}, {"0", 0},   {"4x", 0},    {"1234", 0}, {"-49", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NumberRule::countryCodeOf(QString::fromLatin1(c.text)), c.code) << c.text;

    TempHome home;
    basCalindo::SaveRegSetting("Options", "CountryCode", "44");
    EXPECT_EQ(NumberRule::fromSettings().homeCountryCode(), 44);
    basCalindo::SaveRegSetting("Options", "CountryCode", "");
    EXPECT_EQ(NumberRule::fromSettings().homeCountryCode(), 0);
}

TEST(NumberRule, ATerritoryHasItsCallingCode)
{
    EXPECT_EQ(NumberRule::countryCodeOf(QLocale::Germany), 49);
    EXPECT_EQ(NumberRule::countryCodeOf(QLocale::UnitedStates), 1);
    EXPECT_EQ(NumberRule::countryCodeOf(QLocale::Canada), 1);
    EXPECT_EQ(NumberRule::countryCodeOf(QLocale::UnitedKingdom), 44);
    EXPECT_EQ(NumberRule::countryCodeOf(QLocale::AnyTerritory), 0);

    {
        const DefaultLocale swiss(QLocale(QLocale::French, QLocale::Switzerland));
        EXPECT_EQ(NumberRule::desktopCountryCode(), 41);
    }
    const DefaultLocale none(QLocale::c());
    EXPECT_EQ(NumberRule::desktopCountryCode(), 0);
}

} // namespace
