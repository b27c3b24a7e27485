// The main window hosting its TAPI control: TAPI started by the load, device names for the call records,
// the control shut down at exit, and a second program start that ends by itself.

#include "monitor/mainform/MainFormTelwick.h"

#include "common/LogFile.h"
#include "common/Settings.h"
#include "monitor/calls/CallRecordHost.h"
#include "monitor/devices/TapiDeviceNames.h"
#include "monitor/lifecycle/ProgramStart.h"
#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/tests/WiredFormSupport.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "platform/tapi/SimTapi.h"
#include "platform/tapi/TapiControlServer.h"
#include "tapicontrol/Telwick.h"
#include "tapicontrol/TelwickModule.h"
#include "testsupport/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using basCalindo::SaveRegSetting;

namespace {

QStringList functionsCalled()
{
    QStringList names;
    for (const TapiJournalEntry& entry : SimTapi::instance().journal())
        names << entry.function;
    return names;
}

// The real window with the real control on the installer's two default lines.
class MainFormTelwickTest : public WiredFormTest
{
protected:
    void SetUp() override
    {
        SimTapi::instance().reset();
        SimTapi::instance().setConfig(SimDeviceConfig::defaults());
        modTelwick::resetModule();
        WiredFormTest::SetUp();
        links.telwick = telwick;
    }
    void TearDown() override
    {
        WiredFormTest::TearDown();
        SimTapi::instance().reset();
        QCoreApplication::processEvents();
        modTelwick::resetModule();
    }

    TapiDeviceNames& names() { return CallRecordHost::current().Telwick1(); }

    std::shared_ptr<MainFormTelwick> telwick = std::make_shared<MainFormTelwick>();
};

TEST_F(MainFormTelwickTest, WindowCarriesTheControlAsItsChildTelwick1)
{
    MainForm& f = makeForm();
    ASSERT_NE(f.Telwick1(), nullptr);
    EXPECT_EQ(f.findChild<Telwick*>("Telwick1", Qt::FindDirectChildrenOnly), f.Telwick1());
    EXPECT_EQ(telwick->control(), f.Telwick1());
    // Creating the window starts nothing yet.
    EXPECT_TRUE(SimTapi::instance().journalOf("lineInitializeEx").isEmpty());
}

TEST_F(MainFormTelwickTest, LoadStartsTapiWithoutCallRequestsAndSharesTheLogFile)
{
    MainForm& f = makeForm();
    QStringList messages;
    QObject::connect(f.Telwick1(), &Telwick::OnTapiMessage,
                     [&messages](qint32&, qint32&, QString& text, QString& operation, qint32&) {
                         messages << operation + ':' + text;
                     });
    f.Form_Load();
    ASSERT_TRUE(f.bLoaded());

    const QList<TapiJournalEntry> starts = SimTapi::instance().journalOf("lineInitializeEx");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts.first().result, 0);
    // InitFlags 0: the program does not take the call requests of other programs.
    EXPECT_FALSE(functionsCalled().contains("lineRegisterRequestRecipient"));
    EXPECT_EQ(f.Telwick1()->DeviceCount(), 2);
    EXPECT_TRUE(messages.contains("TapiLineInitEx:SUCCESS")) << messages.join(',').toStdString();

    EXPECT_EQ(f.Telwick1()->LogFileName(), basFuncs::LogFilePath());
    EXPECT_EQ(telwick->LogFileName(), basFuncs::LogFilePath());
}

TEST_F(MainFormTelwickTest, CallRecordsTurnDeviceIdsIntoNamesAndBack)
{
    loadedForm();
    const QString first = SimTapi::instance().lineName(0);
    const QString second = SimTapi::instance().lineName(1);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);

    struct Case
    {
        qint32 id;
        QString name;
    };
    for (const Case& c : {Case{0, first}, Case{1, second}, Case{2, QString()}, Case{-1, QString()}}) {
        EXPECT_EQ(names().getDeviceName(c.id), c.name) << c.id;
        if (!c.name.isEmpty()) {
            EXPECT_EQ(names().getDeviceIdFromName(c.name), c.id) << c.name.toStdString();
        }
    }
    // The name must match exactly.
    EXPECT_EQ(names().getDeviceIdFromName(first.toLower()), -1);
    EXPECT_EQ(names().getDeviceIdFromName(first + ' '), -1);
    EXPECT_EQ(names().getDeviceIdFromName(QString()), -1);
}

TEST_F(MainFormTelwickTest, ExitClosesTheOpenLineAndShutsTheControlDown)
{
    MainForm& f = loadedForm();
    qint32 device = 0, media = 4, privilege = 6, flags = 27;
    f.Telwick1()->TapiLineOpen(device, media, privilege, flags);
    ASSERT_EQ(SimTapi::instance().openCount(0), 1);
    SimTapi::instance().clearJournal();

    f.Unload();
    ASSERT_TRUE(f.isUnloaded());
    const QStringList called = functionsCalled();
    ASSERT_TRUE(called.contains("lineClose")) << called.join(',').toStdString();
    ASSERT_TRUE(called.contains("lineShutdown")) << called.join(',').toStdString();
    EXPECT_LT(called.indexOf("lineClose"), called.indexOf("lineShutdown"));
    EXPECT_EQ(SimTapi::instance().openCount(0), 0);
    EXPECT_EQ(modTelwick::state().hLineApp, 0u);
}

// The link is held by the program's start beyond the window; once the control is gone it must answer
// as "no devices" instead of reaching a deleted control.
TEST_F(MainFormTelwickTest, LinkOutlivingItsWindowAsksNothing)
{
    loadedForm();
    const QString first = SimTapi::instance().lineName(0);
    ASSERT_EQ(telwick->getDeviceName(0), first);
    form.reset();
    SimTapi::instance().clearJournal();

    EXPECT_EQ(telwick->control(), nullptr);
    EXPECT_EQ(telwick->getDeviceName(0), QString());
    EXPECT_EQ(telwick->getDeviceIdFromName(first), -1);
    telwick->TapiLineInitEx(0, 0);
    telwick->TapiLineClose(0);
    telwick->shutdownControl();
    telwick->setLogFileName("elsewhere.log");
    EXPECT_EQ(telwick->LogFileName(), "elsewhere.log");
    EXPECT_TRUE(SimTapi::instance().journal().isEmpty());
}

TEST_F(MainFormTelwickTest, AlreadyRunningBoxCarriesTheStartsTimeout)
{
    // A runtime folder of its own, so that the socket this start looks for is no other test's.
    QTemporaryDir runtime;
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    SingleInstance running;
    ASSERT_TRUE(running.tryAcquire());
    SingleInstance lock;
    basSingle::StartContext start;
    start.language = std::make_shared<NullLanguageLink>();
    start.lock = &lock;
    start.alreadyRunningBoxTimeoutMs = 10000;
    // The holder here never answers: the start gives up asking soon and says who runs.
    start.showAnswerWaitMs = 300;
    int loads = 0;
    start.loadMainWindow = [&loads]() -> MainForm* {
        ++loads;
        return nullptr;
    };
    EXPECT_EQ(basSingle::Main(start), nullptr);
    ASSERT_EQ(seam.shown().size(), 1);
    EXPECT_EQ(seam.shown().first().request.prompt,
              "Calindo or Calindo Setup Wizard already running. Please close both before starting this application.");
    EXPECT_EQ(seam.shown().first().request.timeoutMs, 10000);
    EXPECT_EQ(loads, 0);
}

// Two real programs in one home: the first loads its window and starts TAPI on the default lines, the
// second finds it running, shows its box (which presses OK by itself) and ends without loading anything.
TEST(MainFormTelwickProgram, SecondProgramEndsWhileTheFirstMonitors)
{
    TempHome home;
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CALINDO_HOME", home.path());
    // A runtime folder of its own, so the lock and the control socket meet no other test's.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess install;
    install.setProcessEnvironment(env);
    install.start(testpaths::program("calindo-install"), {});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    // Log on, so the first program's log shows whether the second one touched it.
    SaveRegSetting(QString(), "Log", "1");
    // No test asks the maker's update server.
    SaveRegSetting(QString(), "Look4Update", "0");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(first.waitForStarted());
    // The control socket appears once the window's load has started TAPI.
    const QString socket =
        runtime.path() + "/calindo/" + QFileInfo(TapiControlServer::socketPathFor(first.processId())).fileName();
    const bool up =
        QTest::qWaitFor([&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; }, 60000);
    const auto stopFirst = [&first] {
        first.kill();
        first.waitForFinished(10000);
    };
    if (!up || first.state() == QProcess::NotRunning) {
        stopFirst();
        FAIL() << "the first program did not start TAPI: " << socket.toStdString();
    }

    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(testpaths::program("calindo-tapisim"), {"lines"});
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The program's TAPI reads the lines the installer wrote.
    const QString lines = QString::fromUtf8(tool.readAllStandardOutput());
    const SimDeviceConfig installed = SimDeviceConfig::defaults();
    ASSERT_EQ(installed.lines.size(), 2);
    for (int i = 0; i < installed.lines.size(); ++i)
        EXPECT_TRUE(lines.contains(QStringLiteral("%1\t%2\t").arg(i).arg(installed.lines[i].name)))
            << lines.toStdString();

    QFile log(home.dataDir() + "protocol.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray firstLog = log.readAll();
    log.close();
    ASSERT_TRUE(firstLog.contains("Program started: "));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(testpaths::program("calindo"), {});
    ASSERT_TRUE(second.waitForStarted());
    const bool ended = second.waitForFinished(60000);
    if (!ended)
        second.kill();
    EXPECT_TRUE(ended) << "the already-running box stayed open";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The first program runs on with its log as it was.
    EXPECT_EQ(first.state(), QProcess::Running);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith(firstLog));
    stopFirst();
}

} // namespace
