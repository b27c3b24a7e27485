// The contact-source choice on the main window: the buttons beside the source list, the contact manager's
// start, the command that ignores the address book and the settings dialog of each source.

#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/WindowPlacement.h"
#include "lookup/frmDataConnection.h"
#include "lookup/frmOutlookConnection.h"
#include "monitor/contacts/ContactConnections.h"
#include "monitor/contacts/MainFormContacts.h"
#include "monitor/tests/WiredFormSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// Converts a width in twips to pixels by dividing by basFuncs::TwipsPerPixelX() and rounding. For
// instance, at 15 twips per pixel the two list widths in the case table, 3735 and 3300, become 249
// and 220 pixels.
int pixels(int twips)
{
    return qRound(twips / basFuncs::TwipsPerPixelX());
}

// Fixture for every test here. SetUp hands the shared MainFormContacts to links and makes the
// pim/contacts folder under the test home before any test loads the form. TearDown then drops the
// launcher and the contact globals, so the next test starts without them.
class ContactSourceChoiceTest : public WiredFormTest
{
protected:
    void SetUp() override
    {
        WiredFormTest::SetUp();
        // Assigned before any test calls loadedForm, so the form that gets loaded works with this
        // contacts instance.
        links.contacts = contacts;
        QDir().mkpath(home.path() + "/pim/contacts");
    }
    void TearDown() override
    {
        // Launchers in these tests capture locals by reference. Clearing the launcher keeps a
        // later test from calling into a finished test's stack.
        mShellExecute::SetShellLauncher({});
        WiredFormTest::TearDown();
        // These are released only after the base teardown, and the globals are reset so that no
        // connection carries over into the next test.
        contacts.reset();
        gContactConn.reset();
        objSystemConn.reset();
    }

    std::shared_ptr<MainFormContacts> contacts = std::make_shared<MainFormContacts>();
};

// One row of the button table. source is the list index; by the case names, 0 is no local data, 1
// the database and 2 the address book. listTwips is the list's expected maximum width.
struct ButtonCase
{
    const char* name;
    int source;
    bool settingsTakenOver; // a notification plug-in took over the feature: Tag 1
    // Same takeover mark as settingsTakenOver, applied to the edit-contacts button.
    bool editTakenOver;
    bool settingsShown;
    bool editShown;
    int listTwips;
};

class ContactSourceButtons : public ContactSourceChoiceTest, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(ContactSourceButtons, FollowTheSourceAndTheirTags)
{
    const ButtonCase& c = GetParam();
    // The stored choice is set to 1 and then checked again at the end, which shows that the click
    // handler leaves the setting untouched.
    SaveRegSetting("Options", "DataSource", "1");
    MainForm& f = loadedForm();
    // Three entries are needed so that index 2, the address book, exists for the cases that pick
    // it.
    ASSERT_EQ(f.cmbDataConnection->count(), 3) << "the address book is offered";
    if (c.settingsTakenOver)
        f.btnDataConnection->setProperty("Tag", "1");
    // The Tag has a leading space; the table still expects this to count as taken over.
    if (c.editTakenOver)
        f.btnEditContacts->setProperty("Tag", " 1");
    f.cmbDataConnection->setCurrentIndex(c.source);
    // The handler is called directly, so the test does not depend on setCurrentIndex emitting a
    // signal.
    contacts->cmbDataConnection_Click(f);
    EXPECT_EQ(!f.btnDataConnection->isHidden(), c.settingsShown);
    EXPECT_EQ(!f.btnEditContacts->isHidden(), c.editShown);
    // By the table, the list is 3300 twips exactly when the edit button is shown and 3735
    // otherwise; the settings button plays no part in the width.
    EXPECT_EQ(f.cmbDataConnection->maximumWidth(), pixels(c.listTwips));
    // The choice is stored by the settings save, not here.
    EXPECT_EQ(GetRegSetting("Options", "DataSource", "").toString(), "1");
}

const ButtonCase kButtonCases[] = {
    {"NoLocalDataHidesBothAndWidensTheList", 0, false, false, false, false, 3735},
    {"DatabaseShowsBoth", 1, false, false, true, true, 3300},
    {"OutlookShowsOnlyTheSettingsButton", 2, false, false, true, false, 3735},
    {"DatabaseWithEditContactsTakenOverKeepsTheListWide", 1, false, true, true, false, 3735},
    {"DatabaseWithTheSettingsTakenOverShowsOnlyEdit", 1, true, false, false, true, 3300},
    {"OutlookWithTheSettingsTakenOverShowsNone", 2, true, false, false, false, 3735},
};

INSTANTIATE_TEST_SUITE_P(Sources, ContactSourceButtons, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One start-up condition for offering the address book. commandLine is the program's argument text
// and offered is whether the list gets its third entry.
struct OutlookOfferCase
{
    const char* name;
    const char* commandLine;
    const char* disableOutlook; // nullptr: not stored
    bool offered;
};

class OutlookOffer : public ContactSourceChoiceTest, public ::testing::WithParamInterface<OutlookOfferCase>
{
};

TEST_P(OutlookOffer, FollowsTheSwitchAndTheMenuMark)
{
    const OutlookOfferCase& c = GetParam();
    // The switch is matched case-sensitively: "-ignoreoutlook" removes the entry, while the
    // upper-case form leaves it.
    links.commandLine = QString::fromUtf8(c.commandLine);
    if (c.disableOutlook)
        SaveRegSetting("Options", "DisableOutlook", c.disableOutlook);
    // Storing index 2 lets the test check the fallback to index 0 when the entry is missing.
    SaveRegSetting("Options", "DataSource", "2");
    MainForm& f = loadedForm();
    EXPECT_EQ(f.cmbDataConnection->count(), c.offered ? 3 : 2);
    // A stored address book without its entry falls back to no local data.
    EXPECT_EQ(f.cmbDataConnection->currentIndex(), c.offered ? 2 : 0);
    // The menu item is checked only when exactly "1" is stored; "0" and no stored value both leave
    // it unchecked.
    EXPECT_EQ(f.mnuIgnoreOutlook->isChecked(), c.disableOutlook && QByteArray(c.disableOutlook) == "1");
    // Named for what is read, not for a program that is not there.
    if (c.offered) {
        EXPECT_EQ(f.cmbDataConnection->itemText(2), "Address book (vCard folder)");
    }
    EXPECT_EQ(f.mnuIgnoreOutlook->text(), "&Ignore the address book");
}

const OutlookOfferCase kOutlookOfferCases[] = {
    {"Offered", "", nullptr, true},
    {"SwitchedOffByTheLowerCaseSwitch", "-ignoreoutlook", nullptr, false},
    {"TheCapitalSwitchDoesNotCount", "-IGNOREOUTLOOK", nullptr, true},
    {"SwitchedOffByTheMenuMark", "", "1", false},
    {"AZeroMarkKeepsItOffered", "", "0", true},
};

INSTANTIATE_TEST_SUITE_P(Start, OutlookOffer, ::testing::ValuesIn(kOutlookOfferCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each trigger flips the check mark and stores "1" or "0". Each one shows the same restart prompt,
// and the list keeps its entry count because the change takes effect only at the next start.
TEST_F(ContactSourceChoiceTest, IgnoreOutlookTwiceStoresZeroAndAsksForARestartEachTime)
{
    MainForm& f = loadedForm();
    const qsizetype before = boxPrompts().size();
    const int entries = f.cmbDataConnection->count();
    f.mnuIgnoreOutlook->trigger();
    EXPECT_TRUE(f.mnuIgnoreOutlook->isChecked());
    EXPECT_EQ(GetRegSetting("Options", "DisableOutlook", "").toString(), "1");
    f.mnuIgnoreOutlook->trigger();
    EXPECT_FALSE(f.mnuIgnoreOutlook->isChecked());
    EXPECT_EQ(GetRegSetting("Options", "DisableOutlook", "").toString(), "0");
    // mid(before) drops any boxes shown while the form loaded, so only the two prompts from the
    // toggles are compared.
    EXPECT_EQ(boxPrompts().mid(before), QStringList(2, "You have to restart Calindo to change this setting"))
        << boxPrompts().join('\n').toStdString();
    EXPECT_EQ(f.cmbDataConnection->count(), entries);
}

TEST_F(ContactSourceChoiceTest, EditContactsStartsTheContactManagerWithoutArgumentsAndStoresTheSource)
{
    // A stub program is made in the test home: an existing file with the owner-execute bit set.
    // setContactManagerPath points at it.
    const QString program = home.path() + "/calindo-contactmanager";
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    QList<mShellExecute::ShellRequest> started;
    // The stub launcher records each request and returns 42 instead of starting a process.
    mShellExecute::SetShellLauncher([&](const mShellExecute::ShellRequest& r) {
        started << r;
        return 42;
    });
    contacts->setContactManagerPath(program);
    // Index 0 is stored first, so the later read of 1 proves that the edit button saves the
    // current choice, unlike the list click.
    SaveRegSetting("Options", "DataSource", "0");
    MainForm& f = loadedForm();
    const qsizetype before = boxPrompts().size();
    f.cmbDataConnection->setCurrentIndex(1);
    f.btnEditContacts->click();
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].file, program);
    EXPECT_TRUE(started[0].arguments.isEmpty());
    EXPECT_TRUE(started[0].folder.isEmpty());
    EXPECT_EQ(GetRegSetting("Options", "DataSource", "").toString(), "1");
    // A successful start shows no message box.
    EXPECT_EQ(boxPrompts().size(), before);
}

// The manager path points into a bin folder that was never created. The launcher must not run, the
// stored index must stay 0, and exactly one box must name the folder it searched.
TEST_F(ContactSourceChoiceTest, AMissingContactManagerIsReportedAndNothingIsStored)
{
    int started = 0;
    mShellExecute::SetShellLauncher([&](const mShellExecute::ShellRequest&) { return ++started, 42; });
    contacts->setContactManagerPath(home.path() + "/bin/calindo-contactmanager");
    SaveRegSetting("Options", "DataSource", "0");
    MainForm& f = loadedForm();
    const qsizetype before = boxPrompts().size();
    f.cmbDataConnection->setCurrentIndex(1);
    f.btnEditContacts->click();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(GetRegSetting("Options", "DataSource", "").toString(), "0");
    ASSERT_TRUE(boxesShown(before + 1));
    ASSERT_EQ(boxPrompts().size(), before + 1);
    EXPECT_TRUE(
        boxPrompts().last().contains("Unable to find \"CalindoContactManager.exe\" in \"" + home.path() + "/bin\""))
        << boxPrompts().last().toStdString();
}

// The settings button opens the chosen source's own dialog, owned by the main window.
TEST_F(ContactSourceChoiceTest, TheSettingsButtonOpensTheSourcesDialog)
{
    MainForm& f = loadedForm();
    // Index 1 must open the database dialog and index 2 the address-book dialog, in that order, on
    // the same loaded form.
    for (const auto& [index, dialogName] : {std::pair{1, "frmDataConnection"}, std::pair{2, "frmOutlookConnection"}}) {
        SCOPED_TRACE(dialogName);
        f.cmbDataConnection->setCurrentIndex(index);
        QString opened;
        QWidget* owner = nullptr;
        // Boxes of the dialog's load come first; the dialog itself is closed once it runs modally.
        QTimer closer;
        closer.setInterval(10);
        // click() blocks inside the modal dialog, so this timer polls every 10 ms. Load-time boxes
        // have no btnCancel and are skipped; the first modal widget with btnCancel is taken as the
        // dialog.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* cancel = modal ? modal->findChild<QPushButton*>("btnCancel") : nullptr;
            if (!cancel)
                return;
            opened = modal->objectName();
            owner = modal->parentWidget();
            // Stopped before the cancel so the timer cannot fire again while the dialog closes.
            closer.stop();
            cancel->click();
        });
        closer.start();
        f.btnDataConnection->click();
        EXPECT_EQ(opened, dialogName);
        EXPECT_EQ(owner, &f);
        // No busy cursor may be left after the dialog closes.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace
