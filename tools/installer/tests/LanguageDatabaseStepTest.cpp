/*
 * Runs the installer as a separate process inside a temporary home and checks the SQLite file it
 * leaves in the data folder: the resstrings table has one column per menu language plus two flag
 * columns and starts with no rows, LocGuru can open it for each language, and rows added between
 * two runs survive the second run.
 */
#include "common/LocGuru.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Starts calindo-install with no arguments, waits up to a minute for it to end and returns the
// exit code QProcess reports.
int runInstaller()
{
    QProcess p;
    p.start(testpaths::program("calindo-install"), {});
    p.waitForFinished(60000);
    return p.exitCode();
}

// Runs the statement on the file and hands back the first column of each row.
QStringList query(const QString& file, const QString& sql)
{
    QStringList result;
    {
        // The connection lives in the inner block so that db and q are gone before removeDatabase
        // runs below, and the fixed name lets each call replace the previous connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "langdata-step-test");
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql));
        while (q.next())
            result.append(q.value(0).toString());
    }
    QSqlDatabase::removeDatabase("langdata-step-test");
    return result;
}

class LanguageDatabaseStepTest : public TempHomeTest
{
};

} // namespace

TEST_F(LanguageDatabaseStepTest, CreatesTheLanguageTableWithEveryMenuLanguage)
{
    ASSERT_EQ(runInstaller(), 0);
    const QString file = home.dataDir() + "langdata.mdb";
    const QStringList columns = query(file, "SELECT name FROM pragma_table_info('resstrings')");
    EXPECT_EQ(columns, (QStringList{"Native", "Dutch", "French", "German", "Norwegian", "Spanish", "Swedish", "bIsUsed",
                                    "bSkip"}));
    EXPECT_TRUE(query(file, "SELECT Native FROM resstrings").isEmpty());

    // The programs open it for every language of the menu; an empty table shows the native texts.
    for (const char* column : {"Native", "Dutch", "French", "German", "Norwegian", "Spanish", "Swedish"}) {
        LocGuru loc;
        loc.setSLanguageTableName("resstrings");
        loc.setSForeignColumnName(column);
        EXPECT_TRUE(loc.OpenLanguageDatabase(file, true)) << loc.sErrDescription().toStdString();
        // With no rows present, getTranslation hands back the text it was given.
        EXPECT_EQ(loc.getTranslation("waiting for calls"), "waiting for calls");
    }
}

TEST_F(LanguageDatabaseStepTest, KeepsAnExistingDatabaseAndItsTranslations)
{
    ASSERT_EQ(runInstaller(), 0);
    const QString file = home.dataDir() + "langdata.mdb";
    // query is called here only for the insert; the second run must keep this row rather than
    // recreate the file.
    query(file, "INSERT INTO resstrings (Native, German) VALUES ('Start', 'Starten')");
    ASSERT_EQ(runInstaller(), 0);
    EXPECT_EQ(query(file, "SELECT German FROM resstrings"), QStringList{"Starten"});
}
