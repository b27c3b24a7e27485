/*
 * Tests an import engine against a contact table that the fixture supplies. FakeSource hands the
 * engine a fixed list of entries and can be made to fail at its check, at a move to a given
 * position, or when one entry is read. Small helpers build entries, stored rows and options. Each
 * test either runs an import through the fixture or builds an ImportEngine itself to attach
 * callbacks. It then checks the rows left in the table, the counts and text in the ImportResult,
 * the log lines and the saved import settings.
 */
#include "common/NumberRule.h"
#include "common/Settings.h"
#include "contactmanager/tests/import/ImportFixture.h"
#include "platform/ansi/FieldSizes.h"
#include "platform/com/ComError.h"
#include "platform/db/ConnectionString.h"
#include "testsupport/NumberCases.h"

#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>
#include <optional>

using namespace contactimport;

namespace {

// Entries given in advance; one may fail when read, and the run may fail at its check or at an entry.
class FakeSource : public ImportSource
{
public:
    // One prepared entry: displayText returns display, read returns entry, and read throws a
    // ComError instead when fails is set.
    struct Item
    {
        QString display;
        ImportEntry entry;
        bool fails = false;
    };
    QList<Item> items;
    // When set, check throws before the run has touched any entry, which models a source that is
    // gone before the run starts.
    bool checkFails = false;
    int failNextAt = -1; // the run fails when moving to this position
    // Starts before the first item, so the pre-increment in next lands on index 0 on its first
    // call.
    int position = -1;

    // Throws when checkFails is set, otherwise rewinds to before the first item, so next must be
    // called before displayText or read.
    void check() override
    {
        if (checkFails)
            throw ComError(-1, "the source went away", "Fake");
        position = -1;
    }
    // The engine's progress maximum comes from here: with three items, progress runs up to 3 of 3.
    qint64 total() override { return items.size(); }
    // The failNextAt test comes before the bounds test. With failNextAt 1, the first entry is
    // reached and the move to the second throws. With failNextAt equal to items.size(), the move
    // past the last entry throws instead of returning false.
    bool next() override
    {
        if (++position == failNextAt)
            throw ComError(-1, "lost in the middle", "Fake");
        return position < items.size();
    }
    // Indexes items without a bounds check, so this and read are only valid after next has
    // returned true.
    QString displayText() override { return items[position].display; }
    ImportEntry read() override
    {
        if (items[position].fails)
            throw ComError(-1, "unreadable entry", "Fake");
        return items[position].entry;
    }
};

// Puts the names and number both into the named fields used for matching and into the per-column
// values that get written. The key is a fresh upper-case UUID on every call, so two entries built
// with the same names still differ in key. The number defaults to a null string.
ImportEntry person(const QString& first, const QString& last, const QString& number = {})
{
    ImportEntry e;
    e.firstName = first;
    e.lastName = last;
    e.matchNumber = number;
    e.key = QUuid::createUuid().toString().toUpper();
    e.values[ColFirstName] = first;
    e.values[ColLastName] = last;
    e.values[ColNumber1] = number;
    return e;
}

// The display text is "first last", for example "Ann Ng", and the item does not fail; tests that
// need a failing or differently shown item build FakeSource::Item directly.
FakeSource::Item item(const ImportEntry& e)
{
    return {e.firstName + " " + e.lastName, e, false};
}

// With no rule given, entries are matched by first and last name, which is also the default that
// ImportOptions::load reads.
ImportOptions options(bool update, bool deleteFirst, MatchRule rule = MatchRule::FirstAndLastName)
{
    ImportOptions o;
    o.updateExisting = update;
    o.deleteFirst = deleteFirst;
    o.rule = rule;
    return o;
}

// Each test gets the fixture's connection and its helpers: addRow, rows, rowCount, value,
// runImport and logLines.
class ImportEngineTest : public ImportFixture
{
};

// One single-entry import case: stored is the only row in the table beforehand, entry is the only
// item read, saved is the expected count written, and rowsAfter is the whole table afterwards.
struct MatchCase
{
    const char* name;
    MatchRule rule;
    bool update;
    bool deleteFirst;
    QVariantMap stored;
    ImportEntry entry;
    int saved;
    QStringList rowsAfter; // FirstName|LastName|Company|TelPrivate, by last name
};

class Matching : public ImportEngineTest, public ::testing::WithParamInterface<MatchCase>
{
};

// Every case expects a run without failure or entry errors, so any difference shows up in the
// saved count or in the rows.
TEST_P(Matching, DecidesBetweenAddingUpdatingAndSkipping)
{
    const MatchCase& c = GetParam();
    // The row is added before the run, so it is what the entry can match, or what deleteFirst
    // removes.
    addRow(c.stored);
    FakeSource source;
    source.items << item(c.entry);
    const ImportResult result = runImport(source, options(c.update, c.deleteFirst, c.rule));
    EXPECT_FALSE(result.failed) << result.error.description.toStdString();
    EXPECT_EQ(result.saved, c.saved);
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(rows(), c.rowsAfter);
}

// Each row gets a fresh GUID, so rows never collide on ContactGUID. A null number is written as an
// empty string, so a stored row reads back ending in an empty field, for example
// "Mary|Byrne|old|". A Company the import did not write reads back as "<null>".
QVariantMap stored(const QString& first, const QString& last, const QString& company, const QString& number = {})
{
    return {{"ContactGUID", QUuid::createUuid().toString()},
            {"FirstName", first},
            {"LastName", last},
            {"Company", company},
            {"TelPrivate", number.isNull() ? QStringLiteral("") : number}};
}

// ColExtraField is what lands in the Company column under the fixture's settings; with that
// setting emptied, the Company column stays "<null>".
ImportEntry withCompany(ImportEntry e, const QString& company)
{
    e.values[ColExtraField] = company;
    return e;
}

// With both options off, a match is skipped (0 saved) and a non-match is added. "%" and "N_" under
// the LastName rule match no other row and are added as new rows. "NG" matches "Ng" and overwrites
// it. Under the Number rule, "91 123456" is only contained in "+353 91 123456" and is added, while
// "00353 (91) 12 34 56" is the same number and updates the row. deleteFirst removes the stored
// row, so the entry is added with a null Company. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Rules, Matching,
                         ::testing::Values(MatchCase{"BothUntickedSkipsAMatch",
                                                     MatchRule::FirstAndLastName,
                                                     false,
                                                     false,
                                                     stored("Mary", "Byrne", "old"),
                                                     withCompany(person("Mary", "Byrne"), "new"),
                                                     0,
                                                     {"Mary|Byrne|old|"}},
                                           MatchCase{"UpdateOverwritesAMatch",
                                                     MatchRule::FirstAndLastName,
                                                     true,
                                                     false,
                                                     stored("Mary", "Byrne", "old"),
                                                     withCompany(person("Mary", "Byrne"), "new"),
                                                     1,
                                                     {"Mary|Byrne|new|"}},
                                           MatchCase{"BothUntickedAddsAnEntryWithoutMatch",
                                                     MatchRule::FirstAndLastName,
                                                     false,
                                                     false,
                                                     stored("Mary", "Byrne", "old"),
                                                     person("John", "Byrne"),
                                                     1,
                                                     {"John|Byrne|<null>|", "Mary|Byrne|old|"}},
                                           MatchCase{"ApostropheMatchesItself",
                                                     MatchRule::FirstAndLastName,
                                                     true,
                                                     false,
                                                     stored("Mary", "O'Brien", "old"),
                                                     withCompany(person("Mary", "O'Brien"), "new"),
                                                     1,
                                                     {"Mary|O'Brien|new|"}},
                                           MatchCase{"DoubleQuoteMatchesItself",
                                                     MatchRule::LastName,
                                                     true,
                                                     false,
                                                     stored("Al", "Say \"Hi\"", "old"),
                                                     withCompany(person("Al", "Say \"Hi\""), "new"),
                                                     1,
                                                     {"Al|Say \"Hi\"|new|"}},
                                           MatchCase{"PercentMatchesNoOtherRow",
                                                     MatchRule::LastName,
                                                     true,
                                                     false,
                                                     stored("Mary", "Byrne", "old"),
                                                     person("", "%"),
                                                     1,
                                                     {"|%|<null>|", "Mary|Byrne|old|"}},
                                           MatchCase{"UnderscoreMatchesNoOtherRow",
                                                     MatchRule::LastName,
                                                     true,
                                                     false,
                                                     stored("Ann", "Ng", "old"),
                                                     person("", "N_"),
                                                     1,
                                                     {"|N_|<null>|", "Ann|Ng|old|"}},
                                           MatchCase{"MatchingIgnoresCase",
                                                     MatchRule::LastName,
                                                     true,
                                                     false,
                                                     stored("Ann", "Ng", "old"),
                                                     withCompany(person("Ann", "NG"), "new"),
                                                     1,
                                                     {"Ann|NG|new|"}},
                                           MatchCase{"EmptyNamesMatchEmptyNames",
                                                     MatchRule::FirstAndLastName,
                                                     true,
                                                     false,
                                                     stored("", "", "old"),
                                                     withCompany(person("", ""), "new"),
                                                     1,
                                                     {"||new|"}},
                                           MatchCase{"NumberContainedInNumber1IsAnotherNumber",
                                                     MatchRule::Number,
                                                     true,
                                                     false,
                                                     stored("Mary", "Byrne", "old", "+353 91 123456"),
                                                     person("Mary", "Kelly", "91 123456"),
                                                     1,
                                                     {"Mary|Byrne|old|+353 91 123456", "Mary|Kelly|<null>|91 123456"}},
                                           MatchCase{"SameNumberFormattedOtherwiseMatches",
                                                     MatchRule::Number,
                                                     true,
                                                     false,
                                                     stored("Mary", "Byrne", "old", "+353 91 123456"),
                                                     person("Mary", "Kelly", "00353 (91) 12 34 56"),
                                                     1,
                                                     {"Mary|Kelly|old|00353 (91) 12 34 56"}},
                                           MatchCase{"EmptyNumberMatchesNothing",
                                                     MatchRule::Number,
                                                     true,
                                                     false,
                                                     stored("Mary", "Byrne", "old", "+353 91 1234"),
                                                     person("Joe", "Kelly", ""),
                                                     1,
                                                     {"Mary|Byrne|old|+353 91 1234", "Joe|Kelly|<null>|"}},
                                           MatchCase{"DeleteAllMakesEveryEntryNew",
                                                     MatchRule::FirstAndLastName,
                                                     false,
                                                     true,
                                                     stored("Mary", "Byrne", "old"),
                                                     person("Mary", "Byrne"),
                                                     1,
                                                     {"Mary|Byrne|<null>|"}}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Runs one test per case that numberCases supplies; each case gives a home country code, a stored
// card number, an entry number and whether the two count as the same number.
class ImportNumbers : public ImportEngineTest, public ::testing::WithParamInterface<NumberCase>
{
};

// "Match by number" takes a stored Number1 for the entry's number as a caller's number is taken for a card's.
TEST_P(ImportNumbers, MatchByNumberUpdatesOnlyTheRowWithTheSameNumber)
{
    // The country code changes how numbers are compared, so it is written before any row or entry
    // is made.
    const NumberCase& c = GetParam();
    // A home value of 0 stores an empty CountryCode rather than "0".
    basCalindo::SaveRegSetting("Options", "CountryCode", c.home ? QString::number(c.home) : QString());
    addRow(stored("Mary", "Byrne", "old", c.card));
    FakeSource source;
    source.items << item(person("Mary", "Kelly", c.caller));
    const ImportResult result = runImport(source, options(true, false, MatchRule::Number));
    EXPECT_EQ(result.saved, 1);
    // The entry's number was compared whole. What is stored of it is the text itself where it fits its column,
    // else the same number in fewer characters: never another number, nor one where the text was none.
    const QString caller = QString::fromUtf8(c.caller);
    // Exactly one row must carry the last name Kelly, whether the entry updated Byrne's row or was
    // added beside it.
    const QStringList kelly = rows({"LastName", "TelPrivate"}).filter(QRegularExpression("^Kelly\\|"));
    ASSERT_EQ(kelly.size(), 1);
    // Takes everything after the first '|', which is the stored TelPrivate text.
    const QString written = kelly.first().section(QLatin1Char('|'), 1);
    // A number that fits is stored verbatim. A longer one must fit the column and have the same
    // NumberRule key as the entry's text, under the same home code.
    if (caller.size() <= fieldsize::kNumber) {
        EXPECT_EQ(written, caller);
    } else {
        EXPECT_LE(written.size(), fieldsize::kNumber);
        EXPECT_EQ(NumberRule(c.home).key(written), NumberRule(c.home).key(caller)) << written.toStdString();
    }
    // When the numbers count as the same, Byrne's row is overwritten with Kelly and keeps its
    // Company "old". Otherwise Byrne is untouched and Kelly is a new row with a null Company.
    EXPECT_EQ(rows(),
              c.named ? QStringList{"Mary|Kelly|old|" + written}
                      : QStringList({"Mary|Byrne|old|" + QString::fromUtf8(c.card), "Mary|Kelly|<null>|" + written}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportNumbers, ::testing::ValuesIn(numberCases()),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// A number longer than its column is stored as the same number in fewer characters, so that importing the card
// again finds the row it wrote; a text that is no number is never cut into one, and matches nothing.
TEST_F(ImportEngineTest, ANumberTooLongForItsColumnIsStoredAsTheSameNumberAndFoundAgain)
{
    // Sixty blanks make each number overflow its column, so every case takes the shortening path.
    const QString blanks(60, QLatin1Char(' '));
    // rowsAfterTwoRuns is 1 when the second run found the first run's row, and 2 when the stored
    // text matched nothing and the entry was added again.
    const struct
    {
        const char* name;
        int home;
        QString number;
        QString stored;
        // In the last case, the stored text is 50 characters: the 10 digits, 39 blanks and an
        // ellipsis. Runs of blanks or dashes collapse to one character, and the ellipsis marks a
        // text cut short. The note and over-long cases match nothing, so they end with two rows.
        int rowsAfterTwoRuns;
    } cases[] = {
        {"blanks inside", 49, "+49 30" + blanks + "7777777", "+49 30 7777777", 1},
        {"blanks inside a North American number", 1, "+1 416 555" + QString(42, QLatin1Char(' ')) + "0152",
         "+1 416 555 0152", 1},
        {"dashes before more digits", 49, "0407654321" + QString(60, QLatin1Char('-')) + "99", "0407654321-99", 1},
        {"a note after the number", 49, "030 1234567" + blanks + "ext 12", "030 1234567 ext 12", 2},
        {"longer than any number", 49, "0407654321" + QString(250, QLatin1Char(' ')),
         "0407654321" + QString(39, QLatin1Char(' ')) + QChar(0x2026), 2},
    };
    // The table is emptied per case, so each case's row count covers only its own two runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conn->executeCommand("DELETE FROM Contacts");
        basCalindo::SaveRegSetting("Options", "CountryCode", QString::number(c.home));
        // The same entry is imported twice. The first run always adds the row, and the second must
        // find it by the stored text if only one row is to remain.
        for (int run = 0; run < 2; ++run) {
            FakeSource source;
            source.items << item(person("Ann", "Long", c.number));
            // Both runs save 1, whether the second one updated the row or added another.
            EXPECT_EQ(runImport(source, options(true, false, MatchRule::Number)).saved, 1);
        }
        // All expected rows are identical, since a case either keeps one row or holds two copies
        // of the same entry.
        QStringList expected;
        for (int i = 0; i < c.rowsAfterTwoRuns; ++i)
            expected << "Ann|Long|<null>|" + c.stored;
        EXPECT_EQ(rows(), expected);
    }
}

// The run's own writes are matched too: a row it added, and a row whose number it changed, by its new number
// only.
TEST_F(ImportEngineTest, TheRowsTheRunWritesAreMatchedByTheirNumbersAsWritten)
{
    // Under country code 49, "040/7654321", "0407654321" and "+49 40 7654321" count as one number,
    // and "030 1111111" and "+49 30 1111111" as another.
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    addRow(stored("Ann", "Stored", "", "+49 40 7654321"));
    // The match number is what the entry is looked up by, and number1 is what is written into the
    // row, so one entry can find a row by its old number and give it a new one.
    const auto entry = [](const QString& last, const QString& matchNumber, const QString& number1) {
        ImportEntry e = person("Ann", last, matchNumber);
        e.values[ColNumber1] = number1;
        return item(e);
    };
    FakeSource source;
    // Traced through: Changed finds Stored by 040/7654321 and rewrites it to +49 30 1111111. Added
    // then finds nothing, because that number is gone, and is added. ByNewNumber finds Changed by
    // its new number, and AddedAgain finds Added. That is four saves and two rows.
    source.items << entry("Changed", "040/7654321", "+49 30 1111111")            // Stored's number becomes another
                 << entry("Added", "0407654321", "0407654321")                   // so this one is new
                 << entry("ByNewNumber", "030 1111111", "030 1111111")           // Changed, by its new number
                 << entry("AddedAgain", "+49 40 765 43 21", "+49 40 765 43 21"); // the row added above
    const ImportResult result = runImport(source, options(true, false, MatchRule::Number));
    EXPECT_EQ(result.saved, 4);
    EXPECT_EQ(rows({"LastName", "TelPrivate"}),
              QStringList({"AddedAgain|+49 40 765 43 21", "ByNewNumber|030 1111111"}));
}

// Under the Key rule, an entry's key is compared with ContactGUID. The '%' row checks that a key
// holding '%' matches only the same text.
TEST_F(ImportEngineTest, ASkypeKeyMatchesOnlyItsOwnRow)
{
    addRow({{"ContactGUID", "%"}, {"LastName", "Percent"}});
    addRow({{"ContactGUID", "anna"}, {"LastName", "Old"}});
    FakeSource source;
    ImportEntry e = person("", "Anna A");
    // A lower-case key that equals an existing ContactGUID, unlike the upper-case UUIDs person
    // creates.
    e.key = "anna";
    source.items << item(e);
    ImportEntry other = person("", "Ben");
    // This key matches no row, so it is added with "b%" as its ContactGUID, and the row whose GUID
    // is "%" stays as it was.
    other.key = "b%";
    source.items << item(other);
    const ImportResult result = runImport(source, options(true, false, MatchRule::Key));
    EXPECT_EQ(result.saved, 2);
    // The rows come back ordered by last name: Anna A, Ben, Percent.
    EXPECT_EQ(rows({"ContactGUID", "LastName"}), QStringList({"anna|Anna A", "b%|Ben", "%|Percent"}));
}

TEST_F(ImportEngineTest, AFailedEntryIsLoggedCountedAndTheOthersAreImported)
{
    FakeSource source;
    source.items << item(person("Ann", "Ng"));
    // This item's read throws, while its display text is still shown and logged.
    source.items << FakeSource::Item{"Seán O'Neill", person("Seán", "O'Neill"), true};
    source.items << item(person("Bo", "Li"));
    QStringList shown;
    // The engine is built directly, not through runImport, so that the progress and entry
    // callbacks can be attached before the run.
    ImportEngine engine(*conn, ContactColumns::fromSettings(), options(true, false));
    QList<QPair<qint64, qint64>> progress;
    engine.onProgress = [&](qint64 v, qint64 m) { progress.append({v, m}); };
    // Records every display text the engine passes on and returns it as it came.
    engine.onEntry = [&](const QString& text) {
        shown << text;
        return text;
    };
    const ImportResult result = engine.run(source);
    EXPECT_EQ(result.saved, 2);
    EXPECT_EQ(result.errors, 1);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(shown, QStringList({"Ann Ng", "Seán O'Neill", "Bo Li"}));
    // Progress is reported once before the first entry and once after each of the three, with the
    // source's total as the maximum, including after the entry that failed.
    EXPECT_EQ(progress, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(logLines().size(), 1);
    // One log line is written, naming the failed entry by its display text and giving the
    // ComError's description.
    EXPECT_EQ(logLines().first(), "Error occurred importing: Seán O'Neill 20 unreadable entry");
}

TEST_F(ImportEngineTest, ARunThatFailsOutsideTheEntriesLeavesEveryRowAndReportsNothingSaved)
{
    addRow(stored("Mary", "Byrne", "kept"));
    // Two ways to fail outside any single entry: the source check throws, or the move to the
    // second entry throws after the first has been read.
    for (const bool failAtCheck : {true, false}) {
        SCOPED_TRACE(failAtCheck ? "source gone before the run" : "source lost in the middle");
        FakeSource source;
        source.items << item(person("Ann", "Ng")) << item(person("Bo", "Li"));
        source.checkFails = failAtCheck;
        // -1 never equals a position, so only the check fails in the first pass; 1 makes the
        // second call to next throw.
        source.failNextAt = failAtCheck ? -1 : 1;
        bool emptied = false;
        // deleteFirst is on, so the kept row would be gone if the run's work were not undone.
        ImportEngine engine(*conn, ContactColumns::fromSettings(), options(true, true));
        engine.onTableEmptied = [&] { emptied = true; };
        const ImportResult result = engine.run(source);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.saved, 0);
        EXPECT_FALSE(result.error.description.isEmpty());
        // The table is reported emptied only when the run got past the source check. Even then,
        // the kept row is back afterwards and saved stays 0.
        EXPECT_EQ(emptied, !failAtCheck);
        EXPECT_EQ(rows(), QStringList({"Mary|Byrne|kept|"}));
    }
}

// The disk that holds the contact database fills part-way through a run (here: the database may grow no more on the
// run's connection, which the engine reports as it reports a full disk). The engine then undoes the run's transaction
// itself: no later entry may be written on its own. The run fails as a whole, says so in words without blaming a
// setting, and what it says is what the table holds: none of the run, the rows before it as they were.
TEST_F(ImportEngineTest, ADiskThatFillsPartWayFailsTheRunInWordsAndKeepsNothingOfIt)
{
    // The database file's path appears word for word in the expected message.
    const QString file = db::ConnectionString::parse(conn->connectionString())->dataSource();
    for (const bool deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "delete all before import" : "added to the rows there");
        conn->executeCommand("DELETE FROM Contacts");
        // Lifts any page limit left from the previous pass, so the setup rows and writes are not
        // refused.
        conn->execute("PRAGMA max_page_count=1073741823");
        addRow(stored("Mary", "Byrne", "kept"));
        FakeSource source;
        // 3000 entries, each with a 100-character extra value, need far more than the 20 spare
        // pages allowed below.
        for (int i = 0; i < 3000; ++i) {
            ImportEntry e =
                person("Ann" + QString::number(i), "Ng" + QString::number(i), "+353 1 " + QString::number(i));
            // Cycles the filler letter through a to z, so consecutive entries do not carry
            // identical values.
            e.values[ColExtraField] = QString(100, QLatin1Char('a' + i % 26));
            source.items << item(e);
        }
        // Room for a part of the entries only.
        conn->execute("PRAGMA max_page_count=" +
                      QString::number(conn->execute("PRAGMA page_count").value(0).toLongLong() + 20));
        ImportEngine engine(*conn, ContactColumns::fromSettings(), options(true, deleteFirst));
        const ImportResult result = engine.run(source);
        // The limit is lifted again right after the run, so the checks and the next pass read and
        // write without it.
        conn->execute("PRAGMA max_page_count=1073741823");
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.saved, 0);
        EXPECT_EQ(result.problem.toStdString(), ("The disk that holds the contact database \"" + file +
                                                 "\" is full. Free some space on that disk. Nothing was imported.")
                                                    .toStdString());
        // Not the entries after the full disk either: the run stopped at it.
        EXPECT_LT(source.position, 3000);
        EXPECT_EQ(rows(), QStringList({"Mary|Byrne|kept|"}));
    }
}

TEST_F(ImportEngineTest, AValueTooLongForItsColumnIsCutToItAndTheOthersAreWrittenWhole)
{
    FakeSource source;
    // A last name of 1,048,576 characters; only 100 of them are expected to be written.
    ImportEntry huge = person("Ann", QString(1024 * 1024, 'x'));
    huge.values[ColExtraField] = "Acme";
    huge.values[ColNumber1] = "+353 1";
    source.items << FakeSource::Item{"huge", huge, false};
    const ImportResult result = runImport(source, options(true, false, MatchRule::Number));
    EXPECT_EQ(result.saved, 1);
    // Only the overlong last name is cut; the company and the number, both short, are written as
    // they came.
    EXPECT_EQ(rows(), QStringList({"Ann|" + QString(100, 'x') + "|Acme|+353 1"}));
}

// Every entry read is counted once: added, updated (some of them rows this run added itself), or skipped with
// its reason; the report line says so in counts that add up.
TEST_F(ImportEngineTest, TheCountsOfARunAddUpToTheEntriesRead)
{
    // added, updated, unchanged and errors always sum to 5, the number of entries read. saved is
    // added plus updated.
    const struct
    {
        bool update;
        int added, updated, updatedAddedHere, unchanged, errors;
        QString summary;
    } cases[] = {
        // The photos that could not be read are counted for the entries written, by why.
        {true, 2, 2, 1, 0, 1,
         "5 cards read, 2 contacts added, 2 updated (1 of them added earlier in this import), 1 skipped (1 failed); 2 "
         "contact photos left out (1 damaged, 1 too large); the log names the contacts, imported without them"},
        {false, 2, 0, 0, 2, 1,
         "5 cards read, 2 contacts added, 0 updated, 3 skipped (2 already there and not updated, 1 failed); 1 contact "
         "photo left out (1 too large); the log names the contact, imported without it"},
    };
    // Marks an entry whose photo was left out for the given reason.
    const auto withPhoto = [](ImportEntry e, picturereader::Problem problem) {
        e.photoLeftOut = problem;
        return e;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update ? "update on" : "update off");
        conn->executeCommand("DELETE FROM Contacts");
        addRow(stored("Mary", "Byrne", "old"));
        FakeSource source;
        source.items << item(person("Ann", "Ng"))
                     << item(withPhoto(person("Mary", "Byrne"), picturereader::Problem::Damaged))
                     << item(person("Ann", "Ng"))
                     << FakeSource::Item{"Bad", withPhoto(person("B", "Ad"), picturereader::Problem::Damaged), true}
                     << item(withPhoto(person("Bo", "Li"), picturereader::Problem::TooLarge));
        const ImportResult result = runImport(source, options(c.update, false));
        EXPECT_EQ(result.added, c.added);
        EXPECT_EQ(result.updated, c.updated);
        EXPECT_EQ(result.updatedAddedHere, c.updatedAddedHere);
        EXPECT_EQ(result.unchanged, c.unchanged);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.read(), 5);
        EXPECT_EQ(result.saved, c.added + c.updated);
        // Mary, Ann and Bo: the second Ann never adds a second row, and Bad is never written.
        EXPECT_EQ(rowCount(), 3);
        // The argument is the opening phrase, into which the number of cards read is put.
        EXPECT_EQ(result.summary("%s cards read"), c.summary);
    }
}

TEST_F(ImportEngineTest, AnEmptyOrMissingColumnSettingSkipsOnlyThatColumn)
{
    // An empty column name and one naming no column both leave only the Company column unwritten.
    for (const char* setting : {"", "NoSuchColumn"}) {
        SCOPED_TRACE(setting);
        conn->executeCommand("DELETE FROM Contacts");
        basCalindo::SaveRegSetting("Data", "ExtraField", setting);
        FakeSource source;
        source.items << item(withCompany(person("Ann", "Ng", "1"), "Acme"));
        const ImportResult result = runImport(source, options(true, false));
        EXPECT_EQ(result.saved, 1);
        // Company stays null, while the names and the number "1" are still written and the entry
        // counts as saved.
        EXPECT_EQ(rows(), QStringList({"Ann|Ng|<null>|1"}));
    }
}

TEST_F(ImportEngineTest, AKeyThatIsEmptyOrTooLongFailsThatEntryAlone)
{
    FakeSource source;
    ImportEntry noKey = person("", "NoKey");
    noKey.key.clear();
    ImportEntry longKey = person("", "LongKey");
    // 256 characters; together with the empty key, each fails only its own entry.
    longKey.key = QString(256, 'k');
    source.items << item(noKey) << item(longKey) << item(person("", "Fine"));
    const ImportResult result = runImport(source, options(true, false, MatchRule::Key));
    EXPECT_EQ(result.saved, 1);
    EXPECT_EQ(result.errors, 2);
    // Only the entry with a usable key reaches the table.
    EXPECT_EQ(rows({"LastName"}), QStringList({"Fine"}));
}

TEST_F(ImportEngineTest, AnUpdateKeepsUnwrittenColumnsAndThePictureUnlessANewOneComes)
{
    // VoIP and Picture are columns the import does not write for this entry, and they must survive
    // the update.
    addRow({{"ContactGUID", "{1}"},
            {"FirstName", "Ann"},
            {"LastName", "Ng"},
            {"VoIP", "sip:ann"},
            {"Picture", QByteArray("old picture")}});
    // Bo's old picture should be replaced, since his entry brings a new one.
    addRow({{"ContactGUID", "{2}"}, {"FirstName", "Bo"}, {"LastName", "Li"}, {"Picture", QByteArray("old")}});
    FakeSource source;
    source.items << item(person("Ann", "Ng"));
    ImportEntry withPicture = person("Bo", "Li");
    withPicture.picture = QByteArray("BM new");
    source.items << item(withPicture);
    EXPECT_EQ(runImport(source, options(true, false)).saved, 2);
    EXPECT_EQ(value("Ng", "VoIP").toString(), "sip:ann");
    EXPECT_EQ(value("Ng", "Picture").toByteArray(), QByteArray("old picture"));
    // The row keeps its ContactGUID, though person gave the entry a fresh key.
    EXPECT_EQ(value("Ng", "ContactGUID").toString(), "{1}");
    EXPECT_EQ(value("Li", "Picture").toByteArray(), QByteArray("BM new"));
}

TEST_F(ImportEngineTest, OptionsReadTheirDefaultsAndAStrayRuleReadsAsTheFirstWithALogLine)
{
    // With no saved settings, the defaults are: update on, delete-first off, match by first and
    // last name. Reading them writes no log line.
    const ImportOptions defaults = ImportOptions::load(true);
    EXPECT_TRUE(defaults.updateExisting);
    EXPECT_FALSE(defaults.deleteFirst);
    EXPECT_EQ(defaults.rule, MatchRule::FirstAndLastName);
    EXPECT_TRUE(logLines().isEmpty());

    // A UniqueKey value outside the known rules reads as FirstAndLastName and writes one log line
    // naming the setting.
    basCalindo::SaveRegSetting("Import", "UniqueKey", "7");
    EXPECT_EQ(ImportOptions::load(true).rule, MatchRule::FirstAndLastName);
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines().first().contains("UniqueKey"));

    // Saving writes the rule as "2" for Number and the two flags as "0" and "1", and loading again
    // returns the same options.
    options(false, true, MatchRule::Number).save(true);
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "UniqueKey", "").toString(), "2");
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "Update", "").toString(), "0");
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "DelAl", "").toString(), "1");
    const ImportOptions back = ImportOptions::load(true);
    EXPECT_FALSE(back.updateExisting);
    EXPECT_TRUE(back.deleteFirst);
    EXPECT_EQ(back.rule, MatchRule::Number);
}

} // namespace
