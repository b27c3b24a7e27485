/*
 * Drives the main window's plug-in pages through load, user clicks and save, and checks the lists,
 * buttons, log lines, message boxes and stored settings that result. Each test writes settings
 * first, then calls loadedForm() from the WiredFormTest fixture, so the window reads those
 * settings during its load. Three program identifiers are registered here and build the fake
 * plug-ins below. Those fakes read the shared g_fake switches, so a test can make a plug-in report
 * options, throw a ComError or count how often its settings were shown. Tests that need a second
 * window reset the form and release the calls database before loading again.
 */
#include "monitor/mainform/MainFormPlugins.h"

#include "common/Settings.h"
#include "monitor/calls/CallRecordHost.h"
#include "monitor/calls/CallsDatabase.h"
#include "monitor/tests/WiredFormSupport.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/ConnectionEvents.h"
#include "plugin-interfaces/Plugin.h"
#include "pluginhost/PluginHost.h"
#include "testsupport/DefaultLocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;

namespace {

// What the compiled-in plug-ins below do when asked; reset by every test.
struct FakeBehaviour
{
    // Read by FakeLookup::hasOptions each time the window asks whether the reverse plug-in has
    // options.
    bool hasOptions = false;
    // When set, hasOptions throws instead of answering, which the window reports in a message box.
    bool optionsRaise = false;
    // When set, FakeConnection::ShowSettings throws instead of counting.
    bool settingsRaise = false;
    // Counts the ShowSettings calls that did not throw.
    int settingsShown = 0;
    // The parent last handed to FakeLookup::ShowOptions, so a test can check that the window
    // passed itself.
    QObject* optionsParent = nullptr;
};
// Shared by every fake instance the registry builds, because the window creates the plug-ins
// itself and the test cannot reach them directly.
FakeBehaviour g_fake;

// Reverse lookup plug-in built for the identifier "MonitorTest.Lookup"; only the options query and
// ShowOptions react to g_fake.
class FakeLookup : public QObject, public Plugin
{
    Q_OBJECT
    Q_INTERFACES(Plugin)
public:
    bool hasOptions() const override
    {
        if (g_fake.optionsRaise)
            throw ComError(5, "The plug-in lost its data", "MonitorTest.Lookup");
        return g_fake.hasOptions;
    }
    void ShowAbout(QObject*) override {}
    void ShowHelp(QObject*) override {}
    bool ReverseLookup(QString&, QString&, QString&, QString&) override { return false; }
    void ShowOptions(QObject* frmParent) override { g_fake.optionsParent = frmParent; }
    // Fixed calling code reported to the window.
    qint16 CountryCode() const override { return 44; }
};

// Connection plug-in built for "MonitorTest.Connection" and also for the server-link identifier.
// HasSettings is true, so the settings button is enabled for its entries. Init succeeds, so
// loading keeps it in the list.
class FakeConnection : public QObject, public Connection
{
    Q_OBJECT
    Q_INTERFACES(Connection)
public:
    bool Init(ConnectionEvents*) override { return true; }
    bool IsConnected() const override { return false; }
    bool HasSettings() const override { return true; }
    bool CanReject() const override { return false; }
    OutgoingDeviceList* OutgoingCallDevices() override { return nullptr; }
    // Returns false without signalling, unlike the connection plug-in whose evtConnected the first
    // test observes.
    bool Connect() override { return false; }
    bool Disconnect() override { return true; }
    // Either throws the ComError the window must report with the entry's name, or counts the call.
    void ShowSettings() override
    {
        if (g_fake.settingsRaise)
            throw ComError(5, "The settings window failed", "MonitorTest.Connection");
        ++g_fake.settingsShown;
    }
    void ShowHelp() override {}
    void ShowAbout() override {}
    bool RejectCall(qint32&) override { return false; }
    bool DropCall(qint32&) override { return false; }
    bool StartCall(qint32&, QString&) override { return false; }
    QString CallerExtra() const override { return {}; }
    QVariant vntUniversal(QString&, const QVariant&) override { return {}; }
};

// Static registrations run before any test, so loadedForm() can create these identifiers whenever
// a setting names them.
const ClassRegistration kLookup("MonitorTest.Lookup", QString(), [] { return new FakeLookup; });
const ClassRegistration kConnection("MonitorTest.Connection", QString(), [] { return new FakeConnection; });
// Lets the server-link refusal test load a plug-in under that identifier without the real one.
const ClassRegistration kServerLink("ClxConnectionTapiServer.Connection", QString(), [] { return new FakeConnection; });

// Returns the entries' texts in list order, so whole lists compare in one expectation.
QStringList texts(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

// Same for a combo box, in index order.
QStringList texts(const QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result << box->itemText(i);
    return result;
}

// Writes a plug-in's display name under section\progId. Enabled is written only when given, so a
// plug-in added without it loads unticked.
void addPlugin(const QString& section, const QString& progId, const QString& name, const char* enabled = nullptr)
{
    SaveRegSetting(section + "\\" + progId, "Name", name);
    if (enabled)
        SaveRegSetting(section + "\\" + progId, "Enabled", enabled);
}

// Fixture for every test here. It adds only the reset of the fake switches to the wired-form
// setup.
class MainFormPluginsTest : public WiredFormTest
{
protected:
    void SetUp() override
    {
        WiredFormTest::SetUp();
        // Done after the base setup so no switch left by an earlier test leaks into this one.
        g_fake = {};
    }
};

} // namespace

// The hidden entry with a leading underscore must not be listed. Only the second connection is
// stored as enabled and as the outgoing device. The USA list mixes an identifier that cannot be
// created with a valid one.
TEST_F(MainFormPluginsTest, LoadFillsTheWindowsListsFromTheLoadedPlugins)
{
    addPlugin("ConnectionPlugins", "_CalindoTest.Hidden", "Hidden");
    addPlugin("ConnectionPlugins", "CalindoTest.Connection", "First line");
    addPlugin("ConnectionPlugins", "CalindoTest.SecondConnection", "Second line", "1");
    SaveRegSetting("Options", "OutgoingDevice", "CalindoTest.SecondConnection");
    addPlugin("NotificationPlugins", "CalindoTest.Notification", "Notes", "1");
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("ReversePlugins\\USA", "Nowhere.Missing", "Missing");
    SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "White pages");
    SaveRegSetting("Options", "ReverseCountry", "USA");
    SaveRegSetting("Options", "ReverseLookup", "1");
    SaveRegSetting("Options", "CountryCode", "44");

    MainForm& f = loadedForm();
    // On failure, the streamed box prompts show why the load stopped.
    ASSERT_TRUE(f.bLoaded()) << boxPrompts().join('\n').toStdString();
    PluginHost* host = plugins->host();
    ASSERT_NE(host, nullptr);
    // The host's single event object reports to this window.
    EXPECT_EQ(host->mobjConnectionEventObject().HostForm(), &f);

    // Connection plug-ins: listed, ticked as stored, offered as outgoing devices by device identifier.
    EXPECT_EQ(texts(f.lstConnectionPlugins), QStringList({"First line", "Second line"}));
    // The first connection has no Enabled value, so it loads unticked.
    EXPECT_EQ(f.lstConnectionPlugins->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(f.lstConnectionPlugins->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(texts(f.cmbOutgoingDevice), QStringList({"First line", "Second line"}));
    // Device data runs 1001, 1002 in list order. The stored outgoing identifier selects the entry
    // whose data is 1002.
    EXPECT_EQ(f.cmbOutgoingDevice->itemData(0).toInt(), 1001);
    EXPECT_EQ(f.cmbOutgoingDevice->currentData().toInt(), 1002);
    EXPECT_TRUE(f.cmbOutgoingDevice->isEnabled());
    EXPECT_TRUE(f.btnEditConnPluginSettings->isEnabled());
    EXPECT_TRUE(f.btnConnectionPluginInfo->isEnabled());

    // The plug-ins were given the window's one event object.
    QSignalSpy connected(&host->mobjConnectionEventObject(), &ConnectionEvents::evtConnected);
    // Items are 1-based, so Item(1) is the first listed connection, not the skipped hidden one.
    // Its Connect must signal through the shared event object with its identifier.
    host->connectionPlugins().Item(1)->objConnection()->Connect();
    ASSERT_EQ(connected.count(), 1);
    EXPECT_EQ(connected.first().first().toString(), "CalindoTest.Connection");

    // Notification plug-ins, and the feature the test plug-in locks.
    EXPECT_EQ(texts(f.lstNotificationPlugins), QStringList({"Notes"}));
    EXPECT_EQ(f.lstNotificationPlugins->item(0)->checkState(), Qt::Checked);
    // Loading the notification plug-in hides the contacts button and leaves its Tag at "1".
    EXPECT_TRUE(f.btnEditContacts->isHidden());
    EXPECT_EQ(f.btnEditContacts->property("Tag").toString(), "1");
    EXPECT_FALSE(f.btnDataConnection->isHidden());
    EXPECT_FALSE(f.btnShowNotificationPluginInfo->isEnabled()); // nothing selected yet
    EXPECT_FALSE(f.btnEditNotificationSettings->isEnabled());

    // Reverse lookup: countries with the holders before them, the stored country and its plug-in; the
    // stored calling code survives the load.
    EXPECT_EQ(texts(f.cmbReverseCountry), QStringList({"Germany", "USA"}));
    // A country's item data is the number of reverse plug-in holders loaded before it. Germany has
    // none before it, giving 0. The USA follows Germany's one holder and gets 1, because
    // Nowhere.Missing could not be made and adds none.
    EXPECT_EQ(f.cmbReverseCountry->itemData(0).toInt(), 0);
    EXPECT_EQ(f.cmbReverseCountry->itemData(1).toInt(), 1);
    EXPECT_EQ(f.cmbReverseCountry->currentText(), "USA");
    // Only the USA's valid plug-in is offered. The missing one is left out of the combo but still
    // logged.
    EXPECT_EQ(texts(f.cmbReversePlugin), QStringList({"White pages"}));
    EXPECT_EQ(f.txtCountryCode->text(), "44");
    EXPECT_TRUE(f.cmbReversePlugin->isEnabled());
    EXPECT_TRUE(f.btnReversePluginSettings->isEnabled());
    // Enabled, because a plug-in is selected, but hidden, because the fake behaviour leaves
    // hasOptions false.
    EXPECT_TRUE(f.btnReversePluginSettings->isHidden()); // the plug-in has no options

    // Loading logs into the window.
    const QString log = logEntries().join('\n');
    EXPECT_TRUE(log.contains("Initializing notification addon: CalindoTest.Notification")) << log.toStdString();
    // A failed creation logs the attempt with its identifier twice and then a separate failure
    // line.
    EXPECT_TRUE(log.contains("Initializing reverse lookup addon: Nowhere.Missing (Nowhere.Missing)"));
    EXPECT_TRUE(log.contains("Initializing failed"));

    // The call records name the connection plug-ins through the window.
    EXPECT_EQ(CallRecordHost::current().connectionPluginName(2), "Second line");
    EXPECT_EQ(CallRecordHost::current().connectionPluginName(3), "");

    // The save writes the holders' ProgIDs and the ticks back.
    f.lstConnectionPlugins->item(0)->setCheckState(Qt::Checked);
    f.lstNotificationPlugins->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(f.SaveSettings());
    EXPECT_EQ(GetRegSetting("ConnectionPlugins\\CalindoTest.Connection", "Enabled", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("ConnectionPlugins\\CalindoTest.SecondConnection", "Enabled", "").toString(), "1");
    EXPECT_EQ(GetRegSetting("NotificationPlugins\\CalindoTest.Notification", "Enabled", "").toString(), "0");
    // The outgoing device is stored by identifier, not by the 1002 item data.
    EXPECT_EQ(GetRegSetting("Options", "OutgoingDevice", "").toString(), "CalindoTest.SecondConnection");
    EXPECT_EQ(GetRegSetting("Options", "ReversePlugin", "").toString(), "CalindoTest.LookupUS");
    EXPECT_EQ(GetRegSetting("Options", "ReverseCountry", "").toString(), "USA");
}

// With no plug-in settings at all, every list stays empty, every button that needs a selection
// stays off, and no box appears.
TEST_F(MainFormPluginsTest, WithoutPluginsTheListsStayEmptyAndTheButtonsOff)
{
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_EQ(f.lstConnectionPlugins->count(), 0);
    EXPECT_EQ(f.lstNotificationPlugins->count(), 0);
    EXPECT_EQ(f.cmbReverseCountry->count(), 0);
    EXPECT_FALSE(f.btnEditConnPluginSettings->isEnabled());
    EXPECT_FALSE(f.btnConnectionPluginInfo->isEnabled());
    EXPECT_FALSE(f.cmbOutgoingDevice->isEnabled());
    EXPECT_FALSE(f.btnReversePluginSettings->isEnabled());
    // No plug-in, no options to set.
    EXPECT_TRUE(f.btnReversePluginSettings->isHidden());
    EXPECT_FALSE(f.btnEditNotificationSettings->isEnabled());
    EXPECT_FALSE(f.btnShowNotificationPluginInfo->isEnabled());
    EXPECT_TRUE(boxPrompts().isEmpty()) << boxPrompts().join('\n').toStdString();
}

// Reverse plug-in selection on load, case by case. A stored identifier that is listed is selected.
// A stored identifier that cannot be made, or an empty one, falls back to the first listed entry,
// and the save then stores that entry's identifier.
TEST_F(MainFormPluginsTest, StoredReversePluginIsFoundPastSkippedEntriesElseTheFirstIsTaken)
{
    struct Case
    {
        const char* stored;
        const char* selected;
        const char* saved;
    };
    const Case cases[] = {
        {"CalindoTest.LookupUS", "White pages", "CalindoTest.LookupUS"},
        {"Nowhere.Missing", "Fake book", "MonitorTest.Lookup"},
        {"", "Fake book", "MonitorTest.Lookup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case gets its own home, so one case's settings cannot reach the next.
        TempHome fresh;
        // Points the install directory at the fixture's data directory under the fresh home.
        basCalindo::SaveRegSetting(QString(), "InstallDir", home.dataDir());
        // Registry order: a comment, a plug-in that cannot be made, then the two valid ones.
        SaveRegSetting("ReversePlugins\\USA", "_comment", "not a plug-in");
        SaveRegSetting("ReversePlugins\\USA", "Nowhere.Missing", "Missing");
        SaveRegSetting("ReversePlugins\\USA", "MonitorTest.Lookup", "Fake book");
        SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "White pages");
        SaveRegSetting("Options", "ReverseCountry", "USA");
        SaveRegSetting("Options", "ReversePlugin", c.stored);
        MainForm& f = loadedForm();
        ASSERT_TRUE(f.bLoaded());
        // The comment entry and the uncreatable identifier are both left out, leaving the two
        // valid plug-ins in registry order.
        EXPECT_EQ(texts(f.cmbReversePlugin), QStringList({"Fake book", "White pages"}));
        EXPECT_EQ(f.cmbReversePlugin->currentText(), c.selected);
        ASSERT_TRUE(f.SaveSettings());
        EXPECT_EQ(GetRegSetting("Options", "ReversePlugin", "").toString(), c.saved);
        // Drops this case's window and database link so the next pass loads a new window.
        form.reset();
        CallsDatabase::releaseConnection();
    }
}

// Atlantis has only an uncreatable plug-in, yet it is still listed and stays selected as stored.
TEST_F(MainFormPluginsTest, CountryWithoutValidPluginsIsListedEmptyWithItsSettingsButtonOff)
{
    SaveRegSetting("ReversePlugins\\Atlantis", "Nowhere.Missing", "Missing");
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("Options", "ReverseCountry", "Atlantis");
    SaveRegSetting("Options", "ReverseLookup", "1");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_EQ(texts(f.cmbReverseCountry), QStringList({"Atlantis", "Germany"}));
    // Both countries have zero holders before them, so their item data is equal.
    EXPECT_EQ(f.cmbReverseCountry->itemData(0).toInt(), f.cmbReverseCountry->itemData(1).toInt());
    EXPECT_EQ(f.cmbReverseCountry->currentText(), "Atlantis");
    EXPECT_EQ(f.cmbReversePlugin->count(), 0);
    EXPECT_EQ(f.cbReverseLookup->checkState(), Qt::Checked);
    EXPECT_TRUE(f.cmbReverseCountry->isEnabled());
    EXPECT_FALSE(f.btnReversePluginSettings->isEnabled());
    EXPECT_TRUE(f.btnReversePluginSettings->isHidden());
    ASSERT_TRUE(f.SaveSettings());
    // The default "x" tells a stored empty value apart from a missing one: with no plug-in
    // selected, the save writes an empty identifier.
    EXPECT_EQ(GetRegSetting("Options", "ReversePlugin", "x").toString(), "");

    // Unticking the box switches the country and plug-in lists off.
    f.cbReverseLookup->setChecked(false);
    EXPECT_FALSE(f.cmbReverseCountry->isEnabled());
    EXPECT_FALSE(f.cmbReversePlugin->isEnabled());
}

// Changing the country after the load refills the plug-in list and replaces the calling code
// shown, and the save stores the new code.
TEST_F(MainFormPluginsTest, AnotherCountryAfterTheLoadBringsItsCallingCode)
{
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "White pages");
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "CountryCode", "0049");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    // The stored code appears exactly as written, leading zeros included.
    EXPECT_EQ(f.txtCountryCode->text(), "0049");
    f.cmbReverseCountry->setCurrentIndex(1);
    EXPECT_EQ(texts(f.cmbReversePlugin), QStringList({"White pages"}));
    EXPECT_EQ(f.txtCountryCode->text(), "1");
    ASSERT_TRUE(f.SaveSettings());
    EXPECT_EQ(GetRegSetting("Options", "ReverseCountry", "").toString(), "USA");
    EXPECT_EQ(GetRegSetting("Options", "ReversePlugin", "").toString(), "CalindoTest.LookupUS");
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "1");
}

// Numbers are compared under the country code: while nobody set one, the General page shows the desktop's, and
// a save keeps it.
TEST_F(MainFormPluginsTest, AnEmptyCountryCodeShowsTheDesktopsCallingCode)
{
    // DefaultLocale switches the desktop locale for this test only, here to a country whose
    // calling code is 1.
    const DefaultLocale canadian(QLocale(QLocale::French, QLocale::Canada));
    // An empty stored code counts as unset, so the page shows the locale's code instead.
    SaveRegSetting("Options", "CountryCode", "");
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_EQ(f.txtCountryCode->text(), "1");
    ASSERT_TRUE(f.SaveSettings());
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "1");
}

// The settings button follows the selected reverse plug-in's options answer each time
// cmbReversePlugin_Click runs.
TEST_F(MainFormPluginsTest, ReversePluginOptionsFollowThePluginAndItsFailureIsReported)
{
    SaveRegSetting("ReversePlugins\\Atlantis", "Nowhere.Missing", "Missing");
    SaveRegSetting("ReversePlugins\\UK", "MonitorTest.Lookup", "Fake book");
    SaveRegSetting("Options", "ReverseCountry", "UK");
    SaveRegSetting("Options", "ReverseLookup", "1");

    g_fake.hasOptions = true;
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_FALSE(f.btnReversePluginSettings->isHidden());
    EXPECT_TRUE(f.btnReversePluginSettings->isEnabled());
    // Clicking the button hands the window itself to ShowOptions as the parent.
    f.btnReversePluginSettings->click();
    EXPECT_EQ(g_fake.optionsParent, &f);

    g_fake.hasOptions = false;
    // Calling the click handler directly re-asks hasOptions without changing the selection.
    plugins->cmbReversePlugin_Click(f);
    EXPECT_TRUE(f.btnReversePluginSettings->isHidden());

    g_fake.optionsRaise = true;
    // A throwing hasOptions produces one box naming the plug-in by its display name.
    plugins->cmbReversePlugin_Click(f);
    ASSERT_TRUE(boxesShown(1));
    EXPECT_TRUE(boxPrompts().last().startsWith("Unable to load Plugin Fake book. Please check the Plugin."))
        << boxPrompts().last().toStdString();

    // A country without a plug-in has none whose options could be set.
    g_fake.optionsRaise = false;
    g_fake.hasOptions = true;
    // Options are restored first, so the hidden button at the end can only come from the country
    // change.
    plugins->cmbReversePlugin_Click(f);
    ASSERT_FALSE(f.btnReversePluginSettings->isHidden());
    // Switching to a country with no valid plug-in empties the plug-in list and hides the button.
    f.cmbReverseCountry->setCurrentIndex(f.cmbReverseCountry->findText("Atlantis"));
    EXPECT_EQ(f.cmbReversePlugin->count(), 0);
    EXPECT_TRUE(f.btnReversePluginSettings->isHidden());
}

// The connection settings and info buttons follow the selected row. CalindoTest.Connection has no
// settings, while the fake has them.
TEST_F(MainFormPluginsTest, ConnectionPluginButtonsFollowTheSelectedEntry)
{
    addPlugin("ConnectionPlugins", "CalindoTest.Connection", "Test line");
    addPlugin("ConnectionPlugins", "MonitorTest.Connection", "Own line");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    ASSERT_EQ(f.lstConnectionPlugins->count(), 2);
    EXPECT_TRUE(f.btnEditConnPluginSettings->isEnabled());

    // Without a selected entry the settings button does nothing.
    f.lstConnectionPlugins->setCurrentRow(-1);
    f.btnEditConnPluginSettings->click();
    EXPECT_EQ(g_fake.settingsShown, 0);

    // A plug-in without settings.
    f.lstConnectionPlugins->setCurrentRow(0);
    EXPECT_FALSE(f.btnEditConnPluginSettings->isEnabled());
    EXPECT_TRUE(f.btnConnectionPluginInfo->isEnabled());

    // One with settings: shown, and a failure reported with the entry's name and the reason.
    f.lstConnectionPlugins->setCurrentRow(1);
    EXPECT_TRUE(f.btnEditConnPluginSettings->isEnabled());
    // One successful show counts 1. The next click throws, giving exactly one box that starts with
    // the entry's name and carries the ComError text.
    f.btnEditConnPluginSettings->click();
    EXPECT_EQ(g_fake.settingsShown, 1);
    g_fake.settingsRaise = true;
    f.btnEditConnPluginSettings->click();
    ASSERT_TRUE(boxesShown(1));
    ASSERT_EQ(boxPrompts().size(), 1);
    EXPECT_TRUE(boxPrompts().last().startsWith("Error while showing settings of Own line.\r\n"));
    EXPECT_TRUE(boxPrompts().last().contains("The settings window failed"));
}

// A notification plug-in whose init declines is reported in one box and left out of the list. The
// other plug-in loads.
TEST_F(MainFormPluginsTest, NotificationPluginThatDeclinesIsReportedAndLeftOut)
{
    addPlugin("NotificationPlugins", "CalindoTest.DecliningNotification", "Declines");
    addPlugin("NotificationPlugins", "CalindoTest.Notification", "Notes");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_EQ(texts(f.lstNotificationPlugins), QStringList({"Notes"}));
    // The box text is exactly the identifier line ended by a carriage return and line feed, with
    // nothing else shown.
    EXPECT_EQ(boxPrompts(), QStringList({"Unable to init plugin CalindoTest.DecliningNotification\r\n"}));

    f.lstNotificationPlugins->setCurrentRow(0);
    EXPECT_TRUE(f.btnShowNotificationPluginInfo->isEnabled());
    // After selecting the row, the info button is on and the settings button stays off.
    EXPECT_FALSE(f.btnEditNotificationSettings->isEnabled());
    ASSERT_TRUE(f.SaveSettings());
    // Notes was added without Enabled, loaded unticked, and saves as "0".
    EXPECT_EQ(GetRegSetting("NotificationPlugins\\CalindoTest.Notification", "Enabled", "").toString(), "0");
}

// Ticking the server-link entry is refused only when its stored server names this machine and the
// local server option is on.
TEST_F(MainFormPluginsTest, ServerLinkToThisMachineIsRefusedWhileTheServerRuns)
{
    struct Case
    {
        const char* server;
        bool serverOn;
        bool refused;
    };
    const Case cases[] = {
        {"127.0.0.1", true, true},
        {"localhost", true, true},
        {"192.0.2.10", true, false}, // a documentation address: never this machine
        {"127.0.0.1", false, false},
    };
    addPlugin("ConnectionPlugins", "ClxConnectionTapiServer.Connection", "Calindo server");
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    ASSERT_EQ(f.lstConnectionPlugins->count(), 1);
    QListWidgetItem* entry = f.lstConnectionPlugins->item(0);
    // The same window and entry serve all cases, so each case resets the entry before testing the
    // tick.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + (c.serverOn ? " on" : " off"));
        // The server address is written between ticks, so the check reads it when the entry is
        // ticked.
        SaveRegSetting("ConnectionPlugins\\ClxConnectionTapiServer.Connection", "server", c.server);
        {
            // The blocker stops cbClxServer's change from reaching the window's handlers while the
            // case sets it up.
            const QSignalBlocker quiet(f.cbClxServer);
            f.cbClxServer->setChecked(c.serverOn);
        }
        // Unticking first makes the following tick a real state change, so the window checks it.
        entry->setCheckState(Qt::Unchecked);
        const auto shownBefore = boxPrompts().size();
        entry->setCheckState(Qt::Checked);
        EXPECT_EQ(entry->checkState(), c.refused ? Qt::Unchecked : Qt::Checked);
        if (c.refused) {
            // A refusal unticks the entry again and adds exactly one box with the fixed text.
            ASSERT_TRUE(boxesShown(shownBefore + 1));
            ASSERT_EQ(boxPrompts().size(), shownBefore + 1);
            EXPECT_EQ(boxPrompts().last(), "Calindo Server plugin: Not allowed to connect to local machine\r\n");
        } else {
            EXPECT_EQ(boxPrompts().size(), shownBefore);
        }
    }
}

// Each reverse plug-in is tried and logged once, and entries with a leading underscore are never
// tried.
TEST_F(MainFormPluginsTest, ReverseLookupLoadLogsEachPluginOnceAndPassesOverHiddenOnes)
{
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("ReversePlugins\\Germany", "_CalindoTest.Old", "old");
    SaveRegSetting("ReversePlugins\\Germany", "Nowhere.Broken", "broken");
    SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "White pages");
    SaveRegSetting("Options", "ReverseCountry", "USA");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded()) << boxPrompts().join('\n').toStdString();
    EXPECT_EQ(texts(f.cmbReverseCountry), QStringList({"Germany", "USA"}));
    EXPECT_EQ(f.cmbReverseCountry->currentText(), "USA");
    // The broken German entry adds no holder, so the USA still sees one holder before it.
    EXPECT_EQ(f.cmbReverseCountry->itemData(0).toInt(), 0);
    EXPECT_EQ(f.cmbReverseCountry->itemData(1).toInt(), 1);
    ColReversePlugins& holders = plugins->host()->reversePlugins();
    // Only the two created plug-ins have holders, counted 1-based in load order.
    ASSERT_EQ(holders.Count(), 2);
    EXPECT_EQ(holders.Item(1)->ComKey(), "CalindoTest.LookupDE");
    EXPECT_EQ(holders.Item(2)->ComKey(), "CalindoTest.LookupUS");
    const QStringList log = logEntries();
    // Each log line ends with ": " followed by the message, so matching on that suffix counts one
    // message regardless of its prefix.
    const auto count = [&log](const QString& text) {
        return std::count_if(log.begin(), log.end(), [&text](const QString& l) { return l.endsWith(": " + text); });
    };
    EXPECT_EQ(count("Initializing reverse lookup addon: Nowhere.Broken (Nowhere.Broken)"), 1);
    EXPECT_EQ(count("Initializing failed"), 1);
    EXPECT_EQ(count("Initializing reverse lookup addon: _CalindoTest.Old (_CalindoTest.Old)"), 0);
    EXPECT_EQ(GetRegSetting("Options", "ReverseCountry", "").toString(), "USA") << "the load stores nothing";

    // A stored country that is no longer there selects the one whose directory serves the country code.
    form.reset();
    CallsDatabase::releaseConnection();
    SaveRegSetting("Options", "ReverseCountry", "France");
    SaveRegSetting("Options", "CountryCode", "49");
    MainForm& again = loadedForm();
    EXPECT_EQ(again.cmbReverseCountry->currentText(), "Germany");
    EXPECT_EQ(texts(again.cmbReversePlugin), QStringList({"Das Telefonbuch"}));
}

// After the wizard under a desktop whose country has no directory, no country is saved: the Contacts page shows none
// and no directory, as the wizard did, rather than the first country of the list.
TEST_F(MainFormPluginsTest, NoSavedCountryAndACodeNoDirectoryServesShowsNoCountry)
{
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "White pages");
    SaveRegSetting("Options", "ReverseCountry", "");
    SaveRegSetting("Options", "CountryCode", "33");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded());
    EXPECT_EQ(texts(f.cmbReverseCountry), QStringList({"Germany", "USA"}));
    EXPECT_EQ(f.cmbReverseCountry->currentIndex(), -1);
    EXPECT_EQ(f.cmbReversePlugin->count(), 0);
    // As under a desktop whose country has a directory without options: no settings button beside the plug-in box.
    EXPECT_TRUE(f.btnReversePluginSettings->isHidden());
    EXPECT_EQ(f.txtCountryCode->text(), "33");
    ASSERT_TRUE(f.SaveSettings());
    // The default "x" again shows that an empty value was written, not left out.
    EXPECT_EQ(GetRegSetting("Options", "ReverseCountry", "x").toString(), "");
    EXPECT_EQ(GetRegSetting("Options", "CountryCode", "").toString(), "33");
}

// The same identifier under two countries gets one holder, made under Austria, which comes first.
// The second creation under Germany fails and is logged.
TEST_F(MainFormPluginsTest, SamePluginUnderTwoCountriesStaysWithTheFirst)
{
    SaveRegSetting("ReversePlugins\\Austria", "CalindoTest.LookupDE", "Herold");
    SaveRegSetting("ReversePlugins\\Germany", "CalindoTest.LookupDE", "Das Telefonbuch");
    SaveRegSetting("ReversePlugins\\Germany", "MonitorTest.Lookup", "Fake book");
    SaveRegSetting("Options", "ReverseCountry", "Germany");

    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded()) << boxPrompts().join('\n').toStdString();
    EXPECT_EQ(plugins->host()->reversePlugins().Count(), 2);
    // Only what has a holder under the country is offered, so every entry leads to its own plug-in.
    EXPECT_EQ(texts(f.cmbReversePlugin), QStringList({"Fake book"}));
    ASSERT_TRUE(f.SaveSettings());
    EXPECT_EQ(GetRegSetting("Options", "ReversePlugin", "").toString(), "MonitorTest.Lookup");
    EXPECT_TRUE(logEntries().join('\n').contains("Unable to load plugin \"CalindoTest.LookupDE: "));
}

// A server link storing a missed-call list holds the reverse lookup off and keeps the user's choice beside the
// box: a program ending meanwhile saves that choice, not the held box.
TEST_F(MainFormPluginsTest, ASaveWhileALinkHoldsTheReverseLookupKeepsTheUsersChoice)
{
    SaveRegSetting("Options", "ReverseLookup", "1");
    MainForm& f = loadedForm();
    ASSERT_TRUE(f.bLoaded()) << boxPrompts().join('\n').toStdString();
    struct Case
    {
        const char* name;
        QVariant held;
        QString saved;
    };
    const Case cases[] = {{"held by a link", 1, "1"}, {"switched off by the user", QVariant(), "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box is unticked in both cases, so only HeldValue decides what the save writes.
        f.cbReverseLookup->setChecked(false);
        f.cbReverseLookup->setProperty("HeldValue", c.held);
        ASSERT_TRUE(f.SaveSettings());
        EXPECT_EQ(GetRegSetting("Options", "ReverseLookup", QString()).toString(), c.saved);
    }
}

#include "MainFormPluginsTest.moc"

// The plug-in controls tell what they do: each carries its caption or tip as the window shows it.
TEST_F(MainFormPluginsTest, PluginControlsCarryTheirCaptionsAndTips)
{
    struct Shown
    {
        const char* control;
        const char* caption; // empty: the control has none of its own
        const char* tip;
    };
    const Shown shown[] = {
        {"lstConnectionPlugins", "", "available plugins for other connections"},
        {"btnEditConnPluginSettings", "", "edit the settings of the selected device"},
        {"btnConnectionPluginInfo", "", "Show the information dialog of the selected plugin"},
        {"fraNotificationPlugins", "Notification plugins", "Also post incoming calls to these plugins"},
        {"lstNotificationPlugins", "", "available plugins for incoming calls"},
        {"btnEditNotificationSettings", "", "edit the settings of the selected notification type"},
        {"btnShowNotificationPluginInfo", "", "Show the information dialog of the selected plugin"},
        {"fraReverseLookup", "Reverse lookup caller's name", ""},
        {"cbReverseLookup", "Lookup name of caller", "Get the name of an unknown caller from other datasource"},
        {"cmbReverseCountry", "", "The country you live in"},
        {"cmbReversePlugin", "", "The plugin to use to lookup caller's name"},
        {"btnReversePluginSettings", "", "Configure the reverse-lookup-plugin"},
        {"txtCountryCode", "", "Enter the country code of your country (i.e. \"1\" for USA, \"49\" for Germany, ...)"},
        {"cbHideNotificationOnEndOfCall", "Hide when call ends", ""},
    };
    MainForm& f = loadedForm();
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.control);
        // Controls are found by object name, so a renamed control fails here instead of going
        // unchecked.
        auto* control = f.findChild<QWidget*>(QLatin1String(s.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->toolTip(), QString::fromUtf8(s.tip));
        // A non-empty caption string means the control has a caption of its own to compare.
        if (*s.caption) {
            const QVariant title = control->property("title");
            // Frames show their caption through "title", while buttons and check boxes use "text".
            // The code therefore takes title when the property exists and text otherwise.
            const QString caption = title.isValid() ? title.toString() : control->property("text").toString();
            EXPECT_EQ(caption, QString::fromUtf8(s.caption));
        }
    }
}
