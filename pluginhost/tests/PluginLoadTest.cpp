/*
 * Exercises PluginHost's loading of connection, notification and reverse-lookup plug-ins from a
 * temporary settings tree. Each test writes registry-style keys with SaveRegSetting, builds a
 * PluginHost on the fixture's RecordingSite, calls one Load method, then checks three things: the
 * host's collections, the list returned for the options dialog, and what the site recorded in log,
 * errors and restart hints. A factory registered under a ProgId beginning "_" counts its
 * creations, so the tests can show such entries are passed over before anything is created.
 * Settings are always written before the host is constructed and loaded.
 */
#include "PluginTestSupport.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "plugin-interfaces/Connection.h"
#include "plugin-interfaces/NotificationPlugin.h"
#include "pluginhost/PluginHost.h"
#include "testsupport/DefaultLocale.h"

#include <gtest/gtest.h>

namespace {

// Raised only by kCounted's factory and never reset, so a single creation anywhere in the binary
// makes this and every later zero check fail.
int g_underscoreCreations = 0;

// Would count every creation; entries beginning "_" must never get that far.
class CountedThing : public QObject
{
};
// Registered during static initialisation, so the class exists in the ClassRegistry before any
// test runs; because creating it would succeed, a count of zero proves the loaders skip "_" names
// before trying to create them.
const ClassRegistration kCounted("_CalindoTest.Counted", QString(), [] {
    ++g_underscoreCreations;
    return new CountedThing;
});

// Writes the plug-in's key as "<section>\<progId>" with its display Name. InterfaceVersion is
// written only when a version is given, so nullptr tests an absent value rather than an empty one.
void addPlugin(const QString& section, const QString& progId, const QString& name, const char* version = nullptr)
{
    basCalindo::SaveRegSetting(section + "\\" + progId, "Name", name);
    if (version)
        basCalindo::SaveRegSetting(section + "\\" + progId, "InterfaceVersion", version);
}

using PluginLoadTest = PluginTest;

// A plug-in loads only when its InterfaceVersion and the one at the settings root have the same
// leading number; an absent value counts as 0.
TEST_F(PluginLoadTest, InterfaceVersionsCompareByTheirLeadingNumber)
{
    struct Case
    {
        const char* root; // nullptr: no value
        const char* plugin;
        bool loaded;
    };
    // Worked through leadingNumber: "2" and "2,1" both read 2, so they load; root absent (0)
    // against "1" fails; root "abc" (0) against none (0) loads; "" and "0" both read 0; "1.5"
    // against "1" fails.
    const Case cases[] = {
        {nullptr, nullptr, true}, {"2", "2.0", true},  {"2", "2,1", true},    {"2", " 2 ", true},
        {"2.5", "2.50", true},    {"2", "3", false},   {"2", nullptr, false}, {nullptr, "1", false},
        {"abc", nullptr, true},   {"1.5", "1", false}, {"", "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root ? c.root : "(none)") + " / " + (c.plugin ? c.plugin : "(none)"));
        // A fresh settings home per case, so a root version written for one case cannot leak into
        // the next.
        TempHome home;
        // An empty section writes the value at the root of the settings tree rather than under a
        // plug-in key.
        if (c.root)
            basCalindo::SaveRegSetting(QString(), "InterfaceVersion", c.root);
        addPlugin("ConnectionPlugins", "CalindoTest.Connection", "Test line", c.plugin);
        PluginHost host(site);
        const ConnectionPluginList list = host.LoadConnectionPlugins();
        // The collection and the returned list are checked together, so neither may keep an entry
        // the other dropped.
        EXPECT_EQ(host.connectionPlugins().Count(), c.loaded ? 1 : 0);
        EXPECT_EQ(list.entries.size(), c.loaded ? 1u : 0u);
    }
}

TEST_F(PluginLoadTest, LeadingNumberReadsLikeTheSettingsDo)
{
    // The comma ends the number ("2,1" is 2) and blanks anywhere are skipped (" 1 0" is 10).
    // Reading stops at the first other character ("3.25x" is 3.25, and the second dot of "1.2.3"
    // gives 1.2). Text with no number gives 0.
    const std::pair<const char*, double> cases[] = {{"", 0},     {"abc", 0},   {"2", 2},        {"2.0", 2},
                                                    {"2,1", 2},  {" 1 0", 10}, {"3.25x", 3.25}, {"-1", -1},
                                                    {".5", 0.5}, {"7.", 7},    {"1.2.3", 1.2}};
    for (const auto& [text, number] : cases)
        EXPECT_DOUBLE_EQ(PluginHost::leadingNumber(QString(text)), number) << text;
    // A value that is already a number is returned as it is.
    EXPECT_DOUBLE_EQ(PluginHost::leadingNumber(4), 4);
}

// Device ids run from 1001 and are taken only by plug-ins that load, so SecondConnection gets 1002
// even though the three entries listed between the two were dropped.
TEST_F(PluginLoadTest, ConnectionPluginsGetDeviceIdsFrom1001WhateverWasSkipped)
{
    addPlugin("ConnectionPlugins", "_CalindoTest.Counted", "Hidden");
    addPlugin("ConnectionPlugins", "CalindoTest.Connection", "First line");
    addPlugin("ConnectionPlugins", "CalindoTest.DecliningConnection", "Declines");
    addPlugin("ConnectionPlugins", "CalindoTest.NoInterface", "No interface");
    addPlugin("ConnectionPlugins", "CalindoTest.RaisingConnection", "Raises");
    addPlugin("ConnectionPlugins", "CalindoTest.SecondConnection", "Second line");
    addPlugin("ConnectionPlugins", "Nowhere.Missing", "Missing");
    // Only this entry has Enabled set, so only the second list entry is ticked.
    basCalindo::SaveRegSetting("ConnectionPlugins\\CalindoTest.SecondConnection", "Enabled", "1");
    // The outgoing device is named by ProgId; the list gives it as selectedOutgoing, a zero-based
    // index into entries.
    basCalindo::SaveRegSetting("Options", "OutgoingDevice", "CalindoTest.SecondConnection");

    PluginHost host(site);
    const ConnectionPluginList list = host.LoadConnectionPlugins();

    EXPECT_EQ(g_underscoreCreations, 0);
    colConnectionPlugins& plugins = host.connectionPlugins();
    // Item takes a one-based index here, unlike the zero-based list entries.
    ASSERT_EQ(plugins.Count(), 2);
    EXPECT_EQ(plugins.Item(1)->ComKey(), "CalindoTest.Connection");
    EXPECT_EQ(plugins.Item(1)->lDeviceID, 1001);
    EXPECT_EQ(plugins.Item(1)->Name(), "First line");
    EXPECT_EQ(plugins.Item(2)->ComKey(), "CalindoTest.SecondConnection");
    EXPECT_EQ(plugins.Item(2)->lDeviceID, 1002);
    EXPECT_NE(plugins.Item(2)->objConnection(), nullptr);
    // Lookup by key ignores letter case and returns the very same holder as lookup by position.
    EXPECT_EQ(plugins.Item("calindotest.secondconnection"), plugins.Item(2));

    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].caption, "First line");
    EXPECT_FALSE(list.entries[0].ticked);
    EXPECT_EQ(list.entries[0].deviceId, 1001);
    EXPECT_TRUE(list.entries[1].ticked);
    EXPECT_EQ(list.entries[1].deviceId, 1002);
    EXPECT_EQ(list.selectedOutgoing, 1);
    EXPECT_TRUE(list.buttonsEnabled);

    // Failures are logged with the reason and the load goes on; a declining plug-in is dropped silently.
    EXPECT_EQ(site.log,
              QStringList({
                  "Unable to load plugin \"CalindoTest.NoInterface: Type mismatch\".",
                  "Unable to load plugin \"CalindoTest.RaisingConnection: The test plug-in refuses to start\".",
                  "Unable to load plugin \"Nowhere.Missing: Invalid class string\".",
              }));
}

TEST_F(PluginLoadTest, ConnectionPluginIndexIgnoresLetterCase)
{
    // GetConnectionPluginIndex returns the plug-in's device id, not its position; -1 means an
    // unknown or empty key.
    addPlugin("ConnectionPlugins", "CalindoTest.Connection", "First");
    addPlugin("ConnectionPlugins", "CalindoTest.SecondConnection", "Second");
    PluginHost host(site);
    host.LoadConnectionPlugins();
    const std::pair<const char*, qint32> cases[] = {{"CalindoTest.Connection", 1001},
                                                    {"CALINDOTEST.SECONDCONNECTION", 1002},
                                                    {"calindotest.connection", 1001},
                                                    {"CalindoTest.Other", -1},
                                                    {"", -1}};
    for (const auto& [key, id] : cases)
        EXPECT_EQ(host.GetConnectionPluginIndex(key), id) << key;
}

TEST_F(PluginLoadTest, NotificationPluginsAreInitialisedWithTheHostWindow)
{
    // A class that loads but is no notification plug-in is logged as a type mismatch. A declining
    // one is raised through RaiseError with a restart hint, not silently dropped as a declining
    // connection plug-in is.
    addPlugin("NotificationPlugins", "_CalindoTest.Counted", "Hidden");
    addPlugin("NotificationPlugins", "CalindoTest.Connection", "Not a notification plug-in");
    addPlugin("NotificationPlugins", "CalindoTest.DecliningNotification", "Declines");
    addPlugin("NotificationPlugins", "CalindoTest.Notification", "Notifier");
    basCalindo::SaveRegSetting("NotificationPlugins\\CalindoTest.Notification", "Enabled", "1");

    QObject hostForm;
    PluginHost host(site);
    // The host window is passed in for the plug-ins' initialisation; the log shows one
    // "Initializing" line for each entry tried, except the "_" entry.
    const NotificationPluginList list = host.LoadNotificationPlugins(&hostForm);

    EXPECT_EQ(g_underscoreCreations, 0);
    ASSERT_EQ(host.notificationPlugins().Count(), 1);
    CNotificationPlugin* holder = host.notificationPlugins().Item(1);
    EXPECT_EQ(holder->ComKey, "CalindoTest.Notification");
    EXPECT_EQ(holder->Name, "Notifier");
    QString actions;
    // OnIncomingCall hands back its actions through the out parameter, joined by "|".
    EXPECT_TRUE(holder->objPlugin()->OnIncomingCall(1, actions));
    EXPECT_EQ(actions, "Call back|Mail");
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_TRUE(list.entries[0].ticked);
    EXPECT_FALSE(list.hideDataConnection);
    EXPECT_TRUE(list.hideEditContacts);

    EXPECT_EQ(site.log, QStringList({
                            "Initializing notification addon: CalindoTest.Connection",
                            "Unable to load plugin \"CalindoTest.Connection\". Type mismatch",
                            "Initializing notification addon: CalindoTest.DecliningNotification",
                            "Initializing notification addon: CalindoTest.Notification",
                        }));
    EXPECT_EQ(site.errors, QStringList({"Unable to init plugin CalindoTest.DecliningNotification"}));
    EXPECT_EQ(site.restartHints, QList<bool>({true}));
}

TEST_F(PluginLoadTest, ReverseLookupPluginsAreHeldCountryByCountry)
{
    // Reverse plug-ins are keyed by country, one value per ProgId whose data is the display name.
    const QString reverse = "ReversePlugins\\";
    basCalindo::SaveRegSetting(reverse + "Deutschland", "CalindoTest.LookupDE", "Das Test");
    basCalindo::SaveRegSetting(reverse + "Deutschland", "_CalindoTest.Counted", "Hidden");
    basCalindo::SaveRegSetting(reverse + "Nowhere", "CalindoTest.Connection", "Not a lookup");
    basCalindo::SaveRegSetting(reverse + "USA", "CalindoTest.LookupUS", "US Test");
    // Listed under a second country: passed over, the load goes on.
    basCalindo::SaveRegSetting(reverse + "USA", "CalindoTest.LookupDE", "Again");
    basCalindo::SaveRegSetting("Options", "ReverseCountry", "USA");
    basCalindo::SaveRegSetting("Options", "CountryCode", "1");
    basCalindo::SaveRegSetting("Options", "ReverseLookup", "1");

    PluginHost host(site);
    const ReverseCountryList list = host.LoadReverseLookupPlugins();

    EXPECT_EQ(g_underscoreCreations, 0);
    // Countries come in the order shown (Deutschland, Nowhere, USA); a country is listed even when
    // none of its plug-ins loads.
    ASSERT_EQ(list.countries.size(), 3u);
    EXPECT_EQ(list.countries[0].name, "Deutschland");
    // itemData matches the lDeviceID of the country's plug-in: reverse plug-ins are numbered from
    // 0, not from 1001.
    EXPECT_EQ(list.countries[0].itemData, 0);
    EXPECT_EQ(list.countries[1].name, "Nowhere");
    EXPECT_EQ(list.countries[1].itemData, 1);
    EXPECT_EQ(list.countries[2].itemData, 1); // the country without plug-ins shares it with the next
    // Zero-based index of USA, the saved ReverseCountry.
    EXPECT_EQ(list.selected, 2);

    ColReversePlugins& plugins = host.reversePlugins();
    ASSERT_EQ(plugins.Count(), 2);
    EXPECT_EQ(plugins.Item(1)->ComKey(), "CalindoTest.LookupDE");
    EXPECT_EQ(plugins.Item(1)->Name(), "Das Test");
    EXPECT_EQ(plugins.Item(1)->Countryname(), "Deutschland");
    // Neither country code is written to the settings for Deutschland, so 49 comes from the load
    // itself; USA's 1 agrees with the stored CountryCode.
    EXPECT_EQ(plugins.Item(1)->CountryCode(), 49);
    EXPECT_EQ(plugins.Item(1)->lDeviceID, 0);
    EXPECT_EQ(plugins.Item(2)->ComKey(), "CalindoTest.LookupUS");
    EXPECT_EQ(plugins.Item(2)->CountryCode(), 1);
    EXPECT_EQ(plugins.Item(2)->lDeviceID, 1);

    // A registered class that is not a lookup plug-in is tried under its country, and its failure
    // is logged as well.
    EXPECT_TRUE(
        site.log.contains("Initializing reverse lookup addon: CalindoTest.Connection (CalindoTest.Connection)"));
    EXPECT_TRUE(site.log.contains("Initializing failed"));
    EXPECT_TRUE(site.log.contains("Unable to load plugin \"CalindoTest.LookupDE: This key is already associated with "
                                  "an element of this collection\"."));
}

// Where no country is saved (or the saved one is gone), the user's own is selected: the one whose directory serves the
// country code in force, the stored one, else the desktop's; else none, never merely the first.
struct HomeCountryCase
{
    const char* name;
    const char* savedCountry; // nullptr: none saved
    const char* countryCode;  // nullptr: none stored
    // Installed as the default locale for the duration of the case.
    QLocale desktop;
    // Expected zero-based index into the two countries (Deutschland 0, USA 1), or -1 for none.
    int selected;
};

// Adds gtest parameters to the plug-in fixture, so each case gets a fresh settings home and the
// test plug-in folder.
class ReverseCountrySelected : public PluginLoadTest, public ::testing::WithParamInterface<HomeCountryCase>
{
};

TEST_P(ReverseCountrySelected, IsTheSavedOneElseTheUsersOwnElseNone)
{
    const HomeCountryCase& c = GetParam();
    const DefaultLocale desktop(c.desktop);
    basCalindo::SaveRegSetting("ReversePlugins\\Deutschland", "CalindoTest.LookupDE", "Das Test");
    basCalindo::SaveRegSetting("ReversePlugins\\USA", "CalindoTest.LookupUS", "US Test");
    if (c.savedCountry)
        basCalindo::SaveRegSetting("Options", "ReverseCountry", c.savedCountry);
    if (c.countryCode)
        basCalindo::SaveRegSetting("Options", "CountryCode", c.countryCode);
    PluginHost host(site);
    const ReverseCountryList list = host.LoadReverseLookupPlugins();
    ASSERT_EQ(list.countries.size(), 2u);
    EXPECT_EQ(list.selected, c.selected);
}

// The C locale names no country, so the desktop cannot supply a home country.
const QLocale kC = QLocale::c();
INSTANTIATE_TEST_SUITE_P(
    Homes, ReverseCountrySelected,
    ::testing::Values(
        HomeCountryCase{"Saved", "USA", "49", kC, 1}, HomeCountryCase{"SavedGoneStoredCode", "Atlantis", "49", kC, 0},
        HomeCountryCase{"StoredCodeOfTheUsa", nullptr, "+1", kC, 1},
        HomeCountryCase{"StoredCodeWithoutADirectory", nullptr, "33", kC, -1},
        HomeCountryCase{"NothingOnACDesktop", nullptr, nullptr, kC, -1},
        HomeCountryCase{"FrenchDesktop", nullptr, nullptr, QLocale(QLocale::French, QLocale::France), -1},
        HomeCountryCase{"BritishDesktop", nullptr, nullptr, QLocale(QLocale::English, QLocale::UnitedKingdom), -1},
        HomeCountryCase{"CanadianDesktop", nullptr, nullptr, QLocale(QLocale::English, QLocale::Canada), -1},
        HomeCountryCase{"AmericanDesktop", nullptr, nullptr, QLocale(QLocale::English, QLocale::UnitedStates), 1},
        HomeCountryCase{"GermanDesktop", nullptr, nullptr, QLocale(QLocale::German, QLocale::Germany), 0}),
    [](const ::testing::TestParamInfo<HomeCountryCase>& info) { return std::string(info.param.name); });

TEST_F(PluginLoadTest, NoCountryRegisteredSelectsNone)
{
    // With no ReversePlugins section at all the list is empty and nothing is selected.
    PluginHost none(site);
    const ReverseCountryList list = none.LoadReverseLookupPlugins();
    EXPECT_EQ(list.selected, -1);
    EXPECT_TRUE(list.countries.empty());
}

TEST_F(PluginLoadTest, ReversePluginValidity)
{
    // ProgIds are matched without regard to case. A registered class that is no lookup, one
    // without the interface, an unknown name and an empty name are all invalid.
    const std::pair<const char*, bool> cases[] = {{"CalindoTest.LookupDE", true},    {"calindotest.lookupus", true},
                                                  {"CalindoTest.Connection", false}, {"CalindoTest.NoInterface", false},
                                                  {"Nowhere.Missing", false},        {"", false}};
    for (const auto& [progId, valid] : cases)
        EXPECT_EQ(PluginHost::blnReversePluginValid(progId), valid) << progId;
}

TEST_F(PluginLoadTest, MissingItemsGiveNothingOrAnErrorByCollection)
{
    basCalindo::SaveRegSetting("ReversePlugins\\Deutschland", "CalindoTest.LookupDE", "Das Test");
    addPlugin("ConnectionPlugins", "CalindoTest.Connection", "First");
    PluginHost host(site);
    host.LoadConnectionPlugins();
    host.LoadReverseLookupPlugins();

    // The connection collection answers nullptr for index 0, an index past the end or an unknown
    // key. The reverse and notification collections throw ComError for the same misses.
    EXPECT_EQ(host.connectionPlugins().Item(2), nullptr);
    EXPECT_EQ(host.connectionPlugins().Item(0), nullptr);
    EXPECT_EQ(host.connectionPlugins().Item("Other.Key"), nullptr);
    EXPECT_THROW(host.reversePlugins().Item(2), ComError);
    EXPECT_THROW(host.reversePlugins().Item("Other.Key"), ComError);
    EXPECT_THROW(host.notificationPlugins().Item(1), ComError);

    // Remove ignores what it does not hold.
    host.connectionPlugins().Remove("Other.Key");
    // Removing an index beyond the count and an unknown key both leave the counts unchanged.
    host.reversePlugins().Remove(5);
    EXPECT_EQ(host.connectionPlugins().Count(), 1);
    EXPECT_EQ(host.reversePlugins().Count(), 1);
    // Removal by key ignores letter case, like lookup by key.
    host.connectionPlugins().Remove("calindotest.CONNECTION");
    EXPECT_EQ(host.connectionPlugins().Count(), 0);
}

} // namespace
