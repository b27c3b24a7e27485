#include "platform/db/TextFunctions.h"

#include <QString>
#include <gtest/gtest.h>

struct LikeCase
{
    const char* name;
    QString value;
    QString pattern;
    bool match;
};

class CaseFoldedLike : public ::testing::TestWithParam<LikeCase>
{
};

TEST_P(CaseFoldedLike, MatchesAsLikeIgnoringCaseOfEveryLetter)
{
    const LikeCase& c = GetParam();
    EXPECT_EQ(db::likeFolded(c.value, c.pattern), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, CaseFoldedLike,
    ::testing::Values(LikeCase{"AsciiCase", "Meyer", "%MEY%", true}, LikeCase{"UmlautCase", "Müller", "%MÜLLER%", true},
                      LikeCase{"UmlautLowerFindsUpper", "ÜBER", "%über%", true},
                      LikeCase{"Apostrophe", "O'Brien", "%o'b%", true}, LikeCase{"Underscore", "abc", "a_c", true},
                      LikeCase{"UnderscoreNeedsOne", "ac", "a_c", false},
                      LikeCase{"PercentRun", "0301234567", "%12%67", true}, LikeCase{"NoMatch", "abc", "%x%", false},
                      LikeCase{"WholeValue", "abc", "ab", false}, LikeCase{"EmptyPattern", "", "%%", true}),
    [](const ::testing::TestParamInfo<LikeCase>& info) { return std::string(info.param.name); });

struct DigitsCase
{
    const char* name;
    QString value;
    QString digits;
    bool held;
};

class DigitsHeld : public ::testing::TestWithParam<DigitsCase>
{
};

TEST_P(DigitsHeld, FindsTheDigitsHoweverTheValueWritesThem)
{
    const DigitsCase& c = GetParam();
    EXPECT_EQ(db::digitsHold(c.value, c.digits), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DigitsHeld,
    ::testing::Values(DigitsCase{"Blank", "0171 3333333", "01713333333", true},
                      DigitsCase{"DashesBracketsPlus", "+49 (171) 333-33-33", "491713333333", true},
                      DigitsCase{"Inside", "0171 3333333", "713", true},
                      DigitsCase{"ArabicIndicDigits", QString::fromUtf8("٠١٧١ ٣٣٣"), "0171333", true},
                      DigitsCase{"FullWidthDigits", QString::fromUtf8("０１７１"), "171", true},
                      DigitsCase{"NotOneRun", "0171 3333333", "01733", false},
                      DigitsCase{"LongerThanTheValue", "0171", "01710", false},
                      DigitsCase{"NoDigitsWanted", "0171", "", false}),
    [](const ::testing::TestParamInfo<DigitsCase>& info) { return std::string(info.param.name); });
