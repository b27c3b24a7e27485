/*
 * Tests FormTranslator against a real language table: translating a sample window into German and
 * back, exporting a window's texts into the table, property access under older names, and the
 * test-mode, right-to-left and debug settings read from LocGuru. The fixture writes kPhrases into
 * a database in the home's data folder and names the table. Each test then opens it through
 * LocGuru, either for translation (openGerman) or for export only. SampleWindow builds the window
 * and flattens the visited texts into one list whose order kNativeTexts and kGermanTexts follow
 * entry by entry. TranslateForm changes nothing unless the database was opened for translation,
 * and ExportStrings throws without an open table.
 */
#include "common/FormTranslator.h"

#include "LanguageTestFiles.h"
#include "common/ErrInfo.h"
#include "common/LocGuru.h"
#include "common/LogFile.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "testsupport/TempHome.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using langtest::Phrase;

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QList<Phrase> kPhrases = {
    {"Call history", "Anrufliste"},
    {"Name", "Name"},
    {"The caller's name", "Der Name des Anrufers"},
    {"All calls", "Alle Anrufe"},
    {"Missed calls", "Verpasste Anrufe"},
    {"Choose the calls", "Anrufe w\u00e4hlen"},
    {"Incoming", "Eingehend"},
    {"Outgoing", "Ausgehend"},
    {"No entries", "Keine Eintr\u00e4ge"},
    {"General", "Allgemein"},
    {"Devices", "Ger\u00e4te"},
    {"Today", "Heute"},
    {"Calls of today", "Anrufe von heute"},
    {"Week", "Woche"},
    {"&File", "&Datei"},
    {"E&xit", "&Beenden"},
    {"Export texts", "Texte exportieren"},
    {"Number", "Nummer"},
    {"Dial", "W\u00e4hlen"},
    {"Dial a number", "Eine Nummer w\u00e4hlen"},
    {"Close", "Schlie\u00dfen"},
    {"Open file", "Datei \u00f6ffnen"},
    {"Language files (*.mdb)", "Sprachdateien (*.mdb)"},
    {"Fixed", "Fest"},
    {"A fixed label", "Eine feste Beschriftung"},
    {"Free text", "Freier Text"},
    {"Tahoma", "DejaVu Sans"},
    {"Not in the window", "Nicht im Fenster"},
};

// A window with a control of every kind the walks know, named as the program's windows name them.
struct SampleWindow
{
    // Owns the window. Every other member points at a child that Qt deletes with it, including
    // frmChild, which is parented to the window.
    std::unique_ptr<QWidget> frm = std::make_unique<QWidget>();
    QLabel* lblName = nullptr;
    QLabel* lblFixed = nullptr;
    QComboBox* cmbFilter = nullptr;
    QListWidget* lstCalls = nullptr;
    QListWidget* lstEmpty = nullptr;
    QTabWidget* tabPages = nullptr;
    QTabBar* tabDays = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuExit = nullptr;
    // A named separator, so Controls lists it even though the export never writes it.
    QAction* mnuSep = nullptr;
    QAction* mnuExportTexts = nullptr;
    QTreeWidget* grdCalls = nullptr;
    QToolBar* tbMain = nullptr;
    QAction* tbDial = nullptr;
    QPushButton* btnClose = nullptr;
    QFileDialog* dlgFile = nullptr;
    QLineEdit* txtNote = nullptr;
    // A label with an empty object name; its caption has a translation, so an untouched caption
    // shows that the walk skipped it.
    QLabel* unnamed = nullptr;
    // A separate dialog parented to the window: its label shares the caption "Name" but must stay
    // untranslated.
    QDialog* frmChild = nullptr;
    QLabel* lblChild = nullptr;

    SampleWindow()
    {
        QWidget* w = frm.get();
        w->setObjectName("frmCallHist");
        w->setWindowTitle("Call history");
        auto* layout = new QVBoxLayout(w);
        auto* bar = new QMenuBar(w);
        bar->setObjectName("mnuBar");
        layout->setMenuBar(bar);
        mnuFile = bar->addMenu("&File");
        mnuFile->setObjectName("mnuFile");
        mnuExit = mnuFile->addAction("E&xit");
        mnuExit->setObjectName("mnuExit");
        mnuSep = mnuFile->addSeparator();
        mnuSep->setObjectName("mnuSep");
        mnuExportTexts = mnuFile->addAction("Export texts");
        mnuExportTexts->setObjectName("mnuExportTexts");

        lblName = add<QLabel>("lblName", "Name");
        lblName->setToolTip("The caller's name");
        lblFixed = add<QLabel>("lblFixed", "Fixed");
        lblFixed->setToolTip("A fixed label");
        // Tag "!" keeps the caption as it is, while the tooltip is still translated and exported.
        lblFixed->setProperty("Tag", "!");
        cmbFilter = add<QComboBox>("cmbFilter");
        cmbFilter->addItems({"All calls", "Missed calls"});
        cmbFilter->setToolTip("Choose the calls");
        lstCalls = add<QListWidget>("lstCalls");
        lstCalls->addItems({"Incoming", "Outgoing"});
        lstEmpty = add<QListWidget>("lstEmpty");
        lstEmpty->setToolTip("No entries");
        tabPages = add<QTabWidget>("tabPages");
        auto* general = new QWidget;
        general->setObjectName("pgGeneral");
        tabPages->addTab(general, "General");
        // The page has no object name, yet its tab text belongs to the named tab widget and is
        // translated.
        tabPages->addTab(new QWidget, "Devices");
        tabDays = add<QTabBar>("tabDays");
        tabDays->addTab("Today");
        tabDays->setTabToolTip(0, "Calls of today");
        tabDays->addTab("Week");
        grdCalls = add<QTreeWidget>("grdCalls");
        grdCalls->setHeaderLabels({"Number", "Name"});
        tbMain = add<QToolBar>("tbMain");
        tbDial = tbMain->addAction("Dial");
        tbDial->setToolTip("Dial a number");
        btnClose = add<QPushButton>("btnClose", "Close");
        txtNote = add<QLineEdit>("txtNote");
        txtNote->setText("Free text");
        unnamed = add<QLabel>("", "Name");
        dlgFile = new QFileDialog(w);
        dlgFile->setObjectName("dlgFile");
        // A widget-based dialog, so its title and name filters are ordinary Qt properties the walk
        // can set.
        dlgFile->setOption(QFileDialog::DontUseNativeDialog);
        dlgFile->setWindowTitle("Open file");
        dlgFile->setNameFilter("Language files (*.mdb)");
        frmChild = new QDialog(w);
        frmChild->setObjectName("frmChild");
        lblChild = new QLabel("Name", frmChild);
        lblChild->setObjectName("lblChild");
    }

    // Creates the control as a child of the window, names it and appends it to the layout made in
    // the constructor. That layout must therefore exist before the first call.
    template <class T> T* add(const QString& name, const QString& caption = QString())
    {
        T* control = nullptr;
        // if constexpr chooses the caption constructor only for types that have a (QString,
        // QWidget*) one. Other types ignore the caption and still compile.
        if constexpr (std::is_constructible_v<T, QString, QWidget*>) {
            // An empty caption takes the parent-only constructor, so such controls start with no
            // text.
            control = caption.isEmpty() ? new T(frm.get()) : new T(caption, frm.get());
        } else {
            control = new T(frm.get());
        }
        control->setObjectName(name);
        frm->layout()->addWidget(control);
        return control;
    }

    // Every text the walks visit, in one list, so that a whole window can be compared at once.
    QStringList texts() const
    {
        // The order matches kNativeTexts and kGermanTexts. The name filters are joined with ";;"
        // so the whole filter list compares as one entry. The line edit's text, the unnamed label
        // and the child dialog are left out and checked separately.
        QStringList t{frm->windowTitle(),
                      lblName->text(),
                      lblName->toolTip(),
                      lblFixed->text(),
                      lblFixed->toolTip(),
                      cmbFilter->itemText(0),
                      cmbFilter->itemText(1),
                      cmbFilter->toolTip(),
                      lstCalls->item(0)->text(),
                      lstCalls->item(1)->text(),
                      lstEmpty->toolTip(),
                      tabPages->tabText(0),
                      tabPages->tabText(1),
                      tabDays->tabText(0),
                      tabDays->tabToolTip(0),
                      tabDays->tabText(1),
                      mnuFile->title(),
                      mnuExit->text(),
                      mnuExportTexts->text(),
                      grdCalls->headerItem()->text(0),
                      grdCalls->headerItem()->text(1),
                      tbDial->text(),
                      tbDial->toolTip(),
                      btnClose->text(),
                      dlgFile->windowTitle(),
                      dlgFile->nameFilters().join(";;")};
        return t;
    }
};

// "Name" appears twice: once for the label and once for the second grid header.
const QStringList kNativeTexts = {"Call history",
                                  "Name",
                                  "The caller's name",
                                  "Fixed",
                                  "A fixed label",
                                  "All calls",
                                  "Missed calls",
                                  "Choose the calls",
                                  "Incoming",
                                  "Outgoing",
                                  "No entries",
                                  "General",
                                  "Devices",
                                  "Today",
                                  "Calls of today",
                                  "Week",
                                  "&File",
                                  "E&xit",
                                  "Export texts",
                                  "Number",
                                  "Name",
                                  "Dial",
                                  "Dial a number",
                                  "Close",
                                  "Open file",
                                  "Language files (*.mdb)"};

// Entries whose German equals the native text cannot show whether they were visited; the other
// entries carry the check.
const QStringList kGermanTexts = {"Anrufliste",
                                  "Name",
                                  "Der Name des Anrufers",
                                  "Fixed", // Tag "!": the caption stays
                                  "Eine feste Beschriftung",
                                  "Alle Anrufe",
                                  "Verpasste Anrufe",
                                  "Anrufe w\u00e4hlen",
                                  "Eingehend",
                                  "Ausgehend",
                                  "Keine Eintr\u00e4ge",
                                  "Allgemein",
                                  "Ger\u00e4te",
                                  "Heute",
                                  "Anrufe von heute",
                                  "Woche",
                                  "&Datei",
                                  "&Beenden",
                                  "Texte exportieren",
                                  "Nummer",
                                  "Name",
                                  "W\u00e4hlen",
                                  "Eine Nummer w\u00e4hlen",
                                  "Schlie\u00dfen",
                                  "Datei \u00f6ffnen",
                                  "Sprachdateien (*.mdb)"};

class FormTranslatorTest : public TempHomeTest
{
protected:
    // Rebuilds the table from kPhrases before each test, so rows marked by an earlier export do
    // not carry over.
    void SetUp() override
    {
        dbPath = home.dataDir() + "langdata.mdb";
        langtest::makeLanguageTable(dbPath, kPhrases);
        loc.setSLanguageTableName("resstrings");
        loc.setSDBPassword("");
    }

    // Native is the source column and German the target. The true argument opens for translation,
    // unlike the export tests, which pass false.
    void openGerman()
    {
        loc.setSNativeColumnName("Native");
        loc.setSForeignColumnName("German");
        // ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(loc.OpenLanguageDatabase(dbPath, true, LocGuru::AccessDb)) << loc.sErrDescription().toStdString();
    }

    QString dbPath;
    LocGuru loc;
};

} // namespace

TEST_F(FormTranslatorTest, TranslatesEveryKindOfControlAndBackAgain)
{
    SampleWindow s;
    ASSERT_EQ(s.texts(), kNativeTexts);
    openGerman();
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.texts(), kGermanTexts);

    // Back to the source language: the translations are now the texts to look up.
    loc.setSNativeColumnName("German");
    loc.setSForeignColumnName("Native");
    ASSERT_TRUE(loc.OpenLanguageDatabase(dbPath, true, LocGuru::AccessDb)) << loc.sErrDescription().toStdString();
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.texts(), kNativeTexts);
}

TEST_F(FormTranslatorTest, TranslatingTwiceChangesNothingMore)
{
    SampleWindow s;
    openGerman();
    FormTranslator walk(loc);
    walk.TranslateForm(s.frm.get());
    // The second walk looks up German texts that are not keys in the Native column, so nothing
    // changes further.
    walk.TranslateForm(s.frm.get());
    EXPECT_EQ(s.texts(), kGermanTexts);
}

TEST_F(FormTranslatorTest, ListViewOverAModelIsWalkedAsAListBox)
{
    // The main window's log is a list view over a model of its own, not a list widget.
    QStringListModel lines({"Incoming", "a line nobody translates"});
    QWidget frm;
    frm.setObjectName("frmMain");
    auto* lstLines = new QListView(&frm);
    lstLines->setObjectName("lstLines");
    lstLines->setModel(&lines);
    // A list view reports the same type name as a list widget, so its model's rows are walked as
    // items.
    EXPECT_EQ(FormTranslator::TypeName(lstLines), "ListBox");

    openGerman();
    FormTranslator(loc).TranslateForm(&frm);
    // Only a row with a table entry is replaced; the other row keeps its text.
    EXPECT_EQ(lines.stringList(), QStringList({"Eingehend", "a line nobody translates"}));
}

TEST_F(FormTranslatorTest, OnlyNamedControlsOfTheWindowItselfAreVisited)
{
    SampleWindow s;
    openGerman();
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.unnamed->text(), "Name");
    // Another window parented to this one translates itself.
    EXPECT_EQ(s.lblChild->text(), "Name");
    // Controls returns what the walks visit. A menu is listed as the QMenu itself, not as its
    // menuAction, and a separator is listed too.
    const QList<QObject*> controls = FormTranslator::Controls(s.frm.get());
    EXPECT_TRUE(controls.contains(s.mnuFile));
    EXPECT_TRUE(controls.contains(s.mnuSep));
    EXPECT_FALSE(controls.contains(s.mnuFile->menuAction()));
    EXPECT_FALSE(controls.contains(s.frmChild));
    EXPECT_FALSE(controls.contains(s.lblChild));
    // The internal children Qt creates, named "qt_…", are never listed.
    for (QObject* c : controls)
        EXPECT_FALSE(c->objectName().startsWith("qt_")) << c->objectName().toStdString();
}

// With no database open, TranslateForm leaves every text as it was.
TEST_F(FormTranslatorTest, NothingHappensWithoutADatabaseOpenForTranslation)
{
    SampleWindow s;
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.texts(), kNativeTexts);

    // Opened for the export only: the texts stay too.
    ASSERT_TRUE(loc.OpenLanguageDatabase(dbPath, false, LocGuru::AccessDb));
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.texts(), kNativeTexts);
}

// Test mode pads the texts without any database open, so the growth shows on the native texts.
TEST_F(FormTranslatorTest, TestModeLengthensEveryVisitedText)
{
    SampleWindow s;
    loc.setBTestStrWidth(true);
    loc.setSPadChar("#");
    FormTranslator(loc).TranslateForm(s.frm.get());
    // The expected widths fit rounding to nearest: 5 × 0.8 = 4 pads, 9 × 0.8 = 7.2 gives 7, and
    // for the tooltip 13 × 0.6 = 7.8 gives 8 (21 characters), then 21 × 0.4 = 8.4 gives 8, which
    // makes 16 pads in all.
    EXPECT_EQ(s.btnClose->text(), "Close####");              // 5 characters grow by 80 %
    EXPECT_EQ(s.cmbFilter->itemText(0), "All calls#######"); // 9 characters grow by 80 %
    EXPECT_EQ(s.lblFixed->text(), "Fixed");                  // Tag "!" keeps its caption
    // Tag "!": the tooltip is looked up by the control pass and again by the generic pass, so in the
    // test mode it grows twice (13 characters by 60 %, then 21 by 40 %).
    EXPECT_EQ(s.lblFixed->toolTip(), "A fixed label" + QString(16, '#'));
}

TEST_F(FormTranslatorTest, TextAndFontNamesJoinWhenListed)
{
    SampleWindow s;
    s.lblName->setFont(QFont("Tahoma"));
    openGerman();
    // Adding Text and FONT.NAME to the default list lets line-edit text and font families be
    // translated. Names are matched without regard to case.
    loc.setSProperties("Caption,ToolTipText,Text,FONT.NAME");
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.txtNote->text(), "Freier Text");
    // The items are translated first, so the current text, which shows item 0, reads the German
    // item.
    EXPECT_EQ(s.cmbFilter->currentText(), "Alle Anrufe"); // the item, then the current text
    EXPECT_EQ(s.lblName->font().family(), "DejaVu Sans");
}

TEST_F(FormTranslatorTest, RightToLeftFollowsTheSetting)
{
    SampleWindow s;
    openGerman();
    loc.setESetRightToLeft(1);
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.btnClose->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(s.cmbFilter->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(s.dlgFile->layoutDirection(), Qt::RightToLeft);
    // 0 sets left-to-right even on controls that the previous pass turned right-to-left.
    loc.setESetRightToLeft(0);
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.btnClose->layoutDirection(), Qt::LeftToRight);
    // 2 leaves each control's direction as it was found.
    loc.setESetRightToLeft(2);
    s.btnClose->setLayoutDirection(Qt::RightToLeft);
    FormTranslator(loc).TranslateForm(s.frm.get());
    EXPECT_EQ(s.btnClose->layoutDirection(), Qt::RightToLeft);
}

// Property names match without regard to case. Caption means the title, caption or action text,
// and is absent on a line edit. Text exists for a line edit but not for a label. A separator reads
// "-". An action has no ToolTipText. Font and Font.Name both give the family.
TEST(FormTranslatorProperties, OldPropertyNamesMeetTheQtOnes)
{
    QWidget frm;
    frm.setWindowTitle("Window");
    auto* label = new QLabel("Label", &frm);
    label->setToolTip("Tip");
    auto* edit = new QLineEdit("Edit", &frm);
    // The actions are declared after frm, so they are destroyed first and leave their parent
    // before frm deletes its remaining children.
    QAction separator(&frm);
    separator.setSeparator(true);
    QAction entry("Entry", &frm);
    struct Case
    {
        QObject* obj;
        const char* property;
        bool has;
        QString text;
    };
    const Case cases[] = {
        {&frm, "Caption", true, "Window"},
        {label, "caption", true, "Label"},
        {label, "ToolTipText", true, "Tip"},
        {label, "Text", false, ""},
        {edit, "TEXT", true, "Edit"},
        {edit, "Caption", false, ""},
        {&separator, "Caption", true, "-"},
        {&entry, "Caption", true, "Entry"},
        {&entry, "ToolTipText", false, ""},
        {label, "Font", true, label->font().family()},
        {label, "Font.Name", true, label->font().family()},
        {label, "Unknown", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormTranslator::HasProperty(c.obj, c.property), c.has) << c.property;
        EXPECT_EQ(FormTranslator::GetPropertyText(c.obj, c.property), c.text) << c.property;
    }
    // Writing a property the object lacks, or a separator's caption, is passed over.
    FormTranslator::SetPropertyText(edit, "Caption", "x");
    // A separator's caption is not written even though reading it gives "-".
    FormTranslator::SetPropertyText(&separator, "Caption", "x");
    EXPECT_EQ(edit->text(), "Edit");
    EXPECT_TRUE(separator.text().isEmpty());
}

TEST_F(FormTranslatorTest, ExportMarksExactlyTheWindowsTextsUsed)
{
    SampleWindow s;
    s.mnuSep->setText("-"); // a separator is never exported, whatever it shows
    ASSERT_TRUE(loc.OpenLanguageDatabase(dbPath, false, LocGuru::AccessDb));
    FormTranslator walk(loc);
    // A phrase used before is no longer used unless a window still shows it.
    walk.ExportStrings();
    // Texts are looked up by their native form. "Fixed" is skipped for its tag, "Free text" and
    // "Tahoma" because neither Text nor a font entry is in the default property list, and "Not in
    // the window" because nothing shows it.
    walk.ExportFormStrings(s.frm.get());
    loc.CloseLanguageDatabase();

    const auto rows = langtest::tableRows(dbPath);
    QSet<QString> exported(kNativeTexts.begin(), kNativeTexts.end());
    exported.remove("Fixed"); // Tag "!": only the tooltip goes
    for (const auto& [native, used] : rows) {
        // The used flag is read as 0 or 1 for every row, so the check also catches a row marked by
        // mistake.
        if (native == "Tahoma" || native == "Not in the window" || native == "Free text" || native == "Fixed")
            EXPECT_EQ(used, 0) << native.toStdString();
        else
            EXPECT_EQ(used, 1) << native.toStdString();
        exported.remove(native);
    }
    EXPECT_TRUE(exported.isEmpty()) << exported.values().join(", ").toStdString();
    for (const auto& row : rows)
        EXPECT_NE(row.first, "-");
    // No row was added: every exported text already had one, and no "-" row was created.
    EXPECT_EQ(rows.size(), kPhrases.size()); // every text was already there
}

TEST_F(FormTranslatorTest, ExportAddsNewTextsAndTellsCaseApart)
{
    QWidget frm;
    // The match is case-sensitive, so this title becomes a new row instead of marking "Call
    // history".
    frm.setWindowTitle("call history"); // differs from a row only in case
    auto* btn = new QPushButton("Brand new", &frm);
    btn->setObjectName("btnNew");
    auto* sep = new QAction(&frm);
    sep->setSeparator(true);
    sep->setObjectName("mnuSep");

    ASSERT_TRUE(loc.OpenLanguageDatabase(dbPath, false, LocGuru::AccessDb));
    FormTranslator walk(loc);
    walk.ExportStrings();
    walk.ExportFormStrings(&frm);
    // A second export of the same window adds no duplicate rows.
    walk.ExportFormStrings(&frm); // a second export only marks them again
    loc.CloseLanguageDatabase();

    const auto rows = langtest::tableRows(dbPath);
    ASSERT_EQ(rows.size(), kPhrases.size() + 2);
    // New rows come last, in the order the walk met them: the window title before the button.
    EXPECT_EQ(rows[rows.size() - 2], std::make_pair(QString("call history"), 1));
    EXPECT_EQ(rows[rows.size() - 1], std::make_pair(QString("Brand new"), 1));
    // ExportStrings cleared the flag, and nothing shows this exact text any more, so the original
    // row stays unmarked.
    EXPECT_EQ(rows[0], std::make_pair(QString("Call history"), 0));
}

TEST_F(FormTranslatorTest, ExportIntoATextDatabaseIsRefused)
{
    const QString textDb = home.dataDir() + "lang.txt";
    langtest::makeTextDatabase(textDb, "German", {{"Close", "Schlie\u00dfen"}});
    loc.setSForeignColumnName("German");
    ASSERT_TRUE(loc.OpenLanguageDatabase(textDb, true, LocGuru::TextDb)) << loc.sErrDescription().toStdString();
    QWidget frm;
    frm.setWindowTitle("Close");
    // The export refuses a text database by throwing an ErrInfo; FAIL is reached only if nothing
    // was thrown.
    try {
        FormTranslator(loc).ExportFormStrings(&frm);
        FAIL() << "no error";
    } catch (const ErrInfo& e) {
        EXPECT_EQ(e.description, "Text can only be exported to an Access Language Database");
    }
    // The same description is also left in LocGuru for callers that do not catch the exception.
    EXPECT_EQ(loc.sErrDescription(), "Text can only be exported to an Access Language Database");
}

TEST_F(FormTranslatorTest, ExportStringsNeedsAnOpenTable)
{
    FormTranslator walk(loc);
    // With no table open, ExportStrings throws, and bConvertCrLf is true both before and after the
    // attempt.
    EXPECT_THROW(walk.ExportStrings(), ErrInfo);
    EXPECT_TRUE(loc.bConvertCrLf());
    ASSERT_TRUE(loc.OpenLanguageDatabase(dbPath, false, LocGuru::AccessDb));
    // A table name carrying a second statement is refused with an ErrInfo instead of being run.
    loc.setSLanguageTableName("resstrings; DROP TABLE resstrings");
    EXPECT_THROW(walk.ExportStrings(), ErrInfo);
    loc.setSLanguageTableName("resstrings");
    walk.ExportStrings();
    // After a successful run, bConvertCrLf is back to true.
    EXPECT_TRUE(loc.bConvertCrLf());
}

TEST_F(FormTranslatorTest, TagExcludedMenuEntryIsReportedOnlyInDebugMode)
{
    // A menu entry has no tooltip to translate: the generic pass ends there, and says so in debug mode.
    QWidget frm;
    auto* entry = new QAction("Exit", &frm);
    entry->setObjectName("mnuExit");
    entry->setProperty("Tag", "!keep");
    openGerman();
    // The seam records each message box instead of showing it.
    MsgBoxSeam seam;
    const basFuncs::LogFlags saved = basFuncs::logFlags();
    // Runs once without debug mode and once with it; only the debug run may produce a box.
    for (bool debug : {false, true}) {
        basFuncs::logFlags().debug = debug;
        FormTranslator(loc).TranslateForm(&frm);
        EXPECT_EQ(entry->text(), "Exit");
    }
    // Restores the global log flags so later tests do not inherit debug mode.
    basFuncs::logFlags() = saved;
    // One box for both runs shows that the normal run stayed silent.
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_TRUE(seam.shown().first().request.prompt.contains("Object doesn't support this property or method"));
}

TEST_F(FormTranslatorTest, ListItemFailuresStayInsideButOwnTextFailuresReachTheCaller)
{
    // A table without its bIsUsed column opens for the export but takes no text.
    const QString broken = home.dataDir() + "broken.mdb";
    {
        // The handle is scoped in a block so it is gone before removeDatabase, which Qt expects
        // once no handle still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "broken-fixture");
        db.setDatabaseName(broken);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE resstrings (Native VARCHAR(255), German VARCHAR(255))"));
        db.close();
    }
    QSqlDatabase::removeDatabase("broken-fixture");
    loc.setSForeignColumnName("German");
    // A table without a bIsUsed column opens for export but fails on any write.
    ASSERT_TRUE(loc.OpenLanguageDatabase(broken, false, LocGuru::AccessDb)) << loc.sErrDescription().toStdString();

    QWidget frm;
    auto* combo = new QComboBox(&frm);
    combo->setObjectName("cmbFilter");
    combo->addItems({"All calls", "Missed calls"});
    auto* tabs = new QTabWidget(&frm);
    tabs->setObjectName("tabPages");
    tabs->addTab(new QWidget, "General");
    auto* dlg = new QFileDialog(&frm);
    dlg->setObjectName("dlgFile");
    dlg->setWindowTitle("Open file");
    auto* fixed = new QLabel("Fixed", &frm);
    fixed->setObjectName("lblFixed");
    fixed->setToolTip("A fixed label");
    fixed->setProperty("Tag", "!");
    FormTranslator walk(loc);
    // With only list items and these controls, the failures stay inside the walk and the export
    // returns normally.
    EXPECT_NO_THROW(walk.ExportFormStrings(&frm));

    combo->setToolTip("Choose the calls");
    // Once the combo has a tooltip of its own, that text's failure is thrown out to the caller.
    EXPECT_THROW(walk.ExportFormStrings(&frm), ErrInfo);
}
