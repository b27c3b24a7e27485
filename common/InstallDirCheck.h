#pragma once

#include <QString>

// Whether the install folder the settings name (InstallDir: databases, language texts, sounds) is there and holds
// Calindo's files. A settings backup from another home, imported here, may name a folder of that home, a disk or share
// that is away leaves an empty folder where it is mounted, and a home set up before it recorded where may have been
// moved: every program would then fail at its first file with a message that does not say why.
namespace installdircheck {

// Whether `folder` holds any of the files the installer puts in a data folder (the language texts, the databases):
// an empty mount point or a new folder holds none.
bool holdsCalindoFiles(const QString& folder);

// Empty when InstallDir is not set, names this home's own data folder (which a first start fills), or names a folder
// that holds Calindo's files; else the one message for a start that cannot go on as it is: the folder, the setting
// and what to do. Where this home may have been moved from the folder's home, or the folder may lie on a disk that
// is away, it is the question passesAtStart asks.
QString problem();

// For a program's start: true when it may go on; else the message has been shown in a critical box. Where only the
// user can tell a moved home from a disk that is away, a box asks: the answer to use this home's own data folder
// records the former home (every place the settings hold under it is then read in this home) and the start goes on;
// any other answer, or a box that cannot be shown, ends the start.
bool passesAtStart();

} // namespace installdircheck
