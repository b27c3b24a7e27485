// The address book's settings dialog over a folder tree: the boxes and their defaults, the folder list, the
// Test button and what OK stores, with the buffer timer of the main window restarted by name.

#include "common/Settings.h"
#include "lookup/frmOutlookConnection.h"
#include "lookup/tests/LookupFixture.h"
#include "platform/outlook/Store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <optional>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// Fixture: owner is the parent of every dialog this fixture opens, and a timer named as the buffer
// timer hangs under it, so each test can see whether closing the dialog restarted it.
class OutlookConnectionDialogTest : public LookupFixture
{
protected:
    OutlookConnectionDialogTest()
    {
        timer = new QTimer(&owner);
        timer->setObjectName("tmrBufferOutlookContacts");
        // Only a restart sets 100 (see the buffer cases), so an interval still at 30000 shows the
        // dialog left the timer alone.
        timer->setInterval(30000);
    }
    // Each call builds a new dialog that reads the settings as they stand now. The unique_ptr lets
    // a test destroy the dialog while it counts.
    std::unique_ptr<frmOutlookConnection> open() { return std::make_unique<frmOutlookConnection>(host, &owner); }
    // Returns the texts in combo order, leading blanks included, so tests can check indentation
    // and duplicates.
    static QStringList entries(const QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    QWidget owner;
    QTimer* timer = nullptr;
};

TEST_F(OutlookConnectionDialogTest, NothingStoredTicksTheDefaultsAndSelectsTheContactsFolder)
{
    auto dialog = open();
    // No message box may appear just from opening the dialog with nothing stored.
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        // Every other check box must start unticked.
        const bool ticked = box == dialog->cbIfNameAvailable || box == dialog->cbBufferContacts;
        EXPECT_EQ(box->isChecked(), ticked) << box->objectName().toStdString();
    }
    // cbIfNameAvailable starts ticked but disabled, because cbCreateNewContact starts unticked;
    // ticking it enables its dependents, as the next test shows.
    EXPECT_FALSE(dialog->cbIfNameAvailable->isEnabled());
    EXPECT_FALSE(dialog->cbOpenNewContact->isEnabled());
    EXPECT_FALSE(dialog->cbOpenJournalItem->isEnabled());
    EXPECT_EQ(dialog->cmbContactsFolder->currentText(), "contacts");
}

TEST_F(OutlookConnectionDialogTest, DependentBoxesFollowTheirBoxAndKeepTheirState)
{
    auto dialog = open();
    dialog->cbCreateNewContact->setChecked(true);
    EXPECT_TRUE(dialog->cbIfNameAvailable->isEnabled());
    EXPECT_TRUE(dialog->cbOpenNewContact->isEnabled());
    dialog->cbOpenNewContact->setChecked(true);
    // Unticking the controlling box disables the dependent but keeps its tick, and OK still stores
    // that tick: OpenNewContact is "1" while CreateNewContact is "0".
    dialog->cbCreateNewContact->setChecked(false);
    EXPECT_FALSE(dialog->cbOpenNewContact->isEnabled());
    EXPECT_TRUE(dialog->cbOpenNewContact->isChecked());
    dialog->cbAddJournalItem->setChecked(true);
    EXPECT_TRUE(dialog->cbOpenJournalItem->isEnabled());
    dialog->btnSave->click();
    EXPECT_EQ(GetRegSetting("Outlook", "CreateNewContact", "").toString(), "0");
    EXPECT_EQ(GetRegSetting("Outlook", "OpenNewContact", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("Outlook", "CreateIfName", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("Outlook", "AddToJournal", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("Outlook", "OpenJournalEntry", "").toString(), "0");
    EXPECT_EQ(GetRegSetting("Outlook", "OpenContact", "").toString(), "0");
    // Left untouched, the selection is the default contacts folder, and its stored id is the first
    // of folderIds().
    EXPECT_EQ(GetRegSetting("Outlook", "ContactsStoreID", "").toString(), dialog->folderIds().value(0));
}

// Each level adds 4 blanks: contacts 0, family 4, cousins 8. The run is capped at 182 blanks. d45
// needs 45 × 4 = 180 blanks, below the cap, but d46 would need 184, so d46 through d50 all get
// 182.
TEST_F(OutlookConnectionDialogTest, FoldersAreIndentedByLevelUpToTheFixedRunOfBlanks)
{
    QString deep = pim + "/contacts/family/cousins";
    ASSERT_TRUE(QDir().mkpath(deep));
    QString deepest = pim + "/archive";
    for (int level = 1; level <= 50; ++level)
        deepest += "/d" + QString::number(level);
    ASSERT_TRUE(QDir().mkpath(deepest));
    auto dialog = open();
    const QStringList listed = entries(dialog->cmbContactsFolder);
    EXPECT_TRUE(listed.contains("contacts"));
    EXPECT_TRUE(listed.contains(QString(4, ' ') + "family"));
    EXPECT_TRUE(listed.contains(QString(8, ' ') + "cousins"));
    EXPECT_TRUE(listed.contains(QString(182, ' ') + "d50"));
    EXPECT_TRUE(listed.contains(QString(180, ' ') + "d45"));
    // folderIds holds one id per combo entry, so combo index i stands for folderIds()[i].
    EXPECT_EQ(dialog->folderIds().size(), listed.size());
}

TEST_F(OutlookConnectionDialogTest, FoldersBelowTheDepthTheAddressBookIsReadToAreNotListed)
{
    QString deepest = pim + "/archive";
    // The directories go deeper than the store reads, so the cut below comes from kMaxFolderDepth
    // and not from the end of the path.
    for (int level = 1; level <= outlook::Store::kMaxFolderDepth + 5; ++level)
        deepest += "/d" + QString::number(level);
    ASSERT_TRUE(QDir().mkpath(deepest));
    const QStringList listed = entries(open()->cmbContactsFolder);
    // "archive" is one level below the root, so d63 is the 64th.
    EXPECT_TRUE(listed.contains(QString(182, ' ') + "d63"));
    // Past the cap, d63 and d64 both carry 182 blanks, so only the name tells whether the deeper
    // one was listed.
    EXPECT_FALSE(listed.contains(QString(182, ' ') + "d64"));
}

TEST_F(OutlookConnectionDialogTest, AFolderReachedTwiceThroughALinkIsListedOnce)
{
    ASSERT_TRUE(QDir().mkpath(pim + "/contacts/friends"));
    // The link points back to an ancestor, which makes a cycle; the tree must still list each
    // folder once and finish.
    ASSERT_TRUE(QFile::link(pim + "/contacts", pim + "/contacts/friends/back"));
    auto dialog = open();
    const QStringList ids = dialog->folderIds();
    // If every id is distinct, the set is as large as the list.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(entries(dialog->cmbContactsFolder).count("contacts"), 1);
}

TEST_F(OutlookConnectionDialogTest, AnUnknownStoredFolderLeavesNoSelectionAndOkKeepsIt)
{
    SaveRegSetting("Outlook", "ContactsStoreID", "folder-that-was");
    auto dialog = open();
    // No folder carries the stored id, so the combo shows nothing rather than falling back to the
    // contacts folder.
    EXPECT_EQ(dialog->cmbContactsFolder->currentIndex(), -1);
    dialog->btnSave->click();
    // OK with no selection keeps the stored id rather than clearing or replacing it.
    EXPECT_EQ(GetRegSetting("Outlook", "ContactsStoreID", "").toString(), "folder-that-was");
}

TEST_F(OutlookConnectionDialogTest, ACheckValueThatIsNoNumberReadsAsItsDefaultAndTheRestStillLoads)
{
    // "yes" is not a number, so this box falls back to its default, ticked. OpenContact, read
    // after it, still loads, and one log line names the bad key.
    SaveRegSetting("Outlook", "CreateIfName", "yes");
    SaveRegSetting("Outlook", "OpenContact", "1");
    auto dialog = open();
    EXPECT_TRUE(dialog->cbIfNameAvailable->isChecked());
    EXPECT_TRUE(dialog->cbOpenFoundContact->isChecked());
    EXPECT_EQ(host.log.filter("CreateIfName").size(), 1);
    EXPECT_EQ(dialog->cmbContactsFolder->currentText(), "contacts");
}

// stored is nullopt when no BufferContacts value is saved before opening; ticked is the box state
// set before OK; restarted expects the timer running at 100 ms; storedAfter is the value OK
// writes.
struct BufferCase
{
    const char* name;
    std::optional<QString> stored;
    bool ticked;
    bool restarted;
    const char* storedAfter;
};

class OutlookBufferRestart : public OutlookConnectionDialogTest, public ::testing::WithParamInterface<BufferCase>
{
};

TEST_P(OutlookBufferRestart, OnlyWhenBufferingWasAndStaysOn)
{
    const BufferCase& c = GetParam();
    if (c.stored)
        SaveRegSetting("Outlook", "BufferContacts", *c.stored);
    auto dialog = open();
    dialog->cbBufferContacts->setChecked(c.ticked);
    dialog->btnSave->click();
    // In the case "OffAndNewlyTicked", the stored "0" plus a new tick writes "1" but restarts
    // nothing. In "NothingStoredAndTicked", the missing value counts as on, so the timer restarts.
    EXPECT_EQ(timer->isActive(), c.restarted);
    EXPECT_EQ(timer->interval(), c.restarted ? 100 : 30000);
    EXPECT_EQ(GetRegSetting("Outlook", "BufferContacts", "").toString(), c.storedAfter);
}

const BufferCase kBufferCases[] = {
    {"NothingStoredAndTicked", std::nullopt, true, true, "1"},
    {"OnAndTicked", QString("1"), true, true, "1"},
    {"OffAndNewlyTicked", QString("0"), true, false, "1"},
    {"OnAndCleared", QString("1"), false, false, "0"},
};

INSTANTIATE_TEST_SUITE_P(Ok, OutlookBufferRestart, ::testing::ValuesIn(kBufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutlookConnectionDialogTest, TestCountsTheItemsOfTheSelectedFolderOffTheWindowsThread)
{
    auto dialog = open();
    // The count comes later, from the event loop: the click itself reads nothing.
    dialog->btnTest->click();
    // The message box is not shown yet right after the click.
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(dialog->counting());
    EXPECT_FALSE(dialog->btnTest->isEnabled());
    // A second click while it counts starts no second count.
    dialog->btnTest->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().isEmpty(); }, 10000));
    // Equality with a one-item list proves the second click added no second count.
    EXPECT_EQ(boxes(), QStringList{"Found 0 items in the selected folder"});
    EXPECT_FALSE(dialog->counting());
    EXPECT_TRUE(dialog->btnTest->isEnabled());
    writeCard("contacts/anna.vcf", "anna", "Anna", "", {"cell:+49 30 1"});
    writeCard("contacts/family/bo.vcf", "bo", "Bo", "", {"cell:+49 30 2"});
    dialog->btnTest->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() == 2; }, 10000));
    // bo.vcf lies in contacts/family, so it is not counted; only cards directly in the selected
    // folder count.
    EXPECT_EQ(boxes().last(), "Found 1 item in the selected folder");
    writeCard("contacts/bo.vcf", "bo", "Bo", "", {"cell:+49 30 2"});
    dialog->btnTest->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() == 3; }, 10000));
    EXPECT_EQ(boxes().last(), "Found 2 items in the selected folder");
}

// A phone's export: one file of many cards with photos, among them a card that does not end, counted card by card.
TEST_F(OutlookConnectionDialogTest, TestCountsALargeExportRight)
{
    constexpr int kCards = 5000;
    // Each photo is 3000 bytes, 4000 characters in base64, so 5000 cards make a file of about 20
    // MB.
    const QByteArray photo = QByteArray(3000, '\x5a').toBase64();
    {
        QFile f(pim + "/contacts/export.vcf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < kCards; ++i) {
            // Before card 2500 comes a card with no END, whose BEGIN is followed by the next
            // card's BEGIN. It is skipped, so the total stays 5000.
            if (i == kCards / 2)
                f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Broken\r\n");
            f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Card " + QByteArray::number(i) + "\r\nTEL;TYPE=cell:0170 " +
                    QByteArray::number(1000000 + i) + "\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + photo + "\r\nEND:VCARD\r\n");
        }
    }
    // The note of the card passed over is written on the window's thread, as every line of the log.
    QStringList notes;
    outlook::Store::setLogSink([&notes](const QString& line) {
        // A line logged on any other thread gets a suffix, which makes the endsWith check below
        // fail.
        notes << line + (QThread::currentThread() == qApp->thread() ? "" : " (off the window's thread)");
    });
    // The guard clears the sink on every exit, ASSERT returns included, so no line is written to
    // notes after it is gone.
    const auto unset = qScopeGuard([] { outlook::Store::setLogSink({}); });
    auto dialog = open();
    dialog->btnTest->click();
    // The wait here is longer than elsewhere because this file is far larger.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().isEmpty(); }, 30000));
    EXPECT_EQ(boxes(), QStringList{"Found 5000 items in the selected folder"});
    ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
    EXPECT_TRUE(
        notes[0].endsWith("does not end: no END:VCARD before the next card or the end of the file; it is skipped"))
        << notes[0].toStdString();
}

// A dialog closed (or gone) while it counts shows nothing when the count would have come; the next count shows
// its own box alone.
TEST_F(OutlookConnectionDialogTest, ACountUnderWayEndsWithItsDialog)
{
    for (int i = 0; i < 200; ++i)
        writeCard("contacts/c" + QString::number(i) + ".vcf", "c" + QString::number(i), "C", "", {"cell:+49 30 1"});
    // The first pass rejects the dialog and reuses it; the second destroys it and opens a new one.
    for (const bool gone : {false, true}) {
        // Only boxes shown after this point belong to this pass.
        const qsizetype before = boxes().size();
        auto dialog = open();
        dialog->btnTest->click();
        if (gone)
            dialog.reset();
        else
            dialog->reject();
        auto next = gone ? open() : std::move(dialog);
        // Whether rejected or new, the dialog must no longer be counting, or the next click would
        // be ignored.
        EXPECT_FALSE(next->counting());
        next->btnTest->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() > before; }, 10000)) << gone;
        // The count before it ran first on the same thread, so anything it sent came before this box.
        EXPECT_EQ(boxes().mid(before), QStringList{"Found 200 items in the selected folder"}) << gone;
    }
}

TEST_F(OutlookConnectionDialogTest, CancelStoresNothing)
{
    auto dialog = open();
    dialog->cbCreateNewContact->setChecked(true);
    dialog->btnCancel->click();
    // The "x" default comes back, so nothing was written.
    EXPECT_EQ(GetRegSetting("Outlook", "CreateNewContact", "x").toString(), "x");
    // Cancel leaves the timer stopped, even though nothing stored counts as buffering on.
    EXPECT_FALSE(timer->isActive());
}

} // namespace
