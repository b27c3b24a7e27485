/*
 * Tests how the language database shapes the start and the main window. The program start opens
 * the stored language column, and a failure to open it ends the start before any window loads. The
 * Language menu shows only columns that hold texts, and every visible caption of the main and
 * other windows passes through the translator. The fixture routes the start's window loading to
 * the test's own loaded form and counts loads, so a test can tell an early end from a start that
 * reached the window. The localisation object is program-wide, so teardown closes its database and
 * clears its column.
 */
#include "common/FormTranslator.h"
#include "common/LocGuru.h"
#include "common/Settings.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/callwindows/MainMenuWindows.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/lifecycle/ProgramStart.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/tests/WiredFormSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>

using basCalindo::SaveRegSetting;

namespace {

class MainFormLanguageTest : public WiredFormTest
{
protected:
    // The start shares the fixture's language link and lock; its window loader builds the loaded
    // form, so the pointer the start returns can be compared with form.
    void SetUp() override
    {
        WiredFormTest::SetUp();
        langDb = home.dataDir() + "langdata.mdb";
        start.language = links.language;
        start.lock = &lock;
        start.loadMainWindow = [this] {
            ++loads;
            return &loadedForm();
        };
    }
    void TearDown() override
    {
        // The program's localisation object outlives the test: back to the untranslated texts.
        form.reset();
        ProgramLocGuru().CloseLanguageDatabase();
        ProgramLocGuru().setSForeignColumnName(QString());
        WiredFormTest::TearDown();
    }

    QString langDb;
    // Single-instance lock handed to the start; cases that need a new one point start.lock at
    // their own.
    SingleInstance lock;
    basSingle::StartContext start;
    // Counts calls of the window loader; a start that fails before the window leaves it at 0.
    int loads = 0;
};

} // namespace

TEST_F(MainFormLanguageTest, ProgramStartOpensTheLanguageAndTheWindowLoadsTranslated)
{
    // The four phrases cover a menu entry, a tab, a check box and a combo item, so each kind of
    // control is seen translated.
    makeLanguageDatabase(langDb, {{"&Exit", "&Beenden"},
                                  {"General", "Allgemein"},
                                  {"Write logfile", "Logdatei schreiben"},
                                  {"no local data", "keine lokalen Daten"}});
    SaveRegSetting(QString(), "LanguageColumn", "German");

    MainForm* window = basSingle::Main(start);
    // On failure the message lists the boxes the start raised, which say why no window came.
    ASSERT_EQ(window, form.get()) << boxPrompts().join('\n').toStdString();
    ASSERT_TRUE(window->bLoaded());
    EXPECT_TRUE(ProgramLocGuru().bDbIsOpen());
    EXPECT_EQ(window->mnuExit->text(), "&Beenden");
    EXPECT_EQ(window->TabStrip1->tabText(0), "Allgemein");
    EXPECT_EQ(window->cbTapiLog->text(), "Logdatei schreiben");
    EXPECT_EQ(window->cmbDataConnection->itemText(0), "keine lokalen Daten");
    // A text without a translation keeps its own words.
    EXPECT_EQ(window->TabStrip1->tabText(1), "Connection");
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('\n').toStdString();
}

TEST_F(MainFormLanguageTest, LanguageFailuresEndTheStartWithoutAWindow)
{
    struct Case
    {
        const char* name;
        bool langdata;          // InstallDir has langdata.mdb
        const char* defaultLng; // LangOptions\DefaultLanguage, nullptr: none
        bool otherDefaultDb;    // LangOptions\LanguageDB names another, existing database
        // report is what the last box of the start begins with; boxes is how many boxes this start
        // adds to those shown before.
        const char* report;
        int boxes;
    };
    // Without any language database two boxes come up; with langdata.mdb present but an unusable
    // default only one does. In every case the last box names the failure.
    const Case cases[] = {
        {"default language not a number", true, "abc", false, "Unable to init default language", 1},
        {"default language empty", true, "", false, "Unable to init default language", 1},
        {"no language database at all", false, nullptr, false, "Unable to init default language", 2},
        {"default opens, langdata.mdb missing", false, nullptr, true, "Unable to init language", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home and InstallDir, so a database made in one case is never seen
        // by the next.
        TempHome fresh;
        SaveRegSetting(QString(), "InstallDir", fresh.dataDir());
        if (c.langdata)
            makeLanguageDatabase(fresh.dataDir() + "langdata.mdb", {{"Exit", "Beenden"}});
        if (c.defaultLng)
            SaveRegSetting("LangOptions", "DefaultLanguage", c.defaultLng);
        if (c.otherDefaultDb) {
            makeLanguageDatabase(fresh.dataDir() + "other.mdb", {{"Exit", "Beenden"}});
            SaveRegSetting("LangOptions", "LanguageDB", fresh.dataDir() + "other.mdb");
        }
        // A new lock for each start, pointed to by the shared start context for this iteration
        // only.
        SingleInstance own;
        start.lock = &own;
        // Box count before this start, so the check counts only the boxes this case adds.
        const auto before = boxPrompts().size();

        EXPECT_EQ(basSingle::Main(start), nullptr);
        EXPECT_EQ(loads, 0);
        if (!c.langdata) {
            EXPECT_FALSE(QFile::exists(fresh.dataDir() + "langdata.mdb")); // a failed open makes no file
        }
        ASSERT_EQ(boxPrompts().size(), before + c.boxes);
        EXPECT_TRUE(boxPrompts().last().startsWith(c.report)) << boxPrompts().last().toStdString();
        // Closed in each case because the localisation object outlives the iteration and would
        // keep a database opened by this case for the next.
        ProgramLocGuru().CloseLanguageDatabase();
    }
}

TEST_F(MainFormLanguageTest, LanguageMenuOffersOnlyLanguagesWhoseColumnHoldsTexts)
{
    struct Case
    {
        const char* name;
        // Pairs of native text and German text; an empty German text counts as no translation.
        QList<std::pair<QString, QString>> germanPhrases;
        QStringList offered; // besides english
    };
    const Case cases[] = {
        {"the shipped database, without translations", {}, {}},
        {"a German column with texts", {{"&Exit", "&Beenden"}, {"General", ""}}, {"mnuSetLangGerman"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new language database at the same path.
        QFile::remove(langDb);
        makeLanguageDatabase(langDb, c.germanPhrases);
        {
            // Blanks are no translation, nor is a text in a row that is never used.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "offered-languages");
            db.setDatabaseName(langDb);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(
                q.exec("INSERT INTO resstrings (Native, Dutch, French, bSkip) VALUES ('Exit', '  ', 'Sortir', 1)"));
        }
        // Removed only after the scope above destroyed the QSqlDatabase handle, as Qt expects when
        // a connection is removed.
        QSqlDatabase::removeDatabase("offered-languages");
        SingleInstance own;
        start.lock = &own;

        MainForm* window = basSingle::Main(start);
        ASSERT_TRUE(window) << boxPrompts().join('\n').toStdString();
        QStringList offered;
        // Only visible entries count: the menu holds an action for every language and hides those
        // whose column has no texts.
        for (QAction* entry : window->mnuLanguage->actions())
            if (entry->isVisible())
                offered << entry->objectName();
        EXPECT_EQ(offered, QStringList({"mnuSetLangEnglish"}) + c.offered);
        EXPECT_TRUE(window->mnuSetLangEnglish->isChecked());

        // Window, calls connection and language database are all released, so the next case starts
        // the program anew.
        form.reset();
        CallsDatabase::releaseConnection();
        ProgramLocGuru().CloseLanguageDatabase();
    }
}

// Every text the main window and its other windows show is the program's own and goes through the translation:
// with the width test on, which lengthens every translated text by a padding character, no caption keeps its
// design text.
TEST_F(MainFormLanguageTest, EveryCaptionOfTheWindowsGoesThroughTheTranslation)
{
    LocGuru& loc = ProgramLocGuru();
    // With the pad character and the width test on, a text that went through the translation ends
    // in '~'; one that kept its design text does not, and the collector below relies on that.
    loc.setSPadChar(QStringLiteral("~"));
    loc.setBTestStrWidth(true);
    // Collects the labels, buttons and group boxes of a window whose text has two letters in a row
    // and lacks the pad, each as "objectName: text".
    const auto untranslated = [](QWidget* window) {
        QStringList found;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // The file dialogs' own parts are Qt's, in Qt's language.
            bool insideFileDialog = false;
            // Walks up through all parents, so widgets nested at any depth inside a file dialog
            // are skipped, not only its direct children.
            for (QWidget* p = w->parentWidget(); p && !insideFileDialog; p = p->parentWidget())
                insideFileDialog = qobject_cast<QFileDialog*>(p) != nullptr;
            if (insideFileDialog)
                continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = button->text();
            else if (auto* box = qobject_cast<QGroupBox*>(w))
                text = box->title();
            // Numbers, percentages and other texts without a word are no phrases.
            if (!text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))) || text.endsWith(QLatin1Char('~')))
                continue;
            // For instance "35%" or "10" holds no two letters and is skipped, "General~" ends with
            // the pad and passes, while a bare "General" is reported.
            found << w->objectName() + ": " + text;
        }
        return found;
    };
    // The main window is translated during its load, so it is checked once loaded.
    MainForm& f = loadedForm();
    QStringList found = untranslated(&f);
    // The other windows as the text export makes them, each translated as its load does.
    MainMenuWindows windows;
    MainFormContacts contacts;
    for (const char* name : {"frmSimulateCall", "frmNotification", "frmDevice", "frmCallHistory", "frmMSN",
                             "frmCallDetails", "frmStartCall", "frmDataConnection", "frmOutlookConnection"}) {
        // Each name is tried with the menu windows first and then with the contact windows; a name
        // neither knows becomes a test failure and is skipped.
        std::unique_ptr<QWidget> window(windows.createWindowForExport(QLatin1String(name)));
        if (!window)
            window.reset(contacts.createWindowForExport(QLatin1String(name)));
        if (!window) {
            ADD_FAILURE() << "no window " << name;
            continue;
        }
        FormTranslator(loc).TranslateForm(window.get());
        found << untranslated(window.get());
    }
    // Switched off again because the localisation object is program-wide and would otherwise pad
    // the texts of later tests.
    loc.setBTestStrWidth(false);
    EXPECT_TRUE(found.isEmpty()) << found.join(" | ").toStdString();
}
