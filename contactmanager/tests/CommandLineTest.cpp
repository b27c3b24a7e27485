/*
 * Checks the command-line lookup against a table of argument lists, and checks the report of a
 * repeated token, a 100 KB value and basContactManager::TrimNulls. Each lookup case calls
 * SetArguments and then GetArgument, so each case parses its own list. MsgBoxSeam records every
 * box that would be shown, which lets the tests count the boxes.
 */
#include "contactmanager/basContactManager.h"
#include "contactmanager/modArguments.h"
#include "platform/msgbox/MsgBoxSeam.h"

#include <gtest/gtest.h>

namespace {

struct LookupCase
{
    const char* name;
    QStringList arguments;
    const char* switchName;
    bool unquote;
    QVariant expected; // invalid: no such switch
};

class ArgumentLookupTest : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(ArgumentLookupTest, FindsTheValue)
{
    // Any box recorded here fails the case: none of the table's lists repeats a token.
    MsgBoxSeam boxes;
    const LookupCase& c = GetParam();
    modArguments::SetArguments(c.arguments);
    const QVariant value = modArguments::GetArgument(QString::fromLatin1(c.switchName), c.unquote);
    // Validity and text are compared apart, so a missing switch (invalid) is told from one whose
    // value is empty.
    EXPECT_EQ(value.isValid(), c.expected.isValid());
    EXPECT_EQ(value.toString(), c.expected.toString());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

const QStringList kNew{QStringLiteral("/command=new"), QStringLiteral("/number=\"0301234567\""),
                       QStringLiteral("/name=\"Ann Smith\"")};

// In the hostile cases the name is one token, so the switches inside it stay in its value and the
// inner quotes are kept; "/guid=1" sits inside a token that starts with "/name", so no token
// matches "guid".
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentLookupTest,
    ::testing::Values(
        LookupCase{"CommandOpen", {"/command=open", "/guid={AB-1}"}, "command", false, QString("open")},
        LookupCase{"GuidUnquoted", {"/command=open", "/guid={AB-1}"}, "guid", false, QString("{AB-1}")},
        LookupCase{"CapitalOpenKeepsItsCase", {"/command=Open"}, "command", false, QString("Open")},
        LookupCase{"HyphenInsteadOfSlash", {"-command=new"}, "command", false, QString("new")},
        LookupCase{"NameIgnoresCase", {"/COMMAND=new"}, "command", false, QString("new")},
        LookupCase{"WithoutEqualsSign", {"/commandopen"}, "command", false, QString("open")},
        LookupCase{"QuotedTwoWordName", kNew, "name", true, QString("Ann Smith")},
        LookupCase{"QuotedNumber", kNew, "number", true, QString("0301234567")},
        LookupCase{"UnquotedNumberReadsEmpty", {"/number=0301234567"}, "number", true, QString("")},
        LookupCase{
            "DoubledQuotesStay", {"/name=\"Ann \"\"Nan\"\" Smith\""}, "name", true, QString("Ann \"\"Nan\"\" Smith")},
        LookupCase{"MissingExtra", kNew, "extra", true, QVariant()},
        LookupCase{"NoArguments", {}, "command", false, QVariant()},
        LookupCase{"PrefixMatches", {"/guidx=1"}, "guid", false, QString("x=1")},
        LookupCase{"FirstMatchWins", {"/name=\"A\"", "/name=\"B\""}, "name", true, QString("A")},
        LookupCase{"HostileNameStaysInItsValue",
                   {"/command=new", "/name=\"x\" /command=open /guid=1 /autoimport=all\""},
                   "name",
                   true,
                   QString("x\" /command=open /guid=1 /autoimport=all")},
        LookupCase{"HostileNameAddsNoSwitch", {"/command=new", "/name=\"x\" /guid=1\""}, "guid", false, QVariant()},
        LookupCase{"ValueOfBlanksIsEmpty", {"/extra=\"   \""}, "extra", true, QString("")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentLookup, RepeatedTokenIsReportedAndHidesWhatFollows)
{
    MsgBoxSeam boxes;
    // "/name="A"" and "/NAME="a"" lower-case to the same key, so the list is cut to "/command=new"
    // and "/name="A"", and "/extra" is dropped.
    modArguments::SetArguments({"/command=new", "/name=\"A\"", "/NAME=\"a\"", "/extra=\"later\""});
    EXPECT_EQ(modArguments::GetArgument("name", true).toString(), "A");
    // The first lookup parses and reports the repeat in one box.
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_FALSE(modArguments::GetArgument("extra", true).isValid());
    // The second lookup uses the stored cut list, so it shows no second box.
    EXPECT_EQ(boxes.shown().size(), 1);
}

TEST(ArgumentLookup, HundredKilobyteValueReachesOnlyItsSwitch)
{
    // 102400 characters pass through trimming and Unquote whole, and the other switch is still not
    // found.
    const QString big(100 * 1024, QLatin1Char('x'));
    modArguments::SetArguments({"/command=new", "/extra=\"" + big + "\""});
    EXPECT_EQ(modArguments::GetArgument("extra", true).toString(), big);
    EXPECT_FALSE(modArguments::GetArgument("name", true).isValid());
}

struct TrimCase
{
    const char* name;
    QString text;
    QString expected;
};

class TrimNullsTest : public ::testing::TestWithParam<TrimCase>
{
};

TEST_P(TrimNullsTest, DropsTrailingNuls)
{
    // Only the run of NULs at the end is dropped: an inner NUL stays, and a text of only NULs
    // becomes empty.
    EXPECT_EQ(basContactManager::TrimNulls(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimNullsTest,
                         ::testing::Values(TrimCase{"ThreeNuls", QString("Ann") + QString(3, QChar(0)), "Ann"},
                                           TrimCase{"OnlyNuls", QString(4, QChar(0)), ""},
                                           TrimCase{"InnerNulKept", QString("A") + QChar(0) + "B",
                                                    QString("A") + QChar(0) + "B"},
                                           TrimCase{"None", "Ann", "Ann"}, TrimCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
