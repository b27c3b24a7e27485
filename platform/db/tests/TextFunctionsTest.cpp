/*
 * Runs likeFolded over a table of value and pattern cases, checking that it keeps LIKE's wildcards
 * (% for any run, _ for exactly one character), matches the whole value, and ignores case for
 * letters outside ASCII such as umlauts as well as for ASCII.
 */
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

// Each case is named by its first field, so a failure reports which pattern broke.
INSTANTIATE_TEST_SUITE_P(
    Patterns, CaseFoldedLike,
    ::testing::Values(LikeCase{"AsciiCase", "Meyer", "%MEY%", true}, LikeCase{"UmlautCase", "Müller", "%MÜLLER%", true},
                      LikeCase{"UmlautLowerFindsUpper", "ÜBER", "%über%", true},
                      LikeCase{"Apostrophe", "O'Brien", "%o'b%", true}, LikeCase{"Underscore", "abc", "a_c", true},
                      LikeCase{"UnderscoreNeedsOne", "ac", "a_c", false},
                      LikeCase{"PercentRun", "0301234567", "%12%67", true}, LikeCase{"NoMatch", "abc", "%x%", false},
                      LikeCase{"WholeValue", "abc", "ab", false}, LikeCase{"EmptyPattern", "", "%%", true}),
    [](const ::testing::TestParamInfo<LikeCase>& info) { return std::string(info.param.name); });
