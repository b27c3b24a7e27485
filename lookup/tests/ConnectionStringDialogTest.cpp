// The connection-string dialog: its database chooser (its own title and filter, opened beside the database the
// string names, else in the data folder), and what its Test says.

#include "lookup/ConnectionStringDialog.h"

#include "platform/db/ConnectionString.h"
#include "testsupport/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ConnectionStringDialogTest : public TempHomeTest
{
protected:
    struct Opened
    {
        QString folder, title;
        QStringList filters;
    };
    // Clicks Browse and notes where, and under which title and filters, the chooser opened; it is cancelled.
    Opened browse(const QString& connectionString)
    {
        ConnectionStringDialog dialog(connectionString);
        Opened opened;
        QTimer::singleShot(0, &dialog, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!chooser) {
                ADD_FAILURE() << "no file chooser open";
                return;
            }
            opened = {chooser->directory().absolutePath(), chooser->windowTitle(), chooser->nameFilters()};
            chooser->reject();
        });
        dialog.findChild<QPushButton*>("btnBrowse")->click();
        return opened;
    }
};

} // namespace

TEST_F(ConnectionStringDialogTest, DatabaseChooserOpensBesideTheCurrentDatabase)
{
    const QString folder = home.path() + "/databases";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dataFolder = QDir(home.dataDir()).absolutePath();
    struct Case
    {
        QString connectionString;
        QString folder;
    };
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + folder + "/contacts.mdb", folder},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.path() + "/gone/contacts.mdb", dataFolder},
        {"", dataFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectionString.toStdString());
        const Opened opened = browse(c.connectionString);
        EXPECT_EQ(opened.folder, c.folder);
        EXPECT_EQ(opened.title, "Choose database file");
        EXPECT_EQ(opened.filters, QStringList({"Databases (*.mdb *.db *.sqlite)", "All files (*)"}));
    }
}

// What the user types or chooses in the dialog, and what its Test says: a path stands for the file it names, and
// a database that does not open is said in words, the same as the contact database's dialog says them. An edit or
// a chosen file makes the last test's words go.
TEST_F(ConnectionStringDialogTest, TestSaysInWordsWhatStopsTheDatabase)
{
    ASSERT_TRUE(QDir().mkpath(home.dataDir()));
    const QString good = home.dataDir() + "good.mdb";
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // an empty file is an empty SQLite database
    }
    const QString folder = home.dataDir() + "pics";
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        QString typed;
        QString file; // the file the string names
        QString status;
    };
    const Case cases[] = {
        {good, good, "The connection opens."},
        {" '" + good + "' ", good, "The connection opens."},
        {"file://" + good, good, "The connection opens."},
        {folder, folder, "The database \"" + folder + "\" cannot be used: this is a folder, not a database file."},
        {db::ConnectionString::forFile(folder), folder,
         "The database \"" + folder + "\" cannot be used: this is a folder, not a database file."},
        {home.dataDir() + "gone.mdb", home.dataDir() + "gone.mdb",
         "The database \"" + home.dataDir() + "gone.mdb\" cannot be used: the file does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ConnectionStringDialog dialog("");
        auto* text = dialog.findChild<QLineEdit*>("txtConnectString");
        auto* status = dialog.findChild<QLabel*>("lblStatus");
        ASSERT_TRUE(text && status);
        text->setText(c.typed);
        const auto parsed = db::ConnectionString::parse(dialog.connectionString());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->dataSource(), c.file);
        EXPECT_EQ(dialog.testConnection(), c.status == "The connection opens.");
        EXPECT_EQ(status->text(), c.status);
        dialog.chooseFile(good);
        EXPECT_EQ(status->text(), "");
        EXPECT_TRUE(dialog.testConnection());
    }
}
