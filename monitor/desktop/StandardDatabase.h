#pragma once

#include <QString>

// The standard calls database (data.mdb in the data folder) made anew from its schema when it is missing,
// as the installer makes it, so that a deleted file costs the call history and not the whole program.
namespace standarddatabase {

// The file the default calls connection opens.
QString path();

// When the file is missing, creates it from the shipped schema. Returns the line to log about it: what was
// made, or why it could not be; empty when the file was there.
QString recreateIfMissing();

} // namespace standarddatabase
