// The control socket and calindo-tapisim, driving a separate program that initialised TAPI.

#include "platform/paths/Paths.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/TapiControlServer.h"
#include "platform/tapi/tests/TapiTestSupport.h"
#include "testsupport/TestPaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    r = tool({"offer", "--line", "1", "--from", "0301234567"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "calindo-tapisim: line 1 is not open; lines shows which are\n");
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
        // No program listens there: the call would be seen by nobody.
        {{{"cmd", "offer"}, {"line", 1}, {"from", "1"}}, "line 1 is not open; lines shows which are"},
    };
    for (const Case& c : cases) {
        const QJsonObject reply = TapiControlServer::handle(c.request);
        EXPECT_FALSE(reply.value("ok").toBool());
        EXPECT_EQ(reply.value("error").toString().toStdString(), c.error);
    }
    EXPECT_TRUE(SimTapi::instance().calls().isEmpty());
    SimTapi::instance().reset();
}

// Makes a socket file at `path`, as a program killed outright leaves it.
bool leaveSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The number of a process that has ended.
qint64 endedProcess()
{
    QProcess process;
    process.start("/bin/sh", {"-c", "exit 0"});
    const qint64 pid = process.waitForStarted() ? process.processId() : 0;
    process.waitForFinished();
    return pid;
}

// Each program killed outright leaves its control socket in the runtime folder; the next start removes those of
// programs that no longer run, and nothing else.
TEST_F(ControlSocketTest, AStartRemovesTheSocketsOfProgramsThatNoLongerRun)
{
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&previous] { qputenv("XDG_RUNTIME_DIR", previous); });
    struct Case
    {
        const char* name;
        QString path;
        bool socket;
        bool kept;
    };
    const qint64 ended = endedProcess();
    const qint64 endedToo = endedProcess();
    ASSERT_GT(ended, 0);
    ASSERT_GT(endedToo, 0);
    const Case cases[] = {
        {"socket of an ended program", TapiControlServer::socketPathFor(ended), true, false},
        // Process 1 runs as long as the system does.
        {"socket of a running program", TapiControlServer::socketPathFor(1), true, true},
        {"file that is no socket", TapiControlServer::socketPathFor(endedToo), false, true},
        {"socket not named by a process", paths::runtimeDir() + "/tapisim-x", true, true},
    };
    for (const Case& c : cases) {
        if (c.socket)
            ASSERT_TRUE(leaveSocket(c.path)) << c.name;
        else
            ASSERT_TRUE(QFile(c.path).open(QIODevice::WriteOnly)) << c.name;
    }

    const TapiControlServer server;
    EXPECT_EQ(server.path(), TapiControlServer::socketPathFor(QCoreApplication::applicationPid()));
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), c.kept) << c.name;
}

} // namespace
