#pragma once

#include <QString>

// Paths that settings hold, read and written so that a home's own files are found in that home wherever it now
// lies. A home copied whole (cp -a, a backup restored to another place, a home moved to a new user name) keeps the
// absolute paths its settings were written with: those under the home it was copied from are read as the same
// places in this one, so that a copy never works on the original's databases and starts without the original. A
// path the user chose outside the home stays as chosen.
namespace paths {

// The home that a stored InstallDir names when it is another home's data folder than `home`'s: the installer writes
// InstallDir as "<home>/data/", so the folder above is the home the settings were written in. That is a former home
// (this one before it was copied or moved) when the folder is beside a home's settings file or has gone; empty when
// the value names this home's data folder, or another folder that is there and belongs to no home, or one not named
// as a home's data folder is: a place the user chose, kept as it is.
QString formerHome(const QString& storedInstallDir, const QString& home);

// A path a setting holds, as this home reads it: under the former home that InstallDir names, the same place in
// `home`; anything else as it is.
QString fromStored(const QString& path, const QString& storedInstallDir, const QString& home);

// The path as it is written: a place in `home` is written under the former home that InstallDir still names, so
// that every path of the home stays in one frame (read back as written, and carried along by a later copy or by a
// settings backup restored into another home); anything else as it is.
QString toStored(const QString& path, const QString& storedInstallDir, const QString& home);

} // namespace paths
