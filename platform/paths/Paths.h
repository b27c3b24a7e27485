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
// Per-user runtime folder for sockets: $XDG_RUNTIME_DIR/calindo, else /tmp/calindo-<uid>. Used only
// while it is the user's own (see privateDirProblem). When it is not (another user made /tmp/calindo-<uid> first),
// the folder ".runtime" in the home stands in, or, when the home's path is too long for a socket's path below it,
// "calindo-runtime" in the cache folder ($XDG_CACHE_HOME, else ~/.cache): folders nobody else can make or take, and
// the same for every program of the home. Only when none of them can be used does a fresh private folder of this
// process stand in, so that nothing is ever put where another user could reach it, and runtimeDirProblem says why.
// While the program of the home runs, the folder it noted (noteRuntimeDir) is the one used, whatever this process
// would choose: its sockets are there.
QString runtimeDir();
// Empty while the runtime folder is usable; else why not, naming the folder.
QString runtimeDirProblem();
// The one message for a program that cannot go on because of runtimeDirProblem: what, where and what to do.
QString runtimeDirMessage(const QString& problem);
// The lock file that the main program and the set-up wizard share on a home, ".CALINDO_CLIENT_MUTEX.lock" in the
// home itself: every start on the home finds it, whatever runtime folder it would choose.
QString programLockFile();
// The name of the socket in the runtime folder through which the holder of that lock is asked for its window:
// CALINDO_CLIENT_MUTEX, "-", a digest of the home's canonical path and ".show", so that homes sharing a runtime
// folder keep apart.
QString programSocketName(const QString& home);
// That socket for this process's home, in the runtime folder.
QString programSocketFile();
// Notes in the home the runtime folder this process uses, so that every process on the home uses it too; called by
// the holder of the program lock once it holds it. False when it cannot be noted (or this process has no folder of
// the home's own, only one of its own).
bool noteRuntimeDir();
// Removes that note; called by the holder of the program lock before it lets the lock go.
void dropRuntimeDirNote();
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
