#include "calindo_version.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

// A backup made in another home names that home's folders. Where they do not exist here, this home keeps its
// own values, and the import says which it left; every other value, and a place that exists here, is taken.
TEST_F(InstallerTest, ImportOfAnotherHomesBackupKeepsThisHomesPaths)
{
    ASSERT_EQ(install().exitCode, 0);
    const QString installDir = basCalindo::GetRegSetting("", "InstallDir", "").toString();
    const QString connect = basCalindo::GetRegSetting("Data", "ConnectString", "").toString();
    const QString sound = home.file("mine.wav");
    writeFile(sound, "RIFF");
    basCalindo::SaveRegSetting("Options\\Devices\\ISDN Line 1", "Sound", sound);

    const QString file = home.file("other-home.reg");
    writeFile(file,
              ("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo]\r\n"
               "\"InstallDir\"=\"/gone/home/data/\"\r\n\"Log\"=\"1\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Data]\r\n"
               "\"ConnectString\"=\"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/gone/home/data/contacts.mdb\"\r\n"
               "\"DBTable\"=\"People\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 1]\r\n"
               "\"Sound\"=\"/gone/home/data/ring.wav\"\r\n\"Monitor\"=\"1\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Veloran\\Calindo\\Options\\Devices\\ISDN Line 2]\r\n"
               "\"Sound\"=\"" +
               sound + "\"\r\n")
                  .toUtf8());
    const InstallRun r = install({"--import", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(basCalindo::GetRegSetting("", "InstallDir", "").toString(), installDir);
    EXPECT_EQ(basCalindo::GetRegSetting("Data", "ConnectString", "").toString(), connect);
    EXPECT_EQ(basCalindo::GetRegSetting("Options\\Devices\\ISDN Line 1", "Sound", "").toString(), sound);
    EXPECT_EQ(basCalindo::GetRegSetting("Options\\Devices\\ISDN Line 2", "Sound", "").toString(), sound);
    EXPECT_EQ(basCalindo::GetRegSetting("", "Log", "").toString(), "1");
    EXPECT_EQ(basCalindo::GetRegSetting("Data", "DBTable", "").toString(), "People");
    EXPECT_EQ(basCalindo::GetRegSetting("Options\\Devices\\ISDN Line 1", "Monitor", "").toString(), "1");
    for (const char* left : {"InstallDir", "Data\\ConnectString", "Options\\Devices\\ISDN Line 1\\Sound"})
        EXPECT_TRUE(r.out.contains(QStringLiteral("Left %1 as it is here").arg(QLatin1String(left))))
            << left << "\n"
            << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ISDN Line 2")) << r.out.toStdString();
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
