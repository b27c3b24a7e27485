#pragma once

#include <QString>

// Whether the install folder the settings name (InstallDir: databases, language texts, sounds) is there. A
// settings backup from another home, imported here, may name a folder of that home; every program would then
// fail at its first file with a message that does not say why.
namespace installdircheck {

// Empty when InstallDir is not set or names an existing folder; else the one message for a start that cannot
// go on: the folder, the setting and how to set it.
QString problem();

// For a program's start: true when it may go on; else the message has been shown in a critical box.
bool passesAtStart();

} // namespace installdircheck
