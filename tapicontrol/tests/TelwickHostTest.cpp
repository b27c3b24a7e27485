// A running host of the control, driven from outside with calindo-tapisim: phone, digit and agent events.

#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

namespace {

class TelwickHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimDeviceConfig c = SimDeviceConfig::defaults();
        c.lines[0].phone = 0;
        c.lines[0].hasAgent = true;
        c.lines[0].agentStates = 0xFF;
        SimPhoneConfig phone;
        phone.name = "Desk handset";
        c.phones.append(phone);
        ASSERT_TRUE(c.save(home.file("tapi-lines.json")));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    // The host reports readiness by printing a line that starts with READY; on a timeout the
    // failure shows all the output collected so far.
    void startHost(const QStringList& args = {})
    {
        host.setProcessEnvironment(env);
        host.start(testpaths::program("telwick_test_host"), args);
        ASSERT_TRUE(hostSays("READY")) << output.toStdString();
    }
    void TearDown() override
    {
        // The host is killed rather than asked to quit, then reaped for up to 10 s.
        host.kill();
        host.waitForFinished(10000);
    }
    // Runs the tool and returns what it printed; a tool that fails, fails the test.
    QString tool(const QStringList& args)
    {
        QString failure;
        const QString output = tryTool(args, &failure);
        EXPECT_EQ(failure, QString()) << args.join(' ').toStdString();
        return output;
    }
    // The same for a look taken again until it shows what the test waits for: a failed look is an empty one.
    QString tryTool(const QStringList& args, QString* failure = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(testpaths::program("calindo-tapisim"), args);
        // A tool run gets 20 s; one that hangs is killed and reaped before its result is judged.
        const bool finished = p.waitForFinished(20000);
        if (!finished) {
            p.kill();
            p.waitForFinished(10000);
        }
        QString why;
        if (!finished)
            why = QStringLiteral("calindo-tapisim did not end");
        else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            why = QString::fromUtf8(p.readAllStandardError());
        if (failure)
            *failure = why;
        // A run counts as failed when it timed out or did not exit normally with code 0; the
        // reason is its stderr, and its output is then empty.
        return why.isEmpty() ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
    }
    // Waits until the host has printed a line starting with the text.
    bool hostSays(const QString& start)
    {
        // Output piles up across calls, and each line is matched by prefix, so a line printed
        // before an earlier wait still counts. A prefix such as "EVENT OnCallState 0 2" also
        // matches "EVENT OnCallState 0 256".
        return QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(host.readAllStandardOutput());
                for (const QString& line : output.split('\n'))
                    if (line.startsWith(start))
                        return true;
                return false;
            },
            20000);
    }

    TempHome home;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess host;
    QString output;
};

TEST_F(TelwickHostTest, ToolRaisesPhoneDigitAndAgentEvents)
{
    startHost();
    tool({"offer", "--line", "0", "--from", "0301234"});
    ASSERT_TRUE(hostSays("EVENT OnCallState 0 256")) << output.toStdString();
    tool({"digits", "--call", "1", "--digits", "12#"});
    // The trailing space pins the device to 0 and leaves the rest of the line unchecked.
    EXPECT_TRUE(hostSays("EVENT OnDigitMonitoring 0 "));
    EXPECT_TRUE(hostSays("EVENT OnDigitGathering 0 2 12#")) << output.toStdString();

    tool({"button", "--phone", "0", "--button", "1", "--state", "2"});
    EXPECT_TRUE(hostSays("EVENT OnPhoneButton 0 1 "));
    tool({"hook", "--phone", "0", "--device", "1", "--mode", "8"});
    EXPECT_TRUE(hostSays("EVENT OnPhoneHook 0 512 8"));
    tool({"display", "--phone", "0", "--text", "Ann"});
    EXPECT_TRUE(hostSays("EVENT OnPhoneDisplay 0 Ann"));
    tool({"lamp", "--phone", "0", "--lamp", "2", "--mode", "16"});
    EXPECT_TRUE(hostSays("EVENT OnPhoneLamp 0 2 16"));
    tool({"phonering", "--phone", "0", "--mode", "1"});
    EXPECT_TRUE(hostSays("EVENT OnPhoneRing 0 1"));
    tool({"agent", "--line", "0", "--state", "4"});
    EXPECT_TRUE(hostSays("EVENT OnAgentStatus 0 4")) << output.toStdString();
}

TEST_F(TelwickHostTest, ToolRingsAnUnansweredCallOnToItsForwardingDestination)
{
    startHost({"--forward-no-answer", "5552"});
    // The lines listing is polled for up to 60 s with tryTool, so runs that fail before the host
    // has set the forwarding just count as a look that shows nothing.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return tryTool({"lines"}).contains("0\tISDN Line 1\topen\tforward 5551>5552"); }, 60000));
    tool({"offer", "--line", "0", "--from", "0301234"});
    ASSERT_TRUE(hostSays("EVENT OnCallState 0 2")) << output.toStdString();
    tool({"ring", "--line", "0"});
    tool({"ring", "--line", "0"});
    EXPECT_THAT(tool({"calls"}).toStdString(), ::testing::HasSubstr("1\tline 0\tin\toffering"));
    tool({"ring", "--line", "0"});
    EXPECT_TRUE(hostSays("EVENT OnCallState 0 16384")) << output.toStdString(); // forwarded
    EXPECT_THAT(tool({"calls"}).toStdString(), ::testing::HasSubstr("\tline 1\tin\toffering\tfrom 0301234"));
}

} // namespace
