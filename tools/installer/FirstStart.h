#pragma once

#include "tools/installer/Installer.h"

// A program started on a home that calindo-install never set up sets it up itself, with the installer's own
// steps: they only add what is missing and never overwrite a database, so a half set-up home is completed and a
// working one is left as it is.
namespace firststart {

// True when this home is not set up: no InstallDir setting yet, or InstallDir names this home's own data folder
// and the language database, without which no program starts, is not there.
bool needed();

// Runs the installer's steps when `needed`, writing what they did to standard output. True when the program may
// go on; else the reason has been shown in a critical box.
bool prepareHome(Installer::Context context = Installer::defaultContext());

} // namespace firststart
