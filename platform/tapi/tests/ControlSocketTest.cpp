// The control socket and calindo-tapisim, driving a separate program that initialised TAPI.

#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "platform/tapi/tests/TapiTestSupport.h"
#include "testsupport/TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

struct ToolResult
{
    int exitCode = -1;
    QString out, err;
};

class ControlSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SimDeviceConfig::defaults().save(home.file("tapi-lines.json")));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
    }
    void TearDown() override
    {
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(10000);
        }
    }

    ToolResult tool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(testpaths::program("calindo-tapisim"), args);
        EXPECT_TRUE(p.waitForFinished(20000)) << args.join(' ').toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Waits until the host has printed the line.
    bool hostSays(const QString& line)
    {
        return QTest::qWaitFor(
            [&] {
                hostOutput += QString::fromUtf8(host.readAllStandardOutput());
                return hostOutput.split('\n').contains(line);
            },
            20000);
    }

    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess host;
    QString hostOutput;
};

TEST_F(ControlSocketTest, ToolDrivesAnIncomingCallOfAnotherProgram)
{
    host.setProcessEnvironment(env);
    host.start(testpaths::program("tapi_test_host"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            hostOutput += QString::fromUtf8(host.readAllStandardOutput());
            return hostOutput.contains("READY") || hostOutput.contains("FAILED");
        },
        20000));
    ASSERT_THAT(hostOutput.toStdString(), HasSubstr("READY " + runtime.path().toStdString()));

    ToolResult r = tool({"lines"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "0\tISDN Line 1\topen\n1\tISDN Line 2\tclosed\n");

    r = tool({"offer", "--line", "0", "--from", "0301234567", "--name", "Ann Example", "--to", "5551", "--later"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString call = r.out.trimmed();
    EXPECT_EQ(call, "1");
    EXPECT_TRUE(hostSays("NEWCALL"));
    EXPECT_TRUE(hostSays("CALLSTATE 0x2"));

    r = tool({"callerid", "--call", call, "--from", "0301234567", "--name", "Ann Example"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(hostSays("CALLERID 0301234567 Ann Example"));

    EXPECT_EQ(tool({"connect", "--call", call}).exitCode, 0);
    EXPECT_TRUE(hostSays("CALLSTATE 0x100"));
    r = tool({"calls"});
    EXPECT_THAT(r.out.toStdString(), HasSubstr("1\tline 0\tin\tconnected\tfrom 0301234567 \"Ann Example\"\tto 5551"));
    EXPECT_EQ(tool({"drop", "--call", call}).exitCode, 0);
    EXPECT_TRUE(hostSays("CALLSTATE 0x4000"));
    EXPECT_EQ(tool({"idle", "--call", call}).exitCode, 0);
    EXPECT_TRUE(hostSays("CALLSTATE 0x1"));

    // Clear errors for what the program does not have.
    r = tool({"offer", "--line", "5", "--from", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No line 5: this program has lines 0 to 1"));
    r = tool({"connect", "--call", "99"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No call 99"));
    r = tool({"state", "--call", call, "--state", "sleeping"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("Unknown call state \"sleeping\""));
    r = tool({"offer", "--line", "x"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("--line must be a number"));
    EXPECT_EQ(tool({"dance"}).exitCode, 2);

    EXPECT_EQ(tool({"close", "--line", "0"}).exitCode, 0);
    EXPECT_TRUE(hostSays("CLOSE"));
    r = tool({"lines"});
    EXPECT_THAT(r.out.toStdString(), HasSubstr("0\tISDN Line 1\tclosed"));

    // Once the program is gone its stale socket is ignored.
    host.kill();
    host.waitForFinished(10000);
    r = tool({"lines"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No running program has initialised TAPI"));
    r = tool({"--pid", "1", "lines"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No running program with process id 1"));
}

TEST_F(ControlSocketTest, ControlSocketIsPrivateToTheUser)
{
    TempHome local;
    SimTapi::instance().reset();
    SimTapi::instance().setConfig(SimDeviceConfig::defaults());
    tapi::HLINEAPP h = 0;
    tapi::DWORD devices = 0, version = tapi::TAPI_VERSION3_1;
    ASSERT_EQ(tapi::lineInitializeEx(
                  &h, nullptr, [](auto...) {}, "x", &devices, &version, nullptr),
              0);
    const QFileInfo socket(SimTapi::instance().controlSocketPath());
    ASSERT_TRUE(socket.exists());
    EXPECT_FALSE(socket.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    EXPECT_FALSE(QFileInfo(socket.absolutePath()).permissions() & (QFileDevice::ExeGroup | QFileDevice::ExeOther));
    SimTapi::instance().reset();
}

TEST_F(ControlSocketTest, RequestsAreCheckedBeforeTheyReachTheProvider)
{
    SimTapi::instance().reset();
    SimTapi::instance().setConfig(SimDeviceConfig::defaults());
    struct Case
    {
        QJsonObject request;
        const char* error;
    } cases[] = {
        {{{"cmd", "offer"}}, "\"line\" must be a line number"},
        {{{"cmd", "offer"}, {"line", -1}}, "\"line\" must be a line number"},
        {{{"cmd", "offer"}, {"line", 0.5}}, "\"line\" must be a line number"},
        {{{"cmd", "ring"}, {"line", "0"}}, "\"line\" must be a line number"},
        {{{"cmd", "idle"}, {"call", 4}}, "No call 4"},
        {{{"cmd", "shutdown"}}, "Unknown command \"shutdown\""},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = TapiControlServer::handle(c.request);
        EXPECT_FALSE(reply.value("ok").toBool());
        EXPECT_EQ(reply.value("error").toString().toStdString(), c.error);
    }
    const QJsonObject reply = TapiControlServer::handle({{"cmd", "offer"}, {"line", 1}, {"from", "1"}});
    EXPECT_TRUE(reply.value("ok").toBool());
    EXPECT_EQ(reply.value("call").toInt(), 1);
    SimTapi::instance().reset();
}

} // namespace
