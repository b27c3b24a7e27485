#pragma once

// Two installed programs, each with a home, runtime folder and session bus of its own: one is the call server
// with a simulated line, the other its client through the server link.

#include "testsupport/PrivateBus.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace twocalindo {

constexpr int kWaitMs = 60000;

// What the client stored of its calls: the latest row's values and every row's caller.
struct ClientCall
{
    int rows = 0;
    QStringList callers;
    QString callerId, callerName, calledId;
    bool answered = false;
    bool ended = false;
};

ClientCall readCalls(const QString& file);

// One installed program: its home, runtime folder, session bus and process, on the Qt platform given
// (offscreen, or xcb on the display of the test's environment).
struct Instance
{
    explicit Instance(const QString& platform = QStringLiteral("offscreen"));
    ~Instance();

    // Runs `write` with the settings store pointed at this home.
    void settings(const std::function<void()>& write);
    bool install();
    // Starts the program; its standard error is kept for errorText() rather than passed on.
    void start();
    QString logText() const;
    // What the program wrote to its standard error so far.
    QString errorText();
    QString tapisim(const QStringList& arguments);
    // Waits until the running program serves its automation API on this instance's bus.
    bool waitForAutomation();
    // A member of the automation API's /Application called by gdbus as an outside program would; what gdbus
    // printed, and its exit code.
    QString automation(const QString& member, const QStringList& arguments, int* exitCode = nullptr);
    QString dataFile() const { return home.path() + QStringLiteral("/data/data.mdb"); }

    QTemporaryDir home;
    QTemporaryDir runtime;
    PrivateBus bus;
    QProcessEnvironment env;
    QProcess program;
    QString errors;
};

// Installs both, has the first monitor its first line and serve calls on a free loopback port, points
// the second at it, starts the server and, once its line is open, the client, and waits until the client has
// logged in. Fails the running test otherwise. `clientSettings` writes more of the client's settings.
void startLinked(Instance& server, Instance& client, const std::function<void()>& clientSettings = {});

} // namespace twocalindo
