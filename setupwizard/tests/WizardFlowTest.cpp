// Start, page paths, Back and Next, closing and the members plug-ins reach by name.
#include "common/LogFile.h"
#include "common/Settings.h"
#include "platform/com/ComError.h"
#include "platform/com/LateBind.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimTapi.h"
#include "setupwizard/basWizard.h"
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/LockHoldingProcess.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <future>
#include <optional>
#include <ostream>

using basCalindo::SaveRegSetting;
using setupwizard::MainForm;

namespace {

const QString kServerLink = QStringLiteral("ConnectionPlugins\\ClxConnectionTapiServer.Connection");
const QString kAlreadyRunning = QStringLiteral(
    "Calindo or Calindo Setup Wizard already running. Please close both before starting this application.");

class WizardFlow : public WizardFixture
{
};

TEST_F(WizardFlow, SecondStartShowsOnlyTheAlreadyRunningMessage)
{
    SingleInstance running;
    ASSERT_TRUE(running.tryAcquire());
    basWizard::StartContext context;
    SingleInstance second;
    context.lock = &second;
    // The home's set-up lock goes before the box, which may stay open long.
    qsizetype boxesWhenLetGo = -1;
    context.lockTried = [&] { boxesWhenLetGo = boxTexts().size(); };
    EXPECT_EQ(basWizard::Main(context), nullptr);
    EXPECT_EQ(context.exitCode, 0);
    EXPECT_EQ(boxTexts(), QStringList{kAlreadyRunning});
    EXPECT_EQ(boxesWhenLetGo, 0);
}

// The wizard does not wait for a program that holds the lock on another computer, and a lock path that is no lock
// file is no running program: both are said at once, as what they are.
TEST_F(WizardFlow, SecondStartSaysAtOnceWhatHoldsTheLock)
{
    struct Case
    {
        const char* name;
        std::function<bool(std::optional<LockHoldingProcess>&)> make;
        QString box;
        int exitCode;
    };
    const QString lockFile = SingleInstance::lockFilePath();
    const Case cases[] = {
        {"a program on another computer",
         [&](std::optional<LockHoldingProcess>& other) {
             other.emplace(lockFile, lockNote(4242, "calindo", "office-pc-7"));
             return other->holds();
         },
         "Calindo or Calindo Setup Wizard already running with the folder \"" + paths::home() +
             "\" on the computer \"office-pc-7\" (calindo, process 4242). Please close it there before starting this "
             "application.",
         0},
        {"a folder", [&](auto&) { return QDir().mkdir(lockFile); },
         "Calindo cannot start: \"" + lockFile + "\" is a folder, not a lock file; remove it, and start again.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<LockHoldingProcess> other;
        ASSERT_TRUE(c.make(other));
        const qsizetype before = boxTexts().size();
        basWizard::StartContext context;
        SingleInstance second;
        context.lock = &second;
        EXPECT_EQ(basWizard::Main(context), nullptr);
        EXPECT_EQ(context.exitCode, c.exitCode);
        EXPECT_EQ(boxTexts().mid(before), QStringList{c.box});
        other.reset();
        ASSERT_TRUE(QFile::remove(lockFile) || QDir().rmdir(lockFile));
    }
}

// The home's set-up lock is held until the wizard holds the program lock, so that no import of settings slips in
// between; a start of the main program then asks the wizard for its window and is told at once that none comes.
TEST_F(WizardFlow, TheSetUpLockGoesOnceTheProgramLockIsHeldAndTheMainProgramIsToldNoWindowComes)
{
    basWizard::StartContext context;
    context.lock = lock.get();
    context.links = links;
    int letGo = 0;
    bool heldWhenLetGo = false;
    context.lockTried = [&] {
        ++letGo;
        heldWhenLetGo = lock->isHeld();
    };
    const auto wizard = basWizard::Main(context);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(letGo, 1);
    EXPECT_TRUE(heldWhenLetGo);

    // Another process in truth; here a thread, while this one's loop serves the wizard's socket. It would wait longer
    // than the test for a wizard that never answers.
    SingleInstance mainProgram;
    std::future<SingleInstance::Asked> asked =
        std::async(std::launch::async, [&mainProgram] { return mainProgram.askHolderToShow(60000); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000));
    EXPECT_EQ(asked.get(), SingleInstance::Asked::NotShown);
}

// The install folder as the wizard's start finds it: an empty mount point is named as a disk not connected and no
// wizard opens; a home set up before it recorded where and moved since opens on its own data folder once the user
// says so, and quitting opens nothing.
TEST_F(WizardFlow, TheStartNamesAnEmptyInstallFolderAndAsksAboutAMovedHome)
{
    QTemporaryDir outside;
    const QString former = outside.path() + "/old-home";
    ASSERT_TRUE(QDir().mkpath(home.file("media/stick")));
    struct Case
    {
        const char* name;
        QString installDir;
        int answer;
        QString said; // the opening of the one box
        bool opens;
    };
    const Case cases[] = {
        {"an empty mount point", home.file("media/stick/"), msgbox::vbYes,
         "Calindo cannot start: its install folder \"" + home.file("media/stick/") +
             "\" holds none of Calindo's files (is the disk connected?).",
         false},
        {"a moved home, quit", former + "/data/", msgbox::vbNo,
         "Calindo cannot find its install folder \"" + former + "/data/\".", false},
        {"a moved home, its own data folder", former + "/data/", msgbox::vbYes,
         "Calindo cannot find its install folder \"" + former + "/data/\".", true},
    };
    // Set up before the home recorded where.
    ASSERT_TRUE(registry::deleteValue(registry::HKEY_CURRENT_USER, basCalindo::kProductKey, "SetUpHome"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRegSetting(QString(), "InstallDir", c.installDir);
        boxes.answer(c.answer);
        const qsizetype before = boxTexts().size();
        const auto wizard = start();
        EXPECT_EQ(wizard != nullptr, c.opens);
        ASSERT_EQ(boxTexts().size(), before + 1);
        EXPECT_TRUE(boxTexts().last().startsWith(c.said)) << boxTexts().last().toStdString();
        if (wizard) {
            EXPECT_EQ(setting(QString(), "InstallDir"), home.dataDir());
            wizard->unload();
        }
        lock = std::make_unique<SingleInstance>();
    }
    EXPECT_TRUE(QDir(home.file("media/stick")).isEmpty());
}

struct PathCase
{
    const char* name;
    int mode;
    QList<TestLine> lines;
    QList<int> path;
    // The position page 5 is shown at, counted from 1.
    int pluginStep;
};

// The case's name in test listings.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class PagePaths : public WizardFixture, public ::testing::WithParamInterface<PathCase>
{
};

TEST_P(PagePaths, LeavingPageOneBuildsThePathOfTheMode)
{
    const PathCase& c = GetParam();
    setLines(c.lines);
    // A stored tick lets Next pass the device page.
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, c.mode);
    if (c.mode == 2)
        SaveRegSetting(kServerLink, "Server", "server-pc");
    clickNext(*wizard);
    EXPECT_EQ(wizard->pagePath(), c.path);
    EXPECT_EQ(wizard->pageCount(), c.path.size());
    nextTo(*wizard, 5);
    EXPECT_EQ(wizard->lblStep->text(), QStringLiteral("Step %1 of %2").arg(c.pluginStep).arg(c.path.size()));
}

const QList<TestLine> kNoVoice = {{QStringLiteral("Modem"), false}};

INSTANTIATE_TEST_SUITE_P(
    Modes, PagePaths,
    ::testing::Values(PathCase{"SingleWithDevices", 0, wizardtest::twoLines(), {0, 1, 2, 5, 6, 7, 8}, 4},
                      PathCase{"SingleWithoutDevices", 0, kNoVoice, {0, 1, 5, 6, 7, 8}, 3},
                      PathCase{"ServerWithDevices", 1, wizardtest::twoLines(), {0, 1, 2, 3, 5, 6, 7, 8}, 5},
                      PathCase{"ServerWithoutDevices", 1, kNoVoice, {0, 1, 3, 5, 6, 7, 8}, 4},
                      PathCase{"Client", 2, wizardtest::twoLines(), {0, 1, 4, 5, 6, 7, 8}, 4},
                      PathCase{"Plugin", 3, wizardtest::twoLines(), {0, 1, 5, 6, 7, 8}, 3}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

struct PresetCase
{
    const char* name;
    const char* serverEnabled; // nullptr: not stored
    const char* linkEnabled;
    int mode;
};

// The case's name in test listings.
void PrintTo(const PresetCase& c, std::ostream* os)
{
    *os << c.name;
}

class Presets : public WizardFixture, public ::testing::WithParamInterface<PresetCase>
{
};

TEST_P(Presets, StoredSettingsPresetTheModeAndTheFirstPagesCountSevenSteps)
{
    const PresetCase& c = GetParam();
    if (c.serverEnabled)
        SaveRegSetting("Options\\Server", "Enabled", c.serverEnabled);
    if (c.linkEnabled)
        SaveRegSetting(kServerLink, "Enabled", c.linkEnabled);
    auto wizard = start();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->mode(), c.mode);
    EXPECT_TRUE(wizard->optMode[c.mode]->isChecked());
    EXPECT_EQ(wizard->lblStep->text(), QStringLiteral("Step 1 of 7"));
    EXPECT_EQ(wizard->lblPageCaption->text(), QStringLiteral("Welcome"));
    clickNext(*wizard);
    EXPECT_EQ(wizard->lblStep->text(), QStringLiteral("Step 2 of 7"));
    EXPECT_EQ(wizard->lblPageCaption->text(), QStringLiteral("Choose mode"));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, Presets,
    ::testing::Values(PresetCase{"Nothing", nullptr, nullptr, 0}, PresetCase{"ServerEnabled", "1", nullptr, 1},
                      PresetCase{"LinkEnabled", nullptr, "1", 2}, PresetCase{"ServerWinsOverLink", "1", "1", 1},
                      PresetCase{"ServerOff", "0", "0", 0}, PresetCase{"FlagsThatAreNoNumbers", "yes", "abc", 0}),
    [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

TEST_F(WizardFlow, ModeTwoThenBackAndModeZeroLeavesTheServerLinkOff)
{
    SaveRegSetting(kServerLink, "Server", "server-pc");
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 2);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 4);
    clickBack(*wizard);
    chooseMode(*wizard, 0);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 2);
    // Nothing is stored while the wizard runs.
    EXPECT_EQ(setting(kServerLink, "Enabled"), "<missing>");
    finish(*wizard);
    EXPECT_EQ(setting(kServerLink, "Enabled"), "0");
}

TEST_F(WizardFlow, PageTwoRefusesNextWithNoDeviceTicked)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 0);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 2);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 2);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Choose at least one Tapi device to monitor.\rSelect a "
                                                     "different mode if no local Tapi devices are available.")});
    EXPECT_EQ(boxes.shown().constLast().request.style & msgbox::vbCritical, msgbox::vbCritical);
}

TEST_F(WizardFlow, PageFourRefusesNextWithoutAServerName)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 2);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 4);
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 4);
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Please enter the name of the server")});
    QTest::keyClicks(wizard->txtClientServer, "server-pc");
    clickNext(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 5);
}

TEST_F(WizardFlow, AnEmptyConnectStringIsReportedAndTheWizardStillWorks)
{
    SaveRegSetting("Data", "ConnectString", "");
    registerChosenPlugin();
    auto wizard = start();
    ASSERT_TRUE(wizard);
    ASSERT_FALSE(boxTexts().isEmpty());
    EXPECT_TRUE(boxTexts().constFirst().startsWith(QStringLiteral("Unable to connect to database.")));
    EXPECT_FALSE(wizard->isUnloaded());
    EXPECT_EQ(wizard->mstrConnection(), QString());
    chooseMode(*wizard, 3);
    finish(*wizard);
}

TEST_F(WizardFlow, TheInstalledDatabaseOpensWithoutAReport)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(boxTexts().isEmpty()) << boxTexts().join('\n').toStdString();
    EXPECT_EQ(latebind::get(wizard.get(), "mstrConnection").toString(), setting("Data", "ConnectString"));
}

TEST_F(WizardFlow, BackIsHiddenOnTheFirstPositionOnly)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->btnBack->isHidden());
    clickNext(*wizard);
    EXPECT_FALSE(wizard->btnBack->isHidden());
    clickBack(*wizard);
    EXPECT_EQ(wizard->CurrentPage(), 0);
    EXPECT_TRUE(wizard->btnBack->isHidden());
}

TEST_F(WizardFlow, EscapeGoesBackAndEnterGoesOn)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    QTest::keyClick(wizard.get(), Qt::Key_Return);
    EXPECT_EQ(wizard->CurrentPage(), 1);
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    EXPECT_EQ(wizard->CurrentPage(), 0);
}

const QString kNotFinished = QStringLiteral("Setup not finished. Close anyway?");
const QString kSaveFirst = QStringLiteral("Save the settings you chose before closing?");

struct CloseCase
{
    const char* name;
    int page;
    int answer; // what the question is answered with
    QString question;
    int buttons;
    bool closes;
    bool saves;
};

// The case's name in test listings.
void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Closing : public WizardFixture, public ::testing::WithParamInterface<CloseCase>
{
};

// Closing from the title bar asks before the last page whether to close, and on the last page, which says that the
// program is configured, whether to save.
TEST_P(Closing, TheQuestionFitsThePage)
{
    const CloseCase& c = GetParam();
    registerChosenPlugin();
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 3);
    nextTo(*wizard, c.page);
    boxes.answer(c.answer);
    const qsizetype before = boxes.shown().size();
    const QString settings = settingsExport();
    wizard->close();
    ASSERT_EQ(boxes.shown().size() - before, 1);
    EXPECT_EQ(boxes.shown().constLast().request.prompt, c.question);
    EXPECT_EQ(boxes.shown().constLast().request.title, QStringLiteral("Question"));
    EXPECT_EQ(boxes.shown().constLast().request.style & 7, c.buttons);
    EXPECT_EQ(wizard->isUnloaded(), c.closes);
    if (c.saves)
        EXPECT_EQ(setting("Options\\Server", "Enabled"), "0");
    else
        EXPECT_EQ(settingsExport(), settings);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Closing,
    ::testing::Values(CloseCase{"ModeNo", 1, msgbox::vbNo, kNotFinished, msgbox::vbYesNo, false, false},
                      CloseCase{"PluginsYes", 5, msgbox::vbYes, kNotFinished, msgbox::vbYesNo, true, false},
                      CloseCase{"LookupNo", 7, msgbox::vbNo, kNotFinished, msgbox::vbYesNo, false, false},
                      CloseCase{"DoneYesSaves", 8, msgbox::vbYes, kSaveFirst, msgbox::vbYesNoCancel, true, true},
                      CloseCase{"DoneNoSavesNothing", 8, msgbox::vbNo, kSaveFirst, msgbox::vbYesNoCancel, true, false},
                      CloseCase{"DoneCancelStays", 8, msgbox::vbCancel, kSaveFirst, msgbox::vbYesNoCancel, false,
                                false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(WizardFlow, NextOnTheLastPageSavesAndTheWindowIsGoneSoonAfter)
{
    registerChosenPlugin();
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 3);
    nextTo(*wizard, MainForm::kDonePage);
    EXPECT_EQ(wizard->btnNext->text(), QStringLiteral("Exit"));
    EXPECT_EQ(setting("Options\\Server", "Enabled"), "<missing>");
    clickNext(*wizard);
    EXPECT_TRUE(wizard->tmrUnload->isActive());
    EXPECT_EQ(setting("Options\\Server", "Enabled"), "0");
    // The finished wizard keeps its last page until it unloads.
    EXPECT_EQ(wizard->CurrentPage(), MainForm::kDonePage);
    const qsizetype boxesBefore = boxes.shown().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->isUnloaded(); }, 5000));
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(boxes.shown().size(), boxesBefore);
}

class ControlSocket : public WizardFixture, public ::testing::WithParamInterface<bool>
{
};

// The wizard lists the lines through the line control, which opens a control socket in the runtime folder; the
// socket goes when the wizard does, finished or closed.
TEST_P(ControlSocket, TheLineControlSocketGoesWithTheWizard)
{
    const bool finished = GetParam();
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 0);
    clickNext(*wizard);
    const QString socket = SimTapi::instance().controlSocketPath();
    ASSERT_FALSE(socket.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(socket));
    if (finished) {
        finish(*wizard);
    } else {
        boxes.answer(msgbox::vbYes);
        wizard->close();
        ASSERT_TRUE(wizard->isUnloaded());
    }
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_TRUE(SimTapi::instance().controlSocketPath().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, ControlSocket, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Finished" : "Closed");
                         });

TEST_F(WizardFlow, MembersAreReachedByName)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(latebind::call(wizard.get(), "arrayint", {QVariant(QVariantList{"3", 4.5, true})}),
              QVariant(QVariantList{3, 4, -1}));
    EXPECT_EQ(latebind::call(wizard.get(), "Dimension", {QVariant(QVariantList{QVariantList{1, 2}})}).toInt(), 2);
    EXPECT_EQ(latebind::call(wizard.get(), "Dimension", {QVariant(QVariantList{})}).toInt(), 0);
    try {
        latebind::call(wizard.get(), "Dimension", {QVariant(QStringLiteral("no array"))});
        ADD_FAILURE() << "no error for a value without an array";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    try {
        latebind::call(wizard.get(), "ArrayInt", {QVariant(QVariantList{"abc"})});
        ADD_FAILURE() << "no error for a text that is no number";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_NE(latebind::getObject(wizard.get(), "objLocGuru"), nullptr);
    EXPECT_NO_THROW(latebind::call(wizard.get(), "DoOpenHelp", {QVariant(QStringLiteral("topic"))}));
}

// The wizard's own English, as every page shows it: no misspelt word in a label, a text box, a button or a tooltip,
// and no program named that is not there.
TEST_F(WizardFlow, EveryTextOfThePagesIsSpeltRight)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    QStringList texts;
    for (QWidget* w : wizard->findChildren<QWidget*>()) {
        texts << w->toolTip();
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            texts << plain->toPlainText();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
    }
    const QString all = texts.join('\n');
    for (const char* wrong : {"passwort", "hava ", "it's features", "i.e.", "callerID", "Microsoft", "Outlook"})
        EXPECT_FALSE(all.contains(QLatin1String(wrong), Qt::CaseInsensitive)) << wrong;
    for (const char* right :
         {"enter the password set on the server", "If you have a problem", "one of its features", "(e.g. Skype",
          "Single machine: This computer", "unknown caller IDs", "Address book (vCard folder)"})
        EXPECT_TRUE(all.contains(QLatin1String(right))) << right;
    EXPECT_FALSE(all.contains(QLatin1String("this computer is directly"))) << "one capital after every colon";
}

TEST_F(WizardFlow, LogLinesGoToTheDataFolderFromTheLoadOn)
{
    SaveRegSetting(QString(), "Log", "1");
    auto wizard = start();
    ASSERT_TRUE(wizard);
    latebind::call(wizard.get(), "LogStr", {QVariant(QStringLiteral("first\r\nsecond"))});
    EXPECT_TRUE(protocolLog().contains(QStringLiteral(": first | second"))) << protocolLog().toStdString();
}

// As an installer ends with it, the wizard started with --first-run runs on a home where it never finished, and on one
// where it did (in any mode) ends at once without a box. What only the main window or an unfinished run wrote does not
// count as a finish.
class FirstRunSwitch : public WizardFlow, public ::testing::WithParamInterface<int>
{
};

TEST_P(FirstRunSwitch, RunsUntilTheWizardHasOnceFinished)
{
    const int mode = GetParam();
    links.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30)); };
    SaveRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "1");
    SaveRegSetting(kServerLink, "Server", "pbx-pc");
    registerChosenPlugin();
    // What the main window writes at its end, the wizard's values among them, on a home where the wizard never ran.
    for (const char* value : {"DataSource", "ReverseLookup", "ReversePlugin", "ReverseCountry", "CountryCode"})
        SaveRegSetting("Options", value, value == std::string("DataSource") ? "1" : "");
    SaveRegSetting("Options\\Server", "Enabled", "0");
    SaveRegSetting("Options\\Server", "Pass", "");
    EXPECT_FALSE(basWizard::SetUpFinished());

    auto unfinished = start({QString::fromLatin1(basWizard::kFirstRunSwitch)});
    ASSERT_TRUE(unfinished) << "a home where the wizard never finished";
    chooseMode(*unfinished, mode);
    nextTo(*unfinished, MainForm::kDonePage - 1);
    boxes.answer(msgbox::vbYes);
    unfinished->close();
    ASSERT_TRUE(unfinished->isUnloaded());
    unfinished.reset();
    EXPECT_FALSE(basWizard::SetUpFinished()) << "closed before its end";

    auto wizard = start({QString::fromLatin1(basWizard::kFirstRunSwitch)});
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, mode);
    finish(*wizard);
    wizard.reset();
    EXPECT_TRUE(basWizard::SetUpFinished());
    EXPECT_EQ(setting(QString(), MainForm::kFinishedValue), "2026-12-15T09:30:00");

    const qsizetype boxesBefore = boxes.shown().size();
    basWizard::StartContext context;
    SingleInstance second;
    context.lock = &second;
    context.links.arguments = QStringList{QString::fromLatin1(basWizard::kFirstRunSwitch)};
    context.exitCode = 1;
    EXPECT_EQ(basWizard::Main(context), nullptr);
    EXPECT_EQ(context.exitCode, 0);
    EXPECT_EQ(boxes.shown().size(), boxesBefore);
    EXPECT_TRUE(start()) << "without the switch the wizard runs again, to start over";
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstRunSwitch, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });

} // namespace
