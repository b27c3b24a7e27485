/*
 * Builds the language files that the start-up and window-translation tests open: SQLite tables
 * from the shipped schema, and text language files in ANSI with CRLF line ends. Each SQLite helper
 * goes through withDatabase, which opens one fixed-name connection, runs the work and removes the
 * connection. Helpers can therefore run one after another on any path, but must not be called from
 * inside one another.
 */
#include "LanguageTestFiles.h"

#include "platform/ansi/Ansi.h"
#include "platform/paths/Paths.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace langtest {

namespace {

const QString kConnection = QStringLiteral("langtest-fixture");

// The handle lives in an inner scope so that it is destroyed before removeDatabase; Qt warns that
// the connection is still in use if a copy remains. A failed open is recorded as a test failure,
// but the work still runs.
template <class Work> void withDatabase(const QString& path, Work work)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", kConnection);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << path.toStdString();
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

} // namespace

void makeLanguageTable(const QString& path, const QList<Phrase>& phrases)
{
    QFile schema(paths::shareDir() + "/schema/langdata.sql");
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly)) << schema.fileName().toStdString();
    QString script;
    // Whole-line "--" comments are dropped before the script is split on ';', so a semicolon
    // inside a comment cannot cut a statement apart.
    for (const QString& line : QString::fromUtf8(schema.readAll()).split('\n'))
        if (!line.trimmed().startsWith("--"))
            script += line + '\n';
    withDatabase(path, [&](QSqlDatabase& db) {
        for (const QString& statement : script.split(';')) {
            if (!statement.trimmed().isEmpty()) {
                EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
            }
        }
        db.transaction(); // one write to disk for all the rows
        for (const Phrase& p : phrases) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO resstrings (Native, German) VALUES (?, ?)");
            q.addBindValue(p.native);
            q.addBindValue(p.german);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        EXPECT_TRUE(db.commit());
    });
}

void makeEmptyDatabase(const QString& path)
{
    withDatabase(path, [](QSqlDatabase& db) { EXPECT_TRUE(QSqlQuery(db).exec("CREATE TABLE other (x INTEGER)")); });
}

QList<std::pair<QString, int>> tableRows(const QString& path)
{
    QList<std::pair<QString, int>> rows;
    withDatabase(path, [&](QSqlDatabase& db) {
        // For these freshly built tables rowid order is insertion order, so exported texts appear
        // after the rows inserted earlier.
        QSqlQuery q("SELECT Native, bIsUsed FROM resstrings ORDER BY rowid", db);
        while (q.next())
            rows.append({q.value(0).toString(), q.value(1).toInt()});
    });
    return rows;
}

// Writes a header with the counts and the one language name, then a NATIVE section and a language
// section. Their L numbers start at 1 and pair each native text with the German text at the same
// index. No offset lines are written.
void makeTextDatabase(const QString& path, const QString& language, const QList<Phrase>& phrases)
{
    QString text;
    text += "[Rivodazovire Dora]\r\n";
    text += "NumberOfLanguages=1\r\n";
    text += QStringLiteral("NumberOfStrings=%1\r\n").arg(phrases.size());
    text += "Language1=" + language + "\r\n";
    text += "[NATIVE]\r\n";
    for (int i = 0; i < phrases.size(); ++i)
        text += QStringLiteral("L%1=%2\r\n").arg(i + 1).arg(phrases[i].native);
    text += "[" + language + "]\r\n";
    for (int i = 0; i < phrases.size(); ++i)
        text += QStringLiteral("L%1=%2\r\n").arg(i + 1).arg(phrases[i].german);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ansi::fromUnicode(text));
}

} // namespace langtest
