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
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;

namespace {

// What one run of calindo-tapisim gave back: its exit status and its standard output and error
// decoded as UTF-8. The tests compare these whole or by substring.
struct ToolResult
{
    int exitCode = -1;
    QString out, err;
};

// Each test gets a temporary home holding the default line configuration, plus its own runtime
// folder. env carries both to every child process: the tool and tapi_test_host. Their control
// sockets therefore land in runtime, not in the user's real runtime folder.
class ControlSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before anything starts, so every program or tool run with CALINDO_HOME set to this
        // home finds the default line configuration.
        ASSERT_TRUE(SimDeviceConfig::defaults().save(home.file("tapi-lines.json")));
        // The test's own environment is copied and then two entries are overridden. Only child
        // processes given env see them; this process keeps its own XDG_RUNTIME_DIR unless a test
        // changes it.
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
    }
    void TearDown() override
    {
        // Only a test that started the host and left it running needs this. The wait keeps
        // teardown to at most 10 seconds.
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(10000);
        }
    }

    // Runs the tool to completion with env, waiting at most 20 seconds. On a time-out the failure
    // is recorded with the arguments, and whatever status and output QProcess has are still
    // returned.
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
        // hostOutput is never cleared, so a line the host printed earlier still matches at once.
        // This checks that a line appeared, not when. Output is split into whole lines, so "CLOSE"
        // does not match a longer line.
        return QTest::qWaitFor(
            [&] {
                hostOutput += QString::fromUtf8(host.readAllStandardOutput());
                return hostOutput.split('\n').contains(line);
            },
            20000);
    }

    // A fresh home and runtime folder per test; both are removed with the fixture.
    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess host;
    // Everything the host has printed so far, gathered by hostSays and the READY wait.
    QString hostOutput;
};

TEST_F(ControlSocketTest, ToolDrivesAnIncomingCallOfAnotherProgram)
{
    host.setProcessEnvironment(env);
    // The host prints READY followed by the runtime folder it uses, or FAILED.
    host.start(testpaths::program("tapi_test_host"));
    // Waiting for either word lets a failed start end the wait early; the next assertion then
    // shows the host's output.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            hostOutput += QString::fromUtf8(host.readAllStandardOutput());
            return hostOutput.contains("READY") || hostOutput.contains("FAILED");
        },
        20000));
    // The path after READY must be the test's runtime folder, because the tool, with the same
    // XDG_RUNTIME_DIR, looks for the host's socket there.
    ASSERT_THAT(hostOutput.toStdString(), HasSubstr("READY " + runtime.path().toStdString()));

    ToolResult r = tool({"lines"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // One tab-separated row per line: number, name, and whether the host has it open.
    EXPECT_EQ(r.out, "0\tISDN Line 1\topen\n1\tISDN Line 2\tclosed\n");

    r = tool({"offer", "--line", "0", "--from", "0301234567", "--name", "Ann Example", "--to", "5551", "--later"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The tool prints the new call's id, and the first call in a freshly started host is 1.
    const QString call = r.out.trimmed();
    EXPECT_EQ(call, "1");
    // The host prints what it learns of the call. These lines show that the tool's request crossed
    // the socket into the other program.
    EXPECT_TRUE(hostSays("NEWCALL"));
    EXPECT_TRUE(hostSays("CALLSTATE 0x2"));

    r = tool({"callerid", "--call", call, "--from", "0301234567", "--name", "Ann Example"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(hostSays("CALLERID 0301234567 Ann Example"));

    EXPECT_EQ(tool({"connect", "--call", call}).exitCode, 0);
    EXPECT_TRUE(hostSays("CALLSTATE 0x100"));
    r = tool({"calls"});
    // A calls row holds the id, line, direction, state, the caller with the name quoted, and the
    // called number.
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
    // The whole of standard error is compared: the tool's name prefixes the message, and nothing
    // reaches standard output.
    EXPECT_EQ(r.err, "calindo-tapisim: line 1 is not open; lines shows which are\n");
    r = tool({"connect", "--call", "99"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No call 99"));
    r = tool({"state", "--call", call, "--state", "sleeping"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("Unknown call state \"sleeping\""));
    r = tool({"offer", "--line", "x"});
    // Exit status 2 marks arguments the tool rejects: a non-numeric --line here, and the unknown
    // command "dance" below.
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
    // Exit status 3 is for a tool that cannot pick a program to drive.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No running program has initialised TAPI"));
    // Process 1 is running but has no socket in the runtime folder, so the error names the id
    // instead.
    r = tool({"--pid", "1", "lines"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err.toStdString(), HasSubstr("No running program with process id 1"));
}

TEST_F(ControlSocketTest, ControlSocketIsPrivateToTheUser)
{
    TempHome local;
    // Resetting the in-process simulator keeps earlier tests' calls and sockets out of this test.
    SimTapi::instance().reset();
    SimTapi::instance().setConfig(SimDeviceConfig::defaults());
    tapi::HLINEAPP h = 0;
    tapi::DWORD devices = 0, version = tapi::TAPI_VERSION3_1;
    // Initialising TAPI in this process is what creates its control socket. The callback ignores
    // every message.
    ASSERT_EQ(tapi::lineInitializeEx(
                  &h, nullptr, [](auto...) {}, "x", &devices, &version, nullptr),
              0);
    const QFileInfo socket(SimTapi::instance().controlSocketPath());
    ASSERT_TRUE(socket.exists());
    // Neither group nor others may read or write the socket file.
    EXPECT_FALSE(socket.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // The folder holding the socket denies search to group and others, so they cannot reach the
    // socket even by its path.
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
    // Each request is handed straight to TapiControlServer::handle, with no socket. The cases
    // cover a missing, negative or fractional line, a line sent as a string (even for ring), an
    // unknown call, an unknown command, and a well-formed offer on a line that is not open.
    for (const Case& c : cases) {
        const QJsonObject reply = TapiControlServer::handle(c.request);
        EXPECT_FALSE(reply.value("ok").toBool());
        EXPECT_EQ(reply.value("error").toString().toStdString(), c.error);
    }
    // None of the refused requests left a call in the simulator.
    EXPECT_TRUE(SimTapi::instance().calls().isEmpty());
    SimTapi::instance().reset();
}

// Makes a socket file at `path`, as a program killed outright leaves it.
bool leaveSocket(const QString& path)
{
    // Binding a Unix socket creates its file. Closing the descriptor without unlinking leaves the
    // file behind, as a program killed outright does.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path needs room for a terminating NUL. address is zero-filled, so copying name.size()
    // bytes keeps the NUL only when the name is shorter than sun_path.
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
    // A shell that exits at once. Its id is read while it runs, and returned after it has
    // finished.
    QProcess process;
    process.start("/bin/sh", {"-c", "exit 0"});
    // The id is 0 when the shell does not start; the test asserts the id is positive.
    const qint64 pid = process.waitForStarted() ? process.processId() : 0;
    process.waitForFinished();
    return pid;
}

// Each program killed outright leaves its control socket in the runtime folder; the next start removes those of
// programs that no longer run, and nothing else.
TEST_F(ControlSocketTest, AStartRemovesTheSocketsOfProgramsThatNoLongerRun)
{
    // socketPathFor and paths::runtimeDir in this process must point into the test's runtime
    // folder. The guard restores the old value however the test leaves, including an ASSERT's
    // early return.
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
    // Two ended processes give two distinct paths, one for a stale socket and one for a plain
    // file.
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
    // Sockets are left by leaveSocket. The plain file is created empty by opening it for writing;
    // the temporary QFile closes it.
    for (const Case& c : cases) {
        if (c.socket)
            ASSERT_TRUE(leaveSocket(c.path)) << c.name;
        else
            ASSERT_TRUE(QFile(c.path).open(QIODevice::WriteOnly)) << c.name;
    }

    // Constructing the server does the clean-up. Its own socket is named by this process's id.
    const TapiControlServer server;
    EXPECT_EQ(server.path(), TapiControlServer::socketPathFor(QCoreApplication::applicationPid()));
    // Only the ended program's socket is removed. A running process's socket, a file that is not a
    // socket, and a name without a process id all stay.
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), c.kept) << c.name;
}

} // namespace

// Programs of several homes share one runtime folder: the tool takes the program of its own home (CALINDO_HOME),
// and asks for --pid only when that home has several, or none of them is of it.
TEST_F(ControlSocketTest, ToolTakesTheProgramOfItsOwnHome)
{
    // second gets the default configuration. third stays empty: in the cases no program runs on
    // it, so it serves as the home the tool looks for in vain.
    QTemporaryDir second;
    QTemporaryDir third;
    ASSERT_TRUE(SimDeviceConfig::defaults().save(second.filePath("tapi-lines.json")));
    // Case fields index this list: 0 is the fixture's home, 1 second, 2 third.
    const QStringList homes = {home.path(), second.path(), third.path()};
    struct Case
    {
        const char* name;
        QList<int> programHomes; // the home of each running program
        int toolHome;
        int chosen; // the program the tool drives; -1: it asks which
        const char* said;
    };
    const Case cases[] = {
        {"first of two homes", {0, 1}, 0, 0, nullptr},
        {"second of two homes", {0, 1}, 1, 1, nullptr},
        {"two programs on the tool's home", {0, 1, 0}, 0, -1, "Several programs have initialised TAPI on the home"},
        {"none on the tool's home", {0, 1}, 2, -1, "none of them on the home"},
    };
    // Each case starts its own programs. The guard kills them at the end of the iteration, also
    // when an ASSERT returns early.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<QProcess>> programs;
        const auto killAll = qScopeGuard([&] {
            for (auto& p : programs) {
                p->kill();
                p->waitForFinished(10000);
            }
        });
        QStringList pids;
        QStringList named; // each program as the tool names it with its home
        for (int h : c.programHomes) {
            // QProcess is a QObject and cannot be copied or moved, so the vector holds it by
            // pointer.
            auto& p = programs.emplace_back(std::make_unique<QProcess>());
            QProcessEnvironment programEnv = env;
            programEnv.insert("CALINDO_HOME", homes.at(h));
            p->setProcessEnvironment(programEnv);
            p->start(testpaths::program("tapi_test_host"));
            QString said;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    said += QString::fromUtf8(p->readAllStandardOutput());
                    return said.contains("READY") || said.contains("FAILED");
                },
                20000));
            ASSERT_THAT(said.toStdString(), HasSubstr("READY " + runtime.path().toStdString()));
            // pids collects the ids the error must list: the programs on the tool's home, or every
            // program when the tool runs on third, where none is.
            if (h == c.toolHome || c.toolHome == 2)
                pids << QString::number(p->processId());
            named << QStringLiteral("%1 on the home %2").arg(p->processId()).arg(homes.at(h));
        }
        // This changes the fixture's env for the tool run only after the programs have started
        // with their own homes; it is put back after the loop.
        env.insert("CALINDO_HOME", homes.at(c.toolHome));
        const ToolResult r = tool({"close", "--line", "0"});
        if (c.chosen >= 0) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            QProcess& chosen = *programs.at(size_t(c.chosen));
            QString said;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    said += QString::fromUtf8(chosen.readAllStandardOutput());
                    return said.contains("CLOSE\n");
                },
                20000));
            for (size_t i = 0; i < programs.size(); ++i) {
                if (i != size_t(c.chosen)) {
                    EXPECT_FALSE(programs[i]->readAllStandardOutput().contains("CLOSE")) << i;
                }
            }
        } else {
            // When the tool cannot choose, it exits with 3 and names the tool's home in its
            // message.
            EXPECT_EQ(r.exitCode, 3);
            EXPECT_THAT(r.err.toStdString(), HasSubstr(c.said));
            EXPECT_THAT(r.err.toStdString(), HasSubstr(homes.at(c.toolHome).toStdString()));
            // Listed in the runtime folder's order.
            for (const QString& pid : pids)
                EXPECT_THAT(r.err.toStdString(),
                            testing::ContainsRegex("process ids ([0-9]+, )*" + pid.toStdString() + "[,)]"));
            // Where none runs on the tool's home, each one's home is named: the user tells which is which.
            if (c.toolHome == 2) {
                for (const QString& program : named)
                    EXPECT_THAT(r.err.toStdString(), HasSubstr(program.toStdString()));
            }
        }
    }
    env.insert("CALINDO_HOME", home.path());
}
