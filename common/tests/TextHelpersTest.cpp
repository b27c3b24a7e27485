/*
 * Tests the text helpers in basFuncs, covering duration text in the source language and through a
 * loaded language table, zero padding, locale-independent SQL date literals, version comparison,
 * phone number cleanup, the version text and KeyExists. The duration tests share the program-wide
 * LocGuru, so the source-language test closes any open database first and the translation test
 * closes its own at the end. KeyExists is tried on a throwing collection, a null-returning
 * collection, a QMap and a vector indexed by position.
 */
#include "common/TextHelpers.h"

#include "LanguageTestFiles.h"
#include "calindo_version.h"
#include "common/LocGuru.h"
#include "testsupport/TempHome.h"

#include <QHash>
#include <QMap>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace basFuncs;

TEST(TextHelpers, FormatDurationInTheSourceLanguage)
{
    // Closes any table an earlier test left open, so no translation applies.
    ProgramLocGuru().CloseLanguageDatabase();
    struct Case
    {
        double seconds;
        const char* text;
    };
    // Whole seconds only: 59.9 gives 59. 3700 is 1 hour, 1 minute and 40 seconds, giving "1:01:40
    // hours". Hours do not wrap at a day: 90061 gives 25:01:01. Negative input gives 0.
    const Case cases[] = {
        {0, "0 seconds"},        {45, "45 seconds"},        {59.9, "59 seconds"},    {60, "1:00 minutes"},
        {75, "1:15 minutes"},    {125, "2:05 minutes"},     {3599, "59:59 minutes"}, {3600, "1:00:00 hours"},
        {3700, "1:01:40 hours"}, {90061, "25:01:01 hours"}, {-5, "0 seconds"}, // a clock set back
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(TextHelpers, FormatDurationTranslatesTheUnit)
{
    // TempHome provides a throwaway data directory for the language database, which holds the
    // source words and a German column.
    TempHome home;
    const QString db = home.dataDir() + "langdata.mdb";
    langtest::makeLanguageTable(db, {{"hours", "Stunden"}, {"minutes", "Minuten"}, {"seconds", "Sekunden"}});
    LocGuru& loc = ProgramLocGuru();
    loc.setSLanguageTableName("resstrings");
    loc.setSForeignColumnName("German");
    ASSERT_TRUE(loc.OpenLanguageDatabase(db, true, LocGuru::AccessDb)) << loc.sErrDescription().toStdString();
    EXPECT_EQ(FormatDuration(3700), "1:01:40 Stunden");
    EXPECT_EQ(FormatDuration(61), "1:01 Minuten");
    EXPECT_EQ(FormatDuration(1), "1 Sekunden"); // one word for one and for many
    loc.CloseLanguageDatabase();
}

TEST(TextHelpers, TwoDigits)
{
    // Only values below 10 get a leading zero; wider numbers pass through unchanged.
    EXPECT_EQ(TwoDigits(7), "07");
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(TwoDigits(10), "10");
    EXPECT_EQ(TwoDigits(59), "59");
    EXPECT_EQ(TwoDigits(2026), "2026");
}

TEST(TextHelpers, SqlDateLiteralIgnoresRegionalSettings)
{
    // The current default locale is saved and restored afterwards. The literal stays
    // month/day/year with unpadded month and day and padded time, even under a German default.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 3, 9));
    EXPECT_EQ(SqlDateLiteral(when, true), "#3/5/2026 07:03:09#");
    EXPECT_EQ(SqlDateLiteral(when, false), "#3/5/2026#");
    EXPECT_EQ(SqlDateLiteral(QDateTime(QDate(2006, 12, 31), QTime(23, 59, 0)), true), "#12/31/2006 23:59:00#");
    QLocale::setDefault(previous);
}

TEST(TextHelpers, CompareVersion)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // Up to four dotted parts are compared as numbers, so "07" equals 7, and missing parts count
    // as 0. Comparison stops at the first part that is not a number and returns only a difference
    // found before it. Example: "1.07.0005" against "1.7.4" gives 1 and 7 equal, then 5 above 4,
    // so 1.
    const Case cases[] = {
        {"1.07.0005", "1.7.4", 1},
        {"1.2", "1.2.0.0", 0},
        {"2", "10", -1},
        {"1.x", "1.2", 0},
        {"1.7.5", "1.7.5", 0},
        {"1.7.4", "1.7.5", -1},
        {"1.2.3.4.9", "1.2.3.4.1", 0}, // parts beyond the fourth do not count
        {"1.2.3.5", "1.2.3.4", 1},
        {"x.3", "1.2", 0}, // a first part that is no number ends at once
        {"2.0", "1.x", 1}, // a difference before the bad part decides
        {"", "0", 0},      // an empty part is no number
        {"1..2", "1.0.3", 0},
        {"99999999999", "1", 0}, // out of 32-bit range
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(TextHelpers, PureTelNumber)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Digits are kept and a '+' only when it is the very first character; letters, spaces and
    // punctuation are dropped.
    const Case cases[] = {
        {"+1 (2) 3-4", "+1234"},      {"00 41/7", "00417"}, {"Hotline", ""}, {"+ABC", "+"}, {"", ""},
        {" +49 30", "4930"}, // only a "+" in front counts
        {"0800-CALL-123", "0800123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PureTelNumber(c.in), c.out) << c.in;
}

TEST(TextHelpers, AppVersionTextIsMajorMinorRevision)
{
    EXPECT_EQ(
        AppVersionText(),
        QStringLiteral("%1.%2.%3").arg(CALINDO_VERSION_MAJOR).arg(CALINDO_VERSION_MINOR).arg(CALINDO_VERSION_PATCH));
}

namespace {

// A keyed collection that raises an error for a key it lacks, as the call queue and holders do.
struct ThrowingCollection
{
    QHash<QString, int> items;
    // Throws std::out_of_range for a missing key, which KeyExists must catch to answer false.
    int Item(const QString& key) const
    {
        if (!items.contains(key))
            throw std::out_of_range("Invalid procedure call or argument");
        return items.value(key);
    }
};

// One that answers a missing key with no object.
struct NullCollection
{
    std::map<QString, std::shared_ptr<int>> items;
    // Returns a null pointer for a missing key, which KeyExists must treat as absent.
    std::shared_ptr<int> Item(const QString& key) const
    {
        auto it = items.find(key);
        return it == items.end() ? nullptr : it->second;
    }
};

} // namespace

TEST(TextHelpers, KeyExistsOnCollectionsAndControlArrays)
{
    ThrowingCollection calls;
    calls.items.insert("K17", 17);
    EXPECT_TRUE(KeyExists(calls, QString("K17")));
    EXPECT_FALSE(KeyExists(calls, QString("K18")));

    NullCollection holders;
    holders.items["Calindo.Plugin"] = std::make_shared<int>(1);
    EXPECT_TRUE(KeyExists(holders, QString("Calindo.Plugin")));
    EXPECT_FALSE(KeyExists(holders, QString("Other.Plugin")));

    QMap<QString, int> map{{"a", 1}};
    EXPECT_TRUE(KeyExists(map, QString("a")));
    EXPECT_FALSE(KeyExists(map, QString("b")));

    // For a vector the key is a position, so only 0 to size-1 exist.
    const std::vector<int> controlArray{1, 2, 3};
    EXPECT_TRUE(KeyExists(controlArray, 0));
    EXPECT_TRUE(KeyExists(controlArray, 2));
    EXPECT_FALSE(KeyExists(controlArray, 3));
    EXPECT_FALSE(KeyExists(controlArray, -1));
}
