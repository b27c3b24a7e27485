#include "calindo_version.h"
#include "common/InstallDirCheck.h"
#include "common/Settings.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/LockHoldingProcess.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct InstallRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

InstallRun install(const QStringList& args = {})
{
    QProcess p;
    p.start(testpaths::program("calindo-install"), args);
    p.waitForFinished(60000);
    return InstallRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class InstallerTest : public TempHomeTest
{
};

} // namespace

TEST_F(InstallerTest, SetsUpTheHomeAndTheRootSettings)
{
    QDir(home.path()).removeRecursively();
    const InstallRun r = install();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(home.dataDir()).isDir());
    EXPECT_EQ(basCalindo::GetRegSetting("", "InstallDir", "").toString(), home.dataDir());
    EXPECT_TRUE(basCalindo::GetRegSetting("", "InstallDir", "").toString().endsWith('/'));
    EXPECT_EQ(basCalindo::GetRegSetting("", "InterfaceVersion", "").toString(), "1");
    EXPECT_EQ(basCalindo::GetRegSetting("", "InstalledVersion", "").toString(), CALINDO_VERSION);
}

TEST_F(InstallerTest, LeavesTheSettingsFileWhole)
{
    QDir(home.path()).removeRecursively();
    const InstallRun r = install();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Checked before this process opens the file itself.
    EXPECT_TRUE(QFileInfo::exists(home.file("registry.db")));
    EXPECT_FALSE(QFileInfo::exists(home.file("registry.db-wal")));
    EXPECT_FALSE(QFileInfo::exists(home.file("registry.db-shm")));
}

TEST_F(InstallerTest, ASecondRunChangesNothingThatExists)
{
    ASSERT_EQ(install().exitCode, 0);
    basCalindo::SaveRegSetting("", "InterfaceVersion", "7");
    const QString before = registry::exportText(registry::HKEY_CURRENT_USER, "");
    const InstallRun again = install();
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(registry::exportText(registry::HKEY_CURRENT_USER, ""), before);
    EXPECT_EQ(basCalindo::GetRegSetting("", "InterfaceVersion", "").toString(), "7");
}

TEST_F(InstallerTest, ImportMergesARegFile)
{
    const QString file = home.file("site.reg");
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Server]\r\n"
                    "\"Port\"=\"5773\"\r\n");
    basCalindo::SaveRegSetting("Options", "ShowPopup", "1");
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(basCalindo::GetRegSetting("Options\\Server", "Port", "").toString(), "5773");
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "ShowPopup", "").toString(), "1");
}

TEST_F(InstallerTest, MalformedImportIsRefusedWithItsLineAndWritesNothing)
{
    const QString file = home.file("bad.reg");
    writeFile(file, "Windows Registry Editor Version 5.00\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options]\n"
                    "\"Good\"=\"1\"\n"
                    "\"Bad\"=dword:notanumber\n");
    const InstallRun r = install({"--import", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("bad.reg:4:")) << r.err.toStdString();
    EXPECT_TRUE(basCalindo::GetRegSetting("Options", "Good", QVariant()).isNull());

    const InstallRun missing = install({"--import", home.file("none.reg")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.isEmpty());
}

// A settings backup may hold Calindo's key only. Anything reaching further is refused with its line and
// nothing of the file is written, not even its lines inside the key.
TEST_F(InstallerTest, ImportOutsideCalindosKeyIsRefusedWithTheLineAndWritesNothing)
{
    struct Case
    {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"another root", "[HKEY_LOCAL_MACHINE\\Software\\Veloran\\Calindo\\Options]"},
        {"another program", "[HKEY_CURRENT_USER\\Software\\Other\\Options]"},
        {"a key beside Calindo's", "[HKEY_CURRENT_USER\\Software\\Veloran\\CalindoX]"},
        {"the deletion of every setting", "[-HKEY_CURRENT_USER\\Software]"},
        {"below a key of another program that Calindo reads", "[HKEY_CURRENT_USER\\SOFTWARE\\skype\\phone\\x]"},
        {"above a key of another program that Calindo reads", "[-HKEY_CURRENT_USER\\SOFTWARE\\skype]"},
    };
    // A home set up already: an import into one that is not sets it up first, as a first start would.
    ASSERT_EQ(install().exitCode, 0);
    basCalindo::SaveRegSetting("Options", "ShowPopup", "1");
    const QString before = registry::exportText(registry::HKEY_CURRENT_USER, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = home.file("outside.reg");
        writeFile(file, QByteArray("Windows Registry Editor Version 5.00\n"
                                   "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options]\n"
                                   "\"Good\"=\"1\"\n") +
                            c.key + "\n\"Port\"=\"1\"\n");
        const InstallRun r = install({"--import", file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("outside.reg:4:")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("nothing was imported")) << r.err.toStdString();
        EXPECT_EQ(registry::exportText(registry::HKEY_CURRENT_USER, ""), before);
    }
}

// The settings of other programs that Calindo's programs read can be set the same way: the friend list the
// Skype import reads, the TAPI control's IP transport.
TEST_F(InstallerTest, ImportTakesTheKeysOfOtherProgramsThatCalindoReads)
{
    const QString file = home.file("others.reg");
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\skype\\phone]\r\n\"SkypePath\"=\"/home/ann/friends.json\"\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Telwick2\\TCP]\r\n"
                    "\"use_TCP\"=\"1\"\r\n");
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(registry::queryValue(registry::HKEY_CURRENT_USER, "SOFTWARE\\skype\\phone", "SkypePath")->data,
              QByteArray("/home/ann/friends.json") + '\0');
    EXPECT_EQ(registry::queryValue(registry::HKEY_CURRENT_USER, "Software\\VB and VBA Program Settings\\Telwick2\\TCP",
                                   "use_TCP")
                  ->data,
              QByteArray("1") + '\0');
}

// The lines an import prints name places from the backup file: its control characters never reach the terminal.
TEST_F(InstallerTest, ImportPrintsTheBackupsPlacesWithoutTheirControlCharacters)
{
    ASSERT_EQ(install().exitCode, 0);
    const QString file = home.file("escapes.reg");
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 1]\r\n"
                    "\"Sound\"=\"/elsewhere/\x1b]0;owned\x07\x1b[2Jring.wav\"\r\n");
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Left Options\\Devices\\ISDN Line 1\\Sound as it is here")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("ring.wav")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x1b)));
    EXPECT_FALSE(r.out.contains(QChar(0x07)));
}

// A backup made in another home names that home's folders. This home keeps its own install folder; a file in the
// backup's install folder becomes the same file in this home's; a file setting naming a place that does not exist
// here is left as this home has it; every other value is taken as it is. The import prints a line for each value it
// changed or left as it is here, none for one that holds the same already.
TEST_F(InstallerTest, ImportOfAnotherHomesBackupKeepsThisHomesFolderAndMovesItsFilesHere)
{
    ASSERT_EQ(install().exitCode, 0);
    const QString installDir = basCalindo::GetRegSetting("", "InstallDir", "").toString();
    const QString mine = home.file("mine.wav");
    writeFile(mine, "RIFF");
    basCalindo::SaveRegSetting("Options\\Devices\\ISDN Line 3", "Sound", mine);
    basCalindo::SaveRegSetting("Options\\Devices\\ISDN Line 4", "Sound", mine);

    // A value stored scrambled, as the other home's backup holds it (in the .reg file's hexadecimal form of a text).
    const QString updateUrl = QStringLiteral("https://updates.example/calindo/check");
    const QString scrambledUrl = basCalindo::ScrambleText(updateUrl);
    QStringList scrambledHex;
    for (const QChar ch : scrambledUrl + QChar(0))
        scrambledHex << QString::asprintf("%02x,%02x", ch.unicode() & 0xff, ch.unicode() >> 8);
    const QString file = home.file("other-home.reg");
    writeFile(file, ("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo]\r\n"
                     "\"InstallDir\"=\"/gone/home/data/\"\r\n\"Log\"=\"1\"\r\n\"InterfaceVersion\"=\"1\"\r\n"
                     "\"SetUpHome\"=\"/gone/home\"\r\n\"UpdateURL\"=hex(1):" +
                     scrambledHex.join(',') +
                     "\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Server]\r\n"
                     "\"Pass\"=\"hidden-word\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Data]\r\n"
                     "\"ConnectString\"=\"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/gone/home/data/contacts.mdb;"
                     "Jet OLEDB:Database Password=secret\"\r\n"
                     "\"DBTable\"=\"People\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 1]\r\n"
                     "\"Sound\"=\"/gone/home/data/ring.wav\"\r\n\"Monitor\"=\"1\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 2]\r\n"
                     "\"Sound\"=\"" +
                     mine +
                     "\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 3]\r\n"
                     "\"Sound\"=\"/gone/home/data/only-there.wav\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 4]\r\n"
                     "\"Sound\"=\"/elsewhere/ring.wav\"\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Plugins\\Pictured]\r\n"
                     "\"Picture\"=\"/gone/home/data/user.bmp\"\r\n")
                        .toUtf8());
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const struct
    {
        const char* section;
        const char* name;
        QString expected;
        QString line; // what the line the import prints for it says; empty when it was taken as it is
    } cases[] = {
        {"", "InstallDir", installDir, "Left InstallDir as it is here"},
        // Where this home was set up is its own, against which its places are read.
        {"", "SetUpHome", home.path(), "Left SetUpHome as it is here"},
        // What a scrambled value means is printed, never its scrambled text.
        {"", "UpdateURL", scrambledUrl, "Set UpdateURL to \"" + updateUrl + "\"."},
        {"Data", "ConnectString",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + installDir +
             "contacts.mdb;Jet OLEDB:Database Password=secret",
         "Moved Data\\ConnectString from \"/gone/home/data/contacts.mdb\" to \"" + installDir + "contacts.mdb\""},
        {"Options\\Devices\\ISDN Line 1", "Sound", installDir + "ring.wav",
         "Moved Options\\Devices\\ISDN Line 1\\Sound"},
        {"Plugins\\Pictured", "Picture", installDir + "user.bmp", "Moved Plugins\\Pictured\\Picture"},
        {"Options\\Devices\\ISDN Line 2", "Sound", mine,
         "Set Options\\Devices\\ISDN Line 2\\Sound to \"" + mine + "\"."},
        {"Options\\Devices\\ISDN Line 3", "Sound", mine, "Left Options\\Devices\\ISDN Line 3\\Sound as it is here"},
        {"Options\\Devices\\ISDN Line 4", "Sound", mine, "Left Options\\Devices\\ISDN Line 4\\Sound as it is here"},
        {"", "Log", "1", "Set Log to \"1\"."},
        {"", "InterfaceVersion", "1", {}},
        {"Options\\Server", "Pass", "hidden-word", "Set Options\\Server\\Pass."},
        {"Data", "DBTable", "People", "Changed Data\\DBTable from \"Contacts\" to \"People\"."},
        {"Options\\Devices\\ISDN Line 1", "Monitor", "1", "Set Options\\Devices\\ISDN Line 1\\Monitor to \"1\"."},
    };
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    int printed = 0;
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.section).isEmpty()
                                 ? QString::fromLatin1(c.name)
                                 : QString::fromLatin1(c.section) + '\\' + QString::fromLatin1(c.name);
        EXPECT_EQ(basCalindo::GetRegSetting(c.section, c.name, "").toString().toStdString(), c.expected.toStdString())
            << name.toStdString();
        const bool named = std::any_of(lines.begin(), lines.end(), [&name](const QString& line) {
            return line.contains(' ' + name + ' ') || line.contains(' ' + name + ':');
        });
        if (!c.line.isEmpty()) {
            ++printed;
            EXPECT_TRUE(r.out.contains(c.line)) << c.line.toStdString() << "\n" << r.out.toStdString();
        } else {
            EXPECT_FALSE(named) << name.toStdString() << "\n" << r.out.toStdString();
        }
    }
    // One line per value changed or left, then the closing line; the passwords are never printed.
    EXPECT_EQ(lines.size(), printed + 1) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("secret"));
    EXPECT_FALSE(r.out.contains("hidden-word"));
    EXPECT_FALSE(r.out.contains(scrambledUrl)) << r.out.toStdString();
}

// The install folder the settings name is a folder of the user's own that has gone: the start says to set InstallDir
// to this home's data folder with an import, and that import sets it.
TEST_F(InstallerTest, ImportSetsInstallDirBackToThisHomesDataFolder)
{
    ASSERT_EQ(install().exitCode, 0);
    basCalindo::SaveRegSetting("", "InstallDir", home.file("moved-away/"));
    ASSERT_FALSE(installdircheck::problem().isEmpty());
    const QString file = home.file("back.reg");
    writeFile(file, ("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo]\r\n"
                     "\"InstallDir\"=\"" +
                     home.dataDir() + "\"\r\n")
                        .toUtf8());
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Changed InstallDir from \"" + home.file("moved-away/") + "\" to \"" + home.dataDir()))
        << r.out.toStdString();
    EXPECT_EQ(basCalindo::GetRegSetting("", "InstallDir", "").toString(), home.dataDir());
    EXPECT_TRUE(installdircheck::problem().isEmpty()) << installdircheck::problem().toStdString();
}

TEST_F(InstallerTest, ImportOfAFileOverTheLimitIsRefusedBeforeReading)
{
    const QString file = home.file("huge.reg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options]\n"
                "\"Good\"=\"1\"\n");
        // Sparse: the size is over the limit without writing it all.
        ASSERT_TRUE(f.resize(registry::kMaxImportFileBytes + 1));
    }
    const InstallRun r = install({"--import", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("larger than 16 MB")) << r.err.toStdString();
    EXPECT_TRUE(basCalindo::GetRegSetting("Options", "Good", QVariant()).isNull());
}

TEST_F(InstallerTest, DataFolderIsTheUsersAlone)
{
    QDir(home.path()).removeRecursively();
    ASSERT_EQ(install().exitCode, 0);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions mode = QFileInfo(home.dataDir()).permissions();
    EXPECT_FALSE(mode & others);
    EXPECT_TRUE(mode & QFileDevice::ExeOwner);
}

// End to end: the settings backup of one home on this computer, restored into a second home, leaves the second
// home's monitor storing its calls in its own data.mdb, not in the first home's.
TEST_F(InstallerTest, ABackupOfAnotherHomeRestoredHereKeepsThisHomesCallsInItsOwnDatabase)
{
    const SimDeviceConfig lines = SimDeviceConfig::defaults();
    ASSERT_FALSE(lines.lines.isEmpty());
    const QString line = lines.lines.at(0).name;
    MonitorRun first(home.path());
    ASSERT_EQ(first.installMonitoring({line}), "");
    const QString backup = home.file("first-home.reg");
    ASSERT_TRUE(registry::exportFile(registry::HKEY_CURRENT_USER, basCalindo::kProductKey, backup));
    const QString firstCalls = home.dataDir() + "data.mdb";
    registry::closeHives();

    TempHome second;
    MonitorRun run(second.path());
    ASSERT_EQ(run.installMonitoring({line}), "");
    registry::closeHives();
    ASSERT_EQ(run.runToEnd("calindo-install", {"--import", backup}), "");

    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_FALSE(run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"}).isEmpty());
    const QString secondCalls = second.dataDir() + "data.mdb";
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedCalls(secondCalls).size() == 1; }, 30000))
        << storedCalls(secondCalls).join(' ').toStdString();
    EXPECT_EQ(storedCalls(secondCalls), QStringList{"0301234567>5551"});
    EXPECT_TRUE(storedCalls(firstCalls).isEmpty()) << storedCalls(firstCalls).join(' ').toStdString();
}

// A home copied whole (cp -a: a backup restored to another place, a home moved to a new user name) keeps the absolute
// paths the original's settings were written with. The copy's programs store their calls and contacts in the copy's
// own databases, never in the original's, and the copy starts and goes on once the original has gone.
TEST_F(InstallerTest, AWholeCopyOfAHomeKeepsItsCallsAndContactsInItselfWithTheOriginalThereAndGone)
{
    const QString line = SimDeviceConfig::defaults().lines.at(0).name;
    {
        MonitorRun original(home.path());
        ASSERT_EQ(original.installMonitoring({line}), "");
    }
    registry::closeHives();
    QTemporaryDir place;
    const QString copy = place.path() + "/calindo";
    ASSERT_EQ(QProcess::execute("cp", {"-a", home.path(), copy}), 0);
    const auto calls = [](const QString& home) { return storedCalls(home + "/data/data.mdb"); };
    const auto contacts = [](const QString& home) {
        return sqlColumn(home + "/data/contacts.mdb", "SELECT LastName FROM Contacts ORDER BY LastName");
    };
    // The address book the contact manager imports without asking, one card a time.
    const auto importCard = [&copy](MonitorRun& run, const QString& name) {
        writeFile(copy + "/data/addressbook.vcf", ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\nN:" + name +
                                                   ";;;;\r\nTEL;TYPE=HOME:+44 20 7946 0000\r\nEND:VCARD\r\n")
                                                      .toUtf8());
        return run.runToEnd("calindo-contactmanager", {"/autoimport=wab"});
    };

    MonitorRun run(copy);
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(importCard(run, "Ward"), "");
    EXPECT_EQ(contacts(copy), QStringList{"Ward"});
    EXPECT_TRUE(contacts(home.path()).isEmpty()) << contacts(home.path()).join(' ').toStdString();
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_FALSE(run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"}).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls(copy).size() == 1; }, 30000)) << calls(copy).join(' ').toStdString();
    EXPECT_EQ(calls(copy), QStringList{"0301234567>5551"});
    EXPECT_TRUE(calls(home.path()).isEmpty()) << calls(home.path()).join(' ').toStdString();
    run.monitor.kill();
    ASSERT_TRUE(run.monitor.waitForFinished(10000));

    // The original gone, the copy starts as it did and goes on in itself.
    ASSERT_TRUE(QDir(home.path()).removeRecursively());
    ASSERT_EQ(run.startMonitor(line), "");
    ASSERT_FALSE(run.tapisim({"offer", "--line", "0", "--from", "0407654321", "--to", "5552"}).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls(copy).size() == 2; }, 30000)) << calls(copy).join(' ').toStdString();
    EXPECT_EQ(calls(copy), QStringList({"0301234567>5551", "0407654321>5552"}));
    run.monitor.kill();
    ASSERT_TRUE(run.monitor.waitForFinished(10000));
    ASSERT_EQ(importCard(run, "Young"), "");
    EXPECT_EQ(contacts(copy), QStringList({"Ward", "Young"}));
    EXPECT_FALSE(QFileInfo::exists(home.path()));
}

// A backup restored while Calindo runs on the home would be undone by it, or never taken: the import refuses, says
// why and writes nothing; once the program has ended, the same import goes through.
TEST_F(InstallerTest, ImportWhileCalindoRunsOnTheHomeIsRefusedUntilItEnds)
{
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    registry::closeHives();
    const QString file = home.file("backup.reg");
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options]\r\n"
                    "\"CountryCode\"=\"44\"\r\n");
    ASSERT_EQ(run.startProgram(), "");

    QProcess import;
    import.setProcessEnvironment(run.env);
    import.start(testpaths::program("calindo-install"), {"--import", file});
    ASSERT_TRUE(import.waitForFinished(60000));
    EXPECT_EQ(import.exitCode(), 1);
    const QString err = QString::fromUtf8(import.readAllStandardError());
    EXPECT_TRUE(err.contains("Calindo or the Calindo Setup Wizard is running on " + home.path())) << err.toStdString();
    EXPECT_TRUE(err.contains("End it first")) << err.toStdString();
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "CountryCode", "").toString(), "49");
    registry::closeHives();

    // Ended as the desktop ends it: the window's values are saved on the way out.
    run.monitor.terminate();
    ASSERT_TRUE(run.monitor.waitForFinished(60000));
    ASSERT_EQ(run.runToEnd("calindo-install", {"--import", file}), "");
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "CountryCode", "").toString(), "44");
}

// On a home that several computers share, the refusal names the computer the program runs on and the program, as
// the programs' own box does, so the user knows where to end it.
TEST_F(InstallerTest, ImportRefusedWhileRunningNamesTheComputerAndTheProgram)
{
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    basCalindo::SaveRegSetting("Options", "CountryCode", "49");
    registry::closeHives();
    const QString file = home.file("backup.reg");
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options]\r\n"
                    "\"CountryCode\"=\"44\"\r\n");
    struct Case
    {
        QString host;
        QString program;
        qint64 pid;
    };
    const Case cases[] = {
        {"office-pc-7", "calindo", 4242},
        {"front-desk", "calindo-setup", 77},
        {QSysInfo::machineHostName(), "calindo", 31337},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        LockHoldingProcess other(paths::programLockFile(), lockNote(c.pid, c.program, c.host));
        ASSERT_TRUE(other.holds());
        QProcess import;
        import.setProcessEnvironment(run.env);
        import.start(testpaths::program("calindo-install"), {"--import", file});
        ASSERT_TRUE(import.waitForFinished(60000));
        EXPECT_EQ(import.exitCode(), 1);
        const QString err = QString::fromUtf8(import.readAllStandardError());
        EXPECT_TRUE(
            err.contains(QStringLiteral("is running on %1 on the computer \"%2\" (%3, process %4). End it first")
                             .arg(home.path(), c.host, c.program)
                             .arg(c.pid)))
            << err.toStdString();
        EXPECT_TRUE(err.contains("nothing was imported")) << err.toStdString();
    }
    EXPECT_EQ(basCalindo::GetRegSetting("Options", "CountryCode", "").toString(), "49");
}

// A backup restored into a home that no program has set up yet finds the files a first start makes there, as it
// would after one.
TEST_F(InstallerTest, ImportIntoAHomeNotSetUpSetsItUpFirst)
{
    QDir(home.path()).removeRecursively();
    // Beside the home, not in it: the home is not there yet.
    const QTemporaryDir backups;
    ASSERT_TRUE(backups.isValid());
    const QString file = backups.filePath(QStringLiteral("calindo-backup.reg"));
    writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo]\r\n"
                    "\"InstallDir\"=\"/gone/home/data/\"\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 1]\r\n"
                    "\"Sound\"=\"/gone/home/data/ring.wav\"\r\n");
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("does not exist on this computer")) << r.out.toStdString();
    EXPECT_EQ(basCalindo::GetRegSetting("Options\\Devices\\ISDN Line 1", "Sound", "").toString(),
              home.dataDir() + "ring.wav");
    EXPECT_TRUE(QFileInfo::exists(home.dataDir() + "ring.wav"));
    EXPECT_TRUE(QFileInfo::exists(home.dataDir() + "langdata.mdb"));
}
