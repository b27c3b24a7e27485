// The installed program running offscreen, driven from outside through the TAPI simulator's tool: an offered
// call that is answered and ends leaves its row in data.mdb.

#include "common/Settings.h"
#include "platform/tapi/SimDeviceConfig.h"
#include "pluginhost/MessageReader.h"
#include "pluginhost/ProtocolMessage.h"
#include "testsupport/LocalHttpServer.h"
#include "testsupport/MonitorRun.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/RequiredTool.h"
#include "testsupport/ReservedPort.h"
#include "testsupport/TempHome.h"
#include "testsupport/TestPaths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using basCalindo::SaveRegSetting;

namespace {

struct StoredCall
{
    int rows = 0;
    QString callerId;
    QString calledId;
    bool answered = false;
    bool ended = false;
    QVariant duration;
};

// Reads data.mdb through a connection of its own, as another program would; `error` says why nothing could be read.
StoredCall readCalls(const QString& file, QString* error = nullptr)
{
    StoredCall result;
    for (const QVariantList& row : sqlRows(
             file, "SELECT CallerID, CalledID, Answered, CallEnd, CallDuration FROM Calls ORDER BY CallID", error)) {
        ++result.rows;
        result.callerId = row.value(0).toString();
        result.calledId = row.value(1).toString();
        result.answered = row.value(2).toInt() != 0;
        result.ended = !row.value(3).isNull();
        result.duration = row.value(4);
    }
    return result;
}

class ServerClient;

class CallRoadsEndToEnd : public ::testing::Test
{
protected:
    // Installs into the home and ticks the first line for monitoring at start.
    void install()
    {
        firstLine = SimDeviceConfig::defaults().lines.at(0).name;
        ASSERT_EQ(run.installMonitoring({firstLine}), "");
    }

    // Starts the program and waits until it monitors the first line.
    void start()
    {
        run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ASSERT_EQ(run.startMonitor(firstLine), "");
    }

    // Has the program serve calls on the port held for it, starts it and logs the client in.
    void startServingCalls(ServerClient& client);

    TempHome home;
    MonitorRun run{home.path()};
    QString firstLine;
    const ReservedPort serverPort;
};

// A call-server client in this process: logs in and collects the messages it receives.
class ServerClient
{
public:
    bool logIn(quint16 port, const QString& password, const QString& version)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000) || !waitFor("connect").has_value())
            return false;
        socket.write(ProtocolMessage("listen", {QString(), password, "desk", QString(), version}).encode());
        return waitFor("accepted").has_value();
    }
    // Waits for a message with the word; the messages before it are dropped.
    std::optional<ProtocolMessage> waitFor(const QString& word)
    {
        std::optional<ProtocolMessage> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const ProtocolMessage& m : reader.append(socket.readAll()).messages)
                    if (!found && m.word() == word)
                        found = m;
                return found.has_value() || socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000);
        return found;
    }

    QTcpSocket socket;
    MessageReader reader;
};

void CallRoadsEndToEnd::startServingCalls(ServerClient& client)
{
    ASSERT_NE(serverPort.port(), 0);
    run.serveCalls(serverPort.port(), "secret");
    const QString version = basCalindo::GetRegSetting(QString(), "InstalledVersion", "").toString();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(client.logIn(serverPort.port(), "secret", version));
}

// "ok" when the file passes SQLite's check of its whole structure; what else it says, or why it could not look.
QString integrityCheck(const QString& file)
{
    QString error;
    QString verdict;
    (void)QTest::qWaitFor(
        [&] {
            verdict = sqlRows(file, "PRAGMA integrity_check", &error, "QSQLITE_BUSY_TIMEOUT=2000")
                          .value(0)
                          .value(0)
                          .toString();
            return error.isEmpty();
        },
        60000);
    return error.isEmpty() ? verdict : error;
}

TEST_F(CallRoadsEndToEnd, OfferedAnsweredAndEndedCallLeavesItsRowWithItsDuration)
{
    // Monitoring starts with the run.monitor. No test asks the maker's update server.
    install();
    SaveRegSetting(QString(), "Look4Update", "0");
    start();

    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == 1; }, 30000));
    run.tapisim({"connect", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).answered; }, 30000));
    run.tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).ended; }, 30000));

    const StoredCall stored = readCalls(data);
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_TRUE(stored.answered);
    EXPECT_FALSE(stored.duration.isNull());
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

// A start whose box about the locked settings nobody has silenced yet: the box waits its turn, and the lines open
// and a call is taken while it is up, unanswered.
TEST_F(CallRoadsEndToEnd, TheBoxAboutLockedSettingsHoldsNeitherTheLinesNorACall)
{
    install();
    SaveRegSetting("Warnings", "WarnSettingsLocked", "0");
    SaveRegSetting(QString(), "Look4Update", "0");
    ASSERT_NO_FATAL_FAILURE(start());
    run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == 1; }, 30000));
    // Nobody has closed the box: its answer is not written yet.
    EXPECT_EQ(basCalindo::GetRegSetting("Warnings", "WarnSettingsLocked", QString()).toString(), "0");
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

TEST_F(CallRoadsEndToEnd, CallHeardByAClientSurvivesTheProgramBeingKilled)
{
    install();
    ServerClient client;
    ASSERT_NO_FATAL_FAILURE(startServingCalls(client));
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--name", "Erika", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const auto heard = client.waitFor("incomingcall");
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->field(2), "0301234567");
    // No chance to finish anything: the process ends the moment the client has the call.
    run.monitor.kill();
    ASSERT_TRUE(run.monitor.waitForFinished(10000));

    start();
    const QString data = home.dataDir() + "data.mdb";
    // The program opening the file after the kill may hold it a moment (it rolls the journal forward): each read
    // waits its turn, and the file is read once a read gets through.
    StoredCall stored;
    QString error;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stored = readCalls(data, &error);
            return error.isEmpty();
        },
        60000))
        << error.toStdString();
    EXPECT_EQ(stored.rows, 1);
    EXPECT_EQ(stored.callerId, "0301234567");
    EXPECT_EQ(stored.calledId, "5551");
    EXPECT_EQ(integrityCheck(data), "ok");
}

// Complete calls back to back at full speed, with popups fading in and out: every popup's fade runs on its
// own timers, so the program neither piles up nested loops (it used to crash after some 1,300 calls) nor
// loses a call.
TEST_F(CallRoadsEndToEnd, BurstOfCompleteCallsWithFadingPopupsIsSurvivedAndStored)
{
    constexpr int kCalls = 1500;
    install();
    SaveRegSetting("Options", "ShowPopup", "1");
    SaveRegSetting("Options", "Transparency", "30");
    SaveRegSetting(QString(), "Look4Update", "0");
    ASSERT_NO_FATAL_FAILURE(start());

    // One connection to the control socket carries every request, one line each.
    QLocalSocket control;
    control.connectToServer(run.controlSocket());
    ASSERT_TRUE(control.waitForConnected(10000));
    const auto ask = [&](const QJsonObject& request) {
        control.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        while (!control.canReadLine()) {
            if (!control.waitForReadyRead(30000))
                return QJsonObject{};
        }
        return QJsonDocument::fromJson(control.readLine()).object();
    };
    for (int i = 0; i < kCalls; ++i) {
        const QJsonObject offered = ask({{"cmd", "offer"},
                                         {"line", 0},
                                         {"from", QStringLiteral("030%1").arg(i)},
                                         {"name", "Erika"},
                                         {"to", "5551"}});
        ASSERT_TRUE(offered.value("ok").toBool()) << i << ": " << offered.value("error").toString().toStdString();
        const QJsonObject ended = ask({{"cmd", "idle"}, {"call", offered.value("call")}});
        ASSERT_TRUE(ended.value("ok").toBool()) << i << ": " << ended.value("error").toString().toStdString();
    }
    const QString data = home.dataDir() + "data.mdb";
    EXPECT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == kCalls; }, 120000)) << readCalls(data).rows;
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

// The characters that must never come through from outside: controls (C0, DEL, C1), direction overrides,
// embeddings, marks and the isolates the program does not set itself, and the invisible zero width space and byte
// order mark. The program's own first-strong isolates around names (U+2068 ... U+2069) are not counted.
QString outsideCharacters(const QString& text, bool lineBreaksAllowed)
{
    QString found;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (lineBreaksAllowed && (u == u'\r' || u == u'\n'))
            continue;
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || u == 0x2066 || u == 0x2067 ||
            u == 0x200B || u == 0x200E || u == 0x200F || u == 0x061C || u == 0x2028 || u == 0x2029 || u == 0xFEFF)
            found += QStringLiteral("U+%1 ").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return found;
}

// The format characters (category Cf) of a text, visible or not: a number keeps none of them.
QString formatCharacters(const QString& text)
{
    QString found;
    for (const uint c : text.toUcs4())
        if (QChar::category(c) == QChar::Other_Format)
            found += QStringLiteral("U+%1 ").arg(c, 4, 16, QLatin1Char('0'));
    return found;
}

// The log file as it stands.
QString logFileText(const TempHome& home)
{
    QFile log(home.dataDir() + "protocol.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A caller's name and number on the line with controls and invisible characters in them: what the program
// stores, logs and tells a linked client holds none of them, and the name keeps its readable text. A number keeps
// no invisible format character at all (the joiners, the word joiner, the soft hyphen), a name the joiners that
// Persian and Indic names and emoji need.
TEST_F(CallRoadsEndToEnd, ControlsAndInvisibleCharactersOnTheLineReachNeitherCallsNorTheLogNorAClient)
{
    install();
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");
    ServerClient client;
    ASSERT_NO_FATAL_FAILURE(startServingCalls(client));

    const QString persian = QString::fromUtf16(u"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645");
    const QString name = persian + QString::fromUtf16(u" \ufeffEve\u009b31m\u200blyn\u200e\u200f\u061c\u0085Ann"
                                                      u"\u2028Lee\u2029Q\u0080\u009f\u202e\x1b");
    const QString keptName = persian + " Eve31mlyn Ann Lee Q";
    const QString call =
        run.tapisim({"offer", "--line", "0", "--from", QString::fromUtf16(u"0 30\u200c\u009b1234\u200b\u2060567\u00ad"),
                     "--name", name, "--to", QString::fromUtf16(u"\ufeff55\u200d51\u0085")});
    ASSERT_FALSE(call.isEmpty());
    const auto heard = client.waitFor("incomingcall");
    ASSERT_TRUE(heard.has_value());
    run.tapisim({"idle", "--call", call});
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return logFileText(home).contains("Disconnected call from"); }, 30000))
        << logFileText(home).right(2000).toStdString();

    const QList<QVariantList> rows = sqlRows(data, "SELECT CallerID, CallerName, CalledID, CalledName FROM Calls");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), "0 301234567");
    EXPECT_EQ(rows[0].value(1).toString(), keptName);
    EXPECT_EQ(rows[0].value(2).toString(), "5551");
    for (const QVariant& value : rows[0])
        EXPECT_EQ(outsideCharacters(value.toString(), false), "") << value.toString().toStdString();
    EXPECT_EQ(heard->field(2), "0 301234567");
    EXPECT_EQ(heard->field(3), "5551");
    EXPECT_EQ(heard->field(5), keptName);
    for (const QString& field : heard->fields())
        EXPECT_EQ(outsideCharacters(field, false), "") << field.toStdString();
    // The log holds no format character but the name's own joiner.
    const QString logText = logFileText(home);
    EXPECT_TRUE(logText.contains("0 301234567")) << logText.right(2000).toStdString();
    EXPECT_TRUE(logText.contains(keptName)) << logText.right(2000).toStdString();
    for (const QString& line : logText.split("\r\n")) {
        EXPECT_EQ(outsideCharacters(line, false), "") << line.toStdString();
        EXPECT_EQ(formatCharacters(QString(line).remove(keptName)).remove("U+2068 ").remove("U+2069 "), "")
            << line.toStdString();
    }
}

// An unknown caller whom the directory names with half a megabyte: the name is cut to its column where the
// directory's answer comes in, so the log and a linked client get no more of it than table Calls keeps.
TEST_F(CallRoadsEndToEnd, AHugeDirectoryNameCostsTheLogAndAClientNoMoreThanItsColumn)
{
    const QString huge = "Hans " + QString(500 * 1024, 'M');
    LocalHttpServer::clearProxyVariables();
    LocalHttpServer directory;
    ASSERT_TRUE(directory.start()) << directory.error().toStdString();
    directory.setHandler([&huge](const LocalHttpServer::Request&) {
        return LocalHttpServer::Reply::text(200, "OK",
                                            "<html><li><a href=\"#\" class=\"preview\">" + huge.toUtf8() +
                                                "</a>\r\n<div class=\"strasse\">Hauptstr. 1, 10115 Berlin</div></li>"
                                                "</html>");
    });
    install();
    SaveRegSetting(QString(), "Log", "1");
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "DataSource", "0");
    SaveRegSetting("Options", "ReverseLookup", "1");
    SaveRegSetting("Options", "ReverseCountry", "Germany");
    SaveRegSetting("Options", "ReversePlugin", "ClxDasOertliche.CLookUp");
    SaveRegSetting("ClxDasOertliche.CLookUp", "BaseURL", directory.url(""));
    ServerClient client;
    ASSERT_NO_FATAL_FAILURE(startServingCalls(client));
    const QString logFile = home.dataDir() + "protocol.log";
    const qint64 logBefore = QFileInfo(logFile).size();

    const QString call = run.tapisim({"offer", "--line", "0", "--from", "+49301234567", "--to", "5551"});
    ASSERT_FALSE(call.isEmpty());
    const auto heard = client.waitFor("incomingcall");
    ASSERT_TRUE(heard.has_value());
    run.tapisim({"idle", "--call", call});
    ASSERT_TRUE(QTest::qWaitFor([&] { return logFileText(home).contains("Disconnected call from"); }, 30000))
        << logFileText(home).right(2000).toStdString();

    const QString data = home.dataDir() + "data.mdb";
    const QString column = huge.left(100);
    EXPECT_EQ(sqlColumn(data, "SELECT CallerName FROM Calls"), QStringList{column});
    EXPECT_EQ(heard->field(5), column);
    for (const QString& field : heard->fields())
        EXPECT_LE(field.size(), 255);
    // The call's few lines, with the name in them no longer than its column (some 2 KB in all).
    EXPECT_LT(QFileInfo(logFile).size() - logBefore, 8 * 1024);
    EXPECT_EQ(directory.requests().size(), 1);
}

class QuitSignal : public CallRoadsEndToEnd, public ::testing::WithParamInterface<int>
{
};

TEST_P(QuitSignal, EndsTheProgramCleanlyAndRemovesItsControlSocket)
{
    install();
    start();
    const QString socket = run.controlSocket();
    ASSERT_TRUE(QFileInfo::exists(socket));
    ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), GetParam()), 0);
    ASSERT_TRUE(run.monitor.waitForFinished(30000));
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

struct StartMoment
{
    const char* name;
    int signal;
    bool pauseAtLogOn; // else: the update check waits for a server that never answers
};

class QuitSignalAtStart : public CallRoadsEndToEnd, public ::testing::WithParamInterface<StartMoment>
{
};

// A stop from outside while the program starts: in the pause of a start at log-on (the window's load has not
// ended), or while the update check waits for its server. The program ends as it does once running: cleanly, and
// with nothing of its run left behind. In the pause the program answers its automation clients, and the stop ends
// it without the rest of the load (its lines are never opened).
TEST_P(QuitSignalAtStart, EndsTheProgramCleanlyAndLeavesNoControlSocket)
{
    const StartMoment& moment = GetParam();
    install();
    SaveRegSetting(QString(), "Log", "1");
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<PrivateBus> bus;
    QStringList arguments;
    if (moment.pauseAtLogOn) {
        CALINDO_REQUIRE_TOOL("gdbus", "libglib2.0-bin");
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus->isValid());
        run.env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        SaveRegSetting(QString(), "Look4Update", "0");
        // Far longer than the test: only the stop ends it.
        SaveRegSetting("Options", "SleepOnStartup", "3600");
        arguments << "/autostart";
    } else {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            run.env.remove(name);
        SaveRegSetting(QString(), "Look4Update", "1");
        SaveRegSetting(QString(), "UpdateURL", QStringLiteral("https://127.0.0.1:%1/v?p=c").arg(silent.serverPort()),
                       true);
    }
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.monitor.start(testpaths::program("calindo"), arguments);
    ASSERT_TRUE(run.monitor.waitForStarted());
    const QString socket = run.controlSocket();
    const QString log = home.dataDir() + "protocol.log";
    const auto logText = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    if (moment.pauseAtLogOn) {
        // The automation API comes before the pause; a call to it is answered while the pause runs, and the lines
        // have not been opened by then.
        ASSERT_TRUE(run.waitForAutomation(*bus));
        int exitCode = -1;
        const QString answer = run.automation("Log", {"asked during the pause"}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        // The line as logged, with its time.
        EXPECT_TRUE(answer.contains(QRegularExpression(": asked during the pause',\\)$"))) << answer.toStdString();
        EXPECT_FALSE(QFileInfo::exists(socket));
    } else {
        // The check has reached its server.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return run.monitor.state() == QProcess::NotRunning || silent.hasPendingConnections(); }, 60000));
    }
    ASSERT_EQ(run.monitor.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(run.monitor.processId()), moment.signal), 0);
    ASSERT_TRUE(run.monitor.waitForFinished(30000));
    EXPECT_EQ(run.monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.monitor.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
    if (moment.pauseAtLogOn) {
        EXPECT_TRUE(logText().contains("asked during the pause")) << logText().toStdString();
        EXPECT_FALSE(logText().contains("Monitoring started")) << logText().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitSignalAtStart,
                         ::testing::Values(StartMoment{"SIGTERM_InThePauseAtLogOn", SIGTERM, true},
                                           StartMoment{"SIGHUP_WhileTheUpdateCheckWaits", SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start at log-on with a short pause: the lines open when it has ended, and a call is taken.
TEST_F(CallRoadsEndToEnd, AStartAtLogOnOpensItsLinesAfterItsPauseAndTakesACall)
{
    install();
    SaveRegSetting(QString(), "Look4Update", "0");
    SaveRegSetting("Options", "SleepOnStartup", "2");
    run.monitor.setProcessEnvironment(run.env);
    run.monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.monitor.start(testpaths::program("calindo"), {"/autostart"});
    ASSERT_TRUE(run.monitor.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(run.controlSocket()) || run.monitor.state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.tapisim({"lines"}).contains(firstLine + "\topen"); }, 60000));

    run.tapisim({"offer", "--line", "0", "--from", "0301234567", "--to", "5551"});
    const QString data = home.dataDir() + "data.mdb";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readCalls(data).rows == 1; }, 30000));
    EXPECT_EQ(readCalls(data).callerId, "0301234567");
    EXPECT_EQ(run.monitor.state(), QProcess::Running);
}

} // namespace
