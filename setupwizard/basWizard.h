#pragma once

#include "setupwizard/MainForm.h"

#include <functional>
#include <memory>

class SingleInstance;

// The start of the set-up wizard: the log switches, the language, the lock it shares with the main
// program, and the window.
namespace basWizard {

struct StartContext
{
    // Held for the rest of the process once taken.
    SingleInstance* lock = nullptr;
    setupwizard::WizardLinks links;
    // Called once the program lock has been tried, and before any box that ends the start: what kept other programs
    // from setting up or importing into this home until then may go.
    std::function<void()> lockTried;
    // Set when Main stops early: 0 when the main program or another wizard runs, 1 when the start failed.
    int exitCode = 0;
};

// The switch with which the wizard runs only on a home where it has never finished, as an installer starts it, and
// otherwise ends at once with status 0.
inline constexpr const char* kFirstRunSwitch = "--first-run";

// Whether the wizard has finished on this home before: its finish notes when (MainForm::kFinishedValue), and a
// settings backup restored here carries that note along.
bool SetUpFinished();

// The shown window; null when the start stopped, and the process then ends.
std::unique_ptr<setupwizard::MainForm> Main(StartContext& context);

} // namespace basWizard
