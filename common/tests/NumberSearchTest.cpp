#include "common/NumberSearch.h"

#include "platform/db/Connection.h"
#include "platform/db/SchemaScript.h"
#include "testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Stored numbers as calls keep them, written every way.
const QStringList kStored = {
    "030 1234567",                                                                        // 0
    "+49 30 1234567",                                                                     // 1
    "0049-30-1234567",                                                                    // 2
    "+49 (0)30 1234567",                                                                  // 3
    QString::fromUtf16(u"\u0660\u0663\u0660 \u0661\u0662\u0663\u0664\u0665\u0666\u0667"), // 4: Arabic-Indic digits
    "+43 30 1234567",      // 5: another country, the same digits after its code
    "030 1234568",         // 6: one digit more or other
    "+1 (312) 555-0199",   // 7
    "Tel 030 1234567 ext", // 8: no number, but its digits
    "",                    // 9
};

struct SearchCase
{
    const char* name;
    int home;
    QString typed;
    QList<int> found; // indexes into kStored
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class NumberSearchTest : public TempHomeTest, public ::testing::WithParamInterface<SearchCase>
{
};

// What a typed number finds, asked in the program and in a query on a real connection, which must agree.
TEST_P(NumberSearchTest, FindsTheSameNumberAndRunsOfItsDigits)
{
    const SearchCase& c = GetParam();
    const NumberSearch search(NumberRule(c.home), c.typed);
    QList<int> found;
    for (int i = 0; i < kStored.size(); ++i)
        if (search.finds(kStored[i]))
            found << i;
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(search.isNumber(), !c.found.isEmpty());

    const QString file = home.dataDir() + "numbers.mdb";
    QString error;
    ASSERT_TRUE(
        db::createDatabaseFromScript(file, "CREATE TABLE Calls (Id INTEGER PRIMARY KEY, CallerID TEXT);", &error))
        << error.toStdString();
    const auto conn = db::Connection::create();
    conn->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file);
    for (int i = 0; i < kStored.size(); ++i)
        conn->executeCommand("INSERT INTO Calls (Id, CallerID) VALUES (?, ?)", {i, kStored[i]});
    conn->executeCommand("INSERT INTO Calls (Id, CallerID) VALUES (?, NULL)", {int(kStored.size())});
    NumberSearch::registerOn(*conn);
    QList<int> queried;
    for (db::Recordset rows = conn->execute(
             "SELECT Id FROM Calls WHERE calindo_number_finds(CallerID, ?, ?) ORDER BY Id", {c.typed, c.home});
         !rows.eof(); rows.moveNext())
        queried << rows.value(0).toInt();
    EXPECT_EQ(queried, c.found);
    // A Null number is neither found nor not found.
    EXPECT_TRUE(conn->execute("SELECT calindo_number_finds(NULL, ?, ?)", {c.typed, c.home}).value(0).isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberSearchTest,
                         ::testing::Values(
                             // With the home 49 a national number finds every international spelling of it, and back.
                             SearchCase{"NationalFindsInternational", 49, "0301234567", {0, 1, 2, 3, 4, 8}},
                             SearchCase{"InternationalFindsNational", 49, "+49301234567", {0, 1, 2, 3, 4}},
                             SearchCase{"DoubleZeroFindsEveryForm", 49, "0049 30 1234567", {0, 1, 2, 3, 4}},
                             // Without a country code no country is guessed: only the digits as written, "(0)" too.
                             SearchCase{"NoHomeNoCountryGuessed", 0, "0301234567", {0, 3, 4, 8}},
                             // A run of digits inside a number, typed with blanks or in another script's digits.
                             SearchCase{"RunOfDigits", 49, "1234", {0, 1, 2, 3, 4, 5, 6, 8}},
                             SearchCase{"RunTypedWithABlank", 49, "12 345", {0, 1, 2, 3, 4, 5, 6, 8}},
                             SearchCase{
                                 "FullWidthDigits",
                                 49,
                                 QString::fromUtf16(u"\uff10\uff13\uff10\uff11\uff12\uff13\uff14\uff15\uff16\uff18"),
                                 {6}},
                             SearchCase{"NorthAmerica", 1, "312 555 0199", {7}},
                             SearchCase{"NorthAmericaWithTheCountryCode", 1, "13125550199", {7}},
                             // A text that is no number finds nothing by its digits.
                             SearchCase{"Letters", 49, "Anna", {}}, SearchCase{"NoNumber", 49, "030 1234567 ext", {}}),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

} // namespace
