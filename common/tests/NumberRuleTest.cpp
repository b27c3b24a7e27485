#include "common/NumberRule.h"

#include "common/Settings.h"
#include "testsupport/DefaultLocale.h"
#include "testsupport/NumberCases.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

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
