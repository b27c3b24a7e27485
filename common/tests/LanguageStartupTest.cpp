/*
 * Exercises the language start-up helpers against a LocGuru and a message-box seam that records
 * each box instead of showing it. Each test gets a temporary home whose data directory holds a
 * two-phrase language table, saved as the install directory, so SetupDefaultLanguage,
 * SetupLanguage and ExportTexts can find their files from saved settings. Tests then check which
 * database and column were opened, the translations that result, the prompts and styles of the
 * recorded boxes and, for export, the rows written into the target table. File dialogs are
 * answered by a queued call that runs once the helper shows the dialog.
 */
#include "common/LanguageStartup.h"

#include "LanguageTestFiles.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace LocGuruP_BAS;
using basCalindo::SaveRegSetting;

namespace {

// Native texts with their German column; "Close" is also the caption of the button in the export
// test, so it can be matched there.
const QList<langtest::Phrase> kPhrases = {
    {"Close", "Schlie\u00dfen"},
    {"Exit", "Beenden"},
};

class LanguageStartupTest : public TempHomeTest
{
protected:
    // The install directory setting is saved with an empty section name; with no language options,
    // SetupDefaultLanguage is expected to find langdata.mdb there. The table name and empty
    // password must match what makeLanguageTable creates.
    void SetUp() override
    {
        langDb = home.dataDir() + "langdata.mdb";
        langtest::makeLanguageTable(langDb, kPhrases);
        SaveRegSetting(QString(), "InstallDir", home.dataDir());
        loc.setSLanguageTableName("resstrings");
        loc.setSDBPassword("");
    }

    // Prompts of the recorded boxes in the order shown; tests stream them into assertion messages
    // so that an unexpected box explains why a setup returned false.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& record : seam.shown())
            texts << record.request.prompt;
        return texts;
    }

    QString langDb;
    LocGuru loc;
    // Captures the boxes shown during the test; answer() sets the reply that later questions
    // receive.
    MsgBoxSeam seam;
};

// Answers the file dialog once it is open: with a file, or cancelled when none is given.
void answerDialog(QFileDialog* dialog, const QString& file)
{
    // A zero-delay timer fires only when an event loop runs, so the call lands inside the loop in
    // which ExportTexts shows the dialog. Using the dialog as context object drops the call if the
    // dialog is destroyed first. An empty file name rejects the dialog, which the export treats as
    // a cancel.
    QTimer::singleShot(0, dialog, [dialog, file] {
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        }
    });
}

} // namespace

// The number follows the text directly with no separator, in decimal; a negative keeps its minus
// sign, and an empty text gives the digits alone.
TEST(LanguageStartupNumbers, AppendNumber)
{
    EXPECT_EQ(AppendNumber(12, "GetS: Unknown String ID "), "GetS: Unknown String ID 12");
    EXPECT_EQ(AppendNumber(-3, "x"), "x-3");
    EXPECT_EQ(AppendNumber(0, ""), "0");
}

// With no LangOptions saved, the default setup opens langdata.mdb in the install directory on its
// Native column, so translation returns the source text and no box appears.
TEST_F(LanguageStartupTest, WithoutLanguageOptionsTheNativeColumnOfTheInstalledDatabaseIsUsed)
{
    ASSERT_TRUE(SetupDefaultLanguage(&loc)) << boxTexts().join("|").toStdString();
    EXPECT_TRUE(loc.bDbIsOpen());
    EXPECT_EQ(loc.sLanguageDB(), langDb);
    EXPECT_EQ(loc.sForeignColumnName(), "Native");
    EXPECT_EQ(loc.eOpenDbType(), LocGuru::AccessDb);
    EXPECT_EQ(loc.getTranslation("Close"), "Close");
    EXPECT_TRUE(seam.shown().isEmpty());
}

// The DefaultLanguage number N selects the LanguageN/LanguageDB and LanguageN/LanguageColumn keys;
// a .lng file opens as a text database.
TEST_F(LanguageStartupTest, DefaultLanguageNamesItsDatabaseAndColumn)
{
    const QString textDb = home.dataDir() + "german.lng";
    langtest::makeTextDatabase(textDb, "Deutsch", {{"Close", "Schlie\u00dfen"}, {"Exit", "Beenden"}});
    SaveRegSetting("LangOptions", "DefaultLanguage", "2");
    SaveRegSetting("LangOptions", "Language2/LanguageDB", textDb);
    SaveRegSetting("LangOptions", "Language2/LanguageColumn", "Deutsch");
    ASSERT_TRUE(SetupDefaultLanguage(&loc)) << boxTexts().join("|").toStdString();
    EXPECT_EQ(loc.eOpenDbType(), LocGuru::TextDb);
    EXPECT_EQ(loc.getTranslation("Exit"), "Beenden");

    // Another language falls back to LanguageDB, and a column of its own.
    SaveRegSetting("LangOptions", "DefaultLanguage", "1");
    // When LanguageN/LanguageDB is absent, the shared LanguageDB key is used, here the installed
    // .mdb read through the German column.
    SaveRegSetting("LangOptions", "LanguageDB", langDb);
    SaveRegSetting("LangOptions", "Language1/LanguageColumn", "German");
    ASSERT_TRUE(SetupDefaultLanguage(&loc));
    EXPECT_EQ(loc.eOpenDbType(), LocGuru::AccessDb);
    EXPECT_EQ(loc.getTranslation("Close"), "Schlie\u00dfen");
}

// DefaultLanguage must parse as a whole number: letters, an empty value and a trailing letter all
// make the setup return false with no box. Surrounding spaces are accepted, and with no database
// key saved Language1 opens the installed table.
TEST_F(LanguageStartupTest, DefaultLanguageThatIsNoNumberFailsSilently)
{
    for (const char* value : {"abc", "", "2x"}) {
        SaveRegSetting("LangOptions", "DefaultLanguage", value);
        EXPECT_FALSE(SetupDefaultLanguage(&loc)) << value;
    }
    EXPECT_TRUE(seam.shown().isEmpty());
    SaveRegSetting("LangOptions", "DefaultLanguage", " 1 ");
    SaveRegSetting("LangOptions", "Language1/LanguageColumn", "German");
    EXPECT_TRUE(SetupDefaultLanguage(&loc));
    EXPECT_EQ(loc.getTranslation("Close"), "Schlie\u00dfen");
}

TEST_F(LanguageStartupTest, DatabaseKindFollowsTheName)
{
    // ".MDB" anywhere, in any case, names the language table; anything else a text database.
    struct Case
    {
        QString file;
        int type;
    };
    // The copy's name has ".MDB" in the middle and in upper case, yet it must still open as the
    // language table; copying keeps the same rows, so only the kind of database is tested.
    const QString backup = home.dataDir() + "langdata.MDB.bak";
    QFile::copy(langDb, backup);
    const QString textDb = home.dataDir() + "lang.txt";
    langtest::makeTextDatabase(textDb, "German", kPhrases);
    const Case cases[] = {{langDb, LocGuru::AccessDb}, {backup, LocGuru::AccessDb}, {textDb, LocGuru::TextDb}};
    for (const Case& c : cases) {
        // Each case reads the same German phrases, so a wrong translation points at the detected
        // kind.
        ASSERT_TRUE(SetupLanguage(c.file, "German", &loc)) << c.file.toStdString();
        EXPECT_EQ(loc.eOpenDbType(), c.type) << c.file.toStdString();
        EXPECT_EQ(loc.getTranslation("Exit"), "Beenden");
    }
}

// A LanguageDB of "<testwidth>", after trimming, switches width test mode on: "Close" has 5
// characters, falls in the up-to-10 band and gains 80 %, that is 4 pad characters. Any later
// SetupLanguage turns the mode off again.
TEST_F(LanguageStartupTest, TestWidthSwitchesTheTestModeOnUntilTheNextSetup)
{
    SaveRegSetting("LangOptions", "DefaultLanguage", "1");
    SaveRegSetting("LangOptions", "Language1/LanguageDB", " <testwidth> ");
    ASSERT_TRUE(SetupDefaultLanguage(&loc));
    EXPECT_TRUE(loc.bTestStrWidth());
    EXPECT_EQ(loc.getTranslation("Close"), "CloseWWWW");
    ASSERT_TRUE(SetupLanguage(langDb, "German", &loc));
    EXPECT_FALSE(loc.bTestStrWidth());
    EXPECT_EQ(loc.getTranslation("Close"), "Schlie\u00dfen");
}

// A column of blanks counts as empty, just as an empty path does; either one closes the open
// database, returns true and leaves texts untranslated. Each pass reopens the German table first
// so that the close can be observed.
TEST_F(LanguageStartupTest, EmptyDatabaseOrColumnClosesAndSucceeds)
{
    for (const auto& [db, column] : {std::pair<QString, QString>{langDb, "  "}, {"", "German"}}) {
        ASSERT_TRUE(SetupLanguage(langDb, "German", &loc));
        ASSERT_TRUE(loc.bDbIsOpen());
        EXPECT_TRUE(SetupLanguage(db, column, &loc));
        EXPECT_FALSE(loc.bDbIsOpen());
        EXPECT_EQ(loc.getTranslation("Close"), "Close");
    }
    EXPECT_TRUE(seam.shown().isEmpty());
}

// A missing .mdb fails. The helper shows one exclamation box that quotes the path and the
// LocGuru's own error description after two carriage returns, and it leaves the object closed.
TEST_F(LanguageStartupTest, OpenFailureIsShownAndReturned)
{
    const QString missing = home.dataDir() + "missing.mdb";
    EXPECT_FALSE(SetupLanguage(missing, "German", &loc));
    ASSERT_EQ(seam.shown().size(), 1);
    const MsgBoxRequest& box = seam.shown().first().request;
    EXPECT_EQ(box.prompt, "While opening Language Database (" + missing + ") the following error occurred:\r\r" +
                              loc.sErrDescription());
    EXPECT_FALSE(loc.sErrDescription().isEmpty());
    EXPECT_EQ(box.style, msgbox::vbExclamation);
    EXPECT_FALSE(loc.bDbIsOpen());
}

// Only a LocGuru is accepted. A plain QObject lacks the members and a null pointer gets the
// not-set message; SetupDefaultLanguage reports under SetupLanguage()'s name as well.
TEST_F(LanguageStartupTest, AnObjectWithoutTheMembersIsReported)
{
    QObject other;
    EXPECT_FALSE(SetupLanguage(langDb, "German", &other));
    EXPECT_FALSE(SetupLanguage(langDb, "German", nullptr));
    EXPECT_FALSE(SetupDefaultLanguage(&other));
    EXPECT_EQ(boxTexts(), QStringList({"SetupLanguage() Error: Object doesn't support this property or method",
                                       "SetupLanguage() Error: Object variable or With block not set",
                                       "SetupLanguage() Error: Object doesn't support this property or method"}));
}

// Rejecting the file dialog must leave the window pointer, the table rows and the active German
// translation as they were, with no box shown.
TEST_F(LanguageStartupTest, CancellingTheExportDialogChangesNothing)
{
    ASSERT_TRUE(SetupLanguage(langDb, "German", &loc));
    const auto before = langtest::tableRows(langDb);
    QWidget frm;
    frm.setWindowTitle("A brand new title");
    QWidget* window = &frm;
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    answerDialog(&dialog, QString());
    ExportTexts(window, &dialog, true, &loc);
    EXPECT_EQ(window, &frm);
    EXPECT_TRUE(seam.shown().isEmpty());
    EXPECT_EQ(langtest::tableRows(langDb), before);
    EXPECT_EQ(loc.getTranslation("Close"), "Schlie\u00dfen");
}

// The first call (ask true) shows the dialog and then asks Yes/No before writing. Later calls with
// ask false go to the same file without a question. Writing marks matching rows used and appends
// new texts such as window titles.
TEST_F(LanguageStartupTest, ExportAsksThenExportsEveryWindowIntoTheChosenFile)
{
    ASSERT_TRUE(SetupLanguage(langDb, "German", &loc));
    const QString target = home.dataDir() + "export.mdb";
    // Both rows start with bIsUsed 0 and no translation; "Close" matches the button caption, while
    // "Old phrase" matches nothing.
    langtest::makeLanguageTable(target, {{"Old phrase", ""}, {"Close", ""}});

    QWidget main;
    main.setWindowTitle("Main window");
    auto* btnClose = new QPushButton("Close", &main);
    btnClose->setObjectName("btnClose");
    QWidget* mainRef = &main;
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);

    // "No" to the question writes nothing.
    seam.answer(msgbox::vbNo);
    answerDialog(&dialog, target);
    ExportTexts(mainRef, &dialog, true, &loc);
    EXPECT_EQ(boxTexts(), QStringList{"Export to " + target + "?"});
    EXPECT_EQ(seam.shown().first().request.style, msgbox::vbYesNo);
    EXPECT_EQ(langtest::tableRows(target)[0].second, 0);

    seam.answer(msgbox::vbYes);
    answerDialog(&dialog, target);
    ExportTexts(mainRef, &dialog, true, &loc);
    EXPECT_EQ(mainRef, &main); // the window that asked stays

    // The next windows go to the same file without asking, and are closed afterwards.
    auto* history = new QWidget;
    history->setWindowTitle("Call history");
    // The QPointer becomes null once the widget is deleted, so the deferred delete can be detected
    // without touching freed memory.
    QPointer<QWidget> watch(history);
    QWidget* historyRef = history;
    // Without a question, a successful export nulls the caller's reference and schedules the
    // window for deletion. Posted DeferredDelete events are delivered by hand because no event
    // loop runs here.
    ExportTexts(historyRef, &dialog, false, &loc);
    EXPECT_EQ(historyRef, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    // Still two boxes, the No and the Yes question; the third export asked nothing.
    EXPECT_EQ(seam.shown().size(), 2);

    // The two original rows come first, then texts in the order they were exported. "Close" is
    // marked used through the button, and "Old phrase" stays 0 because no widget shows it.
    const QList<std::pair<QString, int>> expected = {
        {"Old phrase", 0}, {"Close", 1}, {"Main window", 1}, {"Call history", 1}};
    EXPECT_EQ(langtest::tableRows(target), expected);
    // Back on the language the program had.
    EXPECT_EQ(loc.sLanguageDB(), langDb);
    EXPECT_EQ(loc.getTranslation("Close"), "Schlie\u00dfen");
}

TEST_F(LanguageStartupTest, FailedExportIsShownAndTheLanguageComesBackAsItWas)
{
    // The program translates from a text database; the chosen file has no language table.
    const QString textDb = home.dataDir() + "lang.txt";
    langtest::makeTextDatabase(textDb, "German", kPhrases);
    ASSERT_TRUE(SetupLanguage(textDb, "German", &loc));
    const QString target = home.dataDir() + "other.mdb";
    // A valid SQLite file whose only table is unrelated, so the export can open it but finds no
    // resstrings table.
    langtest::makeEmptyDatabase(target);

    auto* frm = new QWidget;
    frm->setWindowTitle("Call history");
    QWidget* ref = frm;
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    seam.answer(msgbox::vbYes);
    answerDialog(&dialog, target);
    ExportTexts(ref, &dialog, true, &loc);
    // The first box is the Yes/No question and the second is the exclamation box for the failure,
    // which names the missing table.
    ASSERT_EQ(seam.shown().size(), 2);
    EXPECT_EQ(seam.shown()[1].request.style, msgbox::vbExclamation);
    const QString failure = seam.shown()[1].request.prompt;
    EXPECT_TRUE(failure.contains("resstrings")) << failure.toStdString();

    // The previous text database, its type and its translations are restored despite the failure.
    EXPECT_EQ(loc.sLanguageDB(), textDb);
    EXPECT_EQ(loc.eOpenDbType(), LocGuru::TextDb);
    EXPECT_EQ(loc.getTranslation("Exit"), "Beenden");

    // Without asking, a failure leaves the window where it was.
    ExportTexts(ref, &dialog, false, &loc);
    ASSERT_EQ(seam.shown().size(), 3);
    EXPECT_EQ(seam.shown()[2].request.prompt, failure);
    // A failed silent export leaves the reference set and the window alive, so the test deletes
    // the parentless widget itself.
    EXPECT_EQ(ref, frm);
    EXPECT_EQ(loc.getTranslation("Exit"), "Beenden");
    delete frm;
}
