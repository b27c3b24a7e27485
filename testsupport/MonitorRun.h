#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtGlobal>
#include <string>

class PrivateBus;

// The installed programs run as processes on one home, offscreen unless another Qt platform is named: the
// installer, the monitor and the line simulator's tool that offers calls to it. The monitor is killed when
// this goes. The monitor's process starts with the ending signals at their defaults unless a test sets them
// otherwise (setSignalsAtExec).
class MonitorRun
{
public:
    explicit MonitorRun(const QString& home, const QString& platform = QStringLiteral("offscreen"));
    ~MonitorRun();
    MonitorRun(const MonitorRun&) = delete;
    MonitorRun& operator=(const MonitorRun&) = delete;

    // Runs a built program to its end; empty when it exited 0, else what went wrong and its error output
    // (a std::string, so that a failed assertion prints it).
    std::string runToEnd(const QString& program, const QStringList& arguments = {}, int timeoutMs = 60000);
    // Runs the installer and has the lines monitored as soon as the monitor starts, without the box that
    // says the settings are locked; empty on success.
    std::string installMonitoring(const QStringList& lines);
    // Has the monitor serve calls to clients on the port, with the password, from its next start.
    void serveCalls(quint16 port, const QString& password);
    // Starts the monitor without waiting for anything.
    void launch();
    // Starts the monitor and waits until it offers its line control; empty on success.
    std::string startProgram();
    // Starts the monitor and waits until its first simulated line is open; empty on success.
    std::string startMonitor(const QString& firstLine);
    // Runs the line simulator's tool against the monitor; its output, trimmed. A tool that fails, fails the test.
    QString tapisim(const QStringList& arguments);
    // The same for a look that is taken again until it shows what a test waits for: a tool that fails (the
    // monitor not answering yet, say) is no failure but an empty answer, and `failure` says why.
    QString tryTapisim(const QStringList& arguments, QString* failure = nullptr);
    // Whether the line simulator lists the line as open now; a look that failed is a no.
    bool lineOpen(const QString& line);
    // The running monitor's line control socket, in the runtime folder of `env`.
    QString controlSocket() const;
    // Waits until the running monitor serves its automation API on `bus` (the session bus `env` names);
    // false when it ended first or never did.
    bool waitForAutomation(PrivateBus& bus);
    // A member of the automation API's /Application called by gdbus as an outside program would: what gdbus
    // printed. Given `exitCode`, the caller judges the outcome: gdbus's exit code, -1 when it did not end;
    // without it, a gdbus that does not end fails the test.
    QString automation(const QString& member, const QStringList& arguments, int* exitCode = nullptr);

    QProcessEnvironment env;
    QProcess monitor;

private:
    QTemporaryDir m_runtime;
};

// How the process's program finds SIGTERM, SIGHUP and SIGINT at its start, as a parent may leave them. Each is set in
// the child whatever the test's own process inherited (a test run started under nohup or as a background job).
enum class SignalsAtExec
{
    Default,
    // Blocked: one sent before the program's own code runs (while the loader maps its libraries) waits until the
    // program's first lines let it through, however busy the machine is.
    Blocked,
    // Ignored, as under nohup or in a script's background job.
    Ignored,
};
void setSignalsAtExec(QProcess& process, SignalsAtExec how);

// What a running process does with a signal now, as the kernel lists it (/proc/PID/status).
enum class SignalAction
{
    Default,
    Caught, // a handler of its own
    Ignored,
    Unknown, // the process is gone
};
SignalAction signalAction(qint64 pid, int signal);

// The signal is sent to the process and waits there, not yet delivered nor dropped (blocked, say); false when the
// process is gone.
bool signalPending(qint64 pid, int signal);

// The process still runs: it is there and has not ended (a zombie that its parent has not reaped yet has ended).
bool processRunning(qint64 pid);

// Sends the signal to a program that has just started, with the signal blocked at its exec, and expects the program's
// first lines to let it through and its default action to end the program: a killed process, not an end of its own.
// What the program decides is bounded: the processor time it used from its exec to its end, which a machine whose every
// core is busy does not stretch (the system's loading of the program and its libraries is in it, a wait for a core is
// not), stays within `ownTimeBoundMs`. A program that waits before it lets the signal through (a display, a lock, a
// box) uses no processor meanwhile: its time from the signal to its end stays within kFarTooLongMs, a bound that no
// loader reaches however busy the machine is. Waits for the end at most waitMs. Ended at its first lines, before any
// step of its start, the program leaves nothing of its run in `runtimeDir` (its folder there, its lock, its sockets),
// which a start that went on before the signal ended it leaves behind.
void expectEndedBySignal(QProcess& process, int signal, const QString& runtimeDir, int waitMs);
inline constexpr qint64 kFarTooLongMs = 8000;
// The processor time a program takes from its exec to where it lets an ending signal through.
inline constexpr qint64 kOwnTimeBeforeItsLoopMs = 1000;

// Runs one statement on a database file through a connection of its own, as another program would, with the
// values bound to its placeholders in order; every row's values, none when the file cannot be opened or the
// statement fails (`error` then says why). Read-only unless the options say otherwise.
QList<QVariantList> sqlRows(const QString& file, const QString& statement, QString* error = nullptr,
                            const QString& options = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"),
                            const QVariantList& values = {});

// Runs one statement on a database file through a connection of its own; the first column of each row,
// or one "error: ..." line.
QStringList sqlColumn(const QString& file, const QString& statement);

// The calls in data.mdb as "CallerID>CalledID", read as another program would, never writing.
QStringList storedCalls(const QString& file);
