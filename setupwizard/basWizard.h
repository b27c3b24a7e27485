#pragma once

#include "setupwizard/MainForm.h"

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
    // Set when Main stops early: 0 when the main program or another wizard runs, 1 when the start failed.
    int exitCode = 0;
};

// The shown window; null when the start stopped, and the process then ends.
std::unique_ptr<setupwizard::MainForm> Main(StartContext& context);

} // namespace basWizard
