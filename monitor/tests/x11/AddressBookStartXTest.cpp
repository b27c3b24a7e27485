// The installed program under a real X server with the address book as its contact source: a card added while it
// runs is copied into the number buffer when the user stops and starts monitoring with the Start/Stop button, and a
// call from the card's number is then named.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/RequiredTool.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

// Each test gets its own temporary home, a monitor run on the xcb platform, and the name of the
// simulator's first line, which both the monitoring setup and lineOpen() use.
class AddressBookStartX : public ::testing::Test
{
protected:
    // Writes a vCard 3.0 with CRLF line endings to pim/contacts/<uid>.vcf, with the name in both
    // FN and N; a failed open returns early through ASSERT_TRUE.
    void writeCard(const QString& uid, const QString& name, const QString& tel)
    {
        QDir().mkpath(home.path() + "/pim/contacts");
        QFile f(home.path() + "/pim/contacts/" + uid + ".vcf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid.toUtf8() + "\r\nFN:" + name.toUtf8() +
                "\r\nN:" + name.toUtf8() + ";;;;\r\nTEL;TYPE=cell:" + tel.toUtf8() + "\r\nEND:VCARD\r\n");
    }
    // Reads the whole log on each call and is false while the file cannot be opened, so the wait
    // loops keep polling.
    bool logged(const QByteArray& text) const
    {
        QFile log(home.dataDir() + "protocol.log");
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    }
    // The user's Alt+S on the main window: its Start/Stop button.
    std::string pressStartStop()
    {
        // --sync makes xdotool wait for a visible window titled exactly "Calindo";
        // --clearmodifiers keeps held keys from changing alt+s. An empty return means success, so
        // callers compare it with "".
        QProcess xdotool;
        xdotool.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Calindo$", "windowactivate",
                                  "--sync", "key", "--clearmodifiers", "alt+s"});
        if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000))
            return "xdotool did not end";
        if (xdotool.exitCode() != 0)
            return "xdotool: " + xdotool.readAllStandardError().toStdString();
        return {};
    }
    bool lineOpen() { return run.tapisim({"lines"}).contains(firstLine + "\topen"); }

    TempHome home;
    // Built after home because it is declared after it, so home.path() is already valid here.
    MonitorRun run{home.path(), QStringLiteral("xcb")};
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
};

TEST_F(AddressBookStartX, ACardAddedWhileTheProgramRunsIsNamedAfterStopAndStart)
{
    CALINDO_REQUIRE_TOOL("xdotool", "xdotool");
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    SaveRegSetting(QString(), "Look4Update", "0");
    // Logging is switched on so that protocol.log, which logged() reads, gets written.
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting("Options", "DataSource", "2");
    SaveRegSetting("Options", "CountryCode", "49");
    SaveRegSetting("Options", "ShowPopup", "0");
    SaveRegSetting("MainForm", "WindowState", "0");
    // Only this card exists at start, so the first buffer count is 1.
    writeCard("anna", "Anna First", "030 1234567");
    ASSERT_EQ(run.startMonitor(firstLine), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("1 number buffered from the address book"); }, 30000));

    // Written while the program runs, so it is not buffered until monitoring starts again.
    writeCard("bob", "Bob Later", "040 7654321");
    ASSERT_EQ(pressStartStop(), "");
    // The second press is sent only once the line is closed, so it cannot arrive before the stop
    // has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lineOpen(); }, 30000)) << "monitoring did not stop";
    ASSERT_EQ(pressStartStop(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineOpen(); }, 30000)) << "monitoring did not start again";
    // A count of 2 shows the restart read the cards again rather than keeping the old buffer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged("2 numbers buffered from the address book"); }, 30000));

    // The caller is given as 0407654321, without the space in the card's "040 7654321", so naming
    // depends on the numbers matching despite the different spelling.
    const QString call = run.tapisim({"offer", "--line", "0", "--from", "0407654321", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    // Waits for exactly one stored call named Bob Later; on timeout it prints each row as
    // CallerID|CallerName.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sqlColumn(data, "SELECT IFNULL(CallerName, '') FROM Calls") == QStringList{"Bob Later"}; }, 30000))
        << sqlColumn(data, "SELECT CallerID || '|' || IFNULL(CallerName, '') FROM Calls").join(',').toStdString();
    run.tapisim({"idle", "--call", call});
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace
