// The export of texts for translators from the main window's File menu, with the program's own language
// start-up, menu windows and contact source: every window of the program goes into the one file chosen, and a
// cancelled file dialog ends the export without a word.

#include "common/LocGuru.h"
#include "common/Settings.h"
#include "monitor/callwindows/MainMenuWindows.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/mainform/MainFormLanguage.h"
#include "monitor/mainform/MainFormPages.h"
#include "monitor/tests/WiredFormSupport.h"
#include "testsupport/MonitorRun.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

namespace {

// The program's language link, noting which window each export was given.
class RecordingExportLanguage : public MainFormLanguage
{
public:
    bool ExportTexts(QWidget*& window, QFileDialog* dialog, bool ask) override
    {
        exported << (window ? window->objectName() : QString());
        return MainFormLanguage::ExportTexts(window, dialog, ask);
    }
    QStringList exported;
};

class TextExportTest : public WiredFormTest
{
protected:
    void SetUp() override
    {
        WiredFormTest::SetUp();
        // As the program's start names it.
        ProgramLocGuru().setSLanguageTableName(QStringLiteral("resstrings"));
        links.language = language;
        links.pages = std::make_shared<MainFormPages>(std::make_shared<MainMenuWindows>());
        links.contacts = std::make_shared<MainFormContacts>();
        target = home.dataDir() + "export.mdb";
        makeLanguageDatabase(target, {});
    }
    // Once the file dialog is open: the target is chosen, or the dialog cancelled.
    void answerFileDialog(MainForm& f, bool choose)
    {
        QTimer::singleShot(0, &f, [this, &f, choose] {
            QFileDialog* dialog = f.dlgExportStrings;
            if (!dialog->isVisible()) {
                ADD_FAILURE() << "no file dialog open";
                return;
            }
            if (choose) {
                dialog->selectFile(target);
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
    }

    std::shared_ptr<RecordingExportLanguage> language = std::make_shared<RecordingExportLanguage>();
    QString target;
};

} // namespace

TEST_F(TextExportTest, EveryWindowOfTheProgramGoesIntoTheChosenFile)
{
    // An address book and a contact database the contact-source dialogs could read.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/pim"));
    makeLanguageDatabase(home.dataDir() + "contacts.mdb", {});
    basCalindo::SaveRegSetting("Data", "ConnectString",
                               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "contacts.mdb");
    MainForm& f = makeForm();
    seam.answer(msgbox::vbYes);
    answerFileDialog(f, true);
    f.mnuExportTexts->trigger();

    EXPECT_EQ(boxPrompts().value(0), "Export to " + target + "?") << boxPrompts().join(" / ").toStdString();
    EXPECT_EQ(f.dlgExportStrings->nameFilters(), QStringList{"Language databases (*.MDB *.mdb)"});
    EXPECT_EQ(language->exported,
              QStringList({"MainForm", "frmAbout", "frmSimulateCall", "frmNotification", "frmDevice",
                           "frmDataConnection", "frmOutlookConnection", "frmOutlookItem", "frmCallHistory", "frmMSN",
                           "frmCallDetails", "frmStartCall"}));
    // A text of the main window and one of each contact-source window are marked as used in the file.
    const QStringList used = sqlColumn(target, "SELECT Native FROM resstrings WHERE bIsUsed <> 0");
    for (const char* text : {"&Hide window", "Primary Key", "Create new contact for unknown caller", "Company phone"})
        EXPECT_TRUE(used.contains(QString::fromUtf8(text))) << text;
    // What the sources hold is the user's, not the program's text.
    EXPECT_FALSE(used.contains("resstrings"));
    // No window names a program that is not there for what is read here, and OK is spelt one way.
    for (const QString& text : used) {
        EXPECT_FALSE(text.contains("Outlook") || text.contains("Microsoft") || text.contains("WAB"))
            << text.toStdString();
        EXPECT_NE(text, "&Ok");
    }
    // The finished export says how many texts it wrote, once every window is in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxPrompts().size() == 2; }, 5000))
        << boxPrompts().join(" / ").toStdString();
    EXPECT_EQ(boxPrompts().last(), QStringLiteral("%1 texts exported to %2").arg(used.size()).arg(target));
}

// A first start as most users have it: no address book, and a contact database that cannot be opened. The
// contact-source dialogs are made for their texts alone, so the export ends after its one question.
TEST_F(TextExportTest, WithoutAddressBookOrContactDatabaseTheExportEndsWithoutAnError)
{
    basCalindo::SaveRegSetting("Data", "ConnectString",
                               "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + home.dataDir() + "gone.mdb");
    MainForm& f = makeForm();
    seam.answer(msgbox::vbYes);
    answerFileDialog(f, true);
    f.mnuExportTexts->trigger();

    EXPECT_EQ(boxPrompts().value(0), "Export to " + target + "?") << boxPrompts().join(" / ").toStdString();
    EXPECT_EQ(language->exported.size(), 12) << language->exported.join(' ').toStdString();
    // No error on the way: the one box after the question is the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxPrompts().size() == 2; }, 5000))
        << boxPrompts().join(" / ").toStdString();
    EXPECT_TRUE(boxPrompts().last().endsWith(" texts exported to " + target)) << boxPrompts().last().toStdString();
    const QStringList used = sqlColumn(target, "SELECT Native FROM resstrings WHERE bIsUsed <> 0");
    for (const char* text :
         {"Primary Key", "Create new contact for unknown caller", "Contacts' folder", "Latest calls", "Number to call"})
        EXPECT_TRUE(used.contains(QString::fromUtf8(text))) << text;
}

TEST_F(TextExportTest, CancelledFileDialogEndsTheExportWithoutAWord)
{
    MainForm& f = makeForm();
    answerFileDialog(f, false);
    f.mnuExportTexts->trigger();

    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join(" / ").toStdString();
    EXPECT_EQ(language->exported, QStringList{"MainForm"});
    EXPECT_TRUE(sqlColumn(target, "SELECT Native FROM resstrings WHERE bIsUsed <> 0").isEmpty());
}
