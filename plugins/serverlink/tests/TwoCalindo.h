#pragma once

// Two installed programs, each with a home, runtime folder and session bus of its own: one is the call server
// with a simulated line, the other its client through the server link.

#include "testsupport/MonitorRun.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/ReservedPort.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace twocalindo {

constexpr int kWaitMs = 60000;
// The client's reconnect timer (tmrReconnect) tries a lost link again every 30 s: a client links again up to that
// long after its server is back, and then takes as long as any login.
constexpr int kReconnectIntervalMs = 30000;
constexpr int kRelinkWaitMs = kReconnectIntervalMs + kWaitMs;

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

// The home and session bus of one instance: made before its program starts, gone after it ends.
struct InstancePlace
{
    QTemporaryDir home;
    PrivateBus bus;
};

// One installed program with a home, runtime folder and session bus of its own, on the Qt platform given
// (offscreen, or xcb on the display of the test's environment).
struct Instance : InstancePlace, MonitorRun
{
    explicit Instance(const QString& platform = QStringLiteral("offscreen"));

    // Runs `write` with the settings store pointed at this home.
    void settings(const std::function<void()>& write);
    QString logText() const;
    // What the program wrote to its standard error so far.
    QString errorText();
    QString dataFile() const { return home.path() + QStringLiteral("/data/data.mdb"); }

    QString errors;
    // The call server's port, held from the install on, through every start of the server.
    std::unique_ptr<ReservedPort> callPort;
};

// Installs both, has the first monitor its first line and serve calls on a port held for it, points
// the second at it, starts the server and, once its line is open, the client, and waits until the client has
// logged in. Fails the running test otherwise. `clientSettings` writes more of the client's settings.
void startLinked(Instance& server, Instance& client, const std::function<void()>& clientSettings = {});
// The same settings of both, with neither program started.
void installLinked(Instance& server, Instance& client, const std::function<void()>& clientSettings = {});

// Offers a call from the number and name to 5551 on the server's first line; the call's handle.
QString offer(Instance& server, const QString& from, const QString& name);

} // namespace twocalindo
