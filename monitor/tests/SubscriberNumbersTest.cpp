/*
 * Tests the list of subscriber numbers (MSNs), its dialog and its page on the main form. The
 * ColMSNs tests cover how a called number and a client are matched, how an entry's name is found,
 * how FindMSN looks up, that keys are unique, and how the list is saved to and loaded from the
 * registry under kMsnKey. The dialog tests run frmMSN.EditMSN with a script that runs while the
 * dialog is open, and a message-box seam answers each box. The page tests use the MenusTest
 * fixture, which swaps the dialog for the msnDialog hook and records showClients for each call.
 */
#include "common/ErrInfo.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "monitor/devices/ColMSNs.h"
#include "monitor/devices/frmMSN.h"
#include "monitor/tests/MenusTestSupport.h"
#include "platform/registry/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// Full registry path of the stored list; each subkey is one entry, holding the values MSN and
// Clients.
const QString kMsnKey = basCalindo::kProductKey + "\\Options\\MSNs";

// Each entry is copied into its own shared_ptr, so the list never shares objects with the literals
// a test passes.
ColMSNs listOf(std::initializer_list<CMSN> entries)
{
    ColMSNs list;
    for (const CMSN& e : entries)
        list.AddItem(std::make_shared<CMSN>(e));
    return list;
}

QStringList storedNames()
{
    // mid(1) drops the first element the enumeration returns; the tests compare the rest with
    // entry names in alphabetical order.
    return basRegistry::EnumRegKeys(basRegistry::HKEY_CURRENT_USER, kMsnKey).mid(1);
}

void storeEntry(const QString& name, const QString& msn, const QString& clients)
{
    // The path is relative to the product key, so it lands under kMsnKey; a name containing "\\"
    // makes a nested key, which the save test relies on.
    SaveRegSetting("Options\\MSNs\\" + name, "MSN", msn);
    SaveRegSetting("Options\\MSNs\\" + name, "Clients", clients);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The list

TEST(SubscriberNumbers, ClientGetsNotificationByNumberAndClient)
{
    // MSN: the field (blanks and case ignored) or a ";" list of numbers; clients by address or
    // computer name, in any letter case; only an exact "*" admits every client.
    const ColMSNs list = listOf({
        {"111;222", "Office", "pc-anna"},
        {"333", "Home", " * "},
        {"444", "All", "*"},
        {" 555 ", "Lab", "10.0.0.7; build"},
    });
    struct Case
    {
        const char* called;
        const char* ip;
        const char* host;
        bool expected;
    };
    // For example, "333" has only the entry with " * ", which is not exactly "*", so "pc-anna" is
    // not admitted even though the number matches.
    const Case cases[] = {
        {"111", "10.0.0.1", "PC-Anna", true},  // first number of the list, name in another case
        {"222", "10.0.0.1", "pc-anna", true},  // second number of the list
        {"111", "10.0.0.1", "pc-bob", false},  // another computer
        {"333", "10.0.0.1", "pc-anna", false}, // " * " with blanks admits nobody by the star
        {"444", "10.9.9.9", "anyone", true},   // exactly "*": every client
        {" 555 ", "10.0.0.7", "", true},       // number and address trimmed
        {"555", "10.0.0.8", "build", false},   // " build" in the list keeps its blank inside
        {"999", "10.0.0.1", "pc-anna", false}, // no entry for the number
    };
    // Streaming the inputs names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(list.ClientGetsNotification(c.called, c.ip, c.host), c.expected)
            << c.called << " " << c.ip << " " << c.host;
}

TEST(SubscriberNumbers, StarEntryAdmitsEveryNumberAndEmptyListNobody)
{
    // The number "*" matches any called number, but the client must still match; "pc-anna" matches
    // "PC-Anna" because case is ignored.
    const ColMSNs star = listOf({{"*", "Any", "PC-Anna"}});
    EXPECT_TRUE(star.ClientGetsNotification("12345", "10.0.0.1", "pc-anna"));
    EXPECT_FALSE(star.ClientGetsNotification("12345", "10.0.0.1", "pc-bob"));

    const ColMSNs empty;
    EXPECT_FALSE(empty.ClientGetsNotification("12345", "10.0.0.1", "pc-anna"));
    // A list with no entries admits nothing, even when every argument is "*".
    EXPECT_FALSE(empty.ClientGetsNotification("*", "*", "*"));
}

TEST(SubscriberNumbers, NameForNumber)
{
    const ColMSNs list = listOf({
        {"*", "Office", "*"},
        {"947713 ", "Sales", "*"},
        {"111;222", "Pair", "*"},
    });
    const ColMSNs onlyDefault = listOf({{"*", "(default)", "*"}});
    struct Case
    {
        const ColMSNs* list;
        const char* called;
        std::optional<QString> fallback;
        const char* expected;
    };
    // "111" gives "Office" because name lookup does not split the "111;222" list, so only the
    // catch-all entry matches. With no match, a missing fallback gives back the number, and a
    // given fallback, even an empty one, is returned.
    const Case cases[] = {
        {&list, "947713", std::nullopt, "Sales"},     // trailing blank of the stored number ignored
        {&list, " 947713 ", std::nullopt, "Sales"},   // blanks around the called number ignored
        {&list, "111", std::nullopt, "Office"},       // a ";" list does not match its single numbers here
        {&list, "999", QString("Unknown"), "Office"}, // the catch-all entry names every other number
        {&onlyDefault, "999", std::nullopt, "999"},   // the "(default)" entry names nothing
        {&onlyDefault, "999", QString("Unknown"), "Unknown"},
        {&onlyDefault, "999", QString(), ""}, // a given empty default is still the default
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.list->getNameForMSN(c.called, c.fallback, "(default)"), c.expected) << c.called;
}

TEST(SubscriberNumbers, FindMsnComparesExactlyAndMakesAnUnlistedEntry)
{
    const ColMSNs list = listOf({{"947713 ", "Sales", "*"}});
    // An exact text match returns the stored entry itself, not a copy.
    EXPECT_EQ(list.FindMSN("947713 ", "10.0.0.1"), list.Item(1));

    // A number that does not match exactly gives a new entry that is not added to the list: its
    // name and MSN are the number as asked, its clients the address, and Count stays 1.
    const ColMSNs::Entry unlisted = list.FindMSN(" 947713 ", "10.0.0.1");
    ASSERT_TRUE(unlisted);
    EXPECT_NE(unlisted, list.Item(1));
    EXPECT_EQ(unlisted->Name, " 947713 ");
    EXPECT_EQ(unlisted->MSN, " 947713 ");
    EXPECT_EQ(unlisted->Clients, "10.0.0.1");
    EXPECT_EQ(list.Count(), 1);
}

TEST(SubscriberNumbers, KeysAreUniqueWithoutRegardToCase)
{
    ColMSNs list;
    list.Add("Office");
    // Keys are compared without regard to case, so Add and AddItem both throw ErrInfo for "Office"
    // under another case.
    EXPECT_THROW(list.Add("OFFICE"), ErrInfo);
    auto other = std::make_shared<CMSN>();
    other->Name = "office";
    EXPECT_THROW(list.AddItem(other), ErrInfo);
    EXPECT_EQ(list.Item("oFFice"), list.Item(1));
    // Removing an unknown name or an out-of-range index changes nothing and does not throw.
    list.Remove("nothing");
    list.Remove(7);
    EXPECT_EQ(list.Count(), 1);
    list.Remove("OFFICE");
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(TempHomeTest, SubscriberNumbersSaveReplacesTheStoredListAndSkipsUnnamedEntries)
{
    // Save must remove this entry, which the new list does not hold.
    storeEntry("Old", "1", "*");
    // A nested key below an entry (a name once holding "\") must not keep the entry alive.
    storeEntry("Stale\\Below", "2", "*");

    // The entry with an empty name is not stored, so only "Sales" and "Office" remain, and "Old"
    // and "Stale" are gone.
    ColMSNs list = listOf({{"947713", "Sales", "pc-anna;pc-bob"}, {"5", "", "*"}, {"*", "Office", "*"}});
    list.Save();
    EXPECT_EQ(storedNames(), QStringList({"Office", "Sales"}));
    EXPECT_EQ(GetRegSetting("Options\\MSNs\\Sales", "Clients", "").toString(), "pc-anna;pc-bob");

    ColMSNs loaded;
    // Load replaces the list's contents instead of appending, so this entry must disappear.
    loaded.Add("will be replaced");
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 2);
    // The loaded order follows the stored enumeration, not the order in which Save was given the
    // entries.
    EXPECT_EQ(loaded.Item(1)->Name, "Office");
    EXPECT_EQ(loaded.Item(1)->MSN, "*");
    EXPECT_EQ(loaded.Item(2)->Name, "Sales");
    EXPECT_EQ(loaded.Item(2)->MSN, "947713");
}

TEST_F(TempHomeTest, SubscriberNumbersMissingValuesReadEmpty)
{
    // A bare key with no values still loads as one entry whose MSN and Clients are empty.
    registry::createKey(registry::HKEY_CURRENT_USER, kMsnKey + "\\Bare");
    ColMSNs list;
    list.Load();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(1)->MSN, "");
    EXPECT_EQ(list.Item(1)->Clients, "");
}

// ---------------------------------------------------------------------------------------------------
// The MSN dialog

namespace {

// Runs EditMSN and, once the dialog is open, the script with it.
bool runDialog(CMSN& entry, bool showClients, const std::function<void(frmMSN&)>& script)
{
    frmMSN dialog;
    // A zero timer fires only once an event loop runs, that is inside EditMSN, so the script sees
    // the dialog already open.
    QTimer::singleShot(0, &dialog, [&dialog, &script] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        script(dialog);
        // If the script leaves the dialog open, Cancel closes it so that EditMSN returns and the
        // test cannot hang.
        if (dialog.isVisible())
            dialog.btnCancel->click();
    });
    return dialog.EditMSN(entry, showClients);
}

void leaveWithTab(QLineEdit* field)
{
    // Focus is set first so that Tab leaves this very field and its leave check runs.
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
}

} // namespace

class MsnDialogTest : public ::testing::Test
{
protected:
    // Every message box is answered OK unless a test says otherwise, so no box blocks the dialog.
    void SetUp() override { seam.answer(msgbox::vbOK); }
    QStringList prompts() const
    {
        QStringList out;
        for (const auto& r : seam.shown())
            out << r.request.prompt;
        return out;
    }
    TempHome home;
    MsgBoxSeam seam;
};

TEST_F(MsnDialogTest, EmptyNumberAndClientsBecomeStarWhenLeft)
{
    // Leaving an MSN that is empty, or clients that are only blanks, puts "*" in the field.
    CMSN entry{"", "Office", "  "};
    const bool confirmed = runDialog(entry, true, [](frmMSN& d) {
        EXPECT_EQ(d.windowTitle(), "Edit MSN");
        EXPECT_EQ(QApplication::focusWidget(), d.txtMSN);
        leaveWithTab(d.txtMSN);
        EXPECT_EQ(d.txtMSN->text(), "*");
        EXPECT_EQ(QApplication::focusWidget(), d.txtName);
        EXPECT_EQ(d.txtName->selectedText(), "Office") << "a field's whole text is selected when it gets the focus";
        leaveWithTab(d.txtClients);
        EXPECT_EQ(d.txtClients->text(), "*");
        d.btnOk->click();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(entry.MSN, "*");
    EXPECT_EQ(entry.Name, "Office");
    EXPECT_EQ(entry.Clients, "*");
}

TEST_F(MsnDialogTest, EmptyNameIsRefusedAndKeepsTheFocus)
{
    CMSN entry{"947713", "Office", "*"};
    // Each attempt to leave a blank name shows one critical box and keeps the focus in the field,
    // so two Tabs give two boxes.
    const bool confirmed = runDialog(entry, true, [this](frmMSN& d) {
        d.txtName->setText("   ");
        leaveWithTab(d.txtName);
        EXPECT_EQ(QApplication::focusWidget(), d.txtName);
        leaveWithTab(d.txtName);
        EXPECT_EQ(QApplication::focusWidget(), d.txtName);
        EXPECT_EQ(prompts(), QStringList({"Name of MSN may not be empty", "Name of MSN may not be empty"}));
        ASSERT_EQ(seam.shown().size(), 2);
        EXPECT_EQ(seam.shown()[0].request.style & msgbox::vbCritical, msgbox::vbCritical);

        // Enter presses Ok without leaving the field: still refused.
        QTest::keyClick(d.txtName, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(seam.shown().size(), 3);

        // The name is trimmed when accepted, so " Front desk " is stored as "Front desk".
        d.txtName->setText(" Front desk ");
        QTest::keyClick(d.txtName, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(entry.Name, "Front desk");
}

TEST_F(MsnDialogTest, CancelLeavesTheEntryAsItWas)
{
    CMSN entry{"947713", "Office", "pc-anna"};
    const bool confirmed = runDialog(entry, true, [](frmMSN& d) {
        d.txtMSN->setText("1");
        d.txtName->setText("Changed");
        d.txtClients->setText("pc-bob");
        d.btnCancel->click();
    });
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(entry.MSN, "947713");
    EXPECT_EQ(entry.Name, "Office");
    EXPECT_EQ(entry.Clients, "pc-anna");
    // Cancel shows no box, and the fields typed in are discarded.
    EXPECT_TRUE(seam.shown().isEmpty());
}

TEST_F(MsnDialogTest, WithoutClientsTheFieldIsHiddenAndWrittenBackUnchanged)
{
    CMSN entry{"947713", "Office", " pc-anna "};
    // With showClients false, the clients field and its label are hidden, and Clients is written
    // back as it was, blanks included, without trimming.
    const bool confirmed = runDialog(entry, false, [](frmMSN& d) {
        EXPECT_FALSE(d.txtClients->isVisible());
        EXPECT_FALSE(d.lblClients->isVisible());
        d.txtName->setText("Front desk");
        d.btnOk->click();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(entry.Name, "Front desk");
    EXPECT_EQ(entry.Clients, " pc-anna ");
}

// ---------------------------------------------------------------------------------------------------
// The MSN page

TEST_F(MenusTest, EmptyStoreShowsTheDefaultRowWhichNamesNothing)
{
    MainForm& f = makeForm();
    // An empty store shows only the default row, which the fill does not write to the registry.
    pages->FillMSNGrid(f);
    EXPECT_EQ(gridRows(), QStringList({"(default)|*|*"}));
    EXPECT_TRUE(storedNames().isEmpty()) << "the default entry is not stored by the fill";
    EXPECT_EQ(f.getNameForMSN("947713"), "947713");
    EXPECT_EQ(f.getNameForMSN("947713", "Unknown"), "Unknown");
    EXPECT_FALSE(f.btnEditMSN->isEnabled());
    EXPECT_FALSE(f.btnDelMSN->isEnabled());

    // Reached by name, as the call simulator does.
    QString name;
    // When called by name, a single argument is enough, so the fallback parameter has a default.
    ASSERT_TRUE(QMetaObject::invokeMethod(&f, "getNameForMSN", Q_RETURN_ARG(QString, name), Q_ARG(QString, "12")));
    EXPECT_EQ(name, "12");
}

TEST_F(MenusTest, NewEntryCancelledAddsAndStoresNothing)
{
    MainForm& f = makeForm();
    storeEntry("Office", "*", "*");
    pages->FillMSNGrid(f);
    CMSN offered;
    // The hook stands in for the dialog; returning false acts as Cancel, so the name typed here
    // must not reach the list.
    msnDialog = [&offered](CMSN& entry, bool) {
        offered = entry;
        entry.Name = "Typed";
        return false;
    };
    f.btnNewMSN->click();
    EXPECT_EQ(offered.Name, "(new)");
    EXPECT_EQ(offered.MSN, "*");
    EXPECT_EQ(offered.Clients, "*");
    EXPECT_EQ(storedNames(), QStringList({"Office"}));
    EXPECT_EQ(f.colMSNs->Count(), 1);
    EXPECT_EQ(gridRows(), QStringList({"Office|*|*"}));
}

TEST_F(MenusTest, NewEntryConfirmedIsStoredAndShownInStoredOrder)
{
    MainForm& f = makeForm();
    storeEntry("Office", "*", "*");
    pages->FillMSNGrid(f);
    // With the server box checked, the dialog is asked to show clients, as msnDialogShowClients
    // records.
    f.cbClxServer->setChecked(true);
    msnDialog = [](CMSN& entry, bool) {
        entry.Name = "Front desk";
        entry.MSN = "947713";
        entry.Clients = "pc-anna";
        return true;
    };
    f.btnNewMSN->click();
    EXPECT_EQ(msnDialogShowClients, QList<bool>({true}));
    EXPECT_EQ(storedNames(), QStringList({"Front desk", "Office"}));
    // The grid shows entries in stored order, so "Front desk" comes before "Office".
    EXPECT_EQ(gridRows(), QStringList({"Front desk|947713|pc-anna", "Office|*|*"}));
    EXPECT_EQ(f.getNameForMSN("947713"), "Front desk");
    EXPECT_EQ(f.getNameForMSN("1"), "Office");
}

TEST_F(MenusTest, EditNeedsACurrentRowAndStoresOnlyWhenConfirmed)
{
    MainForm& f = makeForm();
    storeEntry("Office", "1", "*");
    storeEntry("Sales", "2", "pc-anna");
    pages->FillMSNGrid(f);

    // The button is enabled by hand to show that the click itself checks for a current row.
    f.btnEditMSN->setEnabled(true);
    f.btnEditMSN->click();
    EXPECT_TRUE(msnDialogShowClients.isEmpty()) << "no current row: no dialog";

    f.grdMSNs->setCurrentCell(1, 0);
    // setCurrentCell does not call the handler, so it is called directly; it enables Edit and
    // Delete.
    pages->grdMSNs_Click();
    EXPECT_TRUE(f.btnEditMSN->isEnabled());
    EXPECT_TRUE(f.btnDelMSN->isEnabled());

    CMSN offered;
    msnDialog = [&offered](CMSN& entry, bool) {
        offered = entry;
        return false;
    };
    f.btnEditMSN->click();
    EXPECT_EQ(offered.Name, "Sales");
    // With the server box unchecked, the dialog is asked not to show clients.
    EXPECT_EQ(msnDialogShowClients, QList<bool>({false})) << "the server is off: clients not editable";

    msnDialog = [](CMSN& entry, bool) {
        entry.MSN = "22";
        return true;
    };
    f.btnEditMSN->click();
    EXPECT_EQ(GetRegSetting("Options\\MSNs\\Sales", "MSN", "").toString(), "22");
    // Clients is kept, because the hook changed only the MSN.
    EXPECT_EQ(GetRegSetting("Options\\MSNs\\Sales", "Clients", "").toString(), "pc-anna");
    EXPECT_EQ(gridRows(), QStringList({"Office|1|*", "Sales|22|pc-anna"}));
    EXPECT_EQ(f.grdMSNs->currentRow(), 1) << "the current row stays after the refill";
}

TEST_F(MenusTest, RenamingOntoAnotherEntryIsRefusedInsteadOfMergingThem)
{
    MainForm& f = makeForm();
    storeEntry("Office", "1", "*");
    storeEntry("Sales", "2", "*");
    pages->FillMSNGrid(f);
    f.grdMSNs->setCurrentCell(1, 0);
    pages->grdMSNs_Click();
    msnDialog = [](CMSN& entry, bool) {
        // "office" equals the entry "Office" when case is ignored, so the edit is refused with a
        // message and the store stays as it was.
        entry.Name = "office";
        return true;
    };
    f.btnEditMSN->click();
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_TRUE(seam.shown()[0].request.prompt.contains("already associated")) << boxPrompts().join('\n').toStdString();
    EXPECT_EQ(storedNames(), QStringList({"Office", "Sales"}));
    EXPECT_EQ(GetRegSetting("Options\\MSNs\\Sales", "MSN", "").toString(), "2");
}

// A number already in the list is refused with a message, whether a new entry or an edited one brings it; numbers are
// compared as calls compare them (under the country code), and "*" (every number) may stand in several entries.
TEST_F(MenusTest, ANumberListedTwiceIsRefused)
{
    struct Case
    {
        const char* name;
        bool edit; // the entry "Sales" is edited; else a new one is added
        QString msn;
        const char* sameAs; // the entry named in the message; nullptr: the number is taken
    };
    // With country code 49, "+49 40 765-4321" compares equal to the stored "040/7654321", so it is
    // refused as the number of "Office".
    const Case cases[] = {
        {"new, same text", false, "0407654321", "Office"},
        {"new, same number written otherwise", false, "+49 40 765-4321", "Office"},
        {"new, same text with blanks", false, " 947713 ", "Desk"},
        {"new, another number", false, "0407654322", nullptr},
        {"new, every number", false, "*", nullptr},
        {"edit onto another entry's number", true, "040 7654321", "Office"},
        {"edit keeping its own number", true, "22", nullptr},
    };
    // This country code is the one the number comparisons in these cases use.
    SaveRegSetting("Options", "CountryCode", "49");
    MainForm& f = makeForm();
    const auto stored = [] {
        QStringList entries;
        for (const QString& name : storedNames())
            entries << name + "=" + GetRegSetting("Options\\MSNs\\" + name, "MSN", "").toString();
        return entries;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case saves the same four entries again; Save replaces the stored list, so an entry
        // added by an earlier case is gone.
        ColMSNs list;
        for (const auto& [name, msn] :
             {std::pair{"Office", "040/7654321"}, {"Desk", "947713"}, {"Sales", "22"}, {"Default", "*"}}) {
            const ColMSNs::Entry entry = list.Add(QString::fromLatin1(name));
            entry->MSN = QString::fromLatin1(msn);
            entry->Clients = QStringLiteral("*");
        }
        list.Save();
        pages->FillMSNGrid(f);
        const QStringList before = stored();
        // The seam keeps every box across cases, so each case counts only the boxes shown after
        // this point.
        const qsizetype boxes = seam.shown().size();
        msnDialog = [&c](CMSN& entry, bool) {
            entry.Name = c.edit ? "Sales" : "New";
            entry.MSN = c.msn;
            return true;
        };
        if (c.edit) {
            // The row is found by its text because the grid follows stored order, not the order of
            // Add.
            const QList<QTableWidgetItem*> sales = f.grdMSNs->findItems("Sales", Qt::MatchExactly);
            ASSERT_EQ(sales.size(), 1);
            f.grdMSNs->setCurrentCell(sales.first()->row(), 0);
            pages->grdMSNs_Click();
            f.btnEditMSN->click();
        } else {
            f.btnNewMSN->click();
        }
        if (c.sameAs) {
            // A refused number shows exactly one box, which names the entry already holding it,
            // and leaves the store unchanged.
            ASSERT_EQ(seam.shown().size(), boxes + 1);
            const QString prompt = seam.shown().last().request.prompt;
            EXPECT_TRUE(prompt.contains("is already in the list, as \"" + QString::fromLatin1(c.sameAs) + "\""))
                << prompt.toStdString();
            EXPECT_EQ(stored(), before);
        } else {
            // An accepted number shows no box, and the entry is stored with the number exactly as
            // typed.
            EXPECT_EQ(seam.shown().size(), boxes) << boxPrompts().join('\n').toStdString();
            EXPECT_TRUE(stored().contains(QString(c.edit ? "Sales=" : "New=") + c.msn))
                << stored().join(' ').toStdString();
        }
    }
}

TEST_F(MenusTest, DeleteAsksAndRemovesOnYesOnly)
{
    MainForm& f = makeForm();
    storeEntry("Office", "1", "*");
    storeEntry("Sales", "2", "*");
    pages->FillMSNGrid(f);

    // The button is enabled by hand; without a current row, the click asks nothing.
    f.btnDelMSN->setEnabled(true);
    f.btnDelMSN->click();
    EXPECT_TRUE(seam.shown().isEmpty()) << "no current row: no question";

    f.grdMSNs->setCurrentCell(0, 0);
    // The answer No removes nothing, though the question is shown.
    seam.answer(msgbox::vbNo);
    f.btnDelMSN->click();
    EXPECT_EQ(boxPrompts(), QStringList({"Really DELETE this MSN from your list?"}));
    EXPECT_EQ(seam.shown()[0].request.style, msgbox::vbYesNo | msgbox::vbQuestion);
    EXPECT_EQ(storedNames(), QStringList({"Office", "Sales"}));

    // The answer Yes removes the current row, row 0, which holds "Office".
    seam.answer(msgbox::vbYes);
    f.btnDelMSN->click();
    EXPECT_EQ(storedNames(), QStringList({"Sales"}));
    EXPECT_EQ(gridRows(), QStringList({"Sales|2|*"}));
}
