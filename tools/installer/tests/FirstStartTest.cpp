// A program started on a home that calindo-install never set up sets it up itself and starts; what a home holds
// already is kept.
#include "tools/installer/FirstStart.h"

#include "common/Settings.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/registry/Registry.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The settings file and what SQLite keeps beside it.
void removeSettings(const TempHome& home)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(home.file(QStringLiteral("registry.db") + QLatin1String(suffix)));
}

// Every file the installer makes that no program starts without, and the root setting that names them.
void expectSetUp(const TempHome& home)
{
    for (const char* file : {"langdata.mdb", "data.mdb", "cdsystem.mdb", "contacts.mdb"})
        EXPECT_TRUE(QFileInfo::exists(home.dataDir() + QLatin1String(file))) << file;
    EXPECT_TRUE(QFileInfo::exists(home.file("tapi-lines.json")));
    EXPECT_EQ(basCalindo::GetRegSetting(QString(), "InstallDir", QString()).toString(), home.dataDir());
    registry::closeHives();
}

class FirstStart : public TempHomeTest
{
protected:
    MonitorRun run{home.path()};
};

TEST_F(FirstStart, TheMainProgramSetsUpAnEmptyHomeAndStarts)
{
    ASSERT_TRUE(QDir(home.path()).removeRecursively());
    // The line control is offered once the main window has loaded, past the language it could not find before.
    ASSERT_EQ(run.startProgram(), "");
    expectSetUp(home);
}

TEST_F(FirstStart, TheWizardSetsUpAnEmptyHomeAndShowsItsWindow)
{
    ASSERT_TRUE(QDir(home.path()).removeRecursively());
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.start(testpaths::program("calindo-setup"), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    // The wizard takes the program lock once its language is set up, right before its window loads.
    const QString lock = run.env.value("XDG_RUNTIME_DIR") + "/calindo/" + SingleInstance::kName;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(lock) || run.monitor.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(run.monitor.state(), QProcess::Running) << run.monitor.readAllStandardError().toStdString();
    expectSetUp(home);
}

// Settings gone, data kept: the set-up completes the home around the calls and contacts it holds.
TEST_F(FirstStart, TheContactManagerSetsUpAHomeWithoutSettingsAndKeepsItsDatabases)
{
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    const QString data = home.dataDir() + "data.mdb";
    QString error;
    sqlRows(data, "INSERT INTO Calls (CallerID, CalledID) VALUES ('0301234567', '5551')", &error,
            "QSQLITE_BUSY_TIMEOUT=2000");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    removeSettings(home);
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Erika Mustermann\r\nN:Mustermann;Erika;;;\r\n"
                          "TEL;TYPE=HOME:030 1234567\r\nEND:VCARD\r\n"));

    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=wab"}), "");
    EXPECT_EQ(storedCalls(data), QStringList{"0301234567>5551"});
    EXPECT_EQ(sqlColumn(home.dataDir() + "contacts.mdb", "SELECT LastName FROM Contacts"), QStringList{"Mustermann"});
    expectSetUp(home);
}

struct NeededCase
{
    const char* name;
    bool installed;
    const char* removed;    // a file of the data folder removed after the installation; nullptr: none
    const char* installDir; // InstallDir written after the installation; nullptr: as installed
    bool needed;
};

void PrintTo(const NeededCase& c, std::ostream* os)
{
    *os << c.name;
}

class WhenNeeded : public TempHomeTest, public ::testing::WithParamInterface<NeededCase>
{
protected:
    void TearDown() override { registry::closeHives(); }
};

TEST_P(WhenNeeded, TheSetUpRunsOnlyOnAHomeThatIsNotSetUp)
{
    const NeededCase& c = GetParam();
    if (c.installed) {
        Installer::Context context = Installer::defaultContext();
        ASSERT_TRUE(Installer::run(context)) << context.error.toStdString();
    }
    if (c.removed) {
        ASSERT_TRUE(QFile::remove(home.dataDir() + QLatin1String(c.removed)));
    }
    if (c.installDir)
        basCalindo::SaveRegSetting(QString(), "InstallDir", home.file(QLatin1String(c.installDir)));
    EXPECT_EQ(firststart::needed(), c.needed);
    MsgBoxSeam boxes;
    ASSERT_TRUE(firststart::prepareHome());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_FALSE(firststart::needed());
}

INSTANTIATE_TEST_SUITE_P(Homes, WhenNeeded,
                         ::testing::Values(NeededCase{"Empty", false, nullptr, nullptr, true},
                                           NeededCase{"Installed", true, nullptr, nullptr, false},
                                           NeededCase{"LanguageDatabaseGone", true, "langdata.mdb", nullptr, true},
                                           // Another folder is the start's to report, not this program's to make.
                                           NeededCase{"InstallDirElsewhere", true, nullptr, "elsewhere/", false}),
                         [](const ::testing::TestParamInfo<NeededCase>& info) { return std::string(info.param.name); });

TEST(FirstStartFailure, ASetUpThatCannotFinishSaysWhyAndStopsTheStart)
{
    TempHome home;
    Installer::Context context = Installer::defaultContext();
    context.shareDir = home.file("no-share");
    MsgBoxSeam boxes;
    EXPECT_FALSE(firststart::prepareHome(context));
    ASSERT_EQ(boxes.shown().size(), 1);
    const QString prompt = boxes.shown().first().request.prompt;
    EXPECT_TRUE(prompt.startsWith("Calindo cannot set up its folder \"" + home.path() + "\"")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(home.file("no-share"))) << prompt.toStdString();
    registry::closeHives();
}

} // namespace
