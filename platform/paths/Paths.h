#pragma once

#include <QString>

// Where Calindo keeps its files. Code (programs, plug-ins) is read-only and lives beside the
// program; everything the user's work produces lives under CALINDO_HOME.
namespace paths {

// $CALINDO_HOME, else $XDG_DATA_HOME/calindo, else ~/.local/share/calindo. No trailing '/'.
QString home();
// The per-user data folder that the root setting InstallDir names: home() + "/data/".
QString dataDir();
// Folder of the running program's binary.
QString programDir();
// Read-only data shipped with the programs (schemas, sounds, pictures): <prefix>/share/calindo.
QString shareDir();
// The only folder plug-in modules are loaded from: <prefix>/lib/calindo/plugins.
QString pluginDir();
// Per-user runtime folder for locks and sockets ($XDG_RUNTIME_DIR, else a private temp folder).
QString runtimeDir();
// A private (0700) temporary folder of this process, created on first use and removed at exit.
QString privateTempDir();

// Creates the folder and its parents; true when it exists afterwards.
bool ensureDir(const QString& path);
// Restricts a file to its owner (0600); true on success.
bool makePrivate(const QString& file);

} // namespace paths
