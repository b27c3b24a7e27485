// Pages 5 to 7: connection plug-ins, the contact source and the reverse lookup.
#include "common/ErrorReport.h"
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/DefaultLocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <ostream>

using basCalindo::SaveRegSetting;
using setupwizard::MainForm;

namespace {

// Writes a connection plug-in's registry entry under ConnectionPlugins\progId: its interface
// version and display name, and Enabled only when a value is given. An empty enabled string
// therefore leaves the plug-in with no stored choice at all, which is not the same as a stored
// "0".
void registerConnection(const QString& progId, const QString& version, const QString& name,
                        const QString& enabled = QString())
{
    const QString section = QStringLiteral("ConnectionPlugins\\") + progId;
    SaveRegSetting(section, "InterfaceVersion", version);
    SaveRegSetting(section, "Name", name);
    if (!enabled.isEmpty())
        SaveRegSetting(section, "Enabled", enabled);
}

// Gives the list's entries in order, each with "+" appended when ticked. A ticked "First" becomes
// "First+", so one comparison checks the names, their order and every tick state together.
QStringList listed(const QListWidget* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "");
    return entries;
}

// Gives the combo box's item texts in order, so a whole list can be compared in one expectation.
QStringList entries(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Opens the wizard in plug-in mode (3) and walks it with Next to a chosen page, for tests of pages
// 5 to 7.
class PluginPages : public WizardFixture
{
protected:
    // Walking past page 5 in plug-in mode needs a chosen connection plug-in, so one is registered
    // first for any page above 5. A failed start is recorded with EXPECT and returned as null, so
    // the caller's ASSERT_TRUE ends the test.
    std::unique_ptr<MainForm> onPage(int page, const QStringList& arguments = {})
    {
        // Past the plug-in page the mode needs a plug-in chosen.
        if (page > 5)
            registerChosenPlugin();
        auto wizard = start(arguments);
        EXPECT_TRUE(wizard);
        if (!wizard)
            return wizard;
        chooseMode(*wizard, 3);
        nextTo(*wizard, page);
        return wizard;
    }
};

// With logging on, the wizard writes each plug-in it fails to load to the protocol log, which is
// how the skipped entries are told apart below.
TEST_F(PluginPages, ConnectionPluginsOfTheProgramsInterfaceVersionAreListed)
{
    SaveRegSetting(QString(), "Log", "1");
    // Version "1.0" is accepted like "1", while "2" is left out without any attempt to load it.
    registerConnection("CalindoTest.Connection", "1.0", "First", "1");
    registerConnection("CalindoTest.SecondConnection", "2", "Second");
    registerConnection("CalindoTest.DecliningConnection", "1", "Declining");
    registerConnection("CalindoTest.RaisingConnection", "1", "Raising");
    registerConnection("CalindoTest.NotInstalled", "1", "Missing");
    registerConnection("CalindoTest.NoInterface", "abc", "Odd version");
    registerConnection("_CalindoTest.Connection", "1", "Switched off");
    // The built-in server link, even when enabled, does not appear among the connection plug-ins.
    SaveRegSetting("ConnectionPlugins\\ClxConnectionTapiServer.Connection", "Enabled", "1");
    auto wizard = onPage(5);
    ASSERT_TRUE(wizard);
    // Only "First" is listed, ticked because its stored Enabled is "1". The other plug-ins were
    // either skipped or failed to load.
    EXPECT_EQ(listed(wizard->lstConnectionPlugins), QStringList{"First+"});
    const QString log = protocolLog();
    // Each of these four passed the filter but failed to load, so each needs its own "Unable to
    // load plugin" line. The version "abc" counts among them.
    for (const char* progId : {"CalindoTest.DecliningConnection", "CalindoTest.RaisingConnection",
                               "CalindoTest.NotInstalled", "CalindoTest.NoInterface"})
        EXPECT_TRUE(log.contains(QStringLiteral("Unable to load plugin \"%1: ").arg(progId))) << progId;
    // These three never reach a load attempt: version 2, the leading underscore and the server
    // link are all filtered out before loading.
    EXPECT_FALSE(log.contains("SecondConnection"));
    EXPECT_FALSE(log.contains("_CalindoTest"));
    EXPECT_FALSE(log.contains("ClxConnectionTapiServer"));
    EXPECT_TRUE(wizard->btnConnectionPluginInfo->isEnabled());
}

TEST_F(PluginPages, SelectingAPluginEnablesItsInformationButton)
{
    registerConnection("CalindoTest.Connection", "1", "First");
    registerConnection("CalindoTest.SecondConnection", "1", "Second");
    auto wizard = onPage(5);
    ASSERT_TRUE(wizard);
    // Both plug-ins are listed because both have version "1" and neither is switched off.
    ASSERT_EQ(wizard->lstConnectionPlugins->count(), 2);
    // With nothing selected the buttons do nothing.
    QTest::mouseClick(wizard->btnEditConnPluginSettings, Qt::LeftButton);
    QTest::mouseClick(wizard->btnConnectionPluginInfo, Qt::LeftButton);
    // Clicking either button with no row selected opens no box.
    EXPECT_TRUE(boxTexts().isEmpty());
    // Selecting a row enables only the information button; the settings button follows whether the
    // plug-in has settings of its own.
    wizard->lstConnectionPlugins->setCurrentRow(1);
    EXPECT_TRUE(wizard->btnConnectionPluginInfo->isEnabled());
    // The test plug-ins have no settings of their own.
    EXPECT_FALSE(wizard->btnEditConnPluginSettings->isEnabled());
}

// Going to page 6 and back rebuilds page 5. The tick comes from the stored Enabled again, and no
// load error or other box appears a second time.
TEST_F(PluginPages, ReenteringThePluginPageRefillsItWithoutDialogs)
{
    registerConnection("CalindoTest.Connection", "1", "First", "1");
    auto wizard = onPage(5);
    ASSERT_TRUE(wizard);
    clickNext(*wizard);
    clickBack(*wizard);
    EXPECT_EQ(listed(wizard->lstConnectionPlugins), QStringList{"First+"});
    EXPECT_TRUE(boxTexts().isEmpty());
}

struct PluginModeCase
{
    const char* name;
    int mode;
    bool installed; // a connection plug-in is registered
    bool chosen;    // and stored as chosen
    bool noneNote;  // the page says that none is installed
    bool goesOn;    // Next leaves the page
};

// Names the case by its name field in gtest output instead of a byte dump.
void PrintTo(const PluginModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginMode : public PluginPages, public ::testing::WithParamInterface<PluginModeCase>
{
};

// Calls from plug-ins alone cannot be set up without one: the page says when none is installed, and in that mode
// Next does not go on until one is ticked.
TEST_P(PluginMode, WithoutAChosenPluginThePluginModeDoesNotGoOn)
{
    // With no simulated lines the device page drops out of mode 0's path, so nextTo reaches page 5
    // in every case.
    const PluginModeCase& c = GetParam();
    setLines({});
    if (c.installed)
        registerConnection("CalindoTest.Connection", "1", "Test calls", c.chosen ? "1" : "0");
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, c.mode);
    nextTo(*wizard, 5);
    // isVisibleTo checks the note against its own page, so the result depends only on the note's
    // state and not on whether the window is on screen.
    EXPECT_EQ(wizard->lblNoConnectionPlugins->isVisibleTo(wizard->pbWizardPage[5]), c.noneNote);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), c.goesOn ? 6 : 5);
    // A refused Next keeps page 5 and shows exactly this one box; a passed Next shows none.
    EXPECT_EQ(boxTexts(), c.goesOn ? QStringList{}
                                   : QStringList{"Choose at least one plugin to get calls from.\rSelect a different "
                                                 "mode if no plugin for your calls is installed."});
    if (c.goesOn)
        return;
    // Ticking one lets the set-up go on.
    if (wizard->lstConnectionPlugins->count() > 0) {
        wizard->lstConnectionPlugins->item(0)->setCheckState(Qt::Checked);
        clickNext(*wizard);
        EXPECT_EQ(wizard->CurrentPage(), 6);
    }
}

// "OtherModeNeedsNone" shows the note in mode 0 and still goes on. The refusal holds in plug-in
// mode only, not wherever no plug-in is installed.
INSTANTIATE_TEST_SUITE_P(Cases, PluginMode,
                         ::testing::Values(PluginModeCase{"NoneInstalled", 3, false, false, true, false},
                                           PluginModeCase{"InstalledNotTicked", 3, true, false, false, false},
                                           PluginModeCase{"Ticked", 3, true, true, false, true},
                                           PluginModeCase{"OtherModeNeedsNone", 0, false, false, true, true}),
                         [](const ::testing::TestParamInfo<PluginModeCase>& info) {
                             return std::string(info.param.name);
                         });

// store says whether a pim folder exists under the home; argument is an optional command-line
// switch; disable is a stored DisableOutlook value or null; shown is the expected visibility of
// the third contact option.
struct OutlookCase
{
    const char* name;
    bool store;
    const char* argument;
    const char* disable;
    bool shown;
};

// The case's name in test listings.
void PrintTo(const OutlookCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutlookOption : public PluginPages, public ::testing::WithParamInterface<OutlookCase>
{
};

TEST_P(OutlookOption, TheOutlookOptionIsShownOnlyWhenItsStoreAnswers)
{
    const OutlookCase& c = GetParam();
    // The third contact option is shown only when this folder exists.
    const QString root = home.path() + "/pim";
    if (c.store)
        ASSERT_TRUE(QDir().mkpath(root));
    else
        QDir(root).removeRecursively();
    if (c.disable)
        SaveRegSetting("Options", "DisableOutlook", c.disable);
    auto wizard = onPage(6, c.argument ? QStringList{QString::fromLatin1(c.argument)} : QStringList{});
    ASSERT_TRUE(wizard);
    // isHidden reads the option's own hide flag, so the check holds whichever page the wizard
    // currently shows.
    EXPECT_EQ(!wizard->optContacts[2]->isHidden(), c.shown);
    EXPECT_TRUE(boxTexts().isEmpty());
}

// The switch is compared case-sensitively, and a DisableOutlook value that is not a number does
// not hide the option, while "1" does.
INSTANTIATE_TEST_SUITE_P(
    Sources, OutlookOption,
    ::testing::Values(OutlookCase{"StoreThere", true, nullptr, nullptr, true},
                      OutlookCase{"NoStore", false, nullptr, nullptr, false},
                      OutlookCase{"IgnoredOnTheCommandLine", true, "-ignoreoutlook", nullptr, false},
                      OutlookCase{"SwitchIsCaseSensitive", true, "-IgnoreOutlook", nullptr, true},
                      OutlookCase{"DisabledInTheSettings", true, nullptr, "1", false},
                      OutlookCase{"DisableThatIsNoNumber", true, nullptr, "yes", true}),
    [](const ::testing::TestParamInfo<OutlookCase>& info) { return std::string(info.param.name); });

// A stored DataSource 2 keeps the hidden option checked, and finishing writes 2 back unchanged
// instead of a visible choice.
TEST_F(PluginPages, AStoredOutlookSourceStaysSelectedWhileItsOptionIsHidden)
{
    SaveRegSetting("Options", "DataSource", "2");
    auto wizard = onPage(6, {"-ignoreoutlook"});
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->optContacts[2]->isHidden());
    EXPECT_TRUE(wizard->optContacts[2]->isChecked());
    finish(*wizard);
    EXPECT_EQ(setting("Options", "DataSource"), "2");
}

TEST_F(PluginPages, AMissingContactManagerIsReportedAndTheWizardGoesOn)
{
    // A DataSource that is not a number leaves the second option checked.
    SaveRegSetting("Options", "DataSource", "abc");
    auto wizard = onPage(6);
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->optContacts[1]->isChecked());
    // Choosing the database asks whether to start the contact manager. Answering yes with no
    // program at links.contactManagerPath gives an error report, yet Next still reaches page 7.
    boxes.answer(msgbox::vbYes);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 7);
    EXPECT_EQ(boxTexts(), (QStringList{"Start Calindo ContactManager to import and manage your contacts?",
                                       basFuncs::ErrorReportText("File not found: " + links.contactManagerPath,
                                                                 std::nullopt, false)}))
        << boxTexts().join('|').toStdString();
}

TEST_F(PluginPages, TheContactManagerStartsDetachedWithoutArguments)
{
    // The script writes its argument count into this file, so "0" proves it was started with no
    // arguments.
    const QString marker = home.file("started.txt");
    links.contactManagerPath = home.file("fake-contact-manager");
    {
        QFile script(links.contactManagerPath);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
        // Owner read, write and execute, so the file can be started as a program.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    auto wizard = onPage(6);
    ASSERT_TRUE(wizard);
    wizard->optContacts[1]->setChecked(true);
    boxes.answer(msgbox::vbYes);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 7);
    // Waits for content and not only for the file to exist: the shell creates the file before echo
    // writes into it, so an empty file may show up first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }, 10000));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll().trimmed(), "0");
}

TEST_F(PluginPages, NoQuestionWhenTheDatabaseIsNotChosen)
{
    auto wizard = onPage(6);
    ASSERT_TRUE(wizard);
    // With the first contact option chosen, Next asks nothing and opens no box.
    wizard->optContacts[0]->setChecked(true);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 7);
    EXPECT_TRUE(boxTexts().isEmpty());
}

class ReverseLookupPage : public PluginPages
{
protected:
    // Each test starts from exactly these four lookup entries. For Germany, a switched-off entry
    // (leading underscore) and one whose plug-in is not installed come before the working "Test
    // DE"; for USA there is "Test US" alone.
    void SetUp() override
    {
        PluginPages::SetUp();
        // Clearing the tree first keeps any earlier entries out of the lists.
        registry::deleteTree(registry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\ReversePlugins");
        SaveRegSetting("ReversePlugins\\Germany", "_CalindoTest.LookupDE", "Switched off");
        SaveRegSetting("ReversePlugins\\Germany", "ClxNotInstalled.CLookUp", "Not installed");
        SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Test DE");
        SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "Test US");
    }
};

TEST_F(ReverseLookupPage, TheSavedPluginAfterASwitchedOffValueIsSelected)
{
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "ReversePlugin", "CalindoTest.LookupDE");
    SaveRegSetting("Options", "ReverseLookup", "1");
    auto wizard = onPage(7);
    ASSERT_TRUE(wizard);
    // Countries are listed once each, from the subkeys of ReversePlugins.
    EXPECT_EQ(entries(wizard->cmbReverseCountry), (QStringList{"Germany", "USA"}));
    EXPECT_EQ(wizard->cmbReverseCountry->currentText(), "Germany");
    // Neither the underscore entry nor the uninstalled plug-in reaches the list, so the saved
    // plug-in is selected although other values come before it.
    EXPECT_EQ(entries(wizard->cmbReversePlugin), QStringList{"Test DE"});
    EXPECT_EQ(wizard->cmbReversePlugin->currentText(), "Test DE");
    EXPECT_TRUE(wizard->cbReverseLookup->isChecked());
    EXPECT_TRUE(wizard->btnReversePluginSettings->isEnabled());
    finish(*wizard);
    // Finishing writes Germany's code, 49, as CountryCode.
    EXPECT_EQ(setting("Options", "CountryCode"), "49");
    EXPECT_EQ(setting("Options", "ReversePlugin"), "CalindoTest.LookupDE");
    EXPECT_EQ(setting("Options", "ReverseCountry"), "Germany");
    EXPECT_EQ(setting("Options", "ReverseLookup"), "1");
}

// The string fields hold the expected results; null pointers mean no value is stored before the
// start.
struct HomeCountryCase
{
    const char* name;
    QLocale desktop;
    const char* storedCode;   // nullptr: none stored
    const char* savedCountry; // nullptr: none saved
    QString shown;            // the country selected first; empty: none
    QStringList plugins;      // the plug-in list then
    QString written;          // CountryCode after the lookup is ticked and the wizard finished
    QString writtenCountry;   // ReverseCountry then
    QString writtenPlugin;    // ReversePlugin then
};

// The case's name in test listings.
void PrintTo(const HomeCountryCase& c, std::ostream* os)
{
    *os << c.name;
}

class HomeCountry : public ReverseLookupPage, public ::testing::WithParamInterface<HomeCountryCase>
{
};

// Where no country was saved, the page shows the user's own, or none where the list lacks it: ticking the lookup
// then never reads the user's numbers as another country's.
TEST_P(HomeCountry, TheCountryShownFirstIsTheUsersOwnOrNone)
{
    const HomeCountryCase& c = GetParam();
    // The case's locale stands in as the desktop's for this test.
    const DefaultLocale desktop(c.desktop);
    if (c.storedCode)
        SaveRegSetting("Options", "CountryCode", c.storedCode);
    if (c.savedCountry)
        SaveRegSetting("Options", "ReverseCountry", c.savedCountry);
    // Stored as off, so the click below ticks the lookup.
    SaveRegSetting("Options", "ReverseLookup", "0");
    auto wizard = onPage(7);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(entries(wizard->cmbReverseCountry), (QStringList{"Germany", "USA"}));
    EXPECT_EQ(wizard->cmbReverseCountry->currentText(), c.shown);
    EXPECT_EQ(entries(wizard->cmbReversePlugin), c.plugins);
    // Clicks near the left edge at mid-height, on the box itself and not the middle of the widget,
    // which may lie past its text.
    QTest::mouseClick(wizard->cbReverseLookup, Qt::LeftButton, {}, QPoint(4, wizard->cbReverseLookup->height() / 2));
    ASSERT_TRUE(wizard->cbReverseLookup->isChecked());
    EXPECT_TRUE(wizard->cmbReverseCountry->isEnabled());
    finish(*wizard);
    EXPECT_EQ(setting("Options", "ReverseLookup"), "1");
    EXPECT_EQ(setting("Options", "CountryCode"), c.written);
    EXPECT_EQ(setting("Options", "ReverseCountry"), c.writtenCountry);
    EXPECT_EQ(setting("Options", "ReversePlugin"), c.writtenPlugin);
}

const QLocale kAmerican(QLocale::English, QLocale::UnitedStates);
const QLocale kFrench(QLocale::French, QLocale::France);
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kCanadian(QLocale::English, QLocale::Canada);
const QString kUS = QStringLiteral("CalindoTest.LookupUS");
const QString kDE = QStringLiteral("CalindoTest.LookupDE");

// French gives no country shown but writes 33. Canadian shares code 1 with the USA yet shows
// nothing, since only a stored code of 1 leads to USA. A stored 41 with no listed country is kept
// as it is. A saved Germany outranks both code and desktop. A saved "Atlantis" that is gone falls
// back to the desktop's country.
INSTANTIATE_TEST_SUITE_P(
    Desktops, HomeCountry,
    ::testing::Values(
        HomeCountryCase{"AmericanDesktop", kAmerican, nullptr, nullptr, "USA", {"Test US"}, "1", "USA", kUS},
        HomeCountryCase{"FrenchDesktopNoneShown", kFrench, nullptr, nullptr, "", {}, "33", "", ""},
        HomeCountryCase{"GermanDesktop", kGerman, nullptr, nullptr, "Germany", {"Test DE"}, "49", "Germany", kDE},
        HomeCountryCase{"DesktopWithoutCountry", QLocale::c(), nullptr, nullptr, "", {}, "", "", ""},
        HomeCountryCase{"CanadianDesktopNoneShown", kCanadian, nullptr, nullptr, "", {}, "1", "", ""},
        HomeCountryCase{"StoredCodeOnACanadianDesktop", kCanadian, "1", nullptr, "USA", {"Test US"}, "1", "USA", kUS},
        HomeCountryCase{"StoredCodeOutranksTheDesktop", kFrench, "1", nullptr, "USA", {"Test US"}, "1", "USA", kUS},
        HomeCountryCase{"StoredCodeWithoutCountryKept", kAmerican, "41", nullptr, "", {}, "41", "", ""},
        HomeCountryCase{
            "SavedCountryOutranksBoth", kAmerican, "1", "Germany", "Germany", {"Test DE"}, "49", "Germany", kDE},
        HomeCountryCase{"SavedCountryGone", kAmerican, nullptr, "Atlantis", "USA", {"Test US"}, "1", "USA", kUS},
        HomeCountryCase{"SavedCountryGoneNoneShown", kFrench, nullptr, "Atlantis", "", {}, "33", "", ""}),
    [](const ::testing::TestParamInfo<HomeCountryCase>& info) { return std::string(info.param.name); });

TEST_F(ReverseLookupPage, ChoosingACountryWhenNoneIsShownListsItsPlugins)
{
    const DefaultLocale french(kFrench);
    SaveRegSetting("Options", "ReverseLookup", "1");
    auto wizard = onPage(7);
    ASSERT_TRUE(wizard);
    // Index -1 means no country is selected, as the French desktop has none in the list.
    ASSERT_EQ(wizard->cmbReverseCountry->currentIndex(), -1);
    // No plug-in, no settings to set: as beside a plug-in without options.
    EXPECT_TRUE(wizard->btnReversePluginSettings->isHidden());
    // setCurrentIndex alone does not emit activated, which Qt sends only for the user's choice.
    // The signal is emitted here so the wizard fills the plug-in list as it would for the user.
    wizard->cmbReverseCountry->setCurrentIndex(0);
    emit wizard->cmbReverseCountry->activated(0);
    EXPECT_EQ(entries(wizard->cmbReversePlugin), QStringList{"Test DE"});
    EXPECT_TRUE(wizard->btnReversePluginSettings->isEnabled());
    // Enabled once a plug-in is listed, but hidden because the test plug-in has no options.
    EXPECT_TRUE(wizard->btnReversePluginSettings->isHidden());
    finish(*wizard);
    EXPECT_EQ(setting("Options", "CountryCode"), "49");
    EXPECT_EQ(setting("Options", "ReverseCountry"), "Germany");
}

TEST_F(ReverseLookupPage, ChoosingAnotherCountryListsItsPluginsAndTheFinishStoresThem)
{
    const DefaultLocale german(kGerman);
    SaveRegSetting("Options", "ReverseLookup", "1");
    auto wizard = onPage(7);
    ASSERT_TRUE(wizard);
    // Index 1 is USA, the second country in the list's order.
    wizard->cmbReverseCountry->setCurrentIndex(1);
    emit wizard->cmbReverseCountry->activated(1);
    EXPECT_EQ(entries(wizard->cmbReversePlugin), QStringList{"Test US"});
    finish(*wizard);
    // The finish takes the code from the chosen country and overrides the German desktop's 49.
    EXPECT_EQ(setting("Options", "CountryCode"), "1");
    EXPECT_EQ(setting("Options", "ReversePlugin"), "CalindoTest.LookupUS");
    EXPECT_EQ(setting("Options", "ReverseCountry"), "USA");
}

TEST_F(ReverseLookupPage, UntickingTheLookupDisablesBothListsAndTheSettingsButton)
{
    const DefaultLocale german(kGerman);
    SaveRegSetting("Options", "ReverseLookup", "1");
    auto wizard = onPage(7);
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->cmbReverseCountry->isEnabled());
    // Same click on the box itself as in the country test, here turning the stored lookup off.
    QTest::mouseClick(wizard->cbReverseLookup, Qt::LeftButton, {}, QPoint(4, wizard->cbReverseLookup->height() / 2));
    EXPECT_FALSE(wizard->cbReverseLookup->isChecked());
    EXPECT_FALSE(wizard->cmbReverseCountry->isEnabled());
    EXPECT_FALSE(wizard->cmbReversePlugin->isEnabled());
    EXPECT_FALSE(wizard->btnReversePluginSettings->isEnabled());
    finish(*wizard);
    EXPECT_EQ(setting("Options", "ReverseLookup"), "0");
}

// The lookup's list shows a country while the lookup is off, but nobody chose it: the country code is the one
// chosen before, or on a first run the desktop's.
TEST_F(ReverseLookupPage, WithTheLookupOffTheCountryCodeIsTheOneChosenBeforeOrTheDesktops)
{
    // The UK is not in the lookup's list, so its code 44 can only come from the desktop.
    const DefaultLocale british(QLocale(QLocale::English, QLocale::UnitedKingdom));
    struct Case
    {
        const char* stored;
        const char* written;
    };
    // An empty stored code takes the desktop's 44. A stored 41 is kept even though Germany (49)
    // shows in the list, because with the lookup off nobody chose that country.
    for (const Case& c : {Case{"", "44"}, Case{"41", "41"}}) {
        SaveRegSetting("Options", "CountryCode", c.stored);
        SaveRegSetting("Options", "ReverseLookup", "0");
        SaveRegSetting("Options", "ReverseCountry", "Germany");
        auto wizard = onPage(7);
        ASSERT_TRUE(wizard);
        EXPECT_EQ(wizard->cmbReverseCountry->currentText(), "Germany");
        EXPECT_FALSE(wizard->cbReverseLookup->isChecked());
        finish(*wizard);
        EXPECT_EQ(setting("Options", "CountryCode"), c.written) << c.stored;
    }
}

// With no lookup entries at all, both lists are empty and the settings button is both disabled and
// hidden.
TEST_F(PluginPages, NoCountryLeavesBothListsEmpty)
{
    registry::deleteTree(registry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\ReversePlugins");
    SaveRegSetting("Options", "ReverseLookup", "1");
    auto wizard = onPage(7);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->cmbReverseCountry->count(), 0);
    EXPECT_EQ(wizard->cmbReversePlugin->count(), 0);
    EXPECT_FALSE(wizard->btnReversePluginSettings->isEnabled());
    EXPECT_TRUE(wizard->btnReversePluginSettings->isHidden());
}

} // namespace
