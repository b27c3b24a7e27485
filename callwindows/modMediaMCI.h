#pragma once

#include <QString>

// Plays a sound file under an alias, so that a new sound first stops and closes the one still playing
// under the same alias. The results are "Success" or the sound layer's error text; callers may ignore them.
namespace modMediaMCI {

// Stops and closes the alias, opens the file under it and plays it; returns at once while it plays.
QString PlaySoundFile(const QString& sFile, const QString& sAlias);
QString StopSound(const QString& sAlias);
QString CloseSound(const QString& sAlias);

} // namespace modMediaMCI
