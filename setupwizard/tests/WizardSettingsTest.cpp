// What the finish stores, per mode and choice, and what closing early leaves.
#include "common/LogFile.h"
#include "common/RegistryWrappers.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "setupwizard/WizardSupport.h"
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/DefaultLocale.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <ostream>

using basCalindo::SaveRegSetting;
using setupwizard::MainForm;

namespace {

// Drives the wizard through the fixture to its finish, or closes it early, and reads back what it
// stored. ModeSettings checks, per mode, the server password, the server Enabled flag and the
// server link values. StartConnected checks ConnectOnStart against whether lines, a monitored
// line, a chosen plug-in or a client link exist. ClosingEarly closes at each position on a mode's
// page path and compares a full settings export with the one taken before. Single tests cover
// absent reverse-lookup plug-ins, which connection plug-ins get an Enabled value, awkward server
// names and passwords, and a save refused by SQLite triggers on the hive. kServerLink is the key
// of the server link plug-in that several tests read.
const QString kServerLink = QStringLiteral("ConnectionPlugins\\ClxConnectionTapiServer.Connection");
// A marker in ModeCase::pass: the expected password is the one read from page 3, not this literal.
const QString kShown = QStringLiteral("<shown>");

// Expected values are compared as strings; "<missing>" stands for a value that was never written.
struct ModeCase
{
    const char* name;
    int mode;
    const char* storedPass; // nullptr: none stored
    QString pass;           // Options\Server Pass afterwards; kShown: what page 3 showed
    QString serverEnabled;
    QString linkEnabled;
    QString linkServer;
    QString linkPassword;
};

// The case's name in test listings.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModeSettings : public WizardFixture, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ModeSettings, TheFinishStoresWhatTheModeNeeds)
{
    const ModeCase& c = GetParam();
    // Every mode case runs with no lines.
    setLines({});
    // The case "kept" is stored with the flag set, and the final check reads it back through
    // wizard::scrambledSetting.
    if (c.storedPass)
        SaveRegSetting("Options\\Server", "Pass", c.storedPass, true);
    if (c.mode == 3)
        registerChosenPlugin();
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, c.mode);
    clickNext(*wizard);
    QString shown;
    // Mode 1 shows page 3 here, and its password is captured. ServerStoresTheShownPassword
    // (nothing stored) expects that password back, while ServerKeepsTheStoredPassword expects
    // "kept".
    if (c.mode == 1) {
        ASSERT_EQ(wizard->CurrentPage(), 3);
        shown = wizard->txtServerPassword->text();
    }
    // Mode 2 reaches the client page 4. The typed name and password must reappear as the link's
    // Server and Password, with the link enabled and the server not.
    if (c.mode == 2) {
        ASSERT_EQ(wizard->CurrentPage(), 4);
        wizard->txtClientServer->setText("server-pc");
        wizard->txtClientPassword->setText("client pass");
    }
    finish(*wizard);
    EXPECT_EQ(wizard::scrambledSetting("Options\\Server", "Pass"), c.pass == kShown ? shown : c.pass);
    EXPECT_EQ(setting("Options\\Server", "Enabled"), c.serverEnabled);
    EXPECT_EQ(setting(kServerLink, "Enabled"), c.linkEnabled);
    EXPECT_EQ(setting(kServerLink, "Server"), c.linkServer);
    EXPECT_EQ(wizard::scrambledSetting(kServerLink, "Password"), c.linkPassword);
}

// Fields in order: name, mode, stored password, expected password, server Enabled, link Enabled,
// link Server, link Password. The lambda reuses name as the test's id.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeSettings,
    ::testing::Values(ModeCase{"SingleKeepsTheStoredPassword", 0, "kept", "kept", "0", "0", "<missing>", ""},
                      ModeCase{"SingleWithoutPassword", 0, nullptr, "", "0", "0", "<missing>", ""},
                      ModeCase{"ServerStoresTheShownPassword", 1, nullptr, kShown, "1", "0", "<missing>", ""},
                      ModeCase{"ServerKeepsTheStoredPassword", 1, "kept", "kept", "1", "0", "<missing>", ""},
                      ModeCase{"ClientStoresTheServerLink", 2, "kept", "kept", "0", "1", "server-pc", "client pass"},
                      ModeCase{"PluginOnly", 3, "kept", "kept", "0", "0", "<missing>", ""}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

struct StartConnectedCase
{
    const char* name;
    int mode;
    bool lines;         // the machine has its two lines
    bool lineMonitored; // the first line stored as monitored, so the list shows it ticked
    bool pluginChosen;  // a connection plug-in stored as chosen, so page 5 shows it ticked
    const char* stored; // ConnectOnStart before; nullptr: missing
    QString written;    // ConnectOnStart afterwards
};

// The case's name in test listings.
void PrintTo(const StartConnectedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartConnected : public WizardFixture, public ::testing::WithParamInterface<StartConnectedCase>
{
};

// The last page says that incoming calls are now shown: the main program must then listen from its start
// whenever the wizard left it something to listen to, and is left as it was otherwise.
TEST_P(StartConnected, TheFinishHasTheProgramListenFromItsStartWhenThereIsSomethingToListenTo)
{
    const StartConnectedCase& c = GetParam();
    // Unless cleared, the fixture's two lines stay in place.
    if (!c.lines)
        setLines({});
    if (c.lineMonitored)
        SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    if (c.pluginChosen)
        registerChosenPlugin();
    if (c.stored)
        SaveRegSetting("Options", "ConnectOnStart", c.stored);
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, c.mode);
    clickNext(*wizard);
    // A client needs only a server name to count as something to listen to.
    if (c.mode == 2)
        wizard->txtClientServer->setText("server-pc");
    finish(*wizard);
    EXPECT_EQ(setting("Options", "ConnectOnStart"), c.written);
}

// The first five cases each have something to listen to and expect "1" whatever was stored. The
// last three have nothing, and the stored value stays as it was: "0", missing, or "1".
INSTANTIATE_TEST_SUITE_P(
    Modes, StartConnected,
    ::testing::Values(StartConnectedCase{"SingleWithALine", 0, true, true, false, "0", "1"},
                      StartConnectedCase{"ServerWithALine", 1, true, true, false, nullptr, "1"},
                      StartConnectedCase{"ClientLinkedToItsServer", 2, false, false, false, "0", "1"},
                      StartConnectedCase{"PluginOnly", 3, false, false, true, "0", "1"},
                      StartConnectedCase{"SingleWithoutLinesButAPlugin", 0, false, false, true, nullptr, "1"},
                      StartConnectedCase{"NothingToListenToLeavesItOff", 0, false, false, false, "0", "0"},
                      StartConnectedCase{"NothingToListenToLeavesItMissing", 0, false, false, false, nullptr,
                                         "<missing>"},
                      StartConnectedCase{"NothingToListenToLeavesItOn", 1, false, false, false, "1", "1"}),
    [](const ::testing::TestParamInfo<StartConnectedCase>& info) { return std::string(info.param.name); });

TEST_F(WizardFixture, WithoutReverseLookupPluginsTheLookupValuesAreStoredEmpty)
{
    // A desktop without a country: nothing names one.
    const DefaultLocale none(QLocale::c());
    // With no reverse plug-ins, no locale country and DataSource "0", a mode 3 finish writes the
    // country and reverse values empty, turns ReverseLookup off and leaves DataSource at "0".
    registry::deleteTree(registry::HKEY_CURRENT_USER, basCalindo::kProductKey + "\\ReversePlugins");
    SaveRegSetting("Options", "DataSource", "0");
    registerChosenPlugin();
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 3);
    finish(*wizard);
    EXPECT_EQ(setting("Options", "CountryCode"), "");
    EXPECT_EQ(setting("Options", "ReversePlugin"), "");
    EXPECT_EQ(setting("Options", "ReverseCountry"), "");
    EXPECT_EQ(setting("Options", "ReverseLookup"), "0");
    EXPECT_EQ(setting("Options", "DataSource"), "0");
}

TEST_F(WizardFixture, OnlyListedConnectionPluginsGetTheirEnabledValue)
{
    // Two test plug-ins are registered as enabled, but page 5 lists only one of them. Unticking it
    // writes "0" for that one alone; the unlisted one keeps "1", and the server link is written
    // "0" in mode 0.
    for (const char* key : {"CalindoTest.Connection", "CalindoTest.RaisingConnection"}) {
        SaveRegSetting(QStringLiteral("ConnectionPlugins\\") + key, "InterfaceVersion", "1");
        SaveRegSetting(QStringLiteral("ConnectionPlugins\\") + key, "Enabled", "1");
    }
    SaveRegSetting(kServerLink, "Enabled", "1");
    // A mode whose calls come from the lines as well, so that no plug-in needs to stay ticked.
    setLines({});
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 0);
    nextTo(*wizard, 5);
    ASSERT_EQ(wizard->lstConnectionPlugins->count(), 1);
    wizard->lstConnectionPlugins->item(0)->setCheckState(Qt::Unchecked);
    finish(*wizard);
    EXPECT_EQ(setting("ConnectionPlugins\\CalindoTest.Connection", "Enabled"), "0");
    EXPECT_EQ(setting("ConnectionPlugins\\CalindoTest.RaisingConnection", "Enabled"), "1");
    EXPECT_EQ(setting(kServerLink, "Enabled"), "0");
}

TEST_F(WizardFixture, ServerNamesAndPasswordsAreStoredAsTypedAndNeverLogged)
{
    // Debug and Log are switched on at the product root so the protocol log is written. A server
    // name with '|' and '\r' and a password over 10 KiB must read back unchanged, and no part of
    // the password may appear in the log.
    SaveRegSetting(QString(), "Debug", "1");
    SaveRegSetting(QString(), "Log", "1");
    const QString server = QStringLiteral("server|pc\rtwo");
    const QString password = QStringLiteral("p|w\r") + QString(10 * 1024, QChar('x'));
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 2);
    clickNext(*wizard);
    wizard->txtClientServer->setText(server);
    wizard->txtClientPassword->setText(password);
    finish(*wizard);
    EXPECT_EQ(setting(kServerLink, "Server"), server);
    EXPECT_EQ(wizard::scrambledSetting(kServerLink, "Password"), password);
    EXPECT_FALSE(protocolLog().contains(QStringLiteral("p|w")));
}

// Refuses every change of a stored value, as a settings file the system will not let us write does.
void refuseWrites(bool refuse)
{
    const QString name = QStringLiteral("refuse-writes");
    {
        // Opens the current-user hive file directly as SQLite under its own connection name. The
        // triggers abort every insert and update on vals, so writes fail while reads still work;
        // false drops them again.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(registry::hivePath(registry::HKEY_CURRENT_USER));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        const QStringList statements =
            refuse ? QStringList{"CREATE TRIGGER refuse_insert BEFORE INSERT ON vals BEGIN SELECT RAISE(ABORT, "
                                 "'refused'); END",
                                 "CREATE TRIGGER refuse_update BEFORE UPDATE ON vals BEGIN SELECT RAISE(ABORT, "
                                 "'refused'); END"}
                   : QStringList{"DROP TRIGGER refuse_insert", "DROP TRIGGER refuse_update"};
        for (const QString& statement : statements)
            ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        db.close();
    }
    // The inner scope has already destroyed every QSqlDatabase copy, which removeDatabase needs
    // before it drops the connection.
    QSqlDatabase::removeDatabase(name);
}

TEST_F(WizardFixture, ARefusedSaveIsReportedStoresNothingAndKeepsTheWizardOpen)
{
    registerChosenPlugin();
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 3);
    nextTo(*wizard, MainForm::kDonePage);
    // The export taken before writes are refused is compared once they are allowed again, to show
    // that the failed saves left nothing behind.
    const QString before = settingsExport();
    refuseWrites(true);
    EXPECT_FALSE(wizard->SaveSettings());
    clickNext(*wizard);
    // After the failed save, Next on the done page must neither start the unload timer nor unload
    // the wizard. The wizard stays on its page and shows a box starting with the save error.
    EXPECT_FALSE(wizard->tmrUnload->isActive());
    EXPECT_FALSE(wizard->isUnloaded());
    EXPECT_EQ(wizard->CurrentPage(), MainForm::kDonePage);
    ASSERT_FALSE(boxTexts().isEmpty());
    EXPECT_TRUE(boxTexts().constLast().startsWith(QStringLiteral("Unable to save the settings.\r\n")))
        << boxTexts().join('|').toStdString();
    // Closing and choosing to save fails the same way, and the wizard stays.
    boxes.answer(msgbox::vbYes);
    wizard->close();
    EXPECT_FALSE(wizard->isUnloaded());
    EXPECT_TRUE(boxTexts().constLast().startsWith(QStringLiteral("Unable to save the settings.\r\n")));
    refuseWrites(false);
    EXPECT_EQ(settingsExport(), before);
    // With writes allowed again, Next on the done page saves and unloads within 5 s; mode 3 leaves
    // the server disabled.
    clickNext(*wizard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->isUnloaded(); }, 5000));
    EXPECT_EQ(setting("Options\\Server", "Enabled"), "0");
}

struct CloseEverywhereCase
{
    const char* name;
    int mode;
};

// The case's name in test listings.
void PrintTo(const CloseEverywhereCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClosingEarly : public WizardFixture, public ::testing::WithParamInterface<CloseEverywhereCase>
{
};

TEST_P(ClosingEarly, ClosingFromEveryPageLeavesTheSettingsByteIdentical)
{
    // Seeds a monitored line, a link server and a chosen plug-in, so a stray write would change
    // the export.
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    SaveRegSetting(kServerLink, "Server", "server-pc");
    registerChosenPlugin();
    const QString before = settingsExport();
    QList<int> path;
    // Each pass starts a fresh wizard and learns the mode's page path after the first Next. The
    // loop ends once position passes the path's end, giving one close per position.
    for (int position = 0;; ++position) {
        auto wizard = start();
        ASSERT_TRUE(wizard);
        chooseMode(*wizard, GetParam().mode);
        clickNext(*wizard);
        path = wizard->pagePath();
        if (position >= path.size())
            break;
        // Next stops early if the wizard unloads. When Next moves past the position, up to two
        // Back clicks return to it, and the assert checks the result.
        while (wizard->pagePosition() < position && !wizard->isUnloaded())
            clickNext(*wizard);
        if (wizard->pagePosition() > position) {
            clickBack(*wizard);
            if (wizard->pagePosition() > position)
                clickBack(*wizard);
        }
        ASSERT_EQ(wizard->pagePosition(), position);
        // On page 5 the first plug-in is unticked, so the close has a change to discard.
        if (wizard->CurrentPage() == 5 && wizard->lstConnectionPlugins->count() > 0)
            wizard->lstConnectionPlugins->item(0)->setCheckState(Qt::Unchecked);
        // Close, and on the last page do not save.
        boxes.answerWith([](const MsgBoxRequest& box) {
            // A prompt starting with "Save" is answered No and every other prompt Yes, so the
            // close is confirmed without saving.
            return MsgBoxAnswer{box.prompt.startsWith(QStringLiteral("Save")) ? msgbox::vbNo : msgbox::vbYes, false};
        });
        wizard->close();
        ASSERT_TRUE(wizard->isUnloaded()) << "position " << position;
        EXPECT_EQ(settingsExport(), before) << "closed at page " << wizard->CurrentPage();
        wizard.reset();
        // The fixture's lock and two lines are set up again before the next pass starts a wizard.
        lock = std::make_unique<SingleInstance>();
        setLines(wizardtest::twoLines());
    }
    // Each mode's path must have at least six positions, so the loop closed at least six times.
    EXPECT_GE(path.size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Modes, ClosingEarly,
                         ::testing::Values(CloseEverywhereCase{"Single", 0}, CloseEverywhereCase{"Server", 1},
                                           CloseEverywhereCase{"Client", 2}, CloseEverywhereCase{"Plugin", 3}),
                         [](const ::testing::TestParamInfo<CloseEverywhereCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
