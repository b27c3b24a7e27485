#pragma once

#include <QString>

// Paths that settings hold, read and written so that a home's own files are found in that home wherever it now
// lies. A home copied whole (cp -a, a backup restored to another place, a home moved to a new user name) keeps the
// absolute paths its settings were written with: those under the home it was copied from are read as the same
// places in this one, so that a copy never works on the original's databases and starts without the original. A
// path the user chose outside the home stays as chosen, also when it is away (a removable disk, a share).
namespace paths {

// The two root values, as the settings hold them, that tell where a home was set up.
struct StoredHome
{
    // The home's own path when it was set up (the root value SetUpHome): a copy keeps its original's.
    QString setUpHome;
    // InstallDir, which the installer writes as "<home>/data/".
    QString installDir;
};

// The name of the root value that records where the home was set up.
inline constexpr const char* kSetUpHomeValue = "SetUpHome";

// Whether `setUpHome` is a record of where a home was set up that this home can read its places against: an
// absolute folder, not the root, and no folder around `home` other than an original that this home was copied into
// (one that holds a home's settings). Any other value (empty, relative, "/home" written by hand) is no record.
bool isRecord(const QString& setUpHome, const QString& home);

// The home this one was copied or moved from, empty when there is none. Told for certain from where the home was
// set up, as it recorded. A home set up before it kept that record tells its original only while the original
// is there: InstallDir names "<H>/data/" with H's settings file beside it. A folder's name alone never makes a
// home: a data folder of the user's own that is away (a removable disk, a share) is no sign of a copy.
QString formerHome(const StoredHome& stored, const QString& home);

// What the home records as where it was set up, for a home that does not record it yet: the original it was
// copied from where that is certain, else `home` itself; empty while that cannot be told (a folder
// "<H>/data/" that has gone with no settings of H beside it, which may be a copy's original or a disk that is away).
QString setUpHomeToRecord(const StoredHome& stored, const QString& home);

// The home this one may have been moved or copied from where that cannot be told, empty otherwise: no record,
// InstallDir names "<H>/data/" (H not this home), and that folder has gone with no settings of H beside it. H is then
// this home's original, gone since, or the folder lies on a disk or a share that is away: only the user knows which.
QString untoldFormerHome(const StoredHome& stored, const QString& home);

// A path a setting holds, as this home reads it: under the former home, the same place in `home`; anything else
// (a place already in `home`, too) as it is.
QString fromStored(const QString& path, const StoredHome& stored, const QString& home);

// The path as it is written: a place in `home` is written under the former home, so that every path of the home
// stays in one frame (read back as written, and carried along by a later copy or by a settings backup restored
// into another home); anything else as it is.
QString toStored(const QString& path, const StoredHome& stored, const QString& home);

// `name` in the folder `folder`, whether the folder was written with a trailing '/' or not (a user types a folder
// without it): "<folder>/<name>". `folder` as it is when `name` is empty.
QString inFolder(const QString& folder, const QString& name);

} // namespace paths
