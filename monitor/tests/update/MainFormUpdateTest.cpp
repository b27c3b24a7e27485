// The program's update check with the real page fetch and document against a loopback HTTPS server,
// its boxes shown for real; and the installed program checking at start.

#include "monitor/update/MainFormUpdate.h"

#include "common/Settings.h"
#include "common/ShellExecute.h"
#include "common/TextHelpers.h"
#include "monitor/mainform/frmAbout.h"
#include "netlib/pznet/HttpClient.h"
#include "platform/msgbox/MsgBoxSeam.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using basCalindo::GetRegSetting;
using basCalindo::SaveRegSetting;
using Reply = LocalHttpServer::Reply;

namespace {

// Update reply whose version 99.0 the check is expected to treat as newer, with a Yes/No box and a
// download page. It also carries a file address to force open and two settings to write; the tests
// expect only the Warnings setting to be written.
const QByteArray kNewerReply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<UpdateReply>"
                               "<ActVersion>99.0</ActVersion>"
                               "<IfUpdate><AskUpdateBox>1</AskUpdateBox><AskUpdateBoxStyle>4</AskUpdateBoxStyle>"
                               "<UpdateURL>https://www.veloran.com/download</UpdateURL></IfUpdate>"
                               "<ForceURL>file:///etc/passwd</ForceURL>"
                               "<SetRegVal>"
                               "<RegVal id=\"0\"><Val>Evil.Connection</Val><Path>ConnectionPlugins</Path>"
                               "<Name>Evil</Name></RegVal>"
                               "<RegVal id=\"1\"><Val>1</Val><Path>Warnings</Path><Name>WarnUpdate</Name></RegVal>"
                               "</SetRegVal>"
                               "</UpdateReply>";

// In-process fixture: a TLS loopback server whose certificate the HTTP client is told to trust,
// the update address aimed at it, and a shell launcher that records each opened address instead of
// starting anything.
class MainFormUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Proxy variables are cleared so the client connects straight to the loopback server.
        LocalHttpServer::clearProxyVariables();
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        // Trusting the test certificate is what lets the TLS handshake succeed;
        // UntrustedServerIsNotAsked clears it again.
        pznet::HttpClient::setCaFile(LocalHttpServer::certificateFile().toStdString());
        SaveRegSetting(QString(), "UpdateURL", server.url("/getactversion.php?prog=calindo"), true);
        // The launcher returns 42 as its result; the tests only use the recorded addresses.
        mShellExecute::SetShellLauncher([this](const mShellExecute::ShellRequest& request) {
            opened.append(request.file);
            return 42;
        });
    }
    void TearDown() override
    {
        // Both process-wide settings are emptied, so later tests in the same process start without
        // this launcher or CA file.
        mShellExecute::SetShellLauncher({});
        pznet::HttpClient::setCaFile({});
    }

    TempHome home;
    LocalHttpServer server{LocalHttpServer::Security::Tls};
    MsgBoxSeam boxes;
    QStringList opened;
};

TEST_F(MainFormUpdateTest, NewerVersionIsOfferedAndYesOpensTheDownloadPage)
{
    server.setHandler([](const auto&) { return Reply::text(200, "OK", kNewerReply, "text/xml"); });
    QStringList buttons;
    // Records every button label first, then clicks the button with the Yes role, answering the
    // box as a user saying Yes would.
    boxes.whenOpen([&buttons](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons())
            buttons.append(button->text());
        for (QAbstractButton* button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::YesRole)
                button->click();
        }
    });

    MainFormUpdate update;
    update.CheckForUpdate(false);
    // The check finishes on the event loop; checksEnded counts finished checks, so waiting for 1
    // means this one has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.checksEnded() == 1; }, 30000));

    EXPECT_TRUE(update.lastResult());
    ASSERT_EQ(server.requests().size(), 1);
    // The target is the configured address with the program's version appended as a V parameter.
    EXPECT_EQ(server.requests().first().target,
              "/getactversion.php?prog=calindo&V=" + basFuncs::AppVersionText().toUtf8());
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.shown().first().request.prompt.contains("newer version 99.0 of Calindo"));
    EXPECT_EQ(boxes.shown().first().answer.result, msgbox::vbYes);
    EXPECT_EQ(buttons.size(), 2) << "style 4 has Yes and No";
    // The file address the reply forces is not opened, and the plug-in setting is not written.
    EXPECT_EQ(opened, QStringList{"https://www.veloran.com/download"});
    EXPECT_EQ(GetRegSetting("ConnectionPlugins", "Evil", "none").toString(), "none");
    // The Warnings value from the reply is written, so the check does write settings, just not the
    // plug-in one.
    EXPECT_EQ(GetRegSetting("Warnings", "WarnUpdate", "none").toString(), "1");
    // LastUpdateCheck gets a value once a check has run.
    EXPECT_FALSE(GetRegSetting(QString(), "LastUpdateCheck", QString()).toString().isEmpty());
}

// One named reply body that the check should treat as an empty document; the name becomes the
// test's suffix.
struct UnusableReplyCase
{
    const char* name;
    QByteArray body;
};

class MainFormUpdateUnusable : public MainFormUpdateTest, public ::testing::WithParamInterface<UnusableReplyCase>
{
};

// A reply that reads as an empty document is handled without a box or a page.
TEST_P(MainFormUpdateUnusable, ShowsAndOpensNothing)
{
    // The body is captured by value, so each instance answers with its own case.
    server.setHandler([body = GetParam().body](const auto&) { return Reply::text(200, "OK", body, "text/xml"); });
    MainFormUpdate update;
    update.CheckForUpdate(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.checksEnded() == 1; }, 30000));
    // lastResult stays true: an unusable body counts as a check with nothing to act on, not a
    // failed one.
    EXPECT_TRUE(update.lastResult());
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

// Three bodies: a message padded past a hundred thousand bytes, which its name says the page fetch
// cuts; a document declaring an entity and then using it; and an HTML page that is no update
// reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, MainFormUpdateUnusable,
    ::testing::Values(
        UnusableReplyCase{"CutByThePageFetch", "<UpdateReply><ShowMsgBox>cut</ShowMsgBox><ForceURL>https://a.example/"
                                               "</ForceURL><Pad>" +
                                                   QByteArray(100000, 'p') + "</Pad></UpdateReply>"},
        UnusableReplyCase{"EntityDeclarations",
                          "<!DOCTYPE UpdateReply [<!ENTITY m \"boo\">]><UpdateReply><ShowMsgBox>&m;</ShowMsgBox>"
                          "</UpdateReply>"},
        UnusableReplyCase{"NotXml", "<html><body>Maintenance<br></body></html>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFormUpdateTest, UntrustedServerIsNotAsked)
{
    // Without the test certificate the handshake fails, so the handler never receives a request.
    pznet::HttpClient::setCaFile({});
    server.setHandler([](const auto&) { return Reply::text(200, "OK", kNewerReply, "text/xml"); });
    MainFormUpdate update;
    update.CheckForUpdate(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.checksEnded() == 1; }, 30000));
    EXPECT_FALSE(update.lastResult());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(boxes.shown().isEmpty());
    // Even a check that reached no server writes LastUpdateCheck.
    EXPECT_FALSE(GetRegSetting(QString(), "LastUpdateCheck", QString()).toString().isEmpty());
}

// A server kind for the start-up check; the name becomes the test's suffix.
struct StartCase
{
    const char* name;
    LocalHttpServer::Security security;
};

class UpdateAtProgramStart : public ::testing::TestWithParam<StartCase>
{
};

// The installed program checks during its load: neither a plain address nor a server whose certificate
// it does not trust gets a request handled, and the check is still noted.
TEST_P(UpdateAtProgramStart, NotesTheCheckWithoutUsingTheServer)
{
    // The home and runtime directory are made inside the test, so each parameter installs and
    // starts the program afresh.
    TempHome home;
    QTemporaryDir runtime;
    LocalHttpServer::clearProxyVariables();
    LocalHttpServer server(GetParam().security);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    server.setHandler([](const auto&) { return Reply::text(200, "OK", kNewerReply, "text/xml"); });

    // The child gets this home, its own runtime directory and the offscreen platform, and loses
    // every proxy variable in both spellings, so any request goes straight to the loopback server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CALINDO_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        env.remove(name);

    // The installer must finish with exit code 0 before the settings below are written; otherwise
    // its error output is shown.
    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    // Turns the start-up check on and aims it at this test's server.
    SaveRegSetting(QString(), "Look4Update", "1");
    SaveRegSetting(QString(), "UpdateURL", server.url("/getactversion.php?prog=calindo"), true);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    // The wait also ends when the program exits early. That case passes this wait but is caught by
    // the LastUpdateCheck expectation below.
    const bool noted = QTest::qWaitFor(
        [&] {
            return !GetRegSetting(QString(), "LastUpdateCheck", QString()).toString().isEmpty() ||
                   program.state() == QProcess::NotRunning;
        },
        60000);
    // The program is killed before any assertion, so a failed one never leaves it running.
    program.kill();
    program.waitForFinished(10000);
    ASSERT_TRUE(noted);
    EXPECT_FALSE(GetRegSetting(QString(), "LastUpdateCheck", QString()).toString().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    // Only the plain address is expected to see no connection at all. With TLS a connection may be
    // made and dropped before any request is read.
    if (GetParam().security == LocalHttpServer::Security::Plain) {
        EXPECT_EQ(server.connections(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateAtProgramStart,
                         ::testing::Values(StartCase{"PlainAddress", LocalHttpServer::Security::Plain},
                                           StartCase{"UntrustedCertificate", LocalHttpServer::Security::Tls}),
                         [](const auto& info) { return std::string(info.param.name); });

// A first start whose update server takes the connection and never says a word (a proxy or firewall that swallows
// the request): the check waits on the event loop, and meanwhile the lines open and a call is taken.
TEST(UpdateAtFirstStart, AServerThatNeverAnswersHoldsNeitherTheLinesNorACall)
{
    TempHome home;
    MonitorRun run(home.path());
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        run.env.remove(name);
    // A plain TCP listener on a port the OS picks; it accepts and never writes, so a TLS handshake
    // with it never completes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    // Each accepted socket is kept in held, so its connection stays up for the rest of the test.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held << socket;
    });
    const QString firstLine = SimDeviceConfig::defaults().lines.at(0).name;
    ASSERT_EQ(run.installMonitoring({firstLine}), "");
    // The check is on by default and due at a first start.
    SaveRegSetting(QString(), "Look4Update", "1");
    // The https address points at the silent listener's port.
    SaveRegSetting(QString(), "UpdateURL",
                   QStringLiteral("https://127.0.0.1:%1/getactversion.php?prog=calindo").arg(silent.serverPort()),
                   true);

    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(firstLine), "");
    // The call must be stored while the check is still waiting, which shows that the waiting check
    // does not hold up call handling.
    run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));

    // All the while the check waits for its server, which holds the connection without a word.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.isEmpty(); }, 30000));
    // The test expects exactly one held connection from the check.
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first()->state(), QAbstractSocket::ConnectedState);
    // LastUpdateCheck is still empty, so the check had not finished while the call went through.
    EXPECT_TRUE(GetRegSetting(QString(), "LastUpdateCheck", QString()).toString().isEmpty());
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace

// The contact manager reaches the main program's about box through the update link only.
TEST_F(MainFormUpdateTest, GivesTheProgramsAboutBox)
{
    MainFormUpdate update;
    // NewAboutBox hands ownership to the caller; with no parent, the unique_ptr alone deletes the
    // box.
    const std::unique_ptr<QDialog> about = update.NewAboutBox();
    ASSERT_TRUE(about);
    // The dialog must be the program's own frmAbout, not some other QDialog.
    EXPECT_TRUE(qobject_cast<frmAbout*>(about.get()));
    EXPECT_FALSE(about->parent());
}
