// The wizard beside the main program: the lock both ways, and a first run that the main program then works
// with.
#include "common/Settings.h"
#include "monitor/devices/frmDevice.h"
#include "platform/registry/Registry.h"
#include "platform/tapi/TapiControlServer.h"
#include "pluginhost/ProtocolMessage.h"
#include "setupwizard/basWizard.h"
#include "setupwizard/tests/WizardFixture.h"
#include "testsupport/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using basCalindo::SaveRegSetting;
using setupwizard::MainForm;

namespace {

const QString kAlreadyRunning = QStringLiteral(
    "Calindo or Calindo Setup Wizard already running. Please close both before starting this application.");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The calls in data.mdb as "CallerID>CalledID", read through a connection of its own.
QStringList storedCalls(const QString& file)
{
    QStringList rows;
    const QString name = QStringLiteral("wizard-e2e");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT CallerID, CalledID FROM Calls ORDER BY CallID"))
                while (q.next())
                    rows << q.value(0).toString() + ">" + q.value(1).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

class WizardAndProgram : public WizardFixture
{
protected:
    void SetUp() override
    {
        WizardFixture::SetUp();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("CALINDO_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
        WizardFixture::TearDown();
    }
    QString tapisim(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(testpaths::program("calindo-tapisim"),
                   QStringList{"--pid", QString::number(program.processId())} + arguments);
        EXPECT_TRUE(tool.waitForFinished(20000));
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // The reply to a login with the password.
    QString logIn(quint16 port, const QString& password)
    {
        QTcpSocket client;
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
        client.write(ProtocolMessage("listen", {"", password, "e2e-client", "20240307090500", "1.0.0"}).encode());
        client.waitForBytesWritten(5000);
        // The server greets every connection with "connect" before it answers the login.
        QByteArray received;
        QString word;
        const bool answered = QTest::qWaitFor(
            [&] {
                client.waitForReadyRead(200);
                received += client.readAll();
                const QList<QByteArray> messages = received.split('\0');
                for (qsizetype i = 0; i + 1 < messages.size(); ++i) {
                    const QByteArray& message = messages.at(i);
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
        return answered ? word : QStringLiteral("<no reply>");
    }

    QProcessEnvironment env;
    QProcess program;
};

TEST_F(WizardAndProgram, TheMainProgramStartedWhileTheWizardRunsEndsAfterItsBox)
{
    auto wizard = start();
    ASSERT_TRUE(wizard);
    program.setProcessEnvironment(env);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(wizard->isUnloaded());
}

TEST_F(WizardAndProgram, TheWizardStartedWhileTheMainProgramRunsShowsOnlyItsMessage)
{
    program.setProcessEnvironment(env);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/calindo/" +
                           QFileInfo(TapiControlServer::socketPathFor(program.processId())).fileName();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(socket) || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(program.state(), QProcess::Running);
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
    const QString password = wizard->txtServerPassword->text();
    ASSERT_EQ(password.size(), 8);
    finish(*wizard);
    const QString line = wizard->lstTapiDevices->item(0)->text();
    wizard.reset();
    lock.reset();

    const quint16 port = freePort();
    SaveRegSetting("Options", "ConnectOnStart", "1");
    SaveRegSetting("Options\\Server", "Port", QString::number(port));
    SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    registry::closeHives();

    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(program.waitForStarted());
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/calindo/" +
                           QFileInfo(TapiControlServer::socketPathFor(program.processId())).fileName();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(socket) || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tapisim({"lines"}).contains(line + "\topen"); }, 60000))
        << tapisim({"lines"}).toStdString();

    EXPECT_EQ(logIn(port, password + "x"), QStringLiteral("wrongpass"));
    EXPECT_EQ(logIn(port, password), QStringLiteral("accepted"));

    const QString call = tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedCalls(data).size() == 1; }, 30000));
    EXPECT_EQ(storedCalls(data), QStringList{"0301234567>5551"});
}

} // namespace
