#include "lookup/NumberLookup.h"

#include "common/FileSystem.h"
#include "common/NumberRule.h"
#include "common/Settings.h"
#include "lookup/ContactIndex.h"
#include "lookup/NumberText.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/ansi/PlainText.h"
#include "platform/db/Connection.h"
#include "testsupport/BidiOrder.h"
#include "testsupport/NumberCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using basCalindo::SaveRegSetting;

namespace {

struct Result
{
    bool found = false;
    QString number, key, name, picture, extra;
    QObject* contact = nullptr;
};

class NumberLookupTest : public LookupFixture
{
protected:
    // As a call's road looks up: the fake's reverse lookup answers at once, so the answer is there on return.
    Result lookUp(const QString& number)
    {
        Result r;
        bool answered = false;
        lookup.LookupNumberLater(number, [&](const LookupAnswer& a) {
            answered = true;
            r = {a.found, a.number, a.key, a.name, a.picture, a.extra, a.contact};
        });
        EXPECT_TRUE(answered);
        return r;
    }
    // The index is read at once where the program reads it on a worker, so that these lookups use it.
    NumberLookup lookup{host, kIndexAtOnce};
};

struct DigitsCase
{
    const char* name;
    QVariant telPrivate;
    QVariant mobile;
    QString asked;
    bool found;
    QString returned; // the number as it comes back
    const char* countryCode = "49";
};

class NumberLengths : public NumberLookupTest, public ::testing::WithParamInterface<DigitsCase>
{
};

TEST_P(NumberLengths, FindOnlyTheSameNumberItsFormattingAside)
{
    const DigitsCase& c = GetParam();
    SaveRegSetting("Options", "CountryCode", c.countryCode);
    addContact("g1", "Anna", "Smith", "ACME", c.telPrivate, c.mobile);
    const Result r = lookUp(c.asked);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.number, c.returned);
    if (c.found) {
        EXPECT_EQ(r.name, QStringLiteral("Anna Smith"));
        EXPECT_EQ(r.key, QStringLiteral("g1"));
        EXPECT_EQ(r.extra, QStringLiteral("ACME"));
        EXPECT_TRUE(host.log.contains("Found contact in Database for " + c.returned + ": Anna Smith"));
    }
    EXPECT_FALSE(host.contactConn->isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NumberLengths,
    ::testing::Values(
        DigitsCase{"FiveDigitsExact", "12345", {}, "12345", true, "12345"},
        DigitsCase{"FiveDigitsNeverPartOfLonger", "123456", {}, "12345", false, "12345"},
        DigitsCase{"OneDigit", "7", {}, "7", true, "7"},
        DigitsCase{"SixDigitsNeverInsideALongerNumber", "123456789", {}, "123456", false, "123456"},
        DigitsCase{"SixDigitsNeverTheTailOfANumber", "030 123456", {}, "123456", false, "123456"},
        DigitsCase{"SixDigitsFormatted", "12 34.56", {}, "123456", true, "12 34.56"},
        DigitsCase{"SevenDigitsFormatted", "12 34567", {}, "1234567", true, "12 34567"},
        DigitsCase{"TenDigitsFormatted", "(905) 555-1234", {}, "9055551234", true, "(905) 555-1234"},
        DigitsCase{"OtherDigitsBetweenAreAnotherNumber", "905-555-1234", {}, "095551234", false, "095551234"},
        DigitsCase{"NationalNumberAfterItsCountryCode", "+49 (30) 1234567", {}, "0301234567", true, "+49 (30) 1234567"},
        DigitsCase{"NationalNumberNeverTheTailOfALongerOne", "+49 30 91234567", {}, "01234567", false, "01234567"},
        DigitsCase{"PlusKept", "+49 30 1234567", {}, "+49 30 1234567", true, "+49 30 1234567"},
        DigitsCase{"BracketedTrunkZeroOfAnInternationalNumber",
                   "+49 (0)30 1234567",
                   {},
                   "+49301234567",
                   true,
                   "+49 (0)30 1234567"},
        DigitsCase{"BracketedZeroOfANationalNumberCounts", "(0)30 1234567", {}, "301234567", false, "301234567", ""},
        DigitsCase{"PlusOnTheLineDoubleZeroStored", "0049301234567", {}, "+49301234567", true, "0049301234567"},
        DigitsCase{"DoubleZeroOnTheLinePlusStored", "+49 1234 56789", {}, "0049123456789", true, "+49 1234 56789"},
        DigitsCase{"NullFirstColumnSecondMatches", {}, "0171 2345678", "01712345678", true, "0171 2345678"},
        DigitsCase{"NoDigitsSearchesNothing", "0", {}, "abc", false, "abc"}),
    [](const ::testing::TestParamInfo<DigitsCase>& info) { return std::string(info.param.name); });

// Without a key column chosen the caller is named, but the call keeps no key: names joined into one would name no row.
TEST_F(NumberLookupTest, TheFirstRowOfTheTableWinsAndWithoutAKeyColumnTheCallKeepsNoKey)
{
    addContact("g1", "", "First", "", "0301234567");
    addContact("g2", "", "Second", "", "0301234567");
    EXPECT_EQ(lookUp("0301234567").name, QStringLiteral("First"));
    EXPECT_EQ(lookUp("0301234567").key, QStringLiteral("g1"));

    SaveRegSetting("Data", "PrimKey", "");
    addContact("g3", "Anna", "Smith", "ACME", "0401111111");
    const Result r = lookUp("0401111111");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.name, QStringLiteral("Anna Smith"));
    EXPECT_EQ(r.key, QString());
}

// Another program may have written the contact database: its names are cleaned and cut to the columns of Calls as
// they are read, before the log or anyone else sees them.
TEST_F(NumberLookupTest, AContactsTextsAreCleanedAndCutToTheirColumns)
{
    const QString first = QString::fromUtf16(u"\u202eAnna\x1b[2J\u009b\u200f");
    const QString last = QString::fromUtf16(u"Sm\u200bith\u2028") + QString(300 * 1024, 'S');
    const QString company = QString::fromUtf16(u"\ufeffACME\u0085Inc ") + QString(1000, 'C');
    addContact("g1", first, last, company, "030 1234567");
    const Result r = lookUp("0301234567");
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.name, "Anna Smith " + QString(100 - 11, 'S'));
    EXPECT_EQ(r.extra, "ACME Inc " + QString(255 - 9, 'C'));
    EXPECT_TRUE(host.log.contains("Found contact in Database for 030 1234567: " + r.name))
        << host.log.join('\n').left(500).toStdString();
}

TEST_F(NumberLookupTest, AnUnsetFirstNumberColumnKeepsTheNumberAsPassed)
{
    SaveRegSetting("Data", "Number1", "");
    addContact("g1", "", "Mobile", "", {}, "0171 2345678");
    const Result r = lookUp("01712345678");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.number, QStringLiteral("01712345678"));
}

// A contact table that cannot be looked up in at all is said in words, under the warning sign, with what to do and
// without the engine's number or advice to restart; the call goes on to the reverse lookup. A name from the
// settings never becomes part of a statement.
TEST_F(NumberLookupTest, ATableThatCannotBeLookedUpInIsSaidInWordsAndCountsAsNotFound)
{
    host.reverseOn = true;
    const QString file = home.dataDir() + "contacts.mdb";
    const QString settings = "In the contact database's settings (\"...\" on the Contacts page of the main window), ";
    const QString untilThen = " Callers are not looked up in it until then.";
    struct Case
    {
        const char* setting;
        const char* value;
        const char* number2;
        QString said;
    };
    const Case cases[] = {
        {"Number1", "", "",
         "No column of the contact table \"Contacts\" is chosen for telephone numbers. " + settings +
             "choose at least one column for a number." + untilThen},
        {"Number1", "Gone", "",
         "The contact table \"Contacts\" has none of the columns chosen for telephone numbers any more (\"Gone\"). " +
             settings + "choose the columns again." + untilThen},
        {"DBTable", "", "Mobile",
         "No table of the contact database is chosen. " + settings + "choose the table." + untilThen},
        {"DBTable", "Contacts; DROP TABLE Contacts", "Mobile",
         "The contact database \"" + file + "\" has no table \"Contacts; DROP TABLE Contacts\" any more. " + settings +
             "choose the table again." + untilThen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        SaveRegSetting("Data", "Number1", "TelPrivate");
        SaveRegSetting("Data", "Number2", c.number2);
        SaveRegSetting("Data", "DBTable", "Contacts");
        SaveRegSetting("Data", c.setting, c.value);
        const qsizetype before = boxes().size();
        const int asked = host.reverseAsked;
        EXPECT_FALSE(lookUp("0301234567").found);
        ASSERT_EQ(boxes().size(), before + 1);
        EXPECT_EQ(boxes().last().trimmed().toStdString(), c.said.toStdString());
        EXPECT_EQ(lastIcon(), msgbox::vbExclamation);
        EXPECT_EQ(host.reverseAsked, asked + 1);
        EXPECT_FALSE(host.contactConn->isOpen());
        // The calls left unnamed have their reason in the log: said once, and again once it comes back after the
        // table could be used.
        EXPECT_FALSE(lookUp("0301234567").found);
        EXPECT_EQ(host.log.count(c.said), 1) << host.log.join('\n').toStdString();
        SaveRegSetting("Data", "Number1", "TelPrivate");
        SaveRegSetting("Data", "DBTable", "Contacts");
        EXPECT_FALSE(lookUp("0301234567").found);
        EXPECT_EQ(host.log.count(c.said), 1);
        SaveRegSetting("Data", c.setting, c.value);
        EXPECT_FALSE(lookUp("0301234567").found);
        EXPECT_EQ(host.log.count(c.said), 2);
    }
    auto conn = db::Connection::create();
    conn->open(jet(file));
    EXPECT_TRUE(conn->tables().contains("Contacts"));
}

// A query the database refuses for a reason of its own (here a view whose table is gone) is said as the dialog says
// it: the file, the database's words and what to do, without the engine's number or advice to restart.
TEST_F(NumberLookupTest, AQueryTheDatabaseRefusesIsSaidInWords)
{
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "contacts.mdb"));
        conn->executeCommand("CREATE TABLE Old (ContactGUID TEXT, LastName TEXT, TelPrivate TEXT)");
        conn->executeCommand("CREATE VIEW People AS SELECT ContactGUID, LastName, TelPrivate FROM Old");
        conn->executeCommand("DROP TABLE Old");
        conn->close();
    }
    SaveRegSetting("Data", "DBTable", "People");
    EXPECT_FALSE(lookUp("0301234567").found);
    ASSERT_EQ(boxes().size(), 1);
    const QString box = boxes().last().trimmed();
    EXPECT_TRUE(box.startsWith("The contact database \"" + home.dataDir() + "contacts.mdb\" cannot be used: "))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith("This caller was not looked up in it.")) << box.toStdString();
    EXPECT_FALSE(box.contains('#') || box.contains("Restarting") || box.contains("SELECT")) << box.toStdString();
    EXPECT_EQ(lastIcon(), msgbox::vbExclamation);
}

// Another program rebuilt the contact table without some of the chosen columns: the lookup leaves them out and names
// the caller from the columns still there, with no box; the log names the missing columns and where to choose the
// columns again, once.
struct GoneColumnsCase
{
    const char* name;
    const char* statements; // run on the contact database after the contact was added; ';' between them
    const char* setting;    // not empty: this Data setting takes `value`
    const char* value;
    bool listening;
    const char* called;
    const char* caller; // the name the lookup gives
    const char* key;
    const char* said; // the log's line
};

class GoneColumns : public NumberLookupTest, public ::testing::WithParamInterface<GoneColumnsCase>
{
};

TEST_P(GoneColumns, AreLeftOutAndSaidOnceInTheLog)
{
    const GoneColumnsCase& c = GetParam();
    host.reverseOn = true;
    host.listeningNow = c.listening;
    SaveRegSetting("Data", "Number4", "Fax");
    addContact("g1", "Anna", "Smith", "ACME", "030 1234567", "0171 2345678");
    if (*c.setting)
        SaveRegSetting("Data", c.setting, c.value);
    {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "contacts.mdb"));
        for (const QString& statement : QString(c.statements).split(';', Qt::SkipEmptyParts))
            conn->executeCommand(statement);
        conn->close();
    }
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        const Result r = lookUp(c.called);
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.name, c.caller);
        EXPECT_EQ(r.key, c.key);
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(host.reverseAsked, 0);
    EXPECT_EQ(host.log.filter("any more").size(), 1) << host.log.join('\n').toStdString();
    EXPECT_TRUE(host.log.contains(c.said)) << host.log.join('\n').toStdString();
}

const GoneColumnsCase kGoneColumns[] = {
    {"NumberColumnsDropped", "ALTER TABLE Contacts DROP COLUMN TelPrivate;ALTER TABLE Contacts DROP COLUMN Fax", "", "",
     false, "01712345678", "Anna Smith", "g1",
     "The contact table \"Contacts\" has no columns \"TelPrivate\", \"Fax\" any more: callers are looked up in the "
     "columns still there. In the contact database's settings (\"...\" on the Contacts page of the main window), "
     "choose the columns again."},
    {"WhileListening", "ALTER TABLE Contacts DROP COLUMN Fax", "", "", true, "0301234567", "Anna Smith", "g1",
     "The contact table \"Contacts\" has no column \"Fax\" any more: callers are looked up in the columns still "
     "there. Press Stop, then choose the column again in the contact database's settings (\"...\" on the Contacts "
     "page of the main window)."},
    {"FirstNameDropped", "ALTER TABLE Contacts DROP COLUMN FirstName", "", "", false, "0301234567", "Smith", "g1",
     "The contact table \"Contacts\" has no column \"FirstName\" any more: callers are looked up in the columns "
     "still there. In the contact database's settings (\"...\" on the Contacts page of the main window), choose the "
     "column again."},
    // Rebuilt as another program does it: a new table filled from the old one, which is then dropped. The caller is
    // named, and the call keeps no key: no row has one.
    {"TableRebuiltWithoutKeyPictureAndFax",
     "CREATE TABLE Rebuilt (FirstName TEXT, LastName TEXT, Company TEXT, TelPrivate TEXT, Mobile TEXT);"
     "INSERT INTO Rebuilt SELECT FirstName, LastName, Company, TelPrivate, Mobile FROM Contacts;"
     "DROP TABLE Contacts;ALTER TABLE Rebuilt RENAME TO Contacts",
     "", "", false, "0301234567", "Anna Smith", "",
     "The contact table \"Contacts\" has no columns \"ContactGUID\", \"Picture\", \"Fax\" any more: callers are "
     "looked up in the columns still there. In the contact database's settings (\"...\" on the Contacts page of the "
     "main window), choose the columns again."},
    // A setting that is no column name at all never becomes part of a statement: it is a column the table lacks.
    {"ASettingThatIsNoColumn", "", "FirstName", "FirstName FROM Contacts --", false, "0301234567", "Smith", "g1",
     "The contact table \"Contacts\" has no column \"FirstName FROM Contacts --\" any more: callers are looked up in "
     "the columns still there. In the contact database's settings (\"...\" on the Contacts page of the main window), "
     "choose the column again."},
};

INSTANTIATE_TEST_SUITE_P(Cases, GoneColumns, ::testing::ValuesIn(kGoneColumns),
                         [](const auto& info) { return std::string(info.param.name); });

// What is missing is said again only when it changes: at the start of monitoring and the calls after it, once;
// once more when another column goes; and after the columns were chosen again, once more when one goes again.
TEST_F(NumberLookupTest, MissingColumnsAreSaidAgainOnlyWhenWhatIsMissingChanges)
{
    SaveRegSetting("Data", "Number4", "Fax");
    addContact("g1", "Anna", "Smith", "ACME", "030 1234567");
    const auto run = [&](const QString& statement) {
        auto conn = db::Connection::create();
        conn->open(jet(home.dataDir() + "contacts.mdb"));
        conn->executeCommand(statement);
        conn->close();
    };
    const auto said = [&] { return host.log.filter("any more"); };
    run("ALTER TABLE Contacts DROP COLUMN Fax");
    lookup.prepareIndex();
    ASSERT_EQ(said().size(), 1) << host.log.join('\n').toStdString();
    EXPECT_TRUE(said()[0].contains("no column \"Fax\"")) << said()[0].toStdString();
    EXPECT_EQ(lookUp("0301234567").name, "Anna Smith");
    EXPECT_EQ(said().size(), 1);

    run("ALTER TABLE Contacts DROP COLUMN Company");
    EXPECT_EQ(lookUp("0301234567").name, "Anna Smith");
    EXPECT_EQ(lookUp("0301234567").name, "Anna Smith");
    ASSERT_EQ(said().size(), 2) << host.log.join('\n').toStdString();
    EXPECT_TRUE(said()[1].contains("no columns \"Company\", \"Fax\"")) << said()[1].toStdString();

    SaveRegSetting("Data", "ExtraField", "");
    SaveRegSetting("Data", "Number4", "");
    EXPECT_EQ(lookUp("0301234567").name, "Anna Smith");
    EXPECT_EQ(said().size(), 2);
    SaveRegSetting("Data", "Number4", "Fax");
    EXPECT_EQ(lookUp("0301234567").name, "Anna Smith");
    EXPECT_EQ(said().size(), 3);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

// At a call, a contact database that does not open is named as the source that failed, with its setting and what
// is wrong with it, under the warning sign; no engine number, no advice to reinstall, and no reverse lookup. While
// the monitor listens the contact settings are locked: the box says to press Stop first.
TEST_F(NumberLookupTest, AContactDatabaseThatCannotBeOpenedIsReportedWithoutReverseLookup)
{
    struct Case
    {
        const char* file;
        bool text; // made as a text file
        bool listening;
        const char* reason;
        const char* toDo;
    };
    const char* const choose = "choose the contact database's file there with Build.";
    const char* const stopFirst = "press Stop, then choose the contact database's file there with Build.";
    const Case cases[] = {{"missing.mdb", false, false, "the file does not exist.", choose},
                          {"missing.mdb", false, true, "the file does not exist.", stopFirst},
                          {"phonelist.txt", true, true, "the file is not a database.", stopFirst},
                          {"folder.mdb", false, true, "this is a folder, not a database file.", stopFirst}};
    host.reverseOn = true;
    ASSERT_TRUE(QDir().mkpath(home.dataDir() + "folder.mdb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.listening ? " listening" : ""));
        const QString path = home.dataDir() + c.file;
        if (c.text) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 200; ++i)
                f.write("Miller, Ann; 030 1234567\n");
        }
        host.listeningNow = c.listening;
        SaveRegSetting("Data", "ConnectString", jet(path));
        const qsizetype before = boxes().size();
        EXPECT_FALSE(lookUp("0301234567").found);
        ASSERT_EQ(boxes().size(), before + 1);
        EXPECT_EQ(boxes().last().trimmed().toStdString(),
                  ("The contact database \"" + path + "\" cannot be used: " + c.reason +
                   " It is set as Connection in the contact database's settings (\"...\" on the Contacts page of "
                   "the main window; setting Data\\ConnectString): " +
                   c.toDo + " Callers are not looked up in it until then.")
                      .toStdString());
        EXPECT_EQ(lastIcon(), msgbox::vbExclamation);
        EXPECT_EQ(host.reverseAsked, 0);
    }
}

TEST_F(NumberLookupTest, APictureBecomesAPrivateFileAndNoPictureLeavesNoFile)
{
    addContact("g1", "", "WithPicture", "", "0301111111", {}, QByteArray("JPEG").repeated(5000));
    addContact("g2", "", "Without", "", "0302222222");
    const Result with = lookUp("0301111111");
    ASSERT_FALSE(with.picture.isEmpty());
    EXPECT_TRUE(with.picture.startsWith(m_FileSystem::GetTempFolder()));
    QFile f(with.picture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("JPEG").repeated(5000));
    lookup::RemoveLookupPicture(with.picture);
    EXPECT_FALSE(QFileInfo::exists(with.picture));

    const QStringList before = QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files);
    const Result without = lookUp("0302222222");
    EXPECT_TRUE(without.found);
    EXPECT_TRUE(without.picture.isEmpty());
    EXPECT_EQ(QDir(m_FileSystem::GetTempFolder()).entryList(QDir::Files), before);
}

TEST_F(NumberLookupTest, EditsOfTheContactDatabaseAreSeenByTheNextLookup)
{
    addContact("g1", "", "Old", "", "0301234567");
    EXPECT_TRUE(lookUp("0301234567").found);
    addContact("g2", "", "New", "", "0409876543");
    EXPECT_EQ(lookUp("0409876543").name, QStringLiteral("New"));
    auto conn = db::Connection::create();
    conn->open(jet(home.dataDir() + "contacts.mdb"));
    conn->executeCommand("UPDATE Contacts SET TelPrivate = ? WHERE ContactGUID = ?", {"0305555555", "g1"});
    conn->executeCommand("DELETE FROM Contacts WHERE ContactGUID = ?", {"g2"});
    conn->close();
    EXPECT_FALSE(lookUp("0301234567").found);
    EXPECT_FALSE(lookUp("0409876543").found);
    EXPECT_EQ(lookUp("0305555555").name, QStringLiteral("Old"));
}

// The index is read where the test says, as a worker thread would read it while calls come in.
class HeldIndexReads
{
public:
    ContactIndex::Runner runner()
    {
        return [this](auto read, auto apply) { m_reads.push_back({std::move(read), std::move(apply)}); };
    }
    int pending() const { return int(m_reads.size()); }
    void runAll()
    {
        auto reads = std::move(m_reads);
        m_reads.clear();
        for (auto& [read, apply] : reads)
            apply(read());
    }

private:
    std::vector<std::pair<std::function<std::shared_ptr<ContactIndex::Snapshot>()>,
                          std::function<void(std::shared_ptr<ContactIndex::Snapshot>)>>>
        m_reads;
};

// Each number asked and the first row, in the table's order, that holds it, written out by hand: the index
// and the query (while the index is not ready) give that row.
TEST_F(NumberLookupTest, TheIndexAndTheQueryNameTheFirstRowHoldingTheNumber)
{
    const QList<QPair<QVariant, QVariant>> rows{
        {"+49 30 1234567", {}},          // r0
        {"030/1234567", "0171 2345678"}, // r1: r0's number, and a mobile
        {"3x9y0z1234567", {}},           // r2: no number
        {"123", "+49 40 7654321"},       // r3
        {"12 345", {}},                  // r4
        {"ABC 5551234", {}},             // r5: no number
        {"+1 (555) 010-9999", {}},       // r6
        {"0049 30 1234567", "%_"},       // r7: r0's number
        {"30123456", {}},                // r8
        {{}, "040/765 43 21"},           // r9: r3's mobile
        {"0041 44 123 45 67", {}},       // r10
    };
    for (int i = 0; i < rows.size(); ++i)
        addContact(QStringLiteral("r%1").arg(i), "", QString::number(i), "", rows[i].first, rows[i].second);
    struct Ask
    {
        const char* number;
        const char* row; // empty: none
    };
    const Ask asks[] = {
        {"0301234567", "r0"},
        {"+49301234567", "r0"},
        {"0049301234567", "r0"},
        {"01712345678", "r1"},
        {"+491712345678", "r1"},
        {"123", "r3"},
        {"0407654321", "r3"},
        {"+49 40 765 4321", "r3"},
        {"12345", "r4"},
        {"5551234", ""},
        {"301234", ""},
        {"15550109999", ""},
        {"+15550109999", "r6"},
        {"30123456", "r8"},
        {"0301234568", ""},
        {"+41441234567", "r10"},
        {"0441234567", ""},
        {"3", ""},
        {"%_", ""},
    };
    HeldIndexReads neverRead;
    NumberLookup byQuery(host, neverRead.runner());
    for (NumberLookup* way : {&lookup, &byQuery}) {
        SCOPED_TRACE(way == &lookup ? "index" : "query");
        for (const Ask& ask : asks) {
            Result r;
            r.number = ask.number;
            r.found = way->LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact);
            EXPECT_EQ(r.key, QString::fromLatin1(ask.row)) << ask.number;
            EXPECT_EQ(r.found, *ask.row != 0) << ask.number;
        }
    }
    EXPECT_EQ(lookup.contactIndex().loads(), 1);
    EXPECT_EQ(byQuery.contactIndex().loads(), 0);
}

// The first row, in the table's order, that the narrowing query returns and whose columns hold the number.
std::optional<qint64> firstRowHolding(db::Connection& conn, const QStringList& columns, const NumberRule& rule,
                                      const NumberRule::Form& wanted)
{
    QStringList conditions;
    QVariantList values;
    for (const QString& column : columns) {
        conditions << lookup::numberCondition(column);
        values << NumberRule::likePattern(wanted);
    }
    for (db::Recordset rs = conn.execute("SELECT rowid, " + columns.join(',') + " FROM Contacts WHERE " +
                                             conditions.join(" OR ") + " ORDER BY rowid",
                                         values);
         !rs.eof(); rs.moveNext())
        for (const QString& column : columns)
            if (rule.matches(rs.value(column).toString(), wanted))
                return rs.value(0).toLongLong();
    return std::nullopt;
}

// Numbers in the forms people store them, some sharing digits in another order, some in another script's digits,
// some holding no number at all; every answer of the index must be the narrowing query's first row.
TEST_F(NumberLookupTest, TheIndexAnswersAsTheLikeQueryDoesOnMixedNumbers)
{
    std::mt19937 random(20261213);
    const auto digits = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar('0' + int(random() % 10));
        return text;
    };
    const auto stored = [&](const QString& local) -> QVariant {
        switch (random() % 10) {
        case 0:
            return "+49 30 " + local;
        case 1:
            return "030/" + local;
        case 2:
            return "(030) " + local.left(3) + " " + local.mid(3);
        case 3:
            return "0171-" + local + " ext. 12";
        case 4:
            return "Tel " + local.left(4);
        case 5:
            return local.left(3);
        case 6:
            return QString();
        case 7:
            return QVariant();
        case 8: {
            // In Arabic-Indic digits: the same number, which no ASCII pattern finds.
            QString arabic = QString::fromUtf16(u"\u0660\u0663\u0660 ");
            for (const QChar c : local)
                arabic += QChar(0x0660 + c.digitValue());
            return arabic;
        }
        default:
            return QString(local).replace('3', 'X') + "3";
        }
    };
    QStringList locals;
    for (int i = 0; i < 400; ++i) {
        locals << digits(6 + int(random() % 3));
        addContact(QString::number(i), "", QString::number(i), "", stored(locals.back()), stored(digits(7)));
    }
    QStringList asked{"+49301234567", "3", "112", "tel", "0000000000"};
    for (int i = 0; i < 150; ++i) {
        const QString& local = locals[int(random() % uint(locals.size()))];
        asked << "030" + local << "+4930" + local << "004930" + local << local.left(3) << local.right(5)
              << local.right(6) << local + "9" << digits(3 + int(random() % 9));
    }
    auto conn = db::Connection::create();
    conn->open(jet(home.dataDir() + "contacts.mdb"));
    const NumberRule rule(49);
    ContactIndex index{kIndexAtOnce};
    int hits = 0;
    for (const QString& n : asked) {
        const NumberRule::Form wanted = rule.form(n);
        const ContactIndex::Answer answer = index.firstMatch(jet(home.dataDir() + "contacts.mdb"), "\"Contacts\"",
                                                             {"\"TelPrivate\"", "\"Mobile\""}, rule, wanted);
        ASSERT_TRUE(answer.usable);
        ASSERT_EQ(answer.rowid, firstRowHolding(*conn, {"TelPrivate", "Mobile"}, rule, wanted)) << n.toStdString();
        if (answer.rowid)
            ++hits;
    }
    // Both kinds of answer were put to the test (most numbers asked are no stored number).
    EXPECT_GT(hits, asked.size() / 20);
    EXPECT_LT(hits, asked.size());
    EXPECT_EQ(index.loads(), 1);
}

class ContactDatabaseNumbers : public NumberLookupTest, public ::testing::WithParamInterface<NumberCase>
{
};

// A card's number and a caller's, under the user's country code: named or not, through the index and the query.
TEST_P(ContactDatabaseNumbers, NameTheCallerOnlyByTheSameNumber)
{
    const NumberCase& c = GetParam();
    SaveRegSetting("Options", "CountryCode", c.home ? QString::number(c.home) : QString());
    addContact("card", "Anna", "Smith", "", c.card);
    HeldIndexReads neverRead;
    NumberLookup byQuery(host, neverRead.runner());
    for (NumberLookup* way : {&lookup, &byQuery}) {
        SCOPED_TRACE(way == &lookup ? "index" : "query");
        Result r;
        r.number = c.caller;
        r.found = way->LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact);
        EXPECT_EQ(r.found, c.named);
        // The caller's number becomes the card's spelling of it, without the controls, direction overrides and
        // isolates that would turn it round where it is shown, and without any other invisible mark.
        EXPECT_EQ(r.number,
                  c.named ? plaintext::outsideNumber(QString::fromUtf8(c.card), 0) : QString::fromUtf8(c.caller));
        EXPECT_FALSE(c.named && testsupport::holdsDirectionControl(r.number));
    }
    // A caller's text that is no number is looked for nowhere: the index is not even read for it.
    const bool aNumber = !NumberRule(c.home).key(QString::fromUtf8(c.caller)).isEmpty();
    EXPECT_EQ(lookup.contactIndex().loads(), aNumber ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContactDatabaseNumbers, ::testing::ValuesIn(numberCases()),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The country code is read with the numbers: another one reads the index again, and the numbers are
// compared under it from the next call on.
TEST_F(NumberLookupTest, AnotherCountryCodeReadsTheIndexAgain)
{
    addContact("paris", "", "Paris", "", "+33 1 23 45 67 89");
    EXPECT_FALSE(lookUp("0123456789").found);
    EXPECT_EQ(lookup.contactIndex().loads(), 1);
    SaveRegSetting("Options", "CountryCode", "33");
    EXPECT_EQ(lookUp("0123456789").name, QStringLiteral("Paris"));
    EXPECT_EQ(lookup.contactIndex().loads(), 2);
    SaveRegSetting("Options", "CountryCode", "");
    EXPECT_FALSE(lookUp("0123456789").found);
    EXPECT_EQ(lookUp("+33123456789").name, QStringLiteral("Paris"));
    EXPECT_EQ(lookup.contactIndex().loads(), 3);
}

TEST_F(NumberLookupTest, TheCallsRoadNeverReadsTheIndexAndTheQueryAnswersUntilItIsReady)
{
    HeldIndexReads reads;
    NumberLookup held(host, reads.runner());
    addContact("g1", "", "Early", "", "+49 30 1234567");
    const auto lookUpHeld = [&](const QString& number) {
        Result r;
        r.number = number;
        r.found = held.LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact);
        return r;
    };

    // Monitoring starts: the index is being read.
    held.prepareIndex();
    EXPECT_EQ(reads.pending(), 1);
    // A call before it is ready is answered by the query, and does not read the table again.
    EXPECT_EQ(lookUpHeld("0301234567").name, QStringLiteral("Early"));
    EXPECT_FALSE(lookUpHeld("0409876543").found);
    EXPECT_EQ(held.contactIndex().loads(), 0);
    EXPECT_EQ(reads.pending(), 1);

    reads.runAll();
    EXPECT_EQ(held.contactIndex().loads(), 1);
    EXPECT_EQ(lookUpHeld("0301234567").name, QStringLiteral("Early"));
    EXPECT_EQ(reads.pending(), 0);

    // The contact manager adds a contact: the next call sees it through the query while the index is read
    // again.
    addContact("g2", "", "Later", "", "0409876543");
    EXPECT_EQ(lookUpHeld("0409876543").name, QStringLiteral("Later"));
    EXPECT_EQ(reads.pending(), 1);
    EXPECT_EQ(held.contactIndex().loads(), 1);
    reads.runAll();
    EXPECT_EQ(lookUpHeld("0409876543").name, QStringLiteral("Later"));
    EXPECT_EQ(held.contactIndex().loads(), 2);
}

// No telephone number is longer than 250 characters: rows of thousands of digits (ones that end with the caller's
// digits too) are passed over by the index and by the query that answers while the index is read, and the row
// that holds the number is named.
TEST_F(NumberLookupTest, TextsLongerThanAnyNumberArePassedOverAndTheCallerIsStillNamed)
{
    const QString caller = "0301234567";
    for (int i = 0; i < 200; ++i)
        addContact(QStringLiteral("long%1").arg(i), "", "Long", "", caller.repeated(1000),
                   i % 2 ? QVariant(QString(251 - caller.size(), '0') + caller) : QVariant());
    addContact("real", "", "Real", "", "+49 30 1234567");
    HeldIndexReads reads;
    NumberLookup held(host, reads.runner());
    const auto lookUpHeld = [&](const QString& number) {
        Result r;
        r.number = number;
        r.found = held.LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact);
        return r;
    };
    held.prepareIndex();
    ASSERT_EQ(reads.pending(), 1);
    EXPECT_EQ(lookUpHeld(caller).key, "real"); // the query
    reads.runAll();
    ASSERT_EQ(held.contactIndex().loads(), 1);
    EXPECT_EQ(lookUpHeld(caller).key, "real"); // the index
    EXPECT_FALSE(lookUpHeld(caller.repeated(1000)).found);
}

TEST_F(NumberLookupTest, AnIndexReadOnAWorkerIsTakenUpByTheEventLoop)
{
    NumberLookup threaded(host);
    addContact("g1", "", "Anna", "", "0301234567");
    threaded.prepareIndex();
    // Ready once the worker's result has come back through the event loop, never before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return threaded.contactIndex().loads() > 0; }, 10000));
    EXPECT_EQ(threaded.contactIndex().loads(), 1);
    Result r;
    r.number = "0301234567";
    EXPECT_TRUE(threaded.LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact));
    EXPECT_EQ(r.name, QStringLiteral("Anna"));
    EXPECT_EQ(threaded.contactIndex().loads(), 1);
}

// Other work may hold every thread of the application's shared pool for as long as it likes: the index is read
// all the same, on a thread of its own.
TEST_F(NumberLookupTest, AnIndexIsReadWhileEveryThreadOfTheSharedPoolIsHeld)
{
    QThreadPool* shared = QThreadPool::globalInstance();
    const int threads = shared->maxThreadCount();
    QSemaphore holding;
    QSemaphore release;
    for (int i = 0; i < threads; ++i)
        shared->start([&] {
            holding.release();
            release.acquire();
        });
    ASSERT_TRUE(holding.tryAcquire(threads, 10000));
    const auto freeThePool = qScopeGuard([&] {
        release.release(threads);
        shared->waitForDone();
    });
    NumberLookup threaded(host);
    addContact("g1", "", "Anna", "", "0301234567");
    threaded.prepareIndex();
    EXPECT_TRUE(QTest::qWaitFor([&] { return threaded.contactIndex().loads() > 0; }, 10000));
}

TEST_F(NumberLookupTest, ReverseLookupCountsOnlyWithSomeData)
{
    host.reverseOn = true;
    host.reverseResult = true;
    EXPECT_FALSE(lookUp("0301234567").found);
    host.reverseName = "Pizza Roma";
    host.reverseExtra = "Berlin";
    const Result r = lookUp("0301234567");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.name, QStringLiteral("Pizza Roma"));
    EXPECT_TRUE(host.log.contains("Found contact by reverse lookup for 0301234567: Pizza Roma Berlin"));
    host.reverseOn = false;
    EXPECT_FALSE(lookUp("0301234567").found);
    host.source = 0;
    host.reverseOn = true;
    EXPECT_TRUE(lookUp("0301234567").found);

    // A caller that waits for the answer gets the contact source alone: no directory is asked for it.
    const int asked = host.reverseAsked;
    Result waited;
    waited.number = "0301234567";
    EXPECT_FALSE(
        lookup.LookupNumber(waited.number, waited.key, waited.name, waited.picture, waited.extra, waited.contact));
    EXPECT_EQ(host.reverseAsked, asked);
}

// An earlier row whose number only holds the caller's digits never names the caller, whether the index or the
// query answers.
TEST_F(NumberLookupTest, AnEarlierRowWithAnotherNumberIsPassedOver)
{
    addContact("long", "", "Longer", "", "123456789", "09 0555 1234");
    addContact("short", "", "Exact", "", "0171 1111111", "123456");
    addContact("intl", "", "Abroad", "", "00-1-212-555-7777");
    HeldIndexReads reads;
    NumberLookup byQuery(host, reads.runner());
    for (NumberLookup* way : {&lookup, &byQuery}) {
        Result r;
        r.number = "123456";
        EXPECT_TRUE(way->LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact));
        EXPECT_EQ(r.name, QStringLiteral("Exact"));
        EXPECT_EQ(r.number, QStringLiteral("123456"));
        r.number = "+12125557777";
        EXPECT_TRUE(way->LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact));
        EXPECT_EQ(r.name, QStringLiteral("Abroad"));
        EXPECT_EQ(r.number, QStringLiteral("00-1-212-555-7777"));
        r.number = "95551234";
        EXPECT_FALSE(way->LookupNumber(r.number, r.key, r.name, r.picture, r.extra, r.contact));
        EXPECT_EQ(r.number, QStringLiteral("95551234"));
    }
    EXPECT_EQ(lookup.contactIndex().loads(), 1);
    EXPECT_EQ(byQuery.contactIndex().loads(), 0);
}

} // namespace
