/*
 * Runs the calindo program as a separate process in an environment of its own (home, runtime
 * directory, display platform) and drives it through the calindo-tapisim tool and gdbus. Start-up
 * is polled until the control socket exists or the first line reports itself open. Free functions
 * read SQLite files through a connection opened and removed on each call. Others read /proc status
 * masks to learn signal dispositions, pending signals and process state. expectEndedBySignal
 * checks that a signal ends a program quickly, cheaply, and leaving its runtime directory empty.
 */
#include "testsupport/MonitorRun.h"

#include "common/Settings.h"
#include "platform/tapi/TapiControlServer.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TestPaths.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

namespace {

// On failure, returns one element, "error: " followed by the message, which storedCalls
// recognizes.
QStringList firstColumn(const QString& file, const QString& statement, const QString& options)
{
    QString error;
    const QList<QVariantList> rows = sqlRows(file, statement, &error, options);
    if (!error.isEmpty())
        return {"error: " + error};
    QStringList result;
    for (const QVariantList& row : rows)
        result << row.value(0).toString();
    return result;
}

} // namespace

// Binds values positionally in their order. Leaves error untouched on success, so callers start it
// empty; no rows and no error means an empty result.
QList<QVariantList> sqlRows(const QString& file, const QString& statement, QString* error, const QString& options,
                            const QVariantList& values)
{
    QList<QVariantList> rows;
    const QString name = QStringLiteral("monitor-run-sql");
    {
        // Every call reuses the same connection name, so calls must not overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.setConnectOptions(options);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            bool ran = q.prepare(statement);
            for (const QVariant& value : values)
                q.addBindValue(value);
            // When prepare fails, exec is skipped, and the error comes from the query.
            ran = ran && q.exec();
            if (ran) {
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    rows << row;
                }
            } else if (error) {
                *error = q.lastError().text();
            }
            q.finish();
            db.close();
        }
    }
    // Called after the block, once db and q are destroyed, since Qt warns when a connection is
    // removed while still in use.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

void setSignalsAtExec(QProcess& process, SignalsAtExec how)
{
    // Runs in the child between fork and exec; the dispositions and mask set here are inherited by
    // the program that exec starts.
    process.setChildProcessModifier([how] {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            sigaddset(&ending, signal);
            ::signal(signal, how == SignalsAtExec::Ignored ? SIG_IGN : SIG_DFL);
        }
        // Blocked leaves the three signals at their default action but masked, while Default and
        // Ignored unblock them.
        pthread_sigmask(how == SignalsAtExec::Blocked ? SIG_BLOCK : SIG_UNBLOCK, &ending, nullptr);
    });
}

SignalAction signalAction(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return SignalAction::Unknown;
    // The masks in /proc are hex with signal n at bit n-1: SIGTERM (15) is bit 0x4000.
    const quint64 bit = quint64(1) << (signal - 1);
    bool caught = false;
    bool ignored = false;
    bool listed = false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto mask = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().toULongLong(nullptr, 16); };
        if (line.startsWith("SigCgt:")) {
            caught = mask() & bit;
            listed = true;
        } else if (line.startsWith("SigIgn:")) {
            ignored = mask() & bit;
        }
    }
    if (!listed)
        return SignalAction::Unknown;
    // Caught takes precedence over ignored; a missing SigCgt line (or status file) gives Unknown.
    return caught ? SignalAction::Caught : ignored ? SignalAction::Ignored : SignalAction::Default;
}

// The runtime directory is this object's own, so control sockets of separate runs do not meet.
MonitorRun::MonitorRun(const QString& home, const QString& platform) : env(QProcessEnvironment::systemEnvironment())
{
    env.insert("CALINDO_HOME", home);
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("QT_QPA_PLATFORM", platform);
    // Started as from a desktop, whatever the test run itself inherited (nohup, a background job).
    setSignalsAtExec(monitor, SignalsAtExec::Default);
}

// Kills a program still running and waits up to 10 s for it to be reaped.
MonitorRun::~MonitorRun()
{
    if (monitor.state() != QProcess::NotRunning) {
        monitor.kill();
        monitor.waitForFinished(10000);
    }
}

// Returns an empty string when the program exited normally with code 0. Otherwise, returns a
// message with its standard error, after killing it if it outlived timeoutMs.
std::string MonitorRun::runToEnd(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(testpaths::program(program), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        return (program + " did not end by itself: " + QString::fromUtf8(process.readAllStandardError())).toStdString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return (program + " exited with " + QString::number(process.exitCode()) + ": " +
                QString::fromUtf8(process.readAllStandardError()))
            .toStdString();
    return {};
}

// Settings are saved only once calindo-install has succeeded.
std::string MonitorRun::installMonitoring(const QStringList& lines)
{
    const std::string failure = runToEnd("calindo-install");
    if (!failure.empty())
        return failure;
    for (const QString& line : lines)
        basCalindo::SaveRegSetting("Options\\Devices\\" + line, "Monitor", "1");
    basCalindo::SaveRegSetting("Options", "ConnectOnStart", "1");
    basCalindo::SaveRegSetting("Warnings", "WarnSettingsLocked", "1");
    return {};
}

// Only the file name is taken from socketPathFor; the directory is rebuilt from env, so the path
// lies in this run's runtime directory.
QString MonitorRun::controlSocket() const
{
    return env.value("XDG_RUNTIME_DIR") + "/calindo/" +
           QFileInfo(TapiControlServer::socketPathFor(monitor.processId())).fileName();
}

void MonitorRun::serveCalls(quint16 port, const QString& password)
{
    basCalindo::SaveRegSetting("Options\\Server", "Enabled", "1");
    basCalindo::SaveRegSetting("Options\\Server", "Port", QString::number(port));
    basCalindo::SaveRegSetting("Options\\Server", "Pass", password, true);
}

void MonitorRun::launch()
{
    monitor.setProcessEnvironment(env);
    monitor.start(testpaths::program("calindo"), {});
}

std::string MonitorRun::startProgram()
{
    launch();
    if (!monitor.waitForStarted())
        return ("calindo did not start: " + monitor.errorString()).toStdString();
    // Polls for up to 60 s. A program that ended counts as failure even if its socket did appear.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(controlSocket()) || monitor.state() == QProcess::NotRunning; },
                         60000) ||
        monitor.state() == QProcess::NotRunning)
        return ("calindo offers no line control: " + QString::fromUtf8(monitor.readAllStandardError())).toStdString();
    return {};
}

std::string MonitorRun::startMonitor(const QString& firstLine)
{
    const std::string failure = startProgram();
    if (!failure.empty())
        return failure;
    QString toolFailure;
    // Polls tapisim's tab-separated line list until firstLine shows as open; on timeout, the
    // message repeats that query with its output and the tool's failure.
    if (!QTest::qWaitFor([&] { return tryTapisim({"lines"}, &toolFailure).contains(firstLine + "\topen"); }, 60000))
        return ("line " + firstLine + " never opened: " + tryTapisim({"lines"}, &toolFailure) + toolFailure)
            .toStdString();
    return {};
}

bool MonitorRun::waitForAutomation(PrivateBus& bus)
{
    QDBusConnection probe = bus.connect();
    // Stops waiting when the bus name is registered or the program ends; true only when the
    // program is still running afterwards.
    return QTest::qWaitFor(
               [&] {
                   return monitor.state() == QProcess::NotRunning ||
                          probe.interface()->isServiceRegistered(QStringLiteral("com.veloran.Calindo")).value();
               },
               60000) &&
           monitor.state() == QProcess::Running;
}

QString MonitorRun::automation(const QString& member, const QStringList& arguments, int* exitCode)
{
    QProcess gdbus;
    gdbus.setProcessEnvironment(env);
    // The session bus is the one named in env, the same as the program sees.
    gdbus.start(QStringLiteral("gdbus"),
                QStringList{"call", "--session", "--dest", "com.veloran.Calindo", "--object-path", "/Application",
                            "--method", "com.veloran.Calindo.Application." + member} +
                    arguments);
    const bool finished = gdbus.waitForFinished(20000);
    if (!finished) {
        gdbus.kill();
        gdbus.waitForFinished(10000);
    }
    // exitCode gets -1 for a call that timed out or crashed; without exitCode, a timeout is a
    // non-fatal test failure.
    if (exitCode)
        *exitCode = finished && gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1;
    else
        EXPECT_TRUE(finished) << member.toStdString();
    // Standard output and standard error are joined, so a D-Bus error text comes back as the
    // result.
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
}

QString MonitorRun::tryTapisim(const QStringList& arguments, QString* failure)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    // Points the tool at the launched program by its process id.
    tool.start(testpaths::program("calindo-tapisim"),
               QStringList{"--pid", QString::number(monitor.processId())} + arguments);
    const bool finished = tool.waitForFinished(20000);
    if (!finished) {
        tool.kill();
        tool.waitForFinished(10000);
    }
    QString why;
    if (!finished)
        why = QStringLiteral("calindo-tapisim did not end");
    else if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        why = QStringLiteral("calindo-tapisim exited with %1: %2")
                  .arg(tool.exitCode())
                  .arg(QString::fromUtf8(tool.readAllStandardError()).trimmed());
    if (failure)
        *failure = why;
    // Output is returned only on success, so an empty result with an empty failure is a successful
    // run that printed nothing.
    return why.isEmpty() ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
}

QString MonitorRun::tapisim(const QStringList& arguments)
{
    QString failure;
    const QString output = tryTapisim(arguments, &failure);
    // Records a non-fatal failure, naming the arguments, but still returns the (empty) output.
    EXPECT_EQ(failure, QString()) << arguments.join(' ').toStdString();
    return output;
}

bool MonitorRun::lineOpen(const QString& line)
{
    // Failures of the tool count as a closed line.
    return tryTapisim({"lines"}).contains(line + "\topen");
}

QStringList sqlColumn(const QString& file, const QString& statement)
{
    // A busy database is retried for up to 2 s before the error comes back.
    return firstColumn(file, statement, "QSQLITE_BUSY_TIMEOUT=2000");
}

QStringList storedCalls(const QString& file)
{
    // A NULL caller with callee 200 gives ">200". The file is opened read-only, so one that does
    // not exist yet fails instead of being created.
    const QStringList rows =
        firstColumn(file, "SELECT IFNULL(CallerID, '') || '>' || IFNULL(CalledID, '') FROM Calls ORDER BY CallID",
                    "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000");
    // A file not there yet (or busy) holds no calls so far.
    return rows.size() == 1 && rows.first().startsWith("error: ") ? QStringList() : rows;
}

namespace {

// Counts only children that have been waited for: 1 s and 250000 µs of user time give 1250 ms.
qint64 childrenProcessorMs()
{
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The status lines of a process's /proc entry; empty when it is gone.
QList<QByteArray> statusLines(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    return status.readAll().split('\n');
}

} // namespace

bool signalPending(qint64 pid, int signal)
{
    // Looks in both the thread's own pending mask (SigPnd) and the shared one (ShdPnd); a process
    // that is gone has nothing pending.
    const quint64 bit = quint64(1) << (signal - 1);
    for (const QByteArray& line : statusLines(pid))
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
            if (line.mid(line.indexOf(':') + 1).trimmed().toULongLong(nullptr, 16) & bit)
                return true;
    return false;
}

bool processRunning(qint64 pid)
{
    // "State:\tS (sleeping)" counts as running; zombie (Z) and dead (X) do not, and neither does a
    // process without a status file.
    for (const QByteArray& line : statusLines(pid))
        if (line.startsWith("State:"))
            return !line.mid(6).trimmed().startsWith('Z') && !line.mid(6).trimmed().startsWith('X');
    return false;
}

void expectEndedBySignal(QProcess& process, int signal, const QString& runtimeDir, int waitMs)
{
    // The test's other programs have ended and been reaped: what the children's account gains from here on is this
    // program's.
    const qint64 processorBefore = childrenProcessorMs();
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    // The ASSERTs return from this function at once, so the later checks run only when the signal
    // was sent and the program ended within waitMs.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    ASSERT_TRUE(process.waitForFinished(waitMs));
    const qint64 tookMs = sinceSignal.elapsed();
    // QProcess has reaped the program when it says it finished, and a reaped child's time is in the account.
    const qint64 ownMs = childrenProcessorMs() - processorBefore;
    EXPECT_LE(ownMs, kOwnTimeBeforeItsLoopMs) << "processor time the program used before the signal ended it";
    EXPECT_LE(tookMs, kFarTooLongMs) << "from the signal to the end";
    // A program that ended by a handler calling exit would give NormalExit and fail here.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    // Qt gives a killed process's signal as its exit code.
    EXPECT_EQ(process.exitCode(), signal) << process.readAllStandardError().toStdString();
    // Hidden and system entries are listed too, so any leftover socket or lock file shows up in
    // the failure message.
    EXPECT_EQ(QDir(runtimeDir)
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                  .join(' ')
                  .toStdString(),
              "");
}
