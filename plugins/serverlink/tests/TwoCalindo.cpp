/*
 * Helpers that install a call-server instance and a client instance linked to it, start them, and
 * read back what they stored. Each instance's settings are written by pointing CALINDO_HOME at its
 * own home for the length of one callback. installLinked writes both programs' settings.
 * startLinked then starts the server's monitor, launches the client and waits for its login line
 * in the protocol log. readCalls and offer are then used to drive calls through the server's
 * simulated line and check them.
 */
#include "plugins/serverlink/tests/TwoCalindo.h"

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "plugins/serverlink/basCalindoServerConnection.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace twocalindo {

ClientCall readCalls(const QString& file)
{
    // Rows come in CallID order and each one overwrites the single-value fields, so those fields
    // hold the latest row. An empty table leaves rows at 0 and every field at its default.
    ClientCall result;
    for (const QVariantList& row :
         sqlRows(file, "SELECT CallerID, CallerName, CalledID, Answered, CallEnd FROM Calls ORDER BY CallID")) {
        ++result.rows;
        result.callerId = row.value(0).toString();
        result.callers << result.callerId;
        result.callerName = row.value(1).toString();
        result.calledId = row.value(2).toString();
        result.answered = row.value(3).toInt() != 0;
        // A call counts as ended once its CallEnd column is non-null.
        result.ended = !row.value(4).isNull();
    }
    return result;
}

Instance::Instance(const QString& platform) : MonitorRun(home.path(), platform)
{
    // Both programs take the automation API's name: each on a bus of its own.
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
}

void Instance::settings(const std::function<void()>& write)
{
    const QByteArray previous = qgetenv("CALINDO_HOME");
    qputenv("CALINDO_HOME", home.path().toLocal8Bit());
    write();
    // The earlier value is put back so later settings writes don't land in this instance's home.
    qputenv("CALINDO_HOME", previous);
}

QString Instance::logText() const
{
    QFile f(home.path() + "/data/protocol.log");
    // An empty string if the log does not exist yet.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Instance::errorText()
{
    // readAllStandardError drains the pipe, so output is appended to errors to keep earlier text
    // for later calls.
    errors += QString::fromUtf8(monitor.readAllStandardError());
    return errors;
}

void installLinked(Instance& server, Instance& client, const std::function<void()>& clientSettings)
{
    // ASSERT_* in a void helper only returns from it, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(server.home.isValid() && client.home.isValid());
    ASSERT_TRUE(server.bus.isValid() && client.bus.isValid());
    server.callPort = std::make_unique<ReservedPort>();
    const quint16 port = server.callPort->port();
    // A port of 0 means no port could be reserved.
    ASSERT_NE(port, 0);
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    std::string installed;
    server.settings([&] {
        installed = server.installMonitoring({firstLine});
        server.serveCalls(port, "pw");
        SaveRegSetting("", "Log", "1");
    });
    ASSERT_EQ(installed, "");
    ASSERT_EQ(client.runToEnd("calindo-install"), "");
    client.settings([&] {
        const QString link = basCalindoServerConnection::kSettingsSection;
        SaveRegSetting(link, "Enabled", "1");
        SaveRegSetting(link, "Server", "127.0.0.1");
        SaveRegSetting(link, "Port", QString::number(port));
        SaveRegSetting(link, "Password", "pw", true);
        SaveRegSetting("Options", "ConnectOnStart", "1");
        SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
        SaveRegSetting("", "Log", "1");
        // The caller's extra settings run last, so they can override the defaults written above.
        if (clientSettings)
            clientSettings();
    });
}

void startLinked(Instance& server, Instance& client, const std::function<void()>& clientSettings)
{
    ASSERT_NO_FATAL_FAILURE(installLinked(server, client, clientSettings));
    ASSERT_EQ(server.startMonitor(SimDeviceConfig::defaults().lines.at(0).name), "");

    client.launch();
    ASSERT_TRUE(client.monitor.waitForStarted());
    // The link waits a few seconds for its login's answer; on a busy machine the first answer may come later, and
    // the client's reconnect timer logs in again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.logText().contains("Connected to 127.0.0.1"); }, kRelinkWaitMs))
        << client.logText().toStdString() << "\n---\n"
        << client.errorText().toStdString();
}

QString offer(Instance& server, const QString& from, const QString& name)
{
    return server.tapisim({"offer", "--line", "0", "--from", from, "--name", name, "--to", "5551"});
}

} // namespace twocalindo
