#pragma once

#include "monitor/lifecycle/SingleInstance.h"
#include "monitor/links/LanguageLink.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class MainForm;

// The start of the main program, before any window exists: the log switches, a fresh log file with its
// header lines, the language, the single-instance lock, and the main window.
namespace basSingle {

struct StartContext
{
    std::shared_ptr<LanguageLink> language;
    // Held for the rest of the process once taken.
    SingleInstance* lock = nullptr;
    // The command line after the program's name, exactly as received.
    QString commandLine;
    // Above 0: the already-running box presses OK by itself after this many milliseconds, so that an
    // unattended second start ends instead of waiting for good.
    int alreadyRunningBoxTimeoutMs = 0;
    // How long a second start waits for the running program's answer before the already-running box.
    int showAnswerWaitMs = SingleInstance::kAnswerWaitMs;
    // True when the start is to end meanwhile (a stop from outside came while it waited for that answer).
    std::function<bool()> stopAsked;
    // Sets up a home that the installer never set up; false when that failed and was reported. Empty: nothing to do.
    std::function<bool()> prepareHome;
    // Called once the program lock has been tried, before the log and the language, or before a box that ends
    // the start: what kept other programs from setting up or importing into this home until then may go.
    std::function<void()> lockTried;
    // Creates the main window and runs its load.
    std::function<MainForm*()> loadMainWindow;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Set by Main when it stops early: 0 when another start already runs or a stop came, 1 when the start failed.
    int exitCode = 0;
};

// Says on the error output that the start failed, why (`what`, one line) and what to do: whoever started the
// program sees it there, also when the log is off and no box was seen.
void sayStartFailed(const QString& what);

// The main window once loaded; null when the start stopped (a language failure, a second instance or an
// unexpected error), and the process then ends.
MainForm* Main(StartContext& context);

} // namespace basSingle
