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
// Per-user runtime folder for locks and sockets: $XDG_RUNTIME_DIR/calindo, else /tmp/calindo-<uid>. Used only
// while it is the user's own (see privateDirProblem). When it is not (another user made /tmp/calindo-<uid> first),
// the folder ".runtime" in the home stands in, or, when the home's path is too long for a socket's path below it,
// "calindo-runtime" in the cache folder ($XDG_CACHE_HOME, else ~/.cache): folders nobody else can make or take, and
// the same for every program of the home. Only when none of them can be used does a fresh private folder of this
// process stand in, so that nothing is ever put where another user could reach it, and runtimeDirProblem says why.
QString runtimeDir();
// Empty while the runtime folder is usable; else why not, naming the folder.
QString runtimeDirProblem();
// The one message for a program that cannot go on because of runtimeDirProblem: what, where and what to do.
QString runtimeDirMessage(const QString& problem);
// The name of the lock file in the runtime folder that the main program and the set-up wizard share on a home:
// CALINDO_CLIENT_MUTEX, "-" and a digest of the home's canonical path, so that one home has one running program
// and another home another.
QString programLockName(const QString& home);
// That lock file for this process's home.
QString programLockFile();
// A private (0700) temporary folder of this process, created on first use and removed at exit.
QString privateTempDir();

// Makes `dir` (its parent must exist) a folder of this user alone, as a folder for locks and sockets must be:
// a missing one is created with mode 0700, one of this user's with a wider mode is narrowed to 0700. Empty when
// the folder may be used; else why not: a link, not a folder, or a folder of another user are never used, since
// whoever made it could reach what is put there.
QString privateDirProblem(const QString& dir);

// Creates the folder and its parents; true when it exists afterwards.
bool ensureDir(const QString& path);
// Restricts a file to its owner (0600); true on success.
bool makePrivate(const QString& file);

} // namespace paths
