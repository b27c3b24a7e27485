/*
 * Drives the three import dialogs through ImportFixture's contact table: frmImportWAB reading a
 * vCard book, frmImportSkype reading a JSON friend list and frmImportOutlook reading a tree of
 * vCard folders. Each test builds a dialog with host(), which wires the fixture's connection, a
 * grid-refresh recorder and the autoImport flag, and then calls show(). show() calls ShowImport
 * and runs the optional act lambda from a zero timer once the dialog processes events. Results are
 * read back from the boxes in seam (flattened by prompts()), the log lines, saved settings and the
 * rows written. The fixture sets the auto-start interval to zero and resets the interval and slice
 * length afterwards, because those settings are static and would otherwise carry into the next
 * test.
 */
#include "common/Settings.h"
#include "contactmanager/import/frmImportOutlook.h"
#include "contactmanager/import/frmImportSkype.h"
#include "contactmanager/import/frmImportWAB.h"
#include "contactmanager/tests/import/ImportFixture.h"
#include "platform/outlook/Application.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/wab/Wab.h"
#include "testsupport/ContactsTable.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

using namespace contactimport;

namespace {

QString newGuid()
{
    // A braced, upper-case GUID; it is passed to the dialogs as their key generator.
    return QUuid::createUuid().toString().toUpper();
}

// Notes whether a window was ever shown.
class ShowSpy : public QObject
{
public:
    bool shown = false;
    // Returning false lets the Show event still reach the dialog; the filter only watches it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            shown = true;
        return false;
    }
};

// Three cards. The first has an apostrophe in its name, a home address and a preferred number; the
// second has quotes in its last name; the third has a percent sign as its last name. Matching must
// treat these characters literally.
const QByteArray kBook = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary O'Brien\r\nN:O'Brien;Mary;;;\r\n"
                         "ADR;TYPE=HOME:;;1 Quay St;Galway;;;IE\r\nTEL;TYPE=PREF:+353 91 1\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Say \"Hi\"\r\nN:\"Hi\";Say;;;\r\nEND:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Percent\r\nN:%;;;;\r\nEND:VCARD\r\n";

class ImportDialogTest : public ImportFixture
{
protected:
    // With no delay, auto-import starts as soon as the dialog opens.
    ImportDialogTest() { frmImport::setAutoStartInterval(0); }
    ~ImportDialogTest() override
    {
        // Both settings go through frmImport's static setters, so they outlive this fixture unless
        // they are reset here.
        frmImport::setAutoStartInterval(500);
        frmImport::setSliceMilliseconds(50);
    }

    frmImport::Host host()
    {
        frmImport::Host h;
        h.connection = conn;
        // Each refresh records the current row count, so a test can tell whether the grid was
        // refreshed before or after rows were written.
        h.refreshGrid = [this] {
            ++refreshed;
            rowsAtRefresh << rowCount();
        };
        // The flag is copied when host() runs, so a test must set autoImport before building the
        // dialog.
        h.autoImport = autoImport;
        return h;
    }

    void writeBook(const QByteArray& text)
    {
        // frmImportWAB reads its book from wab::bookPath(); the tests also expect the dialog to
        // show that path.
        QFile f(wab::bookPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Shows the dialog; `act` runs once it is open (the test's hand on the controls). True when shown.
    template <class Dialog> bool show(Dialog& dialog, std::function<void(Dialog&)> act = {})
    {
        ShowSpy spy;
        // The spy lives on this stack frame, so it is removed again before the function returns.
        dialog.installEventFilter(&spy);
        if (act)
            QTimer::singleShot(0, &dialog, [&dialog, act] { act(dialog); });
        dialog.ShowImport();
        dialog.removeEventFilter(&spy);
        // False means ShowImport never showed the window; load failures are checked this way.
        return spy.shown;
    }

    template <class T> static T* control(QWidget& dialog, const char* name)
    {
        // A missing child fails the test through EXPECT_NE, and the null pointer is still returned
        // to the caller.
        T* found = dialog.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Starts a run the way a user does: a left click on btnGo.
    static void start(QWidget& dialog) { QTest::mouseClick(control<QPushButton>(dialog, "btnGo"), Qt::LeftButton); }

    QStringList prompts() const
    {
        // The prompts come in the order the boxes were shown, so last() is the latest report.
        QStringList out;
        for (const auto& record : seam.shown())
            out << record.request.prompt;
        return out;
    }

    // The parent widget of every dialog built by a test.
    QWidget owner;
    bool autoImport = false;
    int refreshed = 0;
    QList<int> rowsAtRefresh;
};

// ---- The shared frame, on the address-book dialog ----

TEST_F(ImportDialogTest, WithoutImportValuesUpdateIsTickedDeleteAllUntickedAndTheFirstRuleChosen)
{
    writeBook(kBook);
    frmImportWAB dialog(&owner, host(), newGuid);
    bool checked = false;
    EXPECT_TRUE(show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        EXPECT_EQ(d.windowTitle(), "Import contacts from a vCard file");
        // With no saved import settings the dialog defaults to update ticked, delete-all unticked
        // and the first matching rule.
        EXPECT_TRUE(control<QCheckBox>(d, "cbUpdateExisting")->isChecked());
        EXPECT_FALSE(control<QCheckBox>(d, "cbEmptyFirst")->isChecked());
        QComboBox* rules = control<QComboBox>(d, "cmbCompare");
        EXPECT_EQ(rules->currentIndex(), 0);
        ASSERT_EQ(rules->count(), 3);
        EXPECT_EQ(rules->itemText(2), "primary key = primary phone number in the vCard file");
        // autoImport is false here, so the auto-start timer must not be running.
        EXPECT_FALSE(control<QTimer>(d, "tmrAutoStart")->isActive());
        checked = true;
        // Cancel closes the dialog and ends ShowImport; no run happened, so no rows and no box.
        QTest::mouseClick(control<QPushButton>(d, "btnCancel"), Qt::LeftButton);
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(prompts().isEmpty());
}

// The dialog says which file it reads, a long path shortened in its middle; neither the path nor a long name of the
// entry being read widens the window.
TEST_F(ImportDialogTest, NamesTheFileItReadsAndKeepsItsWidthWhateverTheNames)
{
    // A name far longer than any control, with non-ASCII letters, to check that the window does
    // not grow with it.
    const QString longName =
        QString("Jürgen Øster Łukasz von und zu Langenamenhausen-Mittelberg ").repeated(4).trimmed();
    writeBook("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + longName.toUtf8() + "\r\nN:" + longName.toUtf8() +
              ";;;;\r\nTEL:0301999999\r\nEND:VCARD\r\n");
    frmImportWAB dialog(&owner, host(), newGuid);
    int width = 0;
    EXPECT_TRUE(show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        const QString book = QDir::toNativeSeparators(wab::bookPath());
        EXPECT_EQ(d.lblBook->toolTip(), book);
        // The label shows the path elided in its middle to the width of cmbCompare's size hint;
        // the tooltip keeps the full path.
        EXPECT_EQ(d.lblBook->text(),
                  d.lblBook->fontMetrics().elidedText(book, Qt::ElideMiddle,
                                                      control<QComboBox>(d, "cmbCompare")->sizeHint().width()));
        EXPECT_EQ(d.lblBookCaption->text(), "vCard file");
        width = d.width();
        start(d);
    }));
    // After the run, lblAct holds the last card's full name unelided, yet the window keeps the
    // width it had before.
    EXPECT_EQ(control<QLabel>(dialog, "lblAct")->text(), longName);
    EXPECT_LE(dialog.minimumSizeHint().width(), width);
    EXPECT_EQ(dialog.width(), width);
}

TEST_F(ImportDialogTest, DeleteAllGreysUpdateAndTheSavedUpdateIsTheBoxState)
{
    writeBook(kBook);
    // A saved Update of "0" must load as an unticked update box.
    basCalindo::SaveRegSetting("Import", "Update", "0");
    frmImportWAB dialog(&owner, host(), newGuid);
    show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        QCheckBox* emptyFirst = control<QCheckBox>(d, "cbEmptyFirst");
        QCheckBox* update = control<QCheckBox>(d, "cbUpdateExisting");
        QLabel* label = control<QLabel>(d, "Label2");
        EXPECT_TRUE(update->isEnabled());
        // Ticking delete-all greys out both the update box and its label, and unticking restores
        // them. After three clicks delete-all is ticked.
        emptyFirst->click();
        EXPECT_FALSE(update->isEnabled());
        EXPECT_FALSE(label->isEnabled());
        emptyFirst->click();
        EXPECT_TRUE(update->isEnabled());
        EXPECT_TRUE(label->isEnabled());
        emptyFirst->click();
        // The box still shows the saved "0", though it was disabled.
        EXPECT_FALSE(update->isChecked());
        start(d);
    });
    // Starting saves all three: Update from the box state, DelAl as ticked, and UniqueKey as the
    // first rule's index.
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "Update", "").toString(), "0");
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "DelAl", "").toString(), "1");
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "UniqueKey", "").toString(), "0");
}

TEST_F(ImportDialogTest, BothUntickedSkipsMatchesAndDeleteAllEmptiesTheTableFirst)
{
    writeBook(kBook);
    // This stored row matches the first card by name under rule 0; Company marks whether the run
    // overwrote it.
    addRow({{"ContactGUID", "{1}"}, {"FirstName", "Mary"}, {"LastName", "O'Brien"}, {"Company", "kept"}});
    addRow({{"ContactGUID", "{2}"}, {"FirstName", "Other"}, {"LastName", "Row"}});
    {
        frmImportWAB dialog(&owner, host(), newGuid);
        show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
            // With update unticked, the matching card is skipped. Of the three cards, two are
            // added and one is skipped, so 2 stored plus 2 new rows make 4.
            control<QCheckBox>(d, "cbUpdateExisting")->setChecked(false);
            start(d);
        });
    }
    EXPECT_EQ(prompts().last(),
              "3 cards read, 2 contacts added, 0 updated, 1 skipped (1 already there and not updated)");
    EXPECT_EQ(value("O'Brien", "Company").toString(), "kept");
    EXPECT_EQ(rowCount(), 4);
    {
        // Reset so the lists below hold only the second run's refreshes.
        refreshed = 0;
        rowsAtRefresh.clear();
        frmImportWAB dialog(&owner, host(), newGuid);
        show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
            // Delete-all empties the table first, so all three cards are added and only they
            // remain.
            control<QCheckBox>(d, "cbEmptyFirst")->click();
            start(d);
        });
    }
    EXPECT_EQ(prompts().last(), "3 cards read, 3 contacts added, 0 updated, 0 skipped");
    // The list was refreshed on the emptied table, before the first entry was read, and after the run.
    EXPECT_EQ(rowsAtRefresh, QList<int>({0, 3}));
    EXPECT_EQ(rowCount(), 3);
    // The row is written anew from the card, so Company now holds the card's home city instead of
    // "kept".
    EXPECT_EQ(value("O'Brien", "Company").toString(), "Galway");
}

TEST_F(ImportDialogTest, QuotesAndPercentMatchOnlyThemselves)
{
    writeBook(kBook);
    addRow({{"ContactGUID", "{1}"}, {"FirstName", "Mary"}, {"LastName", "O'Brien"}, {"TelPrivate", "old"}});
    // Quotes inside a stored last name must match the quoted card exactly.
    addRow({{"ContactGUID", "{2}"}, {"FirstName", "Say"}, {"LastName", "\"Hi\""}, {"TelPrivate", "old"}});
    addRow({{"ContactGUID", "{3}"}, {"FirstName", "Any"}, {"LastName", "Body"}, {"TelPrivate", "old"}});
    frmImportWAB dialog(&owner, host(), newGuid);
    show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        // Rule 1 matches the first two cards to rows {1} and {2}. The percent card must not match
        // the Any Body row, so it is added and that row keeps "old".
        control<QComboBox>(d, "cmbCompare")->setCurrentIndex(1);
        start(d);
    });
    EXPECT_EQ(prompts().last(), "3 cards read, 1 contact added, 2 updated, 0 skipped");
    EXPECT_EQ(value("O'Brien", "ContactGUID").toString(), "{1}");
    // An updated row keeps its ContactGUID and takes the card's preferred number.
    EXPECT_EQ(value("O'Brien", "TelPrivate").toString(), "+353 91 1");
    EXPECT_EQ(value("\"Hi\"", "ContactGUID").toString(), "{2}");
    EXPECT_EQ(value("Body", "TelPrivate").toString(), "old");
    EXPECT_EQ(rowCount(), 4);
    // The chosen rule's index is saved as UniqueKey.
    EXPECT_EQ(basCalindo::GetRegSetting("Import", "UniqueKey", "").toString(), "1");
}

TEST_F(ImportDialogTest, ARunWithFailedEntriesReportsBothCountsAndTheDialogIsGone)
{
    // A fourth card with no usable line is counted as read, skipped and failed, and is logged once
    // as an error.
    writeBook(kBook + "BEGIN:VCARD\r\nno content line\r\nEND:VCARD\r\n");
    frmImportWAB dialog(&owner, host(), newGuid);
    bool cancelHidden = false;
    show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        QPushButton* cancel = control<QPushButton>(d, "btnCancel");
        QObject::connect(
            control<QPushButton>(d, "btnGo"), &QPushButton::clicked, &d,
            [&, cancel] { cancelHidden = cancel->isHidden(); }, Qt::QueuedConnection);
        start(d);
    });
    EXPECT_EQ(prompts().last(), "4 cards read, 3 contacts added, 0 updated, 1 skipped (1 failed)");
    EXPECT_FALSE(dialog.isVisible());
    // A run that ends, even with failures, hides the dialog with Accepted. The bar ends at its
    // maximum of one step per card.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(control<QProgressBar>(dialog, "pbProgress")->maximum(), 4);
    EXPECT_EQ(control<QProgressBar>(dialog, "pbProgress")->value(), 4);
    EXPECT_EQ(logLines().filter("Error occurred importing: ").size(), 1);
}

// Counts the paint events of a widget while a condition holds.
class PaintCounter : public QObject
{
public:
    // Evaluated at each paint event, so it must be set before the filter is installed.
    std::function<bool()> counting;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && counting())
            ++paints;
        return false;
    }
};

// A book of `cards` cards, each with a name and a number of its own.
QByteArray numberedBook(int cards)
{
    // Each card has its own last name and number, so no card matches another under any rule and
    // every card is added.
    QByteArray text;
    for (int i = 0; i < cards; ++i)
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Last" + QByteArray::number(i) + ";First;;;\r\nTEL;TYPE=HOME:030 " +
                QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    return text;
}

TEST_F(ImportDialogTest, ALargeBookMovesTheBarAndTheWindowPaintsAndAnswersDuringTheRun)
{
    constexpr int kCards = 120;
    writeBook(numberedBook(kCards));
    // The shortest slice, so the watch timer gets many turns between parts of the run.
    frmImport::setSliceMilliseconds(0);
    frmImportWAB dialog(&owner, host(), newGuid);
    QSet<int> valuesSeen;
    int answered = 0;
    PaintCounter painted;
    show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        QProgressBar* bar = control<QProgressBar>(d, "pbProgress");
        // Only paints during the run count; the paints of opening and closing do not.
        painted.counting = [&d] { return d.isRunning(); };
        bar->installEventFilter(&painted);
        // What a user's events meet while the run goes on: the bar as it stands, and a window that answers.
        auto* watch = new QTimer(&d);
        // Fires on each pass of the event loop while the run yields.
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, &d, [&d, bar, &valuesSeen, &answered] {
            if (!d.isRunning())
                return;
            valuesSeen.insert(bar->value());
            QTest::keyClick(&d, Qt::Key_F2); // a key of no meaning here, handled between two slices
            // Counts the turns on which the key was handled and the window was still up.
            answered += d.isVisible() ? 1 : 0;
        });
        watch->start();
        start(d);
    });
    EXPECT_EQ(prompts().last(), "120 cards read, 120 contacts added, 0 updated, 0 skipped");
    EXPECT_EQ(rowCount(), kCards);
    // Seen from events during the run: the bar stood at many values on its way, not only at its end.
    EXPECT_GT(valuesSeen.size(), kCards / 4);
    EXPECT_GT(answered, 0);
    EXPECT_GT(painted.paints, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A run of many cards is stopped by each of the user's ways out, and by the program's end (a log-out closing its
// boxes): what it imported stays and the report counts it, in the log, and in a box unless the program is ending.
TEST_F(ImportDialogTest, ARunStoppedByTheUserKeepsAndCountsWhatItImported)
{
    // Enough cards that the run is still going when the bar first reaches 10.
    constexpr int kCards = 400;
    writeBook(numberedBook(kCards));
    frmImport::setSliceMilliseconds(0);
    // box says whether that way out is expected to show the report in a box; otherwise it only
    // goes to the log.
    struct WayOut
    {
        const char* name;
        std::function<void(QDialog&)> take;
        bool box;
    };
    const WayOut ways[] = {
        {"Cancel", [](QDialog& d) { QTest::mouseClick(control<QPushButton>(d, "btnCancel"), Qt::LeftButton); }, true},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"close box", [](QDialog& d) { d.close(); }, true},
        {"program's end", [](QDialog& d) { d.done(QDialog::Rejected); }, false},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts from an empty table and counts only the boxes it adds.
        conn->executeCommand("DELETE FROM Contacts");
        const qsizetype boxesBefore = prompts().size();
        frmImportWAB dialog(&owner, host(), newGuid);
        bool cancelShown = false;
        show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
            QProgressBar* bar = control<QProgressBar>(d, "pbProgress");
            // Stopped on the way, once the bar has moved: the run has imported some cards and not all.
            auto* watch = new QTimer(&d);
            watch->setInterval(0);
            QObject::connect(watch, &QTimer::timeout, &d, [&d, bar, &way, &cancelShown, watch] {
                // Waits until the run is going and at least 10 cards are done, so some but not all
                // are imported.
                if (!d.isRunning() || bar->value() < 10)
                    return;
                // Stopped first, so the way out is taken only once.
                watch->stop();
                // During a run Cancel must be both visible and enabled.
                cancelShown = control<QPushButton>(d, "btnCancel")->isVisible() &&
                              control<QPushButton>(d, "btnCancel")->isEnabled();
                way.take(d);
            });
            watch->start();
            start(d);
        });
        EXPECT_TRUE(cancelShown);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.isRunning());
        const int kept = rowCount();
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, kCards);
        // Every card read was added, so the same count fills both places.
        const QString told = QString("The import was stopped; what it imported until then is kept: %1 cards read, "
                                     "%1 contacts added, 0 updated, 0 skipped")
                                 .arg(kept);
        ASSERT_FALSE(logLines().isEmpty());
        EXPECT_EQ(logLines().last(), "Import from the vCard file: " + told);
        ASSERT_EQ(prompts().size(), boxesBefore + (way.box ? 1 : 0));
        if (way.box) {
            EXPECT_EQ(prompts().last(), told);
        }
        // Kept for good: another connection to the file reads the rows.
        auto other = db::Connection::create();
        other->open(conn->connectionString());
        EXPECT_EQ(other->execute("SELECT COUNT(*) FROM Contacts").value(0).toInt(), kept);
    }
}

TEST_F(ImportDialogTest, AutoImportStartsItselfAndLogsInsteadOfABox)
{
    writeBook(kBook);
    autoImport = true;
    frmImportWAB dialog(&owner, host(), newGuid);
    // No act: with autoImport set, the zero-interval auto-start runs the import, and the dialog
    // closes itself.
    EXPECT_TRUE(show<frmImportWAB>(dialog));
    EXPECT_EQ(rowCount(), 3);
    // An auto-import reports only in the log, never in a box.
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(logLines(),
              QStringList({"Auto-import from the vCard file: 3 cards read, 3 contacts added, 0 updated, 0 skipped"}));
}

TEST_F(ImportDialogTest, AStoredRuleOutsideTheListReadsAsTheFirstAndTheDialogOpens)
{
    writeBook(kBook);
    // Index 5 is beyond the three rules. It must fall back to the first rule and be logged once,
    // without stopping the dialog from opening.
    basCalindo::SaveRegSetting("Import", "UniqueKey", "5");
    frmImportWAB dialog(&owner, host(), newGuid);
    EXPECT_TRUE(show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        EXPECT_EQ(control<QComboBox>(d, "cmbCompare")->currentIndex(), 0);
        d.reject();
    }));
    EXPECT_EQ(logLines().filter("UniqueKey").size(), 1);
}

// ---- Address book load ----

TEST_F(ImportDialogTest, AnAddressBookThatCannotBeOpenedOrIsEmptyIsReportedAndNotShown)
{
    // First with no book file, then with an empty one. Either way the dialog is never shown and a
    // box says why.
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "empty book" : "no book");
        if (exists)
            writeBook("");
        frmImportWAB dialog(&owner, host(), newGuid);
        EXPECT_FALSE(show<frmImportWAB>(dialog));
        EXPECT_TRUE(prompts().last().startsWith(exists ? "No entries found in the vCard file"
                                                       : "Unable to open the vCard file"))
            << prompts().last().toStdString();
    }
}

TEST_F(ImportDialogTest, ABookRemovedAfterTheDialogOpenedLeavesEveryRowWithDeleteAll)
{
    writeBook(kBook);
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Kept"}});
    frmImportWAB dialog(&owner, host(), newGuid);
    show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        // The book vanishes after the dialog has loaded it and before delete-all runs.
        QFile::remove(wab::bookPath());
        control<QCheckBox>(d, "cbEmptyFirst")->click();
        start(d);
    });
    // The stored row survives although delete-all was ticked, so emptying the table is not kept
    // when reading fails.
    EXPECT_EQ(rows({"LastName"}), QStringList({"Kept"}));
    ASSERT_GE(prompts().size(), 2);
    // The box before last names the missing book; the last says nothing was kept.
    EXPECT_TRUE(prompts()[prompts().size() - 2].contains(wab::bookPath()));
    EXPECT_EQ(prompts().last(), "The import failed; nothing of it was kept.");
}

// Another program changed the contact table before an import: the table, its key or a column the entries are matched
// by gone stops the run before it writes, said in words under the warning sign, never the engine's text or advice to
// restart; another column gone, the picture's too, is left out: every card is imported into the columns still there,
// and the report says what was left out and what to do.
TEST_F(ImportDialogTest, AContactTableThatChangedIsSaidInWordsAndAColumnNotMatchedByIsLeftOut)
{
    // A 4 x 4 PNG carried as the photo of a fourth card, so the Picture column has something to
    // write.
    QImage face(QSize(4, 4), QImage::Format_RGB32);
    face.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    writeBook(kBook +
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Photo;Pia;;;\r\nTEL;TYPE=HOME:030 9\r\nPHOTO;ENCODING=b;TYPE=PNG:" +
              png.toBase64() + "\r\nEND:VCARD\r\n");
    // The table's CREATE statement, so each case can rebuild the original table before changing
    // it.
    const QString layout =
        conn->execute("SELECT sql FROM sqlite_master WHERE type='table' AND name='Contacts'").value(0).toString();
    const QString chooseAgain =
        "In the contact database's settings (\"...\" on the Contacts page of the main window), choose the column "
        "again.";
    // Returns a change that rebuilds Contacts without the named column.
    const auto without = [this](const char* column) {
        return [this, column] { rebuildTableWithout(*conn, "Contacts", column); };
    };
    const struct
    {
        const char* name;
        std::function<void()> change;
        QString warning; // empty: the run imports
        QString report;  // of a run that imports
    } cases[] = {
        {"a number column gone", without("Fax"), QString(),
         "4 cards read, 4 contacts added, 0 updated, 0 skipped\rThe contact table \"Contacts\" has no column \"Fax\" "
         "any more. The import left it out. " +
             chooseAgain},
        {"the picture column gone", without("Picture"), QString(),
         "4 cards read, 4 contacts added, 0 updated, 0 skipped\rThe contact table \"Contacts\" has no column "
         "\"Picture\" any more. The import left it out. " +
             chooseAgain},
        {"a column matched by gone", without("LastName"),
         "The contact table \"Contacts\" has no column \"LastName\" any more. The contacts are matched by it: nothing "
         "was imported. " +
             chooseAgain,
         QString()},
        {"the key column gone", without("ContactGUID"),
         "The contact table \"Contacts\" has no column \"ContactGUID\" any more. " + chooseAgain +
             " Nothing was imported.",
         QString()},
        {"the table dropped", [this] { conn->executeCommand("DROP TABLE Contacts"); },
         "The contact database \"" + paths::dataDir() +
             "contacts.mdb\" has no table \"Contacts\" any more. In the contact database's settings (\"...\" on the "
             "Contacts page of the main window), choose the table again. Nothing was imported.",
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the full, empty table before its own change.
        conn->executeCommand("DROP TABLE IF EXISTS Contacts");
        conn->executeCommand(layout);
        c.change();
        const qsizetype before = seam.shown().size();
        frmImport::Host h = host();
        // No grid refresh callback, so the dialog must also run without one.
        h.refreshGrid = nullptr;
        frmImportWAB dialog(&owner, h, newGuid);
        show<frmImportWAB>(dialog, [](frmImportWAB& d) { start(d); });
        // One box: the report of what was imported, or what stopped the run under the warning sign.
        ASSERT_EQ(seam.shown().size(), before + 1);
        const MsgBoxRequest& box = seam.shown().last().request;
        // An imported run is judged by the report text; a stopped run by its warning style and
        // words.
        if (c.warning.isEmpty()) {
            EXPECT_EQ(prompts().last().toStdString(), c.report.toStdString());
        } else {
            EXPECT_EQ(box.style & 0x70, msgbox::vbExclamation);
            EXPECT_EQ(box.prompt.trimmed().toStdString(), c.warning.toStdString());
        }
        // After the drop there is no table to count.
        if (conn->tables().contains("Contacts")) {
            // Four rows if the run imported, none if it stopped before writing.
            EXPECT_EQ(rowCount(), c.warning.isEmpty() ? 4 : 0);
        }
    }
}

struct BookCase
{
    const char* name;
    QByteArray card;
    // The index chosen in cmbCompare.
    int rule;
    const char* extraField; // the Data\ExtraField setting
    QVariantMap stored;     // empty: no stored row
    QStringList rowsAfter;  // FirstName|LastName|Company|TelPrivate
    const char* shown;      // lblAct after the run
    bool updates;           // the entry updates the stored row rather than adding one
};

class AddressBookDialog : public ImportDialogTest, public ::testing::WithParamInterface<BookCase>
{
};

TEST_P(AddressBookDialog, ImportsTheEntryByItsRule)
{
    const BookCase& c = GetParam();
    // Saved before the dialog is built, so the run writes the home city to the named column or
    // leaves it out when empty.
    basCalindo::SaveRegSetting("Data", "ExtraField", c.extraField);
    if (!c.stored.isEmpty())
        addRow(c.stored);
    // Each case supplies only the card's content lines; the BEGIN, VERSION and END lines are added
    // here.
    writeBook("BEGIN:VCARD\r\nVERSION:3.0\r\n" + c.card + "END:VCARD\r\n");
    frmImportWAB dialog(&owner, host(), newGuid);
    show<frmImportWAB>(dialog, [&](frmImportWAB& d) {
        control<QComboBox>(d, "cmbCompare")->setCurrentIndex(c.rule);
        start(d);
    });
    EXPECT_EQ(prompts().last(), c.updates ? "1 card read, 0 contacts added, 1 updated, 0 skipped"
                                          : "1 card read, 1 contact added, 0 updated, 0 skipped");
    EXPECT_EQ(rows(), c.rowsAfter);
    // lblAct shows the card's FN, apostrophes unchanged.
    EXPECT_EQ(control<QLabel>(dialog, "lblAct")->text(), QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AddressBookDialog,
    ::testing::Values(
        BookCase{"NoNamesMatchEmptyNames",
                 "N:;;;;\r\nFN:Reception\r\nTEL;TYPE=PREF:+353 1 1\r\n",
                 0,
                 "Company",
                 {{"ContactGUID", "{1}"}, {"FirstName", ""}, {"LastName", ""}, {"TelPrivate", "old"}},
                 {"|||+353 1 1"},
                 "Reception",
                 true},
        BookCase{"ApostropheShownUnchanged",
                 "FN:Mary O'Brien\r\nN:O'Brien;Mary;;;\r\n",
                 1,
                 "Company",
                 {{"ContactGUID", "{1}"}, {"FirstName", "M."}, {"LastName", "O'Brien"}},
                 {"Mary|O'Brien||"},
                 "Mary O'Brien",
                 true},
        BookCase{"EmptyNumberAddsTheEntry",
                 "FN:Joe Kelly\r\nN:Kelly;Joe;;;\r\n",
                 2,
                 "Company",
                 {{"ContactGUID", "{1}"}, {"FirstName", "Any"}, {"LastName", "One"}, {"TelPrivate", "+353 1 9"}},
                 {"Joe|Kelly||", "Any|One|<null>|+353 1 9"},
                 "Joe Kelly",
                 false},
        BookCase{"HomeCityInTheExtraField",
                 "FN:Ann Ng\r\nN:Ng;Ann;;;\r\nADR;TYPE=HOME:;;1 Rd;Galway;;;IE\r\n",
                 0,
                 "Company",
                 {},
                 {"Ann|Ng|Galway|"},
                 "Ann Ng",
                 false},
        BookCase{"EmptyExtraFieldLeavesTheCityOut",
                 "FN:Ann Ng\r\nN:Ng;Ann;;;\r\nADR;TYPE=HOME:;;1 Rd;Galway;;;IE\r\nTEL;TYPE=PREF:7\r\n",
                 0,
                 "",
                 {},
                 {"Ann|Ng|<null>|7"},
                 "Ann Ng",
                 false}),
    [](const ::testing::TestParamInfo<BookCase>& info) { return std::string(info.param.name); });

// ---- Skype ----

class SkypeDialogTest : public ImportDialogTest
{
protected:
    // The test points SkypePath at the friend-list file; the tests rely on frmImportSkype reading
    // that file, whose path appears in its error box. The string is written with a terminating NUL
    // as REG_SZ data.
    SkypeDialogTest()
    {
        friends = home.file("friends.json");
        registry::setValue(registry::HKEY_CURRENT_USER, "SOFTWARE\\skype\\phone", "SkypePath", registry::REG_SZ,
                           friends.toUtf8() + '\0');
    }

    void writeFriends(const QByteArray& json)
    {
        QFile f(friends);
        // Truncate, so a shorter list fully replaces a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(json);
    }

    void importWith(bool update)
    {
        frmImportSkype dialog(&owner, host());
        show<frmImportSkype>(dialog, [&](frmImportSkype& d) {
            // frmImportSkype has no rule box.
            EXPECT_EQ(d.findChild<QComboBox*>("cmbCompare"), nullptr);
            control<QCheckBox>(d, "cbUpdateExisting")->setChecked(update);
            start(d);
        });
    }

    QString friends;
};

TEST_F(SkypeDialogTest, AFriendWithoutFullNameIsFiledUnderItsSkypeName)
{
    // The friend with no fullName is filed under its handle. The handle also fills ContactGUID and
    // Fax, and country fills Company.
    writeFriends(R"([{"handle":"zed","country":"NZ"},{"handle":"ann","fullName":"Ann Ng"}])");
    importWith(true);
    EXPECT_EQ(rows({"ContactGUID", "FirstName", "LastName", "Company", "Fax"}),
              QStringList({"ann||Ann Ng||ann", "zed||zed|NZ|zed"}));
    EXPECT_EQ(prompts().last(), "2 friends read, 2 contacts added, 0 updated, 0 skipped");
}

TEST_F(SkypeDialogTest, ASecondImportUpdatesWithUpdateOnAndSkipsWithItOff)
{
    writeFriends(R"([{"handle":"ann","fullName":"Ann Ng","phoneHome":"1"}])");
    // The first import adds the friend, the second skips it with update off, and the third updates
    // its number.
    importWith(true);
    writeFriends(R"([{"handle":"ann","fullName":"Ann Ng","phoneHome":"2"}])");
    importWith(false);
    EXPECT_EQ(prompts().last(),
              "1 friend read, 0 contacts added, 0 updated, 1 skipped (1 already there and not updated)");
    EXPECT_EQ(value("Ann Ng", "TelPrivate").toString(), "1");
    importWith(true);
    EXPECT_EQ(prompts().last(), "1 friend read, 0 contacts added, 1 updated, 0 skipped");
    EXPECT_EQ(value("Ann Ng", "TelPrivate").toString(), "2");
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(SkypeDialogTest, ZeroFriendsReportNoContactsOverAProgressRangeOfOne)
{
    writeFriends("[]");
    frmImportSkype dialog(&owner, host());
    show<frmImportSkype>(dialog, [&](frmImportSkype& d) { start(d); });
    EXPECT_EQ(prompts().last(), "0 friends read, 0 contacts added, 0 updated, 0 skipped");
    // With no friends the bar still gets a range of one and stays at zero.
    EXPECT_EQ(control<QProgressBar>(dialog, "pbProgress")->maximum(), 1);
    EXPECT_EQ(control<QProgressBar>(dialog, "pbProgress")->value(), 0);
}

TEST_F(SkypeDialogTest, AFriendListThatIsNoListNamesTheFileAndTheErrorWithoutADialog)
{
    // Truncated JSON, an object instead of a list, and an empty value that stands for a removed
    // file. Each keeps the dialog from showing.
    for (const QByteArray& bad : {QByteArray("[{\"handle\": "), QByteArray("{}"), QByteArray()}) {
        SCOPED_TRACE(bad.toStdString());
        if (bad.isEmpty())
            QFile::remove(friends);
        else
            writeFriends(bad);
        frmImportSkype dialog(&owner, host());
        EXPECT_FALSE(show<frmImportSkype>(dialog));
        EXPECT_TRUE(prompts().last().startsWith(QString::fromUtf8("Skype® not found on this computer")));
        EXPECT_TRUE(prompts().last().contains(friends)) << prompts().last().toStdString();
    }
}

TEST_F(SkypeDialogTest, AFriendListDeletedAfterTheDialogOpenedLeavesEveryRowWithDeleteAll)
{
    writeFriends(R"([{"handle":"ann"}])");
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Kept"}});
    frmImportSkype dialog(&owner, host());
    show<frmImportSkype>(dialog, [&](frmImportSkype& d) {
        // The file vanishes after the dialog loaded it. As with the book, the stored row survives
        // delete-all.
        QFile::remove(friends);
        control<QCheckBox>(d, "cbEmptyFirst")->click();
        start(d);
    });
    EXPECT_EQ(rows({"LastName"}), QStringList({"Kept"}));
    EXPECT_EQ(prompts().last(), "The import failed; nothing of it was kept.");
}

TEST_F(SkypeDialogTest, AutoImportLogsTheSkypeLine)
{
    writeFriends(R"([{"handle":"ann"}])");
    autoImport = true;
    frmImportSkype dialog(&owner, host());
    EXPECT_TRUE(show<frmImportSkype>(dialog));
    EXPECT_EQ(logLines(),
              QStringList({"Auto-import from Skype: 1 friend read, 1 contact added, 0 updated, 0 skipped"}));
}

// ---- Outlook ----

class OutlookDialogTest : public ImportDialogTest
{
protected:
    OutlookDialogTest()
    {
        // Builds pim with contacts (its subfolders friends, friends/close and work) and archive
        // beside it, and five cards spread over them.
        root = home.path() + "/pim";
        for (const char* dir : {"contacts/friends/close", "contacts/work", "archive"})
            QDir().mkpath(root + "/" + dir);
        // One card with one number of each kind and a company, to check which column each number
        // lands in.
        card("contacts/a.vcf", "Ann", "Alpha",
             "TEL;TYPE=PREF:+49 30 1\r\nTEL;TYPE=HOME:+49 30 2\r\n"
             "TEL;TYPE=CELL:+49 170 3\r\nTEL;TYPE=WORK:+49 30 4\r\n"
             "TEL;TYPE=WORK,FAX:+49 30 5\r\nORG:Acme\r\n");
        card("contacts/b.vcf", "Ben", "Home", "TEL;TYPE=HOME:+49 40 9\r\n");
        card("contacts/friends/f.vcf", "Fay", "Friend", "");
        card("contacts/friends/close/c.vcf", "Cy", "Close", "");
        card("contacts/work/w.vcf", "Wu", "Work", "TEL;TYPE=HOME:+49 89 7\r\n");
        outlook::Application::setReportedVersion("16.0");
    }
    // Photos changes the reported version, so it is set back for later tests.
    ~OutlookDialogTest() override { outlook::Application::setReportedVersion("16.0"); }

    void card(const QString& relative, const QString& first, const QString& last, const QByteArray& extra)
    {
        QFile f(root + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The card's UID is its relative path, so each card is distinct.
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + relative.toUtf8() + "\r\nN:" + last.toUtf8() + ";" +
                first.toUtf8() + ";;;\r\nFN:" + first.toUtf8() + " " + last.toUtf8() + "\r\n" + extra +
                "END:VCARD\r\n");
    }

    // Imports the folder listed under that text with the rule.
    void importFolder(const QString& listed, int rule = 0, bool update = true)
    {
        frmImportOutlook dialog(&owner, host(), newGuid);
        ASSERT_TRUE(show<frmImportOutlook>(dialog, [&](frmImportOutlook& d) {
            QComboBox* folders = control<QComboBox>(d, "cmbContactsFolder");
            // Folders are found by their listed text, indent included.
            folders->setCurrentIndex(folders->findText(listed));
            EXPECT_GE(folders->currentIndex(), 0) << listed.toStdString();
            control<QComboBox>(d, "cmbCompare")->setCurrentIndex(rule);
            control<QCheckBox>(d, "cbUpdateExisting")->setChecked(update);
            start(d);
        }));
    }

    QString root;
};

TEST_F(OutlookDialogTest, FoldersAreListedWithTheirIndentAndTheContactsFolderPreselected)
{
    QStringList listed;
    QString selected;
    frmImportOutlook dialog(&owner, host(), newGuid);
    show<frmImportOutlook>(dialog, [&](frmImportOutlook& d) {
        EXPECT_EQ(d.windowTitle(), "Import contacts from the address book");
        QComboBox* folders = control<QComboBox>(d, "cmbContactsFolder");
        for (int i = 0; i < folders->count(); ++i)
            listed << folders->itemText(i);
        selected = folders->currentText();
        // folderIds() is indexed like the combo box; the preselected entry maps to the id
        // "contacts".
        EXPECT_EQ(d.folderIds().value(folders->currentIndex()), "contacts");
        EXPECT_EQ(control<QComboBox>(d, "cmbCompare")->itemText(2),
                  "primary key = primary phone number in the address book");
        d.reject();
    });
    // Folders are listed by name, with four spaces of indent per level below the top.
    EXPECT_EQ(listed, QStringList({"archive", "contacts", "    friends", "        close", "    work"}));
    EXPECT_EQ(selected, "contacts");
}

TEST_F(OutlookDialogTest, AFolderLinkLoopIsListedOnceAndImportedOnce)
{
    // A link from work back to contacts forms a loop; the folder list must still end.
    QFile::link(root + "/contacts", root + "/contacts/work/back");
    QStringList listed;
    frmImportOutlook dialog(&owner, host(), newGuid);
    show<frmImportOutlook>(dialog, [&](frmImportOutlook& d) {
        QComboBox* folders = control<QComboBox>(d, "cmbContactsFolder");
        for (int i = 0; i < folders->count(); ++i)
            listed << folders->itemText(i);
        folders->setCurrentIndex(folders->findText("    work"));
        start(d);
    });
    EXPECT_EQ(listed, QStringList({"archive", "contacts", "    friends", "        close", "    work"}));
    // Importing work reads only its own card, not the cards reached through the link.
    EXPECT_EQ(rows({"LastName"}), QStringList({"Work"}));
}

TEST_F(OutlookDialogTest, TheChosenLookupFolderIsPreselected)
{
    // A saved ContactsStoreID preselects that folder instead of contacts.
    basCalindo::SaveRegSetting("Outlook", "ContactsStoreID", "contacts/work");
    frmImportOutlook dialog(&owner, host(), newGuid);
    show<frmImportOutlook>(dialog, [&](frmImportOutlook& d) {
        EXPECT_EQ(control<QComboBox>(d, "cmbContactsFolder")->currentText(), "    work");
        d.reject();
    });
}

TEST_F(OutlookDialogTest, TheTopFolderBringsItsDirectSubfoldersOnly)
{
    importFolder("contacts");
    // The top folder brings its own two cards plus those in friends and work, but not the card in
    // friends/close.
    EXPECT_EQ(prompts().last(), "4 cards read, 4 contacts added, 0 updated, 0 skipped");
    EXPECT_EQ(rows({"LastName"}), QStringList({"Alpha", "Friend", "Home", "Work"}));
    // Only the row of the card with every kind of number. PREF goes to TelPrivate, WORK to
    // TelCompany, CELL to Mobile, WORK,FAX to Fax and ORG to Company; the HOME number is not
    // stored.
    EXPECT_EQ(rows({"FirstName", "LastName", "Company", "TelPrivate", "TelCompany", "Mobile", "Fax"}).mid(0, 1),
              QStringList({"Ann|Alpha|Acme|+49 30 1|+49 30 4|+49 170 3|+49 30 5"}));
    // A card whose only number is HOME puts it in TelPrivate.
    EXPECT_EQ(value("Home", "TelPrivate").toString(), "+49 40 9");
}

TEST_F(OutlookDialogTest, ThePhoneRuleFindsTheHomeNumberInNumber1Only)
{
    addRow({{"ContactGUID", "{1}"},
            {"LastName", "Stored"},
            {"TelPrivate", "+49 89 7"},
            {"VoIP", "+49 89 5"},
            {"Picture", QByteArray("old")}});
    addRow({{"ContactGUID", "{2}"}, {"LastName", "Second"}, {"TelCompany", "+49 40 9"}});
    // Under rule 2 the work card's home number equals row {1}'s TelPrivate, so that row is
    // updated.
    importFolder("    work", 2);
    EXPECT_EQ(value("Work", "ContactGUID").toString(), "{1}");
    // The card has no fifth number, so the row keeps none; it has no photo, so the picture stays.
    EXPECT_EQ(value("Work", "VoIP").toString(), "");
    EXPECT_EQ(value("Work", "Picture").toByteArray(), QByteArray("old"));
    // The Home card's number is only in row {2}'s TelCompany, so it does not match and is added
    // with a new key.
    importFolder("contacts", 2);
    EXPECT_EQ(value("Second", "ContactGUID").toString(), "{2}");
    EXPECT_FALSE(value("Home", "ContactGUID").toString().isEmpty());
    EXPECT_NE(value("Home", "ContactGUID").toString(), "{2}");
}

struct PhotoCase
{
    const char* name;
    const char* version;
    bool stored;
};

class Photos : public OutlookDialogTest, public ::testing::WithParamInterface<PhotoCase>
{
};

TEST_P(Photos, AreStoredAsBitmapsFromVersion11On)
{
    outlook::Application::setReportedVersion(GetParam().version);
    // A 90 x 110 JPEG photo added to a card in work.
    QImage photo(90, 110, QImage::Format_RGB32);
    photo.fill(Qt::darkRed);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    card("contacts/work/p.vcf", "Pia", "Photo", "PHOTO;ENCODING=b;TYPE=JPEG:" + jpeg.toBase64() + "\r\n");
    importFolder("    work");
    const QVariant stored = value("Photo", "Picture");
    // Before version 11 the photo is not stored at all.
    if (!GetParam().stored) {
        EXPECT_TRUE(stored.isNull());
        return;
    }
    // From version 11 on the photo is stored as a bitmap of the 204 x 252 canvas.
    const QImage image = QImage::fromData(stored.toByteArray(), "BMP");
    EXPECT_EQ(image.size(), QSize(204, 252));
}

INSTANTIATE_TEST_SUITE_P(Versions, Photos,
                         ::testing::Values(PhotoCase{"Version10", "10.0.6626", false},
                                           PhotoCase{"Version11", "11.0.5510", true},
                                           PhotoCase{"Version9", "9.0.0.3821", false}),
                         [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

TEST_F(OutlookDialogTest, AFolderRemovedAfterTheDialogOpenedLeavesEveryRowWithDeleteAll)
{
    addRow({{"ContactGUID", "{1}"}, {"LastName", "Kept"}});
    frmImportOutlook dialog(&owner, host(), newGuid);
    show<frmImportOutlook>(dialog, [&](frmImportOutlook& d) {
        QComboBox* folders = control<QComboBox>(d, "cmbContactsFolder");
        folders->setCurrentIndex(folders->findText("    work"));
        // The chosen folder is removed after selection; the stored row must survive delete-all.
        QDir(root + "/contacts/work").removeRecursively();
        control<QCheckBox>(d, "cbEmptyFirst")->click();
        start(d);
    });
    EXPECT_EQ(rows({"LastName"}), QStringList({"Kept"}));
    EXPECT_EQ(prompts().last(), "The import failed; nothing of it was kept.");
}

TEST_F(OutlookDialogTest, WithoutAnAddressBookTheDialogReportsAndIsNotShown)
{
    // Without the pim tree there is no address book, and the dialog is never shown.
    QDir(root).removeRecursively();
    frmImportOutlook dialog(&owner, host(), newGuid);
    EXPECT_FALSE(show<frmImportOutlook>(dialog));
    // It says where it looked.
    EXPECT_TRUE(prompts().last().startsWith("Unable to find the address book in \"" + root + "\""))
        << prompts().last().toStdString();
}

TEST_F(OutlookDialogTest, AutoImportLogsTheOutlookLine)
{
    // Auto-import reads the preselected contacts folder: 4 cards, logged only.
    autoImport = true;
    frmImportOutlook dialog(&owner, host(), newGuid);
    EXPECT_TRUE(show<frmImportOutlook>(dialog));
    EXPECT_EQ(logLines(),
              QStringList({"Auto-import from the address book: 4 cards read, 4 contacts added, 0 updated, 0 skipped"}));
}

} // namespace
