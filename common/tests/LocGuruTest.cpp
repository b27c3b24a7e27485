/*
 * Tests LocGuru directly: translation from a SQLite table or a text language file, parameter
 * substitution and line-break escapes, width test mode, collection of missing phrases in debug
 * mode, single-string export and the smaller helpers. LangDb builds a table from the shipped
 * schema, with optional skipped rows, and reads rows back with their used flag. textDb composes a
 * text database with computed section offsets, and writeAnsi saves it with CRLF line ends. The
 * fixture saves the global log flags when it is constructed and restores them after each test,
 * because two tests switch modes through them.
 */
#include "common/LocGuru.h"

#include "common/ErrInfo.h"
#include "common/LogFile.h"
#include "platform/ansi/Ansi.h"
#include "platform/paths/Paths.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// QVariant lets a row hold a real Null in German, distinct from an empty string; skip goes to
// bSkip, where 1 keeps the row from being loaded.
struct Row
{
    QVariant native;
    QVariant german;
    int skip = 0;
};

// A language database made from the shipped schema, filled with the given rows.
class LangDb
{
public:
    // Handles the schema the same way makeLanguageTable does, but rows also carry bSkip and are
    // inserted without a transaction.
    LangDb(const QString& path, const QList<Row>& rows) : m_path(path)
    {
        QFile schema(paths::shareDir() + "/schema/langdata.sql");
        EXPECT_TRUE(schema.open(QIODevice::ReadOnly)) << schema.fileName().toStdString();
        QString script;
        for (const QString& line : QString::fromUtf8(schema.readAll()).split('\n'))
            if (!line.trimmed().startsWith("--"))
                script += line + '\n';
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "langdb-fixture");
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            for (const QString& statement : script.split(';')) {
                if (!statement.trimmed().isEmpty()) {
                    EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
                }
            }
            for (const Row& r : rows) {
                QSqlQuery q(db);
                q.prepare("INSERT INTO resstrings (Native, German, bSkip) VALUES (?, ?, ?)");
                q.addBindValue(r.native);
                q.addBindValue(r.german);
                q.addBindValue(r.skip);
                EXPECT_TRUE(q.exec());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("langdb-fixture");
    }

    // Rows as (Native, bIsUsed), in table order.
    QList<std::pair<QString, int>> rows() const
    {
        // The handle is scoped so that it is gone before removeDatabase. The open result is
        // ignored, so a failed open shows up as an empty list.
        QList<std::pair<QString, int>> result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "langdb-read");
            db.setDatabaseName(m_path);
            db.open();
            QSqlQuery q("SELECT Native, bIsUsed FROM resstrings ORDER BY rowid", db);
            while (q.next())
                result.append({q.value(0).toString(), q.value(1).toInt()});
        }
        QSqlDatabase::removeDatabase("langdb-read");
        return result;
    }

private:
    QString m_path;
};

class LocGuruTest : public TempHomeTest
{
protected:
    // savedFlags is filled when the fixture object is built, before the test body runs, so this
    // restores the flags the test started with.
    void TearDown() override { basFuncs::logFlags() = savedFlags; }

    // Opened for translation into German, as the programs do.
    bool openGerman(LocGuru& loc, const QString& path)
    {
        // The second argument true opens the database read-only for translating;
        // ExportOneStringAddsOrMarksUsed passes false to open it for writing.
        loc.setSLanguageTableName("resstrings");
        loc.setSDBPassword("");
        loc.setSForeignColumnName("German");
        return loc.OpenLanguageDatabase(path, true, LocGuru::AccessDb);
    }

    basFuncs::LogFlags savedFlags = basFuncs::logFlags();
};

// Each row serves one rule: a template, an empty and a Null translation, a skipped row, escaped
// line breaks, two phrases that differ only in case, and the exact text GetS builds for ID 7.
// There are eleven rows, of which ten are loaded.
const QList<Row> kRows = {
    {"Client %s timed out, disconnecting", "Client %s Zeitüberschreitung, Verbindung wird getrennt"},
    {"Start", "Starten"},
    {"waiting for calls", "warte auf Anrufe"},
    {"Empty translation", ""},
    {"Null translation", QVariant()},
    {"Skipped", "Übersprungen", 1},
    {"Line one{\\r}{\\n}Line two", "Zeile eins{\\r}{\\n}Zeile zwei"},
    {"Stop", "Anhalten"},
    {"stop", "halt"},
    {"GetS: Unknown String ID 7", "Unbekannter Text 7"},
    {"%s and %s", "%s und %s"},
};

// Each \n becomes \r\n before encoding, which is why textDb counts one extra byte per line in its
// offsets.
void writeAnsi(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString crlf = text;
    crlf.replace("\n", "\r\n");
    f.write(ansi::fromUnicode(crlf));
}

// A text language database with the native section and the languages given, offsets computed.
QString textDb(const QStringList& native, const QList<std::pair<QString, QStringList>>& languages,
               int declaredStrings = -1)
{
    QString body = "[NATIVE]\n";
    for (int i = 0; i < native.size(); ++i)
        body += QString("L%1=%2\n").arg(i + 1).arg(native[i]);
    // Language0 is the native section at the very start of the body.
    QStringList offsets{"Language0_Offset=0"};
    QStringList names;
    for (int k = 0; k < languages.size(); ++k) {
        offsets.append(
            QString("Language%1_Offset=%2").arg(k + 1).arg(ansi::fromUnicode(body).size() + body.count('\n')));
        names.append(QString("Language%1=%2").arg(k + 1).arg(languages[k].first));
        body += "[" + languages[k].first + "]\n";
        for (int i = 0; i < languages[k].second.size(); ++i)
            body += QString("L%1=%2\n").arg(i + 1).arg(languages[k].second[i]);
    }
    QString header = "[Rivodazovire Dora]\n";
    header += QString("NumberOfLanguages=%1\n").arg(languages.size());
    // A negative declaredStrings means the real native count; BrokenTextDatabasesDoNotOpen passes
    // 0 to declare no strings.
    header += QString("NumberOfStrings=%1\n").arg(declaredStrings < 0 ? native.size() : declaredStrings);
    header += names.join('\n') + '\n' + offsets.join('\n') + '\n';
    return header + body;
}

} // namespace

// Opens the German column read-only and checks the lookup rules against one table: exact-case
// matching, Null and empty translations falling back to the source, skipped rows absent, escapes
// turned into CR LF, and templates filled after the lookup.
TEST_F(LocGuruTest, TranslatesFromTheTableWithItsRules)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    LocGuru loc;
    ASSERT_TRUE(openGerman(loc, home.file("langdata.mdb"))) << loc.sErrDescription().toStdString();
    EXPECT_TRUE(loc.bDbIsOpen());
    EXPECT_EQ(loc.sLanguageDB(), home.file("langdata.mdb"));
    EXPECT_EQ(loc.lNumTextPhrases(), kRows.size() - 1); // the skipped row is not loaded

    struct Case
    {
        const char* name;
        QString text;
        QVariantList parms;
        QString expected;
    };
    // Substitution goes left to right, each time into the first %s still present. For the last
    // case, "%s und %s" with "a %s" gives "a %s und %s", and then "b" fills the inserted
    // placeholder, giving "a b und %s".
    const Case cases[] = {
        {"plain", "Start", {}, "Starten"},
        {"template filled after the lookup",
         "Client %s timed out, disconnecting",
         {"10.0.0.7"},
         "Client 10.0.0.7 Zeitüberschreitung, Verbindung wird getrennt"},
        {"exact case only", "START", {}, "START"},
        {"case differs: two phrases", "stop", {}, "halt"},
        {"case differs: two phrases (upper)", "Stop", {}, "Anhalten"},
        {"empty translation gives the source", "Empty translation", {}, "Empty translation"},
        {"null translation gives the source", "Null translation", {}, "Null translation"},
        {"skipped row never translated", "Skipped", {}, "Skipped"},
        {"escapes become CR LF", "Line one{\\r}{\\n}Line two", {}, "Zeile eins\r\nZeile zwei"},
        {"unknown text", "Not in the table", {}, "Not in the table"},
        {"empty text", "", {}, ""},
        {"parameter holding a placeholder", "%s and %s", {"a %s", "b"}, "a b und %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loc.getTranslation(c.text, c.parms), c.expected);
    }
}

// With zero-length translations allowed, an empty and a Null German column both yield an empty
// string. A skipped row is still absent, so it returns its source.
TEST_F(LocGuruTest, ZeroLengthTranslationsWhenAllowed)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    LocGuru loc;
    ASSERT_TRUE(openGerman(loc, home.file("langdata.mdb")));
    loc.setBAllowZeroLengthTranslation(true);
    EXPECT_EQ(loc.getTranslation("Empty translation"), "");
    EXPECT_EQ(loc.getTranslation("Null translation"), "");
    EXPECT_EQ(loc.getTranslation("Skipped"), "Skipped");
}

// A closed object and an open but disabled one behave alike: there is no lookup, yet parameters
// are still filled and escapes still converted.
TEST_F(LocGuruTest, DisabledOrClosedGivesTheTextBackWithSubstitutionAndLineBreaks)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    LocGuru closed;
    LocGuru disabled;
    ASSERT_TRUE(openGerman(disabled, home.file("langdata.mdb")));
    disabled.setBEnabled(false);
    for (LocGuru* loc : {&closed, &disabled}) {
        EXPECT_EQ(loc->getTranslation("Start"), "Start");
        EXPECT_EQ(loc->getTranslation("Client %s timed out, disconnecting", {"host"}),
                  "Client host timed out, disconnecting");
        EXPECT_EQ(loc->getTranslation("a{\\r}{\\n}b"), "a\r\nb");
    }
}

// %s is matched case-sensitively, substitution stops when either parameters or placeholders run
// out, and Booleans are written as True and False. Only lower-case escapes convert. A Null
// parameter abandons all processing, escapes included, and records an error.
TEST_F(LocGuruTest, SubstitutionAndLineBreakRules)
{
    LocGuru loc;
    struct Case
    {
        const char* name;
        QString text;
        QVariantList parms;
        QString expected;
    };
    const Case cases[] = {
        {"more placeholders than parameters", "%s-%s-%s", {1, 2}, "1-2-%s"},
        {"more parameters than placeholders", "%s", {"a", "b", "c"}, "a"},
        {"%S is no placeholder", "%S %s", {"x"}, "%S x"},
        {"Booleans as True and False", "%s/%s", {true, false}, "True/False"},
        {"upper-case escapes stay", "a{\\R}{\\N}b", {}, "a{\\R}{\\N}b"},
        {"CR then LF", "{\\r}{\\n}", {}, "\r\n"},
        {"a Null parameter leaves the source untouched", "%s{\\r}%s", {"a", QVariant()}, "%s{\\r}%s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loc.getTranslation(c.text, c.parms), c.expected);
    }
    // sErrDescription keeps the last error, which here was set by the Null case.
    EXPECT_EQ(loc.sErrDescription(), "Invalid use of Null");
}

// Even with no database open, test mode pads each text by a share of its own length, chosen by the
// band the length falls in, and rounds the result.
TEST_F(LocGuruTest, TestModeLengthensTexts)
{
    LocGuru loc;
    loc.setBTestStrWidth(true);
    struct Case
    {
        int length;
        int added;
    };
    // Default factors: up to 4 +100 %, 10 +80 %, 20 +60 %, 30 +40 %, 50 +20 %, 9999 +10 %.
    const Case cases[] = {{0, 0},   {1, 1},   {2, 2},  {4, 4},   {5, 4},  {10, 8},   {11, 7},   {20, 12},
                          {25, 10}, {30, 12}, {31, 6}, {50, 10}, {55, 6}, {100, 10}, {10000, 0}};
    // Example: 11 is in the up-to-20 band, and 11 x 0.6 = 6.6 rounds to 7 added. 10000 is above
    // the last band, so nothing is added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(c.length, 'a');
        EXPECT_EQ(loc.getTranslation(text), text + QString(c.added, 'W'));
    }
    // Only the first character of the pad string is kept, and an empty string restores W; "ab" is
    // in the +100 % band and gains two.
    loc.setSPadChar("xyz");
    EXPECT_EQ(loc.sPadChar(), "x");
    EXPECT_EQ(loc.getTranslation("ab"), "abxx");
    loc.setSPadChar("");
    EXPECT_EQ(loc.sPadChar(), "W");
    // Replaces the band table with a single band: up to 3 characters, +50 %.
    loc.setSStrWidthFactors("3:50");
    // 3 x 1.5 = 4.5: halves go to the even neighbour, 4.
    EXPECT_EQ(loc.getTranslation("abc"), "abcW");
}

// Debug mode is switched on through the global log flags. Lookup then ignores case, and a text
// with no row is appended with bIsUsed 1, unless it already appears as a translation.
TEST_F(LocGuruTest, DebugModeFindsWithoutCaseAndCollectsMissingPhrases)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    basFuncs::logFlags() = {true, false};
    LocGuru loc;
    ASSERT_TRUE(openGerman(loc, home.file("langdata.mdb")));
    EXPECT_EQ(loc.getTranslation("START"), "Starten");
    EXPECT_EQ(loc.getTranslation("A phrase nobody translated"), "A phrase nobody translated");
    // Already there as a translation: not collected.
    EXPECT_EQ(loc.getTranslation("Starten"), "Starten");
    const auto rows = db.rows();
    ASSERT_EQ(rows.size(), kRows.size() + 1);
    EXPECT_EQ(rows.last(), std::make_pair(QString("A phrase nobody translated"), 1));
}

// With the flags the other way round, the same unknown phrase comes back unchanged and the table
// keeps its eleven rows.
TEST_F(LocGuruTest, NormalModeNeverWritesTheDatabase)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    basFuncs::logFlags() = {false, true};
    LocGuru loc;
    ASSERT_TRUE(openGerman(loc, home.file("langdata.mdb")));
    EXPECT_EQ(loc.getTranslation("A phrase nobody translated"), "A phrase nobody translated");
    EXPECT_EQ(db.rows().size(), kRows.size());
}

// Opened for writing (second argument false), getTranslation returns texts unchanged even though a
// German column exists. Export matches case-sensitively: "Start" marks row 1 used, "START" is
// appended, and an empty text adds nothing.
TEST_F(LocGuruTest, ExportOneStringAddsOrMarksUsed)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    LocGuru loc;
    loc.setSLanguageTableName("resstrings");
    loc.setSForeignColumnName("German");
    ASSERT_TRUE(loc.OpenLanguageDatabase(home.file("langdata.mdb"), false));
    EXPECT_FALSE(loc.bReadOnlyOpen());
    EXPECT_EQ(loc.getTranslation("Start"), "Start"); // open for export: texts unchanged
    loc.ExportOneString("Start");
    loc.ExportOneString("START");
    loc.ExportOneString("");
    const auto rows = db.rows();
    ASSERT_EQ(rows.size(), kRows.size() + 1);
    EXPECT_EQ(rows[1], std::make_pair(QString("Start"), 1));
    EXPECT_EQ(rows.last(), std::make_pair(QString("START"), 1));
}

// A missing file, table or column each make the open fail with a description and leave the object
// closed and empty. The attempt on a missing file must not create it.
TEST_F(LocGuruTest, OpenFailuresLeaveTheObjectClosed)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    struct Case
    {
        const char* name;
        QString file;
        QString table;
        QString column;
    };
    const Case cases[] = {
        {"missing file", home.file("nothere.mdb"), "resstrings", "German"},
        {"missing table", home.file("langdata.mdb"), "LocGuru", "German"},
        {"missing column", home.file("langdata.mdb"), "resstrings", "Klingon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocGuru loc;
        loc.setSLanguageTableName(c.table);
        loc.setSForeignColumnName(c.column);
        EXPECT_FALSE(loc.OpenLanguageDatabase(c.file, true));
        EXPECT_FALSE(loc.sErrDescription().isEmpty());
        EXPECT_FALSE(loc.bDbIsOpen());
        EXPECT_EQ(loc.sLanguageDB(), "");
        EXPECT_EQ(loc.lNumTextPhrases(), 0);
        EXPECT_EQ(loc.getTranslation("Start"), "Start");
    }
    EXPECT_FALSE(QFile::exists(home.file("nothere.mdb")));
}

// 7919 shares no factor with 500, so i x 7919 mod 500 visits every number from 0 to 499 once, in
// scrambled order; for example, i = 1 gives 419. Loading must leave the native texts sorted, which
// is checked pairwise with 1-based indices.
TEST_F(LocGuruTest, ManyPhrasesInAnyOrderAreAllFound)
{
    QList<Row> rows;
    for (int i = 0; i < 500; ++i)
        rows.append(Row{QString("Phrase %1").arg(i * 7919 % 500), QString("Satz %1").arg(i * 7919 % 500)});
    rows.append(Row{"Phrase 3", "duplicate"}); // same text twice: one of the two
    LangDb db(home.file("langdata.mdb"), rows);
    LocGuru loc;
    ASSERT_TRUE(openGerman(loc, home.file("langdata.mdb")));
    for (int i = 1; i < loc.lNumTextPhrases(); ++i)
        ASSERT_LE(QString::compare(loc.sNativeText(i), loc.sNativeText(i + 1)), 0);
    for (int i = 0; i < 500; ++i) {
        if (i == 3)
            continue;
        ASSERT_EQ(loc.getTranslation(QString("Phrase %1").arg(i)), QString("Satz %1").arg(i));
    }
    const QString three = loc.getTranslation("Phrase 3");
    // With two rows for one text, either translation may be the one found.
    EXPECT_TRUE(three == "Satz 3" || three == "duplicate");
    // Each translation stays with its text.
    for (int i = 1; i <= loc.lNumTextPhrases(); ++i) {
        if (loc.sNativeText(i) != "Phrase 3") {
            ASSERT_EQ(loc.sForeignText(i), QString(loc.sNativeText(i)).replace("Phrase", "Satz"));
        }
    }
    // Indices run from 1 to lNumTextPhrases; 0 and one past the end throw std::out_of_range.
    EXPECT_THROW(loc.sNativeText(0), std::out_of_range);
    EXPECT_THROW(loc.sForeignText(loc.lNumTextPhrases() + 1), std::out_of_range);
}

// Sections are chosen by language name regardless of case; "Native" gives the native texts back,
// and an empty name takes the first language. A text database reports read-only even when opened
// with false.
TEST_F(LocGuruTest, TextDatabaseTranslatesIntoTheNamedSection)
{
    const QString path = home.file("lang.txt");
    writeAnsi(path, textDb({"Abort", "Start", "Stop"}, {{"Deutsch", {"Abbrechen", "Starten", "Anhalten"}},
                                                        {"Français", {"Annuler", "Démarrer", "Arrêter"}}}));
    struct Case
    {
        QString language;
        QString start;
    };
    const Case cases[] = {{"Deutsch", "Starten"}, {"FRANÇAIS", "Démarrer"}, {"Native", "Start"}, {"", "Starten"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        LocGuru loc;
        loc.setSForeignColumnName(c.language);
        ASSERT_TRUE(loc.OpenLanguageDatabase(path, false, LocGuru::TextDb)) << loc.sErrDescription().toStdString();
        EXPECT_TRUE(loc.bReadOnlyOpen());
        EXPECT_EQ(loc.lNumTextPhrases(), 3);
        EXPECT_EQ(loc.getTranslation("Start"), c.start);
    }
}

// Structural faults give the generic invalid-database message, and a name missing from the header
// gives its own message. In the out-of-order case L2 is renamed L3, so the numbering skips.
TEST_F(LocGuruTest, BrokenTextDatabasesDoNotOpen)
{
    struct Case
    {
        const char* name;
        QString content;
        QString language;
        QString error;
    };
    const Case cases[] = {
        {"language section one line short", textDb({"A", "B", "C"}, {{"Deutsch", {"a", "b"}}}), "Deutsch",
         "Not a valid Text Language Database"},
        {"no strings declared", textDb({"A"}, {{"Deutsch", {"a"}}}, 0), "Deutsch",
         "Not a valid Text Language Database"},
        {"no header at all", "[NATIVE]\nL1=A\n", "Deutsch", "Not a valid Text Language Database"},
        {"line numbers out of order", textDb({"A", "B"}, {{"Deutsch", {"a", "b"}}}).replace("L2=b", "L3=b"), "Deutsch",
         "Not a valid Text Language Database"},
        {"unknown language", textDb({"A"}, {{"Deutsch", {"a"}}}), "Klingon", "Language not found in Language Database"},
        // Named in the header but without a section: the description stays as it was.
        {"section missing", textDb({"A"}, {{"Deutsch", {"a"}}}).replace("[Deutsch]", "[Dutch]"), "Deutsch", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file("broken.txt");
        writeAnsi(path, c.content);
        LocGuru loc;
        loc.setSForeignColumnName(c.language);
        EXPECT_FALSE(loc.OpenLanguageDatabase(path, true, LocGuru::TextDb));
        EXPECT_EQ(loc.sErrDescription(), c.error);
        EXPECT_FALSE(loc.bDbIsOpen());
        EXPECT_EQ(loc.getTranslation("A"), "A");
    }
}

// ExportOneString on a text database throws ErrInfo and leaves the reason in sErrDescription.
TEST_F(LocGuruTest, TextDatabaseRefusesExport)
{
    const QString path = home.file("lang.txt");
    writeAnsi(path, textDb({"A"}, {{"Deutsch", {"a"}}}));
    LocGuru loc;
    loc.setSForeignColumnName("Deutsch");
    ASSERT_TRUE(loc.OpenLanguageDatabase(path, true, LocGuru::TextDb));
    EXPECT_THROW(loc.ExportOneString("B"), ErrInfo);
    EXPECT_EQ(loc.sErrDescription(), "Text can only be exported to an Access Language Database");
}

// GetToken returns the text before the first separator and removes both from the line. Blanks
// before a quote are dropped, and matching double or single quotes are stripped while blanks
// inside them are kept. After the closing quote a following separator is consumed if present, so
// "'quoted' rest" leaves " rest". Only one separator is consumed, so "a,,b" leaves ",b".
TEST_F(LocGuruTest, GetTokenTakesOneTokenOffTheFront)
{
    LocGuru loc;
    struct Case
    {
        QString line;
        QString sep;
        QString token;
        QString rest;
    };
    const Case cases[] = {
        {"Caption,ToolTipText", ",", "Caption", "ToolTipText"},
        {"4:100,10:80", ",", "4:100", "10:80"},
        {"  \"a, b \",next", ",", "a, b ", "next"},
        {"'quoted' rest", ",", "quoted", " rest"},
        {"last", ",", "last", ""},
        {"", ",", "", ""},
        {"a,,b", ",", "a", ",b"},
        {"a,b", ",,", "a,b", ""}, // a longer separator never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QString line = c.line;
        EXPECT_EQ(loc.GetToken(line, c.sep), c.token);
        EXPECT_EQ(line, c.rest);
    }
}

// setSProperties splits on commas and trims each name; in this example the list ends at the empty
// entry, so the ToolTipText after ",," is dropped. The last checks reach sNativeColumnName and
// getTranslation through Qt's meta-object system, which needs them declared as a property and an
// invokable method.
TEST_F(LocGuruTest, MembersAndDefaults)
{
    LocGuru loc;
    EXPECT_EQ(loc.colProperties(), (QStringList{"Caption", "ToolTipText"}));
    loc.setSProperties(" Caption , Text,,ToolTipText");
    EXPECT_EQ(loc.colProperties(), (QStringList{"Caption", "Text"}));
    loc.setSTagExclude("#!");
    EXPECT_EQ(loc.lTagExcludeLen(), 2);
    EXPECT_EQ(loc.eSetRightToLeft(), 2);
    EXPECT_EQ(loc.sLanguageTableName(), "LocGuru");
    EXPECT_EQ(loc.sForeignColumnName(), "Foreign");
    EXPECT_EQ(loc.TextDbVersion(), 2);
    EXPECT_EQ(loc.GetFilePathOnly("/home/u/data/langdata.mdb"), "/home/u/data/");
    EXPECT_EQ(loc.GetFilePathOnly("langdata.mdb"), "");
    EXPECT_EQ(loc.GetS(7), "GetS: Unknown String ID 7");
    // Reachable by name, as plug-ins use it.
    EXPECT_EQ(loc.property("sNativeColumnName").toString(), "Native");
    QString result;
    EXPECT_TRUE(QMetaObject::invokeMethod(&loc, "getTranslation", Q_RETURN_ARG(QString, result), Q_ARG(QString, "x %s"),
                                          Q_ARG(QVariantList, QVariantList{5})));
    EXPECT_EQ(result, "x 5");
}

// GetS(7) comes back translated because the table holds the exact text it produces for 7; ID 8 has
// no row, so its text stays in English.
TEST_F(LocGuruTest, GetSIsTranslatedWhenTheTableHoldsItsText)
{
    LangDb db(home.file("langdata.mdb"), kRows);
    LocGuru loc;
    ASSERT_TRUE(openGerman(loc, home.file("langdata.mdb")));
    EXPECT_EQ(loc.GetS(7), "Unbekannter Text 7");
    EXPECT_EQ(loc.GetS(8), "GetS: Unknown String ID 8");
}
