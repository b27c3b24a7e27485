// The connection-string dialog's database chooser: its own title and filter, opened beside the database the
// string names, else in the data folder.

#include "lookup/ConnectionStringDialog.h"

#include "testsupport/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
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
