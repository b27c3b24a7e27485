#pragma once

#include "platform/paths/HomePaths.h"

#include <QString>

// The places settings name inside the home (the databases of InstallDir and of a connection string, the ring
// sounds, the pictures, the address-book store), read as this home's own wherever the home now lies and written so
// that they read back alike (paths::fromStored, paths::toStored). Every setting read and written through
// GetRegSetting and SaveRegSetting passes here; the settings themselves keep their stored form.
namespace settingpaths {

// InstallDir and where the home was set up, as the settings hold them.
paths::StoredHome stored();
// Writes where the home was set up when the settings do not hold it yet and it can be told (see
// paths::setUpHomeToRecord). For the start of every program and for the installer.
void recordSetUpHome(const QString& home);
// Records `former` as where the home was set up, once the user has said that this home was moved or copied from it
// (see paths::untoldFormerHome): from then on every place the settings hold under it is read in `home`. Only while
// that is still untold; false when nothing was written.
bool takeAsFormerHome(const QString& former, const QString& home);

// A setting's text as this home reads it: an absolute path, or the data source of a connection string, under the
// former home that InstallDir names is the same place in this home. Anything else as it is.
QString read(const QString& text);
// The inverse, for a text about to be written.
QString write(const QString& text);

} // namespace settingpaths
