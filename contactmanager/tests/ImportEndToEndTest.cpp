// The installed contact manager run as a process: the unattended import of all three sources ends by
// itself, logs one line a source, and the monitor then names a caller from an imported entry.

#include "common/Settings.h"
#include "contactmanager/tests/import/ImportFixture.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

TEST(ImportEndToEnd, AutoImportOfAllSourcesEndsByItselfAndTheMonitorNamesAnImportedCaller)
{
    TempHome home;
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");

    // One clean source of each kind.
    ASSERT_TRUE(writeFile(home.path() + "/pim/contacts/erika.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:erika\r\nN:Mustermann;Erika;;;\r\n"
                          "FN:Erika Mustermann\r\nTEL;TYPE=HOME:+49 30 1234567\r\nEND:VCARD\r\n"));
    const QString friends = home.file("friends.json");
    ASSERT_TRUE(writeFile(friends, R"([{"handle":"ann.ng","fullName":"Ann Ng","country":"Singapore",)"
                                   R"("phoneHome":"+65 6123 4567","phoneOffice":"","phoneMobile":""},)"
                                   R"({"handle":"bo_li","fullName":"Bo Li","phoneMobile":"+86 139 0000"}])"));
    registry::setValue(registry::HKEY_CURRENT_USER, "SOFTWARE\\skype\\phone", "SkypePath", registry::REG_SZ,
                       friends.toUtf8() + '\0');
    ASSERT_TRUE(writeFile(home.dataDir() + "addressbook.vcf",
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary O'Brien\r\nN:O'Brien;Mary;;;\r\n"
                          "ADR;TYPE=HOME:;;1 Quay St;Galway;;;IE\r\nTEL;TYPE=HOME:+353 91 1\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sam Ward\r\nN:Ward;Sam;;;\r\n"
                          "TEL;TYPE=HOME:+44 20 7946 0000\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tia Nakamura\r\nN:Nakamura;Tia;;;\r\nEND:VCARD\r\n"));
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");

    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=all"}), "");
    EXPECT_EQ(
        logLinesOf(home.dataDir() + "protocol.log"),
        QStringList({"1 contacts imported in auto-import-mode", "2 contacts imported in auto-import-mode from Skype",
                     "3 contacts imported in auto-import-mode from WAB"}));
    const QString contacts = home.dataDir() + "contacts.mdb";
    EXPECT_EQ(sqlColumn(contacts, "SELECT LastName FROM Contacts ORDER BY LastName"),
              QStringList({"Ann Ng", "Bo Li", "Mustermann", "Nakamura", "O'Brien", "Ward"}));

    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    SaveRegSetting("Options\\Devices\\" + firstLine, "Monitor", "1");
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    // A German user: the national caller is the card's international number.
    SaveRegSetting("Options", "CountryCode", "49");
    ASSERT_EQ(run.startMonitor(firstLine), "");
    const QString call = run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    const QString named = "SELECT CallerName FROM Calls WHERE CallerID = '+49 30 1234567'";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sqlColumn(data, named) == QStringList{"Erika Mustermann"}; }, 30000))
        << sqlColumn(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls").join(',').toStdString();
    run.tapisim({"idle", "--call", call});
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

// The way the README gives: the friend list's path is set with the installer's import, and the unattended
// Skype import then fills the contact table from it.
TEST(ImportEndToEnd, AFriendListSetByTheInstallersImportIsImportedUnattended)
{
    TempHome home;
    MonitorRun run(home.path());
    ASSERT_EQ(run.runToEnd("calindo-install"), "");
    const QString friends = home.file("friends.json");
    ASSERT_TRUE(writeFile(friends, R"([{"handle":"ann.ng","fullName":"Ann Ng","phoneHome":"+65 6123 4567"},)"
                                   R"({"handle":"bo_li","fullName":"","phoneMobile":"+86 139 0000"}])"));
    const QString reg = home.file("skype.reg");
    QString escaped = friends;
    escaped.replace('\\', "\\\\");
    ASSERT_TRUE(writeFile(reg, "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\SOFTWARE\\skype\\phone]\r\n\"SkypePath\"=\"" +
                                   escaped.toUtf8() + "\"\r\n"));
    ASSERT_EQ(run.runToEnd("calindo-install", {"--import", reg}), "");

    ASSERT_EQ(run.runToEnd("calindo-contactmanager", {"/autoimport=skype"}), "");
    EXPECT_EQ(sqlColumn(home.dataDir() + "contacts.mdb", "SELECT LastName || '|' || IFNULL(TelPrivate, '') || '|' || "
                                                         "IFNULL(Mobile, '') FROM Contacts ORDER BY LastName"),
              QStringList({"Ann Ng|+65 6123 4567|", "bo_li||+86 139 0000"}));
}

} // namespace
