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
    EXPECT_EQ(rule.same(c.card, c.caller), c.named);
    EXPECT_EQ(rule.same(c.caller, c.card), c.named);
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberRule(c.home).key(c.text), QString::fromLatin1(c.key)) << c.home << " " << c.text;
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
