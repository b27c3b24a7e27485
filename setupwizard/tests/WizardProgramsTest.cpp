// The wizard beside the main program: the lock both ways, and a first run that the main program then works
// with.
#include "common/Settings.h"
#include "monitor/devices/frmDevice.h"
#include "platform/registry/Registry.h"
#include "pluginhost/ProtocolMessage.h"
#include "setupwizard/basWizard.h"
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/ReservedPort.h"
#include "testsupport/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using basCalindo::SaveRegSetting;
using setupwizard::MainForm;

namespace {

// Runs the setup wizard in this process beside the main program, which MonitorRun starts as a
// child process, and checks how the two share their lock and their settings. Two tests check the
// lock in both directions. In the first, the program started while the wizard runs exits normally
// and traces the box text kAlreadyRunning on stderr. In the second, basWizard::Main returns no
// form while the program runs and shows only that text. Two tests finish the wizard on the first
// line, release the wizard and its lock, close the registry hives, then start the program on that
// line and wait until a call offered through tapisim is stored. logIn is a small protocol client
// that returns the first reply word after the greeting.
const QString kAlreadyRunning = QStringLiteral(
    "Calindo or Calindo Setup Wizard already running. Please close both before starting this application.");

class WizardAndProgram : public WizardFixture
{
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        // The wizard's lock in this process and the program's must meet in one runtime folder.
        run.env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
    }
    void TearDown() override
    {
        // A test that fails before the program exits leaves the child running, so it is killed and
        // waited for (up to 10 s) before the base teardown runs.
        if (run.monitor.state() != QProcess::NotRunning) {
            run.monitor.kill();
            run.monitor.waitForFinished(10000);
        }
        WizardFixture::TearDown();
    }
    // The reply to a login with the password.
    QString logIn(quint16 port, const QString& password)
    {
        QTcpSocket client;
        // Connection attempts repeat for up to 30 s because the program may not be listening yet.
        // Each failed attempt aborts the socket so the next connectToHost starts afresh.
        const bool connected = QTest::qWaitFor(
            [&] {
                client.connectToHost(QHostAddress::LocalHost, port);
                if (client.waitForConnected(1000))
                    return true;
                client.abort();
                return false;
            },
            30000);
        if (!connected)
            return QStringLiteral("<no connection>");
        // The login is a "listen" message with the password as its second field; the other fields
        // are fixed client values.
        client.write(ProtocolMessage("listen", {"", password, "e2e-client", "20240307090500", "1.0.0"}).encode());
        client.waitForBytesWritten(5000);
        // The server greets every connection with "connect" before it answers the login.
        QByteArray received;
        QString word;
        const bool answered = QTest::qWaitFor(
            [&] {
                client.waitForReadyRead(200);
                received += client.readAll();
                // Messages end in a NUL byte, so the last split piece is empty or still incomplete
                // and is skipped, while received keeps growing across polls. Example:
                // "connect\r…\0wrongpass\0" splits into three pieces; the first is skipped as the
                // greeting and "wrongpass" is returned.
                const QList<QByteArray> messages = received.split('\0');
                for (qsizetype i = 0; i + 1 < messages.size(); ++i) {
                    const QByteArray& message = messages.at(i);
                    // The reply word is the text before the first carriage return, or the whole
                    // message when it has none.
                    const qsizetype end = message.indexOf('\r');
                    const QString first = QString::fromLatin1(end >= 0 ? message.left(end) : message);
                    if (first != QLatin1String("connect")) {
                        word = first;
                        return true;
                    }
                }
                return false;
            },
            20000);
        // Distinct markers instead of an empty string show in the failure output which stage
        // failed.
        return answered ? word : QStringLiteral("<no reply>");
    }

    MonitorRun run{home.path()};
};

// The wizard has no window of the main program's to bring forward and says so at once: the main program shows its box
// (which closes by itself), not waiting for an answer that never comes.
TEST_F(WizardAndProgram, TheMainProgramStartedWhileTheWizardRunsEndsAfterItsBox)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    // The trace variable is inserted before setProcessEnvironment so the child sees it and reports
    // its box on stderr instead of waiting on screen.
    run.env.insert("CALINDO_BOX_TRACE", "1");
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(run.monitor.waitForStarted());
    // Waits up to 60 s for the program to exit on its own, with nobody answering its box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.monitor.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0);
    const QString errors = QString::fromUtf8(run.monitor.readAllStandardError());
    EXPECT_TRUE(errors.contains("calindo: box shown\t" + kAlreadyRunning)) << errors.toStdString();
    EXPECT_FALSE(wizard->isUnloaded());
}

TEST_F(WizardAndProgram, TheWizardStartedWhileTheMainProgramRunsShowsOnlyItsMessage)
{
    // startProgram returns an empty string on success; Main, given the fixture's lock, must then
    // return no form at all.
    ASSERT_EQ(run.startProgram(), "");
    basWizard::StartContext context;
    context.lock = lock.get();
    EXPECT_EQ(basWizard::Main(context), nullptr);
    EXPECT_EQ(boxTexts(), QStringList{kAlreadyRunning});
}

TEST_F(WizardAndProgram, AServerSetUpByTheWizardStoresCallsAndChecksThePasswordShown)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    chooseMode(*wizard, 1);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 2);
    bool opened = false;
    // Ticking the item opens the device dialog in its own event loop. The zero timer fires inside
    // that loop and presses OK, and opened proves the dialog appeared before the tick returned.
    QTimer::singleShot(0, [&opened] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmDevice*>(w); dialog && dialog->isVisible()) {
                opened = true;
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
            }
    });
    wizard->lstTapiDevices->setCurrentRow(0);
    wizard->lstTapiDevices->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(opened);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 3);
    // The password shown on page 3 is kept for the logins below; it must be 8 characters.
    const QString password = wizard->txtServerPassword->text();
    ASSERT_EQ(password.size(), 8);
    finish(*wizard);
    // The line text is read before the wizard is destroyed; the program is later started on it.
    const QString line = wizard->lstTapiDevices->item(0)->text();
    // The wizard and then the lock are released so the program can take its own lock.
    wizard.reset();
    lock.reset();

    // A port number of zero means no free port was reserved.
    const ReservedPort serverPort;
    ASSERT_NE(serverPort.port(), 0);
    const quint16 port = serverPort.port();
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Options\\Server", "Port", QString::number(port));
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    // The hives are closed after the extra settings are written and before the program starts.
    registry::closeHives();

    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");

    // The shown password with "x" appended must be refused and the shown one accepted. This proves
    // the finish stored exactly what page 3 displayed.
    EXPECT_EQ(logIn(port, password + "x"), QStringLiteral("wrongpass"));
    EXPECT_EQ(logIn(port, password), QStringLiteral("accepted"));

    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));
    EXPECT_EQ(storedCalls(data), QStringList{"0301234567>5551"});
}

// What the last page says holds: the main program started next on the home listens on the line ticked in the
// wizard, without anyone pressing Start, and stores the call offered on it.
TEST_F(WizardAndProgram, AfterAFirstRunTheMainProgramListensFromItsStart)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    // Unlike the server test, nothing here writes ConnectOnStart, so listening from the start
    // depends on the wizard's finish alone.
    chooseMode(*wizard, 0);
    clickNext(*wizard);
    ASSERT_EQ(wizard->CurrentPage(), 2);
    // The same dialog handler as above, without checking that the dialog opened.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<frmDevice*>(w); dialog && dialog->isVisible())
                QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    wizard->lstTapiDevices->setCurrentRow(0);
    wizard->lstTapiDevices->item(0)->setCheckState(Qt::Checked);
    finish(*wizard);
    const QString line = wizard->lstTapiDevices->item(0)->text();
    wizard.reset();
    lock.reset();
    registry::closeHives();

    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_EQ(run.startMonitor(line), "");
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));
    EXPECT_EQ(storedCalls(data), QStringList{"0301234567>5551"});
}

} // namespace
