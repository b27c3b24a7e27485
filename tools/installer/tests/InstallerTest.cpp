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
