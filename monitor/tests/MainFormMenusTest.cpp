/*
 * Drives the main window's menus, tray icon, web links, about box, settings backup, text export,
 * language switch and status display, and checks what each action leaves behind. The MenusTest
 * fixture's makeForm builds the window. The tests then read side effects from recorders: tray
 * requests and popped menus, opened windows, message boxes shown through seam, file dialog counts
 * and folders, and the shell launches collected in opened. TableLanguage replaces the inherited
 * language link, so language tests can open a small SQLite table built by makeLanguageDatabase and
 * can see each text export. Registry values written with SaveRegSetting steer each case, and
 * TearDown puts the shared localisation object's column and table names back so later tests start
 * alike.
 */
#include "common/LocGuru.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/frmSysTray.h"
#include "monitor/desktop/ProgramIcon.h"
#include "monitor/mainform/frmAbout.h"
#include "monitor/tests/MenusTestSupport.h"
#include "platform/registry/Registry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <functional>
#include <utility>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// Collects the object names of the checked entries in the language menu, in menu order. The
// language tests expect exactly one name, so a second checked entry, or none at all, shows up as a
// list mismatch.
QStringList checkedLanguages(const MainForm& f)
{
    QStringList checked;
    for (QAction* entry : f.mnuLanguage->actions())
        if (entry->isChecked())
            checked << entry->objectName();
    return checked;
}

// Sends a left press and then a release at local point (2, 2), mapped to global coordinates,
// straight to the label with sendEvent. The label's own mouse handling therefore runs
// synchronously, before this helper returns.
void clickLabel(QLabel* label)
{
    // The press carries LeftButton both as the button and as the held buttons; the release carries
    // NoButton as held, as after a real release no button is down.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
}

// Opens the language table with the chosen column and translates the status line, as the language
// start-up and the window translation do; records the text exports.
class TableLanguage : public NullLanguageLink
{
public:
    // Records the requested column before opening, so an open that fails still appears in setups.
    // The column becomes the localisation object's foreign column, and the result of opening the
    // database is returned unchanged.
    bool SetupLanguage(const QString& database, const QString& column, LocGuru& loc) override
    {
        setups << column;
        loc.setSForeignColumnName(column);
        return loc.OpenLanguageDatabase(database, true, LocGuru::AccessDb);
    }
    // Only a MainForm is translated, and only its status line: the text it currently shows is
    // passed through the program's localisation lookup.
    void TranslateForm(QWidget* window) override
    {
        if (auto* form = qobject_cast<MainForm*>(window))
            form->lblStatus->setText(ProgramLocGuru().getTranslation(form->lblStatus->text()));
    }
    // Records the window's object name, with "(ask)" added when ask is set, and reports success
    // without writing anything. The export test can then compare the order of the windows and each
    // one's ask flag.
    bool ExportTexts(QWidget*& window, QFileDialog*, bool ask) override
    {
        exports << window->objectName() + (ask ? "(ask)" : "");
        return true;
    }
    QStringList setups;
    QStringList exports;
};

} // namespace

class MainFormMenusTest : public MenusTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first so the seams and makeForm exist; the inherited language link
        // is then replaced by the recording tableLanguage.
        MenusTest::SetUp();
        language = tableLanguage;
        mShellExecute::SetShellLauncher([this](const mShellExecute::ShellRequest& request) {
            opened << request.verb + ' ' + request.file;
            return 42;
        });
    }
    void TearDown() override
    {
        // An empty launcher is installed so that no later test keeps this lambda, which captures
        // the fixture through this.
        mShellExecute::SetShellLauncher({});
        // The localisation object is shared between tests, so its database is closed and the names
        // changed by makeLanguageDatabase and TableLanguage are set back to Native, Foreign and
        // LocGuru.
        LocGuru& loc = ProgramLocGuru();
        loc.CloseLanguageDatabase();
        loc.setSNativeColumnName("Native");
        loc.setSForeignColumnName("Foreign");
        loc.setSLanguageTableName("LocGuru");
        MenusTest::TearDown();
    }

    // langdata.mdb in the install folder with a few texts in three languages.
    void makeLanguageDatabase()
    {
        // The connection name belongs to this helper only. The inner block ends db and q before
        // removeDatabase, since Qt keeps a connection, with a warning, while handles to it still
        // exist.
        const QString name = "menus-langdata";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            // An SQLite file named langdata.mdb in the data folder, the same path the language
            // tests later pass to SetupLanguage.
            db.setDatabaseName(home.dataDir() + "langdata.mdb");
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // The columns Native, German and Norwegian are the languages the menu entries switch
            // between. There is no French column, which the test for a language that cannot be
            // opened relies on. bIsUsed and bSkip default to 0 in every inserted row.
            ASSERT_TRUE(q.exec("CREATE TABLE resstrings (Native TEXT, German TEXT, Norwegian TEXT, "
                               "bIsUsed INTEGER NOT NULL DEFAULT 0, bSkip INTEGER NOT NULL DEFAULT 0)"));
            // Each row holds one text, in column order: native, German, Norwegian.
            const char* rows[][3] = {
                {"not listening", "nicht bereit", "lytter ikke"},
                {"waiting for calls", "wartet auf Anrufe", "venter p\xc3\xa5 anrop"},
                {"Language changed", "Sprache gewechselt", "Spr\xc3\xa5k endret"},
            };
            for (const auto& row : rows) {
                // Prepared once per row; addBindValue fills the three placeholders in order, each
                // decoded from UTF-8.
                q.prepare("INSERT INTO resstrings (Native, German, Norwegian) VALUES (?, ?, ?)");
                for (const char* text : row)
                    q.addBindValue(QString::fromUtf8(text));
                ASSERT_TRUE(q.exec());
            }
        }
        QSqlDatabase::removeDatabase(name);
        // Lookups must read this table, so the table name is switched here; TearDown sets it back.
        ProgramLocGuru().setSLanguageTableName("resstrings");
    }

    // Held by shared pointer so that the inherited language link and the tests reach the same
    // recorder.
    std::shared_ptr<TableLanguage> tableLanguage = std::make_shared<TableLanguage>();
    // Shell launches as "verb file" strings, in the order they happen.
    QStringList opened;
};

// ---------------------------------------------------------------------------------------------------
// Tray

TEST_F(MainFormMenusTest, TrayIconFollowsTheMonitorAndGoesWhenHidden)
{
    // A freshly shown icon has a single tray menu entry "empty", a tip ending in the not-listening
    // status, and the off image.
    MainForm& f = makeForm();
    f.ShowHideTrayIcon(true);
    frmSysTray* tray = pages->trayWindow();
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->mnuSysTray().size(), 1u);
    EXPECT_EQ(tray->mnuSysTray()[0]->text(), "empty");
    EXPECT_EQ(tray->ToolTip(), "Calindo - not listening");
    EXPECT_EQ(tray->icon().pixmap(32, 32).toImage(), f.imgTrayIconOff->pixmap().toImage());
    // The program's own icon, so the user finds it among the others, greyed while nothing is monitored.
    const QImage program = programicon::icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // All three images are converted to ARGB32 so that equality and pixelColor compare like
    // formats, whatever format each pixmap was stored in.
    const QImage on = f.imgTrayIconOn->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage off = f.imgTrayIconOff->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(on, program);
    ASSERT_EQ(off.size(), program.size());
    // Pixel by pixel, the off image must keep the program icon's alpha, so the shape matches.
    // Every pixel that is not fully transparent must have equal red, green and blue values.
    for (int y = 0; y < off.height(); ++y) {
        for (int x = 0; x < off.width(); ++x) {
            const QColor grey = off.pixelColor(x, y);
            ASSERT_EQ(grey.alpha(), program.pixelColor(x, y).alpha()) << x << "," << y << ": the same shape";
            if (grey.alpha() > 0) {
                ASSERT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue()) << x << "," << y;
            }
        }
    }

    // Monitoring is turned on through the fixture's monitor. Showing the icon again must update
    // the existing tray window in place rather than create a second one.
    monitor->active = true;
    f.RefreshShowStatus();
    f.ShowHideTrayIcon(true);
    EXPECT_EQ(pages->trayWindow(), tray) << "an icon already up is updated";
    EXPECT_EQ(tray->ToolTip(), "Calindo - waiting for calls");
    EXPECT_EQ(tray->icon().pixmap(32, 32).toImage(), f.imgTrayIconOn->pixmap().toImage());

    // Hiding removes the tray window, and the last request sent is a delete. The second hide, with
    // no icon left, is called only to show that it does not fail.
    f.ShowHideTrayIcon(false);
    EXPECT_FALSE(pages->trayWindow());
    ASSERT_FALSE(trayRequests->empty());
    EXPECT_EQ(trayRequests->back().message, NotifyIconRecord::NIM_DELETE);
    f.ShowHideTrayIcon(false); // nothing left to remove

    // After showing again, either an add or a modify request is accepted as the last one sent.
    f.ShowHideTrayIcon(true);
    EXPECT_TRUE(pages->trayWindow()) << "a new icon when shown again";
    EXPECT_EQ(trayRequests->back().message == NotifyIconRecord::NIM_ADD ||
                  trayRequests->back().message == NotifyIconRecord::NIM_MODIFY,
              true);
}

// The call server's clean-up hands the unchanged tip to the desktop again, for a panel that lost it.
TEST_F(MainFormMenusTest, TrayTipRefreshSendsTheUnchangedTipAgain)
{
    MainForm& f = makeForm();
    pages->refreshTrayTip(); // no icon yet: nothing to send
    EXPECT_TRUE(trayRequests->empty());
    f.ShowHideTrayIcon(true);
    pages->setTrayToolTip("Latest call from Ann");
    // Counting from here isolates the refresh's own request: exactly one modify, carrying only the
    // tip flag and the tip text already set.
    const std::size_t before = trayRequests->size();

    pages->refreshTrayTip();
    ASSERT_EQ(trayRequests->size(), before + 1);
    EXPECT_EQ(trayRequests->back().message, NotifyIconRecord::NIM_MODIFY);
    EXPECT_EQ(trayRequests->back().record.uFlags, NotifyIconRecord::NIF_TIP);
    EXPECT_EQ(trayRequests->back().record.szTip, "Latest call from Ann");
    EXPECT_EQ(pages->trayWindow()->ToolTip(), "Latest call from Ann");
}

TEST_F(MainFormMenusTest, TrayMenuDefaultAndDoubleClickFollowTrayIconAction)
{
    // One row per stored TrayIconAction value, with the tray menu's expected default entry and
    // whether an activation opens the call history instead of showing the window.
    struct Case
    {
        const char* stored; // nullptr: not stored
        const char* defaultEntry;
        bool opensHistory;
    };
    // A missing value and "0" both make the show entry the default; "1" makes the call history the
    // default and the action on a click.
    const Case cases[] = {
        {nullptr, "mnuTrayShow", false},
        {"0", "mnuTrayShow", false},
        {"1", "mnuCallHistTray", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // The Options key is deleted for each case, so a value stored by the previous case cannot
        // leak into the case with no stored value.
        registry::deleteTree(registry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\Options");
        if (c.stored)
            SaveRegSetting("Options", "TrayIconAction", c.stored);
        // The recorders are cleared and a fresh form is made, so each case starts only from its
        // own stored value.
        windows->opened.clear();
        poppedMenus.clear();
        MainForm& f = makeForm();
        f.ShowHideTrayIcon(true);
        ASSERT_TRUE(trayBackend);

        trayBackend->click(QSystemTrayIcon::Trigger); // left button: no menu
        EXPECT_TRUE(poppedMenus.isEmpty());
        trayBackend->click(QSystemTrayIcon::Context); // right button
        // The context click pops exactly one menu, and it is the form's tray menu.
        ASSERT_EQ(poppedMenus.size(), 1);
        EXPECT_EQ(poppedMenus[0], f.mnuTray);
        ASSERT_TRUE(f.mnuTray->defaultAction());
        EXPECT_EQ(f.mnuTray->defaultAction()->objectName(), c.defaultEntry);

        // A tray that sends one activation per click, and one that sends a double click.
        for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}) {
            SCOPED_TRACE(int(reason));
            // The window is hidden first, so a visible window after the click can only come from
            // the show action.
            f.hide();
            windows->opened.clear();
            trayBackend->click(reason);
            // Either the window is shown, or it stays hidden and the call history is opened, never
            // both.
            EXPECT_EQ(f.isVisible(), !c.opensHistory);
            EXPECT_EQ(windows->opened, c.opensHistory ? QStringList({"ShowCallHistory"}) : QStringList());
        }
        // The icon is removed before the next case builds another form.
        f.ShowHideTrayIcon(false);
    }
}

// A first start with nothing saved leaves the window minimised, shown or (hidden on start) not; on a desktop
// without a task list the tray is the only way back to it.
TEST_F(MainFormMenusTest, TrayOptionsAndTheIconBringUpAMinimisedWindow)
{
    MainForm& f = makeForm();
    f.ShowHideTrayIcon(true);
    ASSERT_TRUE(trayBackend);
    // Three ways back to the window. Each is tried with the window minimised and hidden, then
    // minimised and shown.
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"tray menu Options", [&] { f.mnuTrayShow->trigger(); }},
        {"a click on the icon", [&] { trayBackend->click(QSystemTrayIcon::Trigger); }},
        {"a double click on the icon", [&] { trayBackend->click(QSystemTrayIcon::DoubleClick); }},
    };
    for (const auto& [road, use] : roads) {
        for (const bool hidden : {true, false}) {
            SCOPED_TRACE(std::string(road) + (hidden ? ", hidden" : ", shown minimised"));
            // The state is set before visibility so that the hidden case is also minimised.
            f.setWindowState(Qt::WindowMinimized);
            f.setVisible(!hidden);
            use();
            EXPECT_TRUE(f.isVisible());
            EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
        }
    }
    // A maximised window keeps its size.
    f.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    // A window that is both maximised and minimised must lose only the minimised flag when shown
    // from the tray menu.
    f.mnuTrayShow->trigger();
    EXPECT_EQ(f.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowMaximized);
}

// A box waits for its answer and its window was minimised with it: a click on the icon, whatever the click, brings
// the box up with its window, and neither opens the tray menu nor runs the icon's action behind the box's back.
TEST_F(MainFormMenusTest, WhileABoxWaitsTheIconBringsItUpAndNothingElse)
{
    // With TrayIconAction 1 a free click would open the call history, so an empty windows->opened
    // shows that the action was held back while the box waited.
    SaveRegSetting("Options", "TrayIconAction", "1");
    MainForm& f = makeForm();
    f.ShowHideTrayIcon(true);
    ASSERT_TRUE(trayBackend);
    f.show();
    // Parented to the window and made application modal, so it becomes the active modal widget,
    // which the assertion below checks.
    QMessageBox box(QMessageBox::Information, "Calindo", "The program will not be closed.", QMessageBox::Ok, &f);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    windows->opened.clear();
    poppedMenus.clear();
    // Each kind of click, the context click included, must restore both the window and the box,
    // pop no menu and open no window.
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context}) {
        SCOPED_TRACE(int(reason));
        f.setWindowState(Qt::WindowMinimized);
        box.setWindowState(Qt::WindowMinimized);
        trayBackend->click(reason);
        EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
        EXPECT_FALSE(box.windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(poppedMenus.isEmpty());
        EXPECT_TRUE(windows->opened.isEmpty());
    }
    // Once it is answered, the icon does what it always does.
    box.accept();
    trayBackend->click(QSystemTrayIcon::Trigger);
    EXPECT_EQ(windows->opened, QStringList({"ShowCallHistory"}));
    f.ShowHideTrayIcon(false);
}

// A box that came up while the window was minimised (the box that says the settings are locked, at a start that
// listens at once) stands on its own, not on the window: a click on the icon brings it up with the window it is for,
// and a hidden window stays hidden, as with the box's own window.
TEST_F(MainFormMenusTest, WhileABoxOfItsOwnWaitsTheIconBringsItUpWithTheMainWindow)
{
    MainForm& f = makeForm();
    f.ShowHideTrayIcon(true);
    ASSERT_TRUE(trayBackend);
    // Created without a parent, unlike the box in the previous test.
    QMessageBox box(QMessageBox::Information, "Calindo", "The settings are locked when Calindo listens for calls.",
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    // First with the window minimised and visible, then with it hidden in its normal state.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "window hidden to the tray" : "window minimised");
        // Minimised, or hidden to the tray from its normal state.
        f.setWindowState(hidden ? Qt::WindowNoState : Qt::WindowMinimized);
        f.setVisible(!hidden);
        box.setWindowState(Qt::WindowMinimized);
        // The window system reports a state it was given afterwards: that report must not come after the click's.
        QCoreApplication::processEvents();
        windows->opened.clear();
        trayBackend->click(QSystemTrayIcon::Trigger);
        // A hidden window stays hidden and a minimised one is restored. In both cases the box is
        // restored and visible, and the icon's action is not run.
        EXPECT_EQ(f.isVisible(), !hidden);
        if (!hidden) {
            EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
        }
        EXPECT_FALSE(box.windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(box.isVisible());
        EXPECT_TRUE(windows->opened.isEmpty());
    }
    box.accept();
    f.ShowHideTrayIcon(false);
}

TEST_F(MainFormMenusTest, CallWindowEntriesOfBothMenus)
{
    MainForm& f = makeForm();
    // The two history entries, the two start-call entries and simulate, triggered in the same
    // order every time.
    const auto triggerAll = [&f] {
        for (QAction* entry : {f.mnuCallHist, f.mnuCallHistTray, f.mnuStartCall, f.mnuTrayStartCall, f.mnuSimulate})
            entry->trigger();
    };
    triggerAll();
    EXPECT_EQ(windows->opened, QStringList({"ShowCallHistory", "ShowCallHistory"}))
        << "calls are started and simulated only while monitoring runs";

    windows->opened.clear();
    // After monitoring starts and the status is refreshed, all five entries act, in trigger order.
    monitor->active = true;
    f.RefreshShowStatus();
    triggerAll();
    EXPECT_EQ(windows->opened,
              QStringList({"ShowCallHistory", "ShowCallHistory", "StartCall()", "StartCall()", "ShowSimulateCall"}));
}

// ---------------------------------------------------------------------------------------------------
// Web pages and about box

TEST_F(MainFormMenusTest, WebLinksOpenTheMakersPages)
{
    MainForm& f = makeForm();
    // The FAQ entry and three labels make four launches: the first ends in /faq and the other
    // three in /addons. Only the scheme prefix and the path suffix are checked.
    f.mnuFAQ->trigger();
    for (QLabel* link : {f.Label1, f.Label17, f.Label18})
        clickLabel(link);
    ASSERT_EQ(opened.size(), 4);
    EXPECT_TRUE(opened[0].startsWith("open https://") && opened[0].endsWith("/faq")) << opened[0].toStdString();
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(opened[i].startsWith("open https://") && opened[i].endsWith("/addons")) << opened[i].toStdString();
}

TEST_F(MainFormMenusTest, AboutTwiceLeavesOneBox)
{
    MainForm& f = makeForm();
    // About from the main menu shows a non-modal box parented to the window.
    f.mnuAbout->trigger();
    frmAbout* box = pages->aboutBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->parentWidget(), &f);
    // About from the tray menu reuses that box; findChildren confirms that no second box was
    // created.
    f.mnuTrayAbout->trigger();
    EXPECT_EQ(pages->aboutBox(), box);
    EXPECT_EQ(f.findChildren<frmAbout*>().size(), 1);

    EXPECT_TRUE(box->lblVersion->text().startsWith("Version "));
    // A click on the first link label launches once and leaves the box open; OK then hides it.
    clickLabel(box->Label[0]);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(box->isVisible()) << "the box stays open";
    box->cmdOK->click();
    EXPECT_FALSE(box->isVisible());
}

TEST(AboutBox, VersionCaptionKeepsZeros)
{
    // Each part is printed as a plain number: a zero part shows as 0, and a two-digit major number
    // keeps both digits.
    EXPECT_EQ(frmAbout::versionCaption(2, 1, 57), "Version 2.1.57");
    EXPECT_EQ(frmAbout::versionCaption(2, 1, 0), "Version 2.1.0");
    EXPECT_EQ(frmAbout::versionCaption(10, 0, 3), "Version 10.0.3");
}

// ---------------------------------------------------------------------------------------------------
// Warnings, backup and text export

TEST_F(MainFormMenusTest, ResetWarningsDeletesTheKeyOnYesOnly)
{
    MainForm& f = makeForm();
    // A value under Warnings makes sure the key exists before the reset.
    SaveRegSetting("Warnings", "DontAskClose", "1");
    const QString key = basCalindo::kProductKey + "\\Warnings";

    // With No, the yes/no question is shown once and the key stays. With Yes, the whole key is
    // deleted and the stored value reads back as the empty default.
    seam.answer(msgbox::vbNo);
    f.mnuResetWarnings->trigger();
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown()[0].request.style, msgbox::vbYesNo | msgbox::vbQuestion);
    EXPECT_TRUE(seam.shown()[0].request.prompt.startsWith("This will reset all \"Do not ask again\" checkboxes"));
    EXPECT_TRUE(basRegistry::RegKeyExists(basRegistry::HKEY_CURRENT_USER, key));

    seam.answer(msgbox::vbYes);
    f.mnuResetWarnings->trigger();
    EXPECT_FALSE(basRegistry::RegKeyExists(basRegistry::HKEY_CURRENT_USER, key));
    EXPECT_EQ(GetRegSetting("Warnings", "DontAskClose", "").toString(), "");
}

TEST_F(MainFormMenusTest, BackupCancelledDoesNothing)
{
    MainForm& f = makeForm();
    // An empty chosen file means the dialog returns no name: one dialog is counted and no box is
    // shown.
    chosenFile.clear();
    f.mnuBackupSettings->trigger();
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_TRUE(seam.shown().isEmpty());
}

TEST_F(MainFormMenusTest, BackupCanBeImportedIntoAnEmptySettingsTree)
{
    MainForm& f = makeForm();
    // Three values at different depths, the last written with the extra true flag. Its raw
    // registry form is read back as scrambled, to compare after the import.
    SaveRegSetting("Options", "CountryCode", "49");
    SaveRegSetting("Options\\MSNs\\Office", "MSN", "947713");
    SaveRegSetting("Options\\Server", "Pass", "secret", true);
    const QString scrambled =
        basRegistry::GetRegValue(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\Options\\Server", "Pass")
            .toString();
    chosenFile = home.path() + "/settings.reg";
    f.mnuBackupSettings->trigger();
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown()[0].request.prompt, "All Settings saved.\rTo restore the settings on this computer or "
                                              "another\rmachine run: calindo-install --import \"" +
                                                  chosenFile + "\"");
    EXPECT_EQ(seam.shown()[0].request.style, msgbox::vbInformation);
    // The backup file must give no read access to group or others and no write access to others.
    EXPECT_EQ(QFile::permissions(chosenFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0)
        << "the file holds settings: private to the user";

    // The product key is deleted whole, so the import has to rebuild the nested keys into an empty
    // tree.
    ASSERT_TRUE(registry::deleteTree(registry::HKEY_CURRENT_USER, basCalindo::kProductKey));
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "");
    const registry::ImportResult imported = registry::importFile(chosenFile);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "49");
    EXPECT_EQ(GetRegSetting("Options\\MSNs\\Office", "MSN", "").toString(), "947713");
    // Read through the flagged getter, the value is the original text again, and its raw stored
    // form equals the one saved before the backup.
    EXPECT_EQ(GetRegSetting("Options\\Server", "Pass", "", true).toString(), "secret");
    EXPECT_EQ(
        basRegistry::GetRegValue(basRegistry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\Options\\Server", "Pass")
            .toString(),
        scrambled);
    // The import also restores InstallDir at the product key's root, pointing at the data folder.
    EXPECT_EQ(GetRegSetting(QString(), "InstallDir", "").toString(), home.dataDir());
}

// The backup chooser opens in the data folder, then beside the last backup; a name chosen without an ending
// under the backup filter is given ".reg", one with an ending keeps it.
TEST_F(MainFormMenusTest, BackupChooserStartsInTheDataFolderAndANameWithoutEndingGetsReg)
{
    MainForm& f = makeForm();
    const QString folder = home.path() + "/backups";
    ASSERT_TRUE(QDir().mkpath(folder));
    // A name without an ending: the backup is written as settings.reg, no file named plain
    // settings appears, and the prompt names the .reg path.
    chosenFile = folder + "/settings";
    f.mnuBackupSettings->trigger();
    EXPECT_TRUE(QFile::exists(folder + "/settings.reg"));
    EXPECT_FALSE(QFile::exists(folder + "/settings"));
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_TRUE(seam.shown()[0].request.prompt.endsWith("--import \"" + folder + "/settings.reg\""))
        << seam.shown()[0].request.prompt.toStdString();

    // A second backup named .txt keeps its ending. The dialogs' starting folders show that the
    // first opened in the data folder and the second in the folder of the previous backup.
    chosenFile = folder + "/settings.txt";
    f.mnuBackupSettings->trigger();
    EXPECT_TRUE(QFile::exists(folder + "/settings.txt"));
    EXPECT_EQ(fileDialogFolders, QStringList({QDir(home.dataDir()).absolutePath(), folder}));
}

TEST_F(MainFormMenusTest, BackupThatCannotBeWrittenIsNotReportedAsSaved)
{
    MainForm& f = makeForm();
    // A file in a folder that does not exist: one box is still shown and names the file, but it is
    // not the saved message, and no file is created.
    chosenFile = home.path() + "/no such folder/settings.reg";
    f.mnuBackupSettings->trigger();
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_FALSE(seam.shown()[0].request.prompt.startsWith("All Settings saved"));
    EXPECT_TRUE(seam.shown()[0].request.prompt.contains(chosenFile));
    EXPECT_FALSE(QFile::exists(chosenFile));
}

TEST_F(MainFormMenusTest, ExportTextsOnlyInTheNativeLanguage)
{
    MainForm& f = makeForm();
    // With a foreign language column stored, the export is refused with an OK-only box and nothing
    // is exported.
    SaveRegSetting(QString(), "LanguageColumn", "German");
    f.mnuExportTexts->trigger();
    EXPECT_EQ(boxPrompts(), QStringList({"Please switch to native language first"}));
    EXPECT_EQ(seam.shown()[0].request.style, msgbox::vbOKOnly);
    EXPECT_TRUE(tableLanguage->exports.isEmpty());

    // With the native column stored, no further box appears and exports are made for the main
    // window, asking, and then the about box.
    SaveRegSetting(QString(), "LanguageColumn", "Native");
    f.mnuExportTexts->trigger();
    EXPECT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(tableLanguage->exports, QStringList({"MainForm(ask)", "frmAbout"}))
        << "the windows still to come are left out";
}

// ---------------------------------------------------------------------------------------------------
// Language

TEST_F(MainFormMenusTest, LanguageSwitchRetranslatesAndLooksUpInTheNewLanguageAtOnce)
{
    makeLanguageDatabase();
    LocGuru& loc = ProgramLocGuru();
    // Norwegian is opened and the status line translated, and its menu entry is checked by hand so
    // that the menu matches the opened language.
    ASSERT_TRUE(tableLanguage->SetupLanguage(home.dataDir() + "langdata.mdb", "Norwegian", loc));
    SaveRegSetting(QString(), "LanguageColumn", "Norwegian");
    MainForm& f = makeForm();
    tableLanguage->TranslateForm(&f);
    f.mnuSetLangNorwegian->setChecked(true);
    EXPECT_EQ(f.lblStatus->text(), QString::fromUtf8("lytter ikke"));

    // Switching to German checks only its entry, stores the column, retranslates the status line
    // shown in Norwegian, and reports the change once in German.
    f.mnuSetLangGerman->trigger();
    EXPECT_EQ(checkedLanguages(f), QStringList({"mnuSetLangGerman"}));
    EXPECT_EQ(GetRegSetting(QString(), "LanguageColumn", "").toString(), "German");
    EXPECT_EQ(f.lblStatus->text(), "nicht bereit") << "captions shown in Norwegian are translated to German";
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown()[0].request.prompt, "Sprache gewechselt");
    EXPECT_EQ(seam.shown()[0].request.style, msgbox::vbInformation);

    // Every later lookup finds the program's texts in the new language.
    EXPECT_EQ(loc.sNativeColumnName(), "Native");
    // The native column name is unchanged while lookups now read German, so refreshing the status
    // shows the German text for waiting.
    EXPECT_EQ(loc.getTranslation("waiting for calls"), "wartet auf Anrufe");
    monitor->active = true;
    f.RefreshShowStatus();
    EXPECT_EQ(f.lblStatus->text(), "wartet auf Anrufe");
    // Back to not listening, so the following steps compare against the not-listening caption.
    monitor->active = false;
    f.RefreshShowStatus();

    // The language already shown: translated in place, and still told.
    f.mnuSetLangGerman->trigger();
    EXPECT_EQ(checkedLanguages(f), QStringList({"mnuSetLangGerman"}));
    EXPECT_EQ(f.lblStatus->text(), "nicht bereit");
    EXPECT_EQ(seam.shown().size(), 2);

    // And back to the source language.
    f.mnuSetLangEnglish->trigger();
    EXPECT_EQ(checkedLanguages(f), QStringList({"mnuSetLangEnglish"}));
    EXPECT_EQ(f.lblStatus->text(), "not listening");
    EXPECT_EQ(seam.shown().back().request.prompt, "Language changed");
}

TEST_F(MainFormMenusTest, LanguageThatCannotBeOpenedChangesNothing)
{
    makeLanguageDatabase();
    LocGuru& loc = ProgramLocGuru();
    // German is opened and checked, and this is the state that must survive the failed switch.
    ASSERT_TRUE(tableLanguage->SetupLanguage(home.dataDir() + "langdata.mdb", "German", loc));
    SaveRegSetting(QString(), "LanguageColumn", "German");
    MainForm& f = makeForm();
    f.mnuSetLangGerman->setChecked(true);

    // The table has no French column.
    f.mnuSetLangFrench->trigger();
    // The checked entry, the stored column, the absence of any box and German lookups all stay as
    // they were before the French entry was triggered.
    EXPECT_EQ(checkedLanguages(f), QStringList({"mnuSetLangGerman"}));
    EXPECT_EQ(GetRegSetting(QString(), "LanguageColumn", "").toString(), "German");
    EXPECT_TRUE(seam.shown().isEmpty()) << "no \"Language changed\"";
    EXPECT_EQ(loc.getTranslation("waiting for calls"), "wartet auf Anrufe") << "the shown language stays usable";
}

// ---------------------------------------------------------------------------------------------------
// Status display

TEST_F(MainFormMenusTest, StatusDisplayFollowsTheMonitor)
{
    // One row per monitor state: whether it runs, whether a reconnect is pending and whether a
    // device line is listed. Each row also holds the expected status text, button caption,
    // edit-device state and tray tip.
    struct Case
    {
        bool active;
        bool reconnecting;
        bool devices;
        const char* status;
        const char* button;
        bool editDevice;
        const char* tip;
    };
    // The reconnect row shows Stop while not active and keeps device editing on; with no listed
    // device, editing is off.
    const Case cases[] = {
        {true, false, true, "waiting for calls", "&Stop", false, "Calindo - waiting for calls"},
        // A start that failed on a plug-in link is being tried again: Stop ends the attempts.
        {false, true, true, "not listening; trying again in 30 seconds", "&Stop", true,
         "Calindo - not listening; trying again in 30 seconds"},
        {false, false, true, "not listening", "&Start", true, "Calindo - not listening"},
        {false, false, false, "not listening", "&Start", false, "Calindo - not listening"}, // nothing to edit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + std::string(" ") + c.button);
        // A fresh form per case, so devices and timers from the previous case do not carry over.
        MainForm& f = makeForm();
        monitor->active = c.active;
        // A running tmrReconnect is the only difference between the second and third rows, and it
        // changes both the status text and the button caption.
        if (c.reconnecting)
            f.tmrReconnect->start();
        if (c.devices)
            f.lstTapiDevices->addItem("Line 1");
        f.RefreshShowStatus();

        EXPECT_EQ(f.lblStatus->text(), c.status);
        EXPECT_EQ(f.btnStartStop->text(), c.button);
        // The tray's tip says what the window says, both when the icon comes up and when the status changes.
        f.ShowHideTrayIcon(true);
        ASSERT_TRUE(pages->trayWindow());
        EXPECT_EQ(pages->trayWindow()->ToolTip(), c.tip);
        // Overwriting the tip with "stale" shows that RefreshShowStatus rewrites the tip of an
        // icon that already exists.
        pages->trayWindow()->setToolTip("stale");
        f.RefreshShowStatus();
        EXPECT_EQ(pages->trayWindow()->ToolTip(), c.tip);
        // Each option control is enabled exactly when monitoring is not running.
        for (QWidget* option : std::initializer_list<QWidget*>{
                 f.lstConnectionPlugins, f.btnEditConnPluginSettings, f.btnConnectionPluginInfo, f.lstTapiDevices,
                 f.txtAcceptedNumber, f.cmbDataConnection, f.btnDataConnection, f.txtCountryCode, f.txtPort,
                 f.txtPassword, f.txtPassword2, f.cbClxServer})
            EXPECT_EQ(option->isEnabled(), !c.active) << option->objectName().toStdString();
        EXPECT_EQ(f.btnEditDevice->isEnabled(), c.editDevice);
        // tmrCleanClients runs only while monitoring is active, and the state image and the three
        // call entries follow the active state too.
        EXPECT_EQ(f.tmrCleanClients->isActive(), c.active);
        EXPECT_EQ(f.imgState->pixmap().toImage(), (c.active ? f.imgOn : f.imgOff)->pixmap().toImage());
        for (QAction* entry : {f.mnuSimulate, f.mnuStartCall, f.mnuTrayStartCall})
            EXPECT_EQ(entry->isEnabled(), c.active) << entry->objectName().toStdString();
        // Stopped so that this case's timer cannot affect the next one.
        f.tmrReconnect->stop();
    }
}

TEST_F(MainFormMenusTest, TransparencySliderLabelShowsPercent)
{
    MainForm& f = makeForm();
    // The label shows the slider's value followed by a percent sign, so 35 gives "35%".
    f.slTransparency->setValue(35);
    EXPECT_EQ(f.lblTransparency->text(), "35%");
}
