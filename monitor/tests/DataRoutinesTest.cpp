/*
 * Tests the number helpers, the database helpers and the connection-string editing. Prefix
 * stripping and caller text are checked as pure functions over case tables. The DataRoutinesDb
 * fixture supplies gCallsConn and a test home for the next-ID and blob-to-file checks. The dialog
 * tests queue a timer before the blocking call, so the callback can read the modal dialog and then
 * accept or reject it.
 */
#include "monitor/calls/DataRoutines.h"

#include "lookup/ConnectionStringDialog.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/roads/NumberRoutines.h"
#include "monitor/tests/CallsTestSupport.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

namespace {

TEST(NumberRoutines, StripPrefixesAppliesEveryPartInTurn)
{
    struct Case
    {
        QString number;
        QString list;
        QString expected;
    };
    // Parts are applied left to right, each to the result of the last. "0;0" turns 0049123 into
    // 049123 and then 49123, and "0049;0" gives 123 because the second 0 no longer matches. Empty
    // parts do nothing, and matching is case-sensitive.
    const Case cases[] = {
        {"0049123", "0;0", "49123"}, {"0049123", "0049;0", "123"}, {"0049123", "9", "0049123"},
        {"0049123", "00;", "49123"}, {"0049123", "", "0049123"},   {"0049123", ";;", "0049123"},
        {"+49123", "+49;0", "123"},  {"abc", "A", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(basSingle::StripPrefixes(c.number, c.list), c.expected)
            << c.number.toStdString() << " / " << c.list.toStdString();
}

TEST(NumberRoutines, CallerDisplayText)
{
    struct Case
    {
        QString number;
        QString name;
        QString expected;
    };
    // Name and number are each wrapped in Unicode first-strong isolate and pop-directional-isolate
    // marks. A name equal to the number, or an empty name, gives the plain number; with both empty
    // the text is "(unknown)".
    const Case cases[] = {
        {"030111", "Ann", QString::fromUtf16(u"\u2068Ann\u2069 (\u2068030111\u2069)")},
        {"030111", "", "030111"},
        {"030111", "030111", "030111"},
        {"", "Ann", QString::fromUtf16(u"\u2068Ann\u2069")},
        {"", "", "(unknown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(basSingle::CallerDisplayText(c.number, c.name), c.expected);
}

class DataRoutinesDb : public CallsDbTest
{
};

TEST_F(DataRoutinesDb, GetNextIdIsLargestKeyPlusOneAtLeastTheLeast)
{
    // On an empty table the least value, 1, is returned.
    EXPECT_EQ(basDataFuncs::GetNextID("Calls", "CallID", 1), 1);
    gCallsConn->executeCommand("INSERT INTO Calls (CallID) VALUES (41)");
    EXPECT_EQ(basDataFuncs::GetNextID("Calls", "CallID", 1), 42);
    // Table and column names match regardless of case. 41 + 1 = 42 is below the least value 100,
    // so 100 is returned; after 98 is inserted, 99 is still below 100.
    EXPECT_EQ(basDataFuncs::GetNextID("calls", "callid", 100), 100);
    gCallsConn->executeCommand("INSERT INTO Calls (CallID) VALUES (98)");
    EXPECT_EQ(basDataFuncs::GetNextID("Calls", "CallID", 100), 100);

    EXPECT_THROW(basDataFuncs::GetNextID("NoTable", "CallID", 1), db::DbError);
    // A column name carrying extra SQL text throws DbError rather than returning a number.
    EXPECT_THROW(basDataFuncs::GetNextID("Calls", "CallID) FROM Calls; --", 1), db::DbError);
    gCallsConn->executeCommand("INSERT INTO Calls (CallID) VALUES (2147483647)");
    // With 2147483647 as the largest key, one more would pass the int range, so this throws.
    EXPECT_THROW(basDataFuncs::GetNextID("Calls", "CallID", 1), db::DbError);
    gCallsConn->close();
    EXPECT_THROW(basDataFuncs::GetNextID("Calls", "CallID", 1), db::DbError);
}

TEST_F(DataRoutinesDb, BlobToFileWritesInPiecesAndReplacesTheFile)
{
    gCallsConn->executeCommand("CREATE TABLE Pictures (Id INTEGER, Picture BLOB)");
    struct Case
    {
        int id;
        int size;
        bool expected;
    };
    // 25000 and 20000 bytes give pieces of different sizes. An empty blob (size 0) and a null blob
    // (size -1) both return false, yet the file still ends up empty.
    const Case cases[] = {{1, 25000, true}, {2, 20000, true}, {3, 10, true}, {4, 0, false}, {5, -1, false}};
    for (const Case& c : cases) {
        // A negative size builds a null QByteArray variant, which is stored as SQL NULL.
        QVariant value = c.size < 0 ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(QByteArray(c.size, 'p'));
        gCallsConn->executeCommand("INSERT INTO Pictures VALUES (?, ?)", {c.id, value});
    }
    const QString path = home.dataDir() + "pic.jpg";
    for (const Case& c : cases) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(40000, 'o')); // longer than any picture: must be replaced, not overwritten
        old.close();
        db::Recordset rs = gCallsConn->execute("SELECT Picture FROM Pictures WHERE Id=?", {c.id});
        EXPECT_EQ(basApis::BlobToFile(rs, "Picture", path), c.expected) << c.id;
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFileInfo(path).size(), qMax(c.size, 0)) << c.id;
    }
    db::Recordset rs = gCallsConn->execute("SELECT Picture FROM Pictures WHERE Id=1");
    // An unknown column returns false.
    EXPECT_FALSE(basApis::BlobToFile(rs, "NoColumn", path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(ConnectionStringDialogTest, PasswordNeverShowsAndComesBackWhenConfirmed)
{
    const QString withPassword = "Provider=P;Data Source=/d/x.mdb;Password=s3cr3t";
    ConnectionStringDialog dialog(withPassword);
    auto* text = dialog.findChild<QLineEdit*>("txtConnectString");
    auto* password = dialog.findChild<QLineEdit*>("txtPassword");
    ASSERT_TRUE(text && password);
    // The password is removed from the visible string, kept only in a password-echo field, and put
    // back by connectionString().
    EXPECT_FALSE(text->text().contains("s3cr3t"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.connectionString(), withPassword);

    password->setText("new");
    EXPECT_EQ(dialog.connectionString(), "Provider=P;Data Source=/d/x.mdb;Password=new");

    // An untouched dialog returns the string exactly as given, spaces included. chooseFile
    // rebuilds it, dropping the spaces around the parts and replacing only Data Source.
    const QString plain = "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=/d/x.mdb ;Mode=Share Deny None";
    ConnectionStringDialog unchanged(plain);
    EXPECT_EQ(unchanged.connectionString(), plain);
    unchanged.chooseFile("/e/y.mdb");
    EXPECT_EQ(unchanged.connectionString(),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/e/y.mdb;Mode=Share Deny None");
}

TEST_F(DataRoutinesDb, ConnectionStringDialogTestsOpening)
{
    ConnectionStringDialog good(jet(home.dataDir() + "data.mdb"));
    EXPECT_TRUE(good.testConnection());
    ConnectionStringDialog bad(jet(home.dataDir() + "missing.mdb"));
    EXPECT_FALSE(bad.testConnection());
    // Testing a missing file must fail without creating the file.
    EXPECT_FALSE(QFile::exists(home.dataDir() + "missing.mdb"));
}

TEST(EditConnectionString, BlanksOrMalformedOpenForANewConnection)
{
    struct Case
    {
        QString given;
        bool accept;
        QString expected;
    };
    // Blank or malformed input opens with empty text. Rejecting then returns "" for these but the
    // given string for a valid one. Accepting a chosen file turns blank input into the default
    // string, and for valid input replaces only Data Source.
    const Case cases[] = {
        {"   ", false, ""},
        {"not a connection string", false, ""},
        {"   ", true, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/f/z.mdb;Persist Security Info=False"},
        {"Data Source=/a.mdb", false, "Data Source=/a.mdb"},
        {"Data Source=/a.mdb", true, "Data Source=/f/z.mdb"},
    };
    for (const Case& c : cases) {
        QString shownText = "-";
        // Queued before EditConnectionString blocks in the modal dialog, so it runs while the
        // dialog is open.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ConnectionStringDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            shownText = dialog->findChild<QLineEdit*>("txtConnectString")->text();
            if (c.accept) {
                dialog->chooseFile("/f/z.mdb");
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        EXPECT_EQ(basSingle::EditConnectionString(c.given), c.expected) << c.given.toStdString();
        if (c.given.trimmed().isEmpty() || c.given.startsWith("not")) {
            EXPECT_EQ(shownText, "");
        }
    }
}

} // namespace
